#pragma once

#include "VHFileSignature.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

class QFileSystemWatcher;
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

// Watches one package through inotify (QFileSystemWatcher): the package folder,
// "default" and "hosts", the folders below "default" down to attachment level,
// and the folder holding the package (for the package itself appearing or
// vanishing). inotify only says that a folder changed, so the watcher keeps a
// listing of each folder and compares; changes recorded in VHOwnChanges are this
// program's and are not passed on. Hidden entries (the temp files of atomic
// writes) are ignored.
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

    // Takes the first listings and starts watching.
    Q_INVOKABLE void start();

private:
    struct Outcome
    {
        bool appeared = false;
        bool packageGone = false;
        QString changedPath;
    };

    void directoryChanged(const QString &folder);
    void flush();
    void forward(const Outcome &outcome);
    void processFolder(const QString &folder, Outcome &outcome);
    void processParent(Outcome &outcome);
    void watchTree(const QString &folder, int depth);
    void forgetTree(const QString &folder);
    int depthOf(const QString &folder) const;
    static QHash<QString, VHFileSignature> listing(const QString &folder);

    QString m_package;
    QString m_parent;
    std::shared_ptr<VHOwnChanges> m_ownChanges;
    std::shared_ptr<VHPresenterGate> m_gate;
    QFileSystemWatcher *m_watcher = nullptr;
    QHash<QString, QHash<QString, VHFileSignature>> m_listings;
    std::optional<VHFileSignature> m_packageSignature;
    QSet<QString> m_dirty;
    QTimer *m_settle = nullptr;
    int m_settleMs;
};
