#pragma once

#include "VHFileSignature.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class QSocketNotifier;
class QTimer;
class VHOwnChanges;
class VHPresenterDelegate;

// The delegate of a presenter, cut off once the presenter closes. Forwarding
// holds its mutex, so close() waits for a call in progress and no call starts
// after it.
struct VHPresenterGate
{
    std::mutex mutex;
    VHPresenterDelegate *delegate = nullptr;
};

// Watches one package through inotify: the package folder, "default" and
// "hosts", the folders below "default" down to attachment level, and the
// folders above the package. Of those, the folder holding the package tells of
// the package itself appearing or vanishing; every folder above it tells of
// itself being moved or removed (the user moving the folder the database is
// in, or one above it). When folders above the package are missing, the
// deepest one there is tells of the next one coming back, and so on down to
// the package, so that a database moved away is noticed when it is back.
//
// inotify names each entry that changed, so the watcher never lists a folder to
// find out what changed: it looks at the named entries only, once a burst has
// settled. Changes recorded in VHOwnChanges are this program's and are not
// passed on; hidden entries (the temp files of atomic writes) are ignored. Each watched folder costs one inotify watch and
// two hash entries, so starting costs in proportion to the folders, and only
// folders are looked for (by entry type, without a stat per file).
//
// Lives on the presenter thread; every member runs there.
class VHPackageWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPackageWatcher)

public:
    VHPackageWatcher(const QString &package, std::shared_ptr<VHOwnChanges> ownChanges,
                     std::shared_ptr<VHPresenterGate> gate, int settleMs);
    ~VHPackageWatcher() override;

    // Starts watching the package, "default" and "hosts" (and the folder
    // holding the package); with `whole`, the folders below "default" as well.
    void start(bool whole = true);
    // Adds the folders below "default" after start(false): one watch each, and a
    // listing of each folder above attachment level to find them.
    void watchBelowDefault();

private:
    struct Outcome
    {
        bool appeared = false;
        bool packageGone = false;
        bool incomplete = false;
        QString changedPath;
        QStringList paths;
    };

    void readEvents();
    void noteEntry(const QString &path, bool created);
    void flush();
    void forward(const Outcome &outcome);
    void processParent(Outcome &outcome);
    // (Re)places the watches on the folders above the package.
    void watchAbove();
    void watchTree(const QString &folder, int depth, int lastDepth);
    void forgetTree(const QString &folder);
    int depthOf(const QString &folder) const;
    bool isWatchedFolder(const QString &folder, int depth) const;

    QString m_package;
    QString m_packageName;
    QString m_parent;
    std::shared_ptr<VHOwnChanges> m_ownChanges;
    std::shared_ptr<VHPresenterGate> m_gate;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    // Watch descriptor -> the name of the next folder down (the package's name
    // for the folder holding it) for the deepest folder above the package that
    // exists, and an empty name for the folders above that one.
    QHash<int, QString> m_above;
    QHash<int, QString> m_folders;  // watch descriptor -> folder
    QHash<QString, int> m_watches;  // folder -> watch descriptor
    std::optional<VHFileSignature> m_packageSignature;
    QHash<QString, bool> m_dirty; // path -> it was created (not only changed)
    bool m_parentDirty = false;
    bool m_overflowed = false;
    QTimer *m_settle = nullptr;
    int m_settleMs;
};
