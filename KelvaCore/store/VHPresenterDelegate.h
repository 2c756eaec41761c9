#pragma once

#include <QString>
#include <QStringList>

// What a package presenter tells its owner. Calls arrive on the presenter's own
// thread and must stay short: mark work and ask for an update pass. They must
// not take the store's lock, since closing a presenter waits for a call in
// progress and may be done by a thread that holds that lock.
class VHPresenterDelegate
{
public:
    virtual ~VHPresenterDelegate() = default;

    // Something new appeared inside the package, or the package itself changed.
    virtual void presentedItemDidChange() = 0;
    // A file or folder inside the package changed or vanished.
    virtual void presentedSubitemDidChangeAtURL(const QString &path) = 0;
    // The package itself vanished.
    virtual void accommodatePresentedItemDeletion() = 0;
    // Which files and folders inside the package someone else added, changed or
    // removed since the last call; comes before the calls above. `complete` is
    // false when the watcher lost track of some (its event queue overflowed, or
    // the package itself was replaced): then only reading the whole package is
    // sure to see every change.
    virtual void presentedSubitemsDidChange(const QStringList &paths, bool complete)
    {
        Q_UNUSED(paths);
        Q_UNUSED(complete);
    }
};
