/*
 * Builds and tears down the surroundings of the window tests and offers steps they share. The
 * constructor starts a fake helper on a socket, then opens the services with the same path, so the
 * real helper link talks to the fake. A test then makes a database, points the settings at it,
 * makes a window and unlocks it. The timing scale and alert answerers are process-wide, so the
 * destructor resets them.
 */
#include "ShellFixture.h"

#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHAlert.h"
#include "VHAppDelegate.h"
#include "VHDynamicTextField.h"
#include "VHIpcConnection.h"
#include "VHLockView.h"
#include "VHTiming.h"

#include <QDir>
#include <QUuid>

#include <gtest/gtest.h>

FakeHelper::FakeHelper(const QString &socket)
{
    EXPECT_TRUE(m_server.listen(socket));
    connect(&m_server, &VHIpcServer::newConnection, this, [this](VHIpcConnection *connection) {
        // A later connection takes over as the one sendToMain() writes to, while messages from
        // earlier ones are still recorded.
        m_peer = connection;
        connect(connection, &VHIpcConnection::messageReceived, this,
                [this](const VHIpcMessage &message) { messages.append(message); });
    });
}

QStringList FakeHelper::ops() const
{
    QStringList list;
    for (const VHIpcMessage &m : messages)
        list.append(m.op);
    return list;
}

// Without a live connection the message is dropped silently, so a test waits for connected()
// first.
void FakeHelper::sendToMain(const QString &op, const QCborArray &args)
{
    if (m_peer)
        m_peer->send(op, args);
}

QLineEdit *lockPassword(const VHWindow &window)
{
    auto *field = window.lockView()->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    EXPECT_NE(field, nullptr);
    return field;
}

QPushButton *lockSignInButton(const VHWindow &window)
{
    auto *button = window.lockView()->findChild<QPushButton *>(QStringLiteral("loginButton"));
    EXPECT_NE(button, nullptr);
    return button;
}

// The uuid keeps two calls with the same name apart.
QString freshShellFolder(const QString &name)
{
    const QString path = TestEnvironment::root() + QStringLiteral("/shell-") + name + u'-'
                         + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

ShellFixture::ShellFixture()
{
    VHTiming::setScale(0.01);
    // Socket paths are short: the root folder may be too long for one.
    const QString socket = VHIpcServer::socketPath(QStringLiteral("helper-")
                                                   + QUuid::createUuid().toString(QUuid::Id128).left(12));
    helperSocket = socket;
    // Listening starts before open() makes the link that is given this path.
    fakeHelper = std::make_unique<FakeHelper>(socket);
    // The log is shared with the login item, so a test can still read its counts after open() has
    // taken the item.
    Setup setup{.root = freshShellFolder(QStringLiteral("fixture")),
                .loginItem = std::make_unique<FakeLoginItem>(loginItem),
                .helperSocket = socket};
    setup.environment.passPauseMs = 20;
    setup.environment.deletionProbePauseMs = 20;
    setup.environment.readRetryLimitMs = 300;
    open(std::move(setup));
    helper->setPasswordRecipientCheck([](qint64) { return true; });
    newsletter.setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:9/newsletter_signup.php")));
    VHAlert::setAnswerer({});
    VHAlert::setFolderAnswerer({});
}

ShellFixture::~ShellFixture()
{
    // Shuts the link down while fakeHelper still exists; the base destructor's own close() runs
    // only after this struct's members are gone.
    close();
    VHAlert::setAnswerer({});
    VHAlert::setFolderAnswerer({});
    VHTiming::setScale(1.0);
}

std::unique_ptr<VHWindow> ShellFixture::makeWindow(VHAppDelegate *delegate)
{
    auto window = std::make_unique<VHWindow>(services());
    if (delegate)
        delegate->setWindow(window.get());
    return window;
}

// Works through a second store with its own crypto and container, which leaves the fixture's store
// alone. otherCrypto is declared first so that it outlives the store pointing at it. A failed
// assertion returns from here only; useNewDatabase() still goes on.
void ShellFixture::createDatabase(const QString &folder, const QString &password)
{
    QDir().mkpath(folder);
    VHCrypto otherCrypto;
    VHDatabase::Environment environment;
    environment.sharedContainer = root + QStringLiteral("/other-container");
    environment.crypto = &otherCrypto;
    VHDatabase other(environment);
    other.setStorageType(VHDatabaseStorageTypeDropbox);
    other.setStorageURL(folder);
    VHError error;
    ASSERT_TRUE(other.setupDefaultDatabaseWithPassword(password, &error)) << error.toString().toStdString();
}

void ShellFixture::useFolder(const QString &folder)
{
    defaults->setValue(QStringLiteral("StorageType"), 3);
    defaults->setValue(QStringLiteral("StorageURL"), folder);
}

QString ShellFixture::useNewDatabase(const QString &name, const QString &password)
{
    const QString folder = freshShellFolder(name);
    createDatabase(folder, password);
    useFolder(folder);
    return folder;
}

// Waits twice, for the store to be locked and then for the window to open; a timeout in either
// gives false.
bool ShellFixture::unlock(VHWindow &window, const QString &password)
{
    if (!TestEnvironment::waitUntil([&] { return store->state() == VHDatabaseStateLocked; },
                                    TestEnvironment::GenerousWaitMs))
        return false;
    lockPassword(window)->setText(password);
    window.login();
    return TestEnvironment::waitUntil([&] { return !window.isLocked(); }, TestEnvironment::GenerousWaitMs);
}
