#pragma once

#include "ShellServiceSet.h"
#include "VHIpcServer.h"
#include "VHLoginItem.h"
#include "VHLockController.h"
#include "VHWindow.h"

class VHAppDelegate;

#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// Plays KelvaHelper on a socket of its own: records what the main program sends
// and can send back.
class FakeHelper final : public QObject
{
public:
    explicit FakeHelper(const QString &socket);
    QStringList ops() const;
    int count(const QString &op) const { return static_cast<int>(ops().count(op)); }
    QList<VHIpcMessage> messages;
    void sendToMain(const QString &op, const QCborArray &args = {});
    bool connected() const { return !m_peer.isNull(); }

private:
    VHIpcServer m_server;
    QPointer<VHIpcConnection> m_peer;
};

// Counts what the helper link asked of the login item, and does what a test
// wants done then (on the link's thread; set it before the link first asks).
struct LoginItemLog
{
    std::atomic<int> enabled{0};
    std::atomic<int> disabled{0};
    std::function<bool(bool enabled)> act;
};

class FakeLoginItem final : public VHLoginItem
{
public:
    explicit FakeLoginItem(std::shared_ptr<LoginItemLog> log) : m_log(std::move(log)) { }
    bool setEnabled(bool enabled, QString *) override
    {
        ++(enabled ? m_log->enabled : m_log->disabled);
        return !m_log->act || m_log->act(enabled);
    }

private:
    std::shared_ptr<LoginItemLog> m_log;
};

// The window's services (ShellServiceSet) in a private folder, with a fake
// helper behind the real helper link. The clipboard is the real one (the
// offscreen platform keeps one in memory). Timers run at 1/100 of their length.
struct ShellFixture : ShellServiceSet
{
    ShellFixture();
    ~ShellFixture();

    std::unique_ptr<VHWindow> makeWindow(VHAppDelegate *delegate = nullptr);
    // A database in `folder` (made when missing) with `password`, closed again.
    void createDatabase(const QString &folder, const QString &password);
    // Points the saved settings at the database in `folder`.
    void useFolder(const QString &folder);
    // Both: a database with `password` in a fresh folder named after `name`,
    // which the saved settings point at; gives the folder.
    QString useNewDatabase(const QString &name, const QString &password);
    // Types `password` on the lock screen and waits for the window to unlock.
    bool unlock(VHWindow &window, const QString &password);

    std::shared_ptr<LoginItemLog> loginItem = std::make_shared<LoginItemLog>();
    QString helperSocket; // where the link finds the helper
    std::unique_ptr<FakeHelper> fakeHelper;
};

// The lock screen's password field and sign-in button, found as a test robot finds them.
QLineEdit *lockPassword(const VHWindow &window);
QPushButton *lockSignInButton(const VHWindow &window);

// A fresh folder under the test's private root.
QString freshShellFolder(const QString &name);
