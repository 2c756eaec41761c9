/*
 * Moves a finished tree to its target name and reports where the tree it displaced now lies. A
 * free target takes one rename; an occupied one takes an exchange, or two renames where exchanging
 * is not supported. The switch exchangeDisabled is shared by the whole process and forces the
 * second way.
 */
#include "VHPackageSwap.h"

#include "VHAtomicFile.h"
#include "VHFaultPoint.h"
#include "VHStoreLog.h"
#include "VHTreeCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {
std::atomic<bool> exchangeDisabled{false};
}

void VHPackageSwap::setExchangeDisabled(bool disabled)
{
    exchangeDisabled.store(disabled);
}

bool VHPackageSwap::install(const QString &incoming, const QString &target, QString *old, VHError *error)
{
    // Cleared first and set only just before success, so a failed install leaves it empty.
    old->clear();
    const QFileInfo existing(target);
    // exists() follows links and is false for a dangling one, so the second test makes such a link
    // count as an occupied target.
    if (!existing.exists() && !existing.isSymLink()) {
        VHFaultPoint::hit("swap.place");
        return VHTreeCopy::renameNoReplace(incoming, target, error);
    }
    if (!exchangeDisabled.load()) {
        const QByteArray from = QFile::encodeName(incoming);
        const QByteArray to = QFile::encodeName(target);
        VHFaultPoint::hit("swap.exchange");
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
            VHAtomicFile::syncFolder(QFileInfo(target).absolutePath());
            *old = incoming;
            return true;
        }
        // These two codes mean that the exchange is not supported here, and the two renames below
        // take over. Other failures are final.
        if (errno != EINVAL && errno != ENOSYS) {
            vhSetError(error, VHError::posix(errno, QCoreApplication::translate("VHPackageSwap", "Cannot move %1 to %2")
                                                        .arg(incoming, target)));
            return false;
        }
    }
    // Two renames: the old package waits under a hidden name that start-up
    // recovery knows, in case the second rename never comes.
    const QString aside = VHTreeCopy::hiddenSibling(target, QStringLiteral("replaced"));
    VHFaultPoint::hit("swap.aside");
    if (!VHTreeCopy::renameNoReplace(target, aside, error))
        return false;
    VHFaultPoint::hit("swap.place");
    if (!VHTreeCopy::renameNoReplace(incoming, target, error)) {
        // No error is passed, so the caller still gets the reason why the second rename failed.
        if (!VHTreeCopy::renameNoReplace(aside, target, nullptr))
            qCWarning(vhStoreLog).noquote() << "install: the database stays at" << aside;
        return false;
    }
    *old = aside;
    return true;
}
