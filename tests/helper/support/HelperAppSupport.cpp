/*
 * Runs the real helper from outside: makes databases on disk, starts the helper as a process of
 * its own and plays the main program's end of its link. A test usually fills a folder with
 * createDatabase, starts a HelperProcess, then connects a FakeMainProgram to its socketPath(). The
 * port and the paths of a HelperProcess are set by prepare, which start calls first, so
 * environment, socketPath and lockFile mean something only after one of the two. Folders come from
 * freshFolder, which keeps helpers apart from each other and from the user's own settings.
 */
#include "HelperAppSupport.h"

#include "Defaults.h"
#include "FolderOfType.h"
#include "TestEnvironment.h"
#include "VHIpcConnection.h"
#include "VHItemDescriptor.h"
#include "VHTypes.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <mutex>
#include <csignal>

HelperStore::HelperStore(const QString &folder)
    : crypto(std::make_unique<VHCrypto>())
{
    VHDatabase::Environment environment;
    environment.sharedContainer = TestEnvironment::root() + QStringLiteral("/container");
    // The store gets a bare pointer; ownership stays with this struct, so crypto has to outlive
    // the database.
    environment.crypto = crypto.get();
    environment.passPauseMs = 50;
    environment.deletionProbePauseMs = 50;
    database = std::make_unique<VHDatabase>(environment);
    database->changeStorageType(VHDatabaseStorageTypeDropbox, folder, {});
}

HelperStore::~HelperStore()
{
    // The database goes first because it was given the pointer to crypto.
    database.reset();
}

bool HelperStore::waitForState(VHDatabaseState state, int timeoutMs) const
{
    // The state alone is not enough: a store that shows the wanted state but is still busy keeps
    // the wait going.
    return TestEnvironment::waitUntil(
        [&] { return database->state() == state && !database->busy(); }, timeoutMs);
}

QString freshFolder(const QString &name)
{
    // One counter serves all names, so freshFolder("a") and then freshFolder("b") give a-1 and
    // b-2, and asking twice for one name never gives the same folder.
    static int counter = 0;
    const QString path = TestEnvironment::root() + QStringLiteral("/%1-%2").arg(name).arg(++counter);
    QDir().mkpath(path);
    return path;
}

QStringList createDatabase(const QString &folder, const QString &password, const QStringList &loginURLs)
{
    HelperStore maker(folder);
    VHDatabase &store = *maker.database;
    QStringList uuids;
    if (!store.setupDefaultDatabaseWithPassword(password))
        return uuids;
    // Declared after maker, so on every return the lock is released before the store is destroyed.
    std::lock_guard locked(store);
    const VHItemPtr webLogins = folderOfType(store, VHFolderTypeWebLogins);
    if (!webLogins)
        return uuids;
    // Numbers start at 0: the second URL becomes "Login 1" with user1 and pw1, and its uuid is at
    // index 1 of the answer.
    for (int n = 0; n < loginURLs.size(); ++n) {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("Login %1").arg(n), 1001);
        item->setField(QStringLiteral("url"), loginURLs.at(n));
        item->setField(QStringLiteral("username"), QStringLiteral("user%1").arg(n));
        item->setField(QStringLiteral("password"), QStringLiteral("pw%1").arg(n));
        item->setParentItem(webLogins);
        // A failed save answers an empty list rather than the uuids so far, so a caller can
        // compare the size with the number of URLs.
        if (!store.saveItem(item))
            return {};
        uuids.append(item->uuid());
    }
    return uuids;
}

FakeMainProgram::FakeMainProgram(const QString &socketPath)
{
    // The helper may still be starting and its socket not there yet. The pauses add up to at most
    // 5 seconds (50 times 100 ms), on top of the time the attempts take.
    for (int attempt = 0; attempt < 50 && !m_connection; ++attempt) {
        m_connection = VHIpcConnection::connectTo(socketPath, 500, this);
        if (!m_connection)
            QThread::msleep(100);
    }
    // Without a connection the object stays usable: isConnected and send answer false, and sendRaw
    // does nothing.
    if (!m_connection)
        return;
    connect(m_connection, &VHIpcConnection::messageReceived, this,
            [this](const VHIpcMessage &message) { m_messages.append(message); });
    // Never reset, so waitUntilClosed also succeeds when the link closed before it was called.
    connect(m_connection, &VHIpcConnection::closed, this, [this] { m_closed = true; });
}

FakeMainProgram::~FakeMainProgram() = default;

bool FakeMainProgram::isConnected() const
{
    return m_connection && m_connection->isOpen();
}

bool FakeMainProgram::send(const QString &op, const QCborArray &args)
{
    return m_connection && m_connection->send(op, args);
}

