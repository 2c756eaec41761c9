#pragma once

#include "GenerousWait.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHIpcCodec.h"
#include "VHMainProgramLink.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class VHIpcConnection;

// A store of its own on a chosen folder, with a key manager of its own and
// short pauses, as the helper would hold it.
struct HelperStore
{
    explicit HelperStore(const QString &folder);
    ~HelperStore();

    bool waitForState(VHDatabaseState state, int timeoutMs = TestEnvironment::GenerousWaitMs) const;

    std::unique_ptr<VHCrypto> crypto;
    std::unique_ptr<VHDatabase> database;
};

// A fresh folder under the test's private root.
QString freshFolder(const QString &name);

// A database in `folder` holding one web login per URL (user "user<n>",
// password "pw<n>"), made by a store that is closed again. Answers their uuids.
QStringList createDatabase(const QString &folder, const QString &password, const QStringList &loginURLs);

// Counts what the helper's lock tells the main program.
class CountingLink final : public VHMainProgramLink
{
public:
    void sendLogin() override { ++logins; }
    void sendLogout() override { ++logouts; }
    std::atomic<int> logins{0};
    std::atomic<int> logouts{0};
};

// The main program's end of the link, as a test plays it: keeps every message
// the helper sends.
class FakeMainProgram final : public QObject
{
    Q_OBJECT

public:
    explicit FakeMainProgram(const QString &socketPath);
    ~FakeMainProgram() override;

    bool isConnected() const;
    bool send(const QString &op, const QCborArray &args = {});
    void sendRaw(const QByteArray &bytes); // bypasses the codec
    QList<VHIpcMessage> messages() const { return m_messages; }
    int count(const QString &op) const;
    // Serves events until `n` messages in all have come, or the timeout passed.
    bool waitForMessages(int n, int timeoutMs = TestEnvironment::GenerousWaitMs) const;
    // Serves events for `ms`: nothing more should come meanwhile.
    void settle(int ms = 500) const;
    bool waitUntilClosed(int timeoutMs = TestEnvironment::GenerousWaitMs) const;

private:
    VHIpcConnection *m_connection = nullptr;
    QList<VHIpcMessage> m_messages;
    bool m_closed = false;
};

// The lines a helper process wrote, and the process.
struct HelperProcess
{
    QProcess process;
    QString root;       // HOME and the XDG folders live below it
    QString runtimeDir; // XDG_RUNTIME_DIR
    quint16 port = 0;   // KELVA_HELPER_PORT
    bool onDisplay = false; // on the test's X display (xcb), not offscreen
    QVariantMap settings;   // stored in the helper's settings file before it starts

    // Starts the built KelvaHelper with a fresh HOME and runtime folder.
    bool start(const QString &name);
    // Only makes that HOME, runtime folder and settings file, and picks the
    // port: for a helper that another program starts.
    void prepare(const QString &name);
    QProcessEnvironment environment() const;
    QString socketPath() const;
    QString lockFile() const;
    QString output(); // everything it logged so far
    // SIGTERM, then waits; the exit code, or -1 when it did not end.
    int terminate(int timeoutMs = TestEnvironment::GenerousWaitMs);

private:
    QByteArray m_output;
};

// A free TCP port on 127.0.0.1 at the moment of asking.
quint16 freeTcpPort();
// Listening TCP sockets on `port` in this network namespace (/proc/net/tcp).
int listenersOnPort(quint16 port);
// Open descriptors of this process.
int openFileCount();
