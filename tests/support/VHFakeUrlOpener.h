#pragma once

#include "VHUrlOpener.h"

#include <QList>
#include <QString>
#include <QUrl>

// A URL opener that keeps the addresses it would have opened. It refuses what
// the real one refuses, and says so the same way.
class VHFakeUrlOpener final : public VHUrlOpener
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFakeUrlOpener)

public:
    using VHUrlOpener::VHUrlOpener;

    bool openUrl(const QUrl &url) override;
    bool openEditAddress(const QString &uuid) override;

    QList<QUrl> opened;
};