void FakeMainProgram::sendRaw(const QByteArray &bytes)
{
    // The connection's socket is its child.
    if (auto *socket = m_connection ? m_connection->findChild<QLocalSocket *>() : nullptr) {
        // Written past VHIpcCodec, so that a test can send broken or partial frames; the flush
        // hands them to the system without waiting for the event loop.
        socket->write(bytes);
        socket->flush();
    }
}

int FakeMainProgram::count(const QString &op) const
{
    int n = 0;
    for (const VHIpcMessage &message : m_messages)
        n += message.op == op ? 1 : 0;
    return n;
}

bool FakeMainProgram::waitForMessages(int n, int timeoutMs) const
{
    // Counts from the start of the connection, not from this call: with two messages already kept,
    // waiting for one more takes n = 3.
    return TestEnvironment::waitUntil([&] { return m_messages.size() >= n; }, timeoutMs);
}

void FakeMainProgram::settle(int ms) const
{
    // The condition never holds, so the wait lasts the full time.
    TestEnvironment::waitUntil([] { return false; }, ms);
}

bool FakeMainProgram::waitUntilClosed(int timeoutMs) const
{
    return TestEnvironment::waitUntil([&] { return m_closed; }, timeoutMs);
}

bool HelperProcess::start(const QString &name)
{
    // Has to come before environment(), which reads the root, runtime folder and port set here.
    prepare(name);
    process.setProcessEnvironment(environment());
    // Puts standard error into the same stream, so output() holds both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process, &QProcess::readyRead, &process, [this] { m_output += process.readAll(); });
    const QString program = TestEnvironment::binary(QStringLiteral("KelvaHelper"));
    if (program.isEmpty())
        return false;
    process.start(program, {});
    // True says only that the process runs; it may not be listening yet.
    return process.waitForStarted(10000);
}

void HelperProcess::prepare(const QString &name)
{
    root = freshFolder(name);
    runtimeDir = root + QStringLiteral("/runtime");
    QDir().mkpath(runtimeDir);
    // The XDG base directory standard wants a runtime folder that only its owner can use (mode
    // 0700).
    QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    port = freeTcpPort();
    if (!settings.isEmpty()) {
        // Where the helper's own settings store finds its file.
        Defaults stored(root + QStringLiteral("/home/.config/kelva/KelvaHelper.conf"));
        for (auto setting = settings.cbegin(); setting != settings.cend(); ++setting)
            stored.setValue(setting.key(), setting.value());
        // The values have to be in the file before the helper starts and reads it.
        stored.sync();
    }
}

QProcessEnvironment HelperProcess::environment() const
{
    // Starts from the test's own environment, so variables not replaced or removed below reach the
    // helper unchanged.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/home/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("KELVA_HELPER_PORT"), QString::number(port));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), onDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kelva.*=true"));
    // The X display and the desktop's buses are not part of these tests, unless
    // the test looks at the helper's window.
    if (!onDisplay)
        env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("XDG_SESSION_ID"));
    return env;
}

QString HelperProcess::socketPath() const
{
    return runtimeDir + QStringLiteral("/kelva/Q7XK2MMM4R.com.varnhollow.KelvaHelper");
}

QString HelperProcess::lockFile() const
{
    return runtimeDir + QStringLiteral("/kelva/KelvaHelper.lock");
}

QString HelperProcess::output()
{
    // Adds what readyRead has not delivered yet. Bytes are kept raw and decoded as a whole, so a
    // character split between two reads comes out right.
    m_output += process.readAll();
    return QString::fromUtf8(m_output);
}

int HelperProcess::terminate(int timeoutMs)
{
    // A helper that ended earlier still reports its own exit code, or -1 after a crash.
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // A helper that ignores SIGTERM is killed and waited for, so it does not outlive the test.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    m_output += process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

quint16 freeTcpPort()
{
    // Port 0 lets the system choose. The server closes on return, so the port is free again but
    // not reserved; 0 means that listening failed.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

int listenersOnPort(quint16 port)
{
    QFile file(QStringLiteral("/proc/net/tcp"));
    // -1 sets an unreadable table apart from 0, no listener.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The table writes ports as four upper-case hex digits: port 80 becomes ":0050". The colon
    // ties the match to the whole port field.
    const QByteArray wanted = QByteArrayLiteral(":") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Columns are padded with spaces; simplified() reduces each run to one, so the fields keep
        // fixed positions.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st ...; st 0A is LISTEN.
        if (fields.size() > 3 && fields.at(1).endsWith(wanted) && fields.at(3) == "0A")
            ++count;
    }
    return count;
}

int openFileCount()
{
    // Sockets and pipes appear here as links to no real file, which QDir lists only with
    // QDir::System. The descriptor that reads the folder may be counted too, so compare two counts
    // rather than rely on one.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}
