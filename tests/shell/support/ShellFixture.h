#pragma once

#include "Defaults.h"
#include "VHClipboard.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHFakeIdleTimeSource.h"
#include "VHFakeNotifier.h"
#include "VHFakeScreenLockMonitor.h"
#include "VHFakeUrlOpener.h"
#include "VHHelperProxy.h"
#include "VHIpcServer.h"
#include "VHLoginItem.h"
#include "VHNewsletter.h"
#include "VHPasswordClipboard.h"
#include "VHPreviewCache.h"
#include "VHLockController.h"
#include "VHShellServices.h"
#include "VHWindow.h"

class VHAppDelegate;

#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QPointer>
#include <QStringList>

#include <atomic>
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

// Counts what the helper link asked of the login item.
struct LoginItemLog
{
    std::atomic<int> enabled{0};
    std::atomic<int> disabled{0};
};

class FakeLoginItem final : public VHLoginItem
{
public:
    explicit FakeLoginItem(std::shared_ptr<LoginItemLog> log) : m_log(std::move(log)) { }
    bool setEnabled(bool enabled, QString *) override
    {
        ++(enabled ? m_log->enabled : m_log->disabled);
        return true;
    }

private:
    std::shared_ptr<LoginItemLog> m_log;
};

// A store in a private folder, settings of its own with the program's defaults
// registered, a fake helper behind a real helper link, and doubles for the idle
// time, screen lock, notifications and web addresses. The clipboard is the real
// one (the offscreen platform keeps one in memory). Timers run at 1/100 of their length.
struct ShellFixture
{
    ShellFixture();
    ~ShellFixture();

    VHShellServices services();
    std::unique_ptr<VHWindow> makeWindow(VHAppDelegate *delegate = nullptr);
    // A database in `folder` (made when missing) with `password`, closed again.
    void createDatabase(const QString &folder, const QString &password);
    // Points the saved settings at the database in `folder`.
    void useFolder(const QString &folder);
    // Types `password` on the lock screen and waits for the window to unlock.
    bool unlock(VHWindow &window, const QString &password);

    QString root;
    std::unique_ptr<VHCrypto> crypto;
    std::unique_ptr<VHDatabase> store;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<LoginItemLog> loginItem = std::make_shared<LoginItemLog>();
    std::unique_ptr<FakeHelper> fakeHelper;
    std::unique_ptr<VHHelperProxy> helper;
    VHFakeIdleTimeSource idle;
    VHFakeScreenLockMonitor screenLock;
    VHFakeNotifier notifier;
    std::unique_ptr<VHClipboard> systemClipboard;
    std::unique_ptr<VHPasswordClipboard> clipboard;
    VHNewsletter newsletter;
    VHFakeUrlOpener urlOpener;
    std::unique_ptr<VHPreviewCache> previewCache; // its folder under root
};

// The lock screen's password field and sign-in button, found as a test robot finds them.
QLineEdit *lockPassword(const VHWindow &window);
QPushButton *lockSignInButton(const VHWindow &window);

// A fresh folder under the test's private root.
QString freshShellFolder(const QString &name);
