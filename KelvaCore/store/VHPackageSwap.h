#pragma once

#include "VHError.h"

#include <QString>

// Puts a whole new package in the place of another, so that a crash at any
// instant leaves a package that opens, or a whole copy that start-up puts
// back (VHLeftoverSweeper::recoverMissing).
class VHPackageSwap final
{
public:
    VHPackageSwap() = delete;

    // Puts the complete tree `incoming` at `target`. When `target` exists the
    // two are exchanged in one step (renameat2 RENAME_EXCHANGE), and the old
    // tree is left at `incoming`'s name; where the filesystem cannot exchange,
    // the old tree is renamed to a hidden "replaced" sibling first and put back
    // when the second rename fails. `*old` gets where the old tree now lies
    // (empty when there was none); the caller removes it.
    [[nodiscard]] static bool install(const QString &incoming, const QString &target, QString *old,
                                      VHError *error);

    // Tests: behave as on a filesystem without RENAME_EXCHANGE.
    static void setExchangeDisabled(bool disabled);
};
