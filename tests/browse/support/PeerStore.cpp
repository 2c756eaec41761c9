/*
 * Runs a second copy of the test program on a database folder, so that a test can have another
 * process change the store. The parent side starts the process, waits for READY, then sends one
 * command line at a time and reads one answer for each. runPeer() is the child side, which opens
 * the store and answers from its stdin loop. Folder, password and runtime folder pass through
 * environment variables, and isPeer() knows the child by the first of them.
 */
#include "PeerStore.h"

#include "FolderOfType.h"
#include "StoreTestSupport.h"
#include "VHTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>
#include <mutex>

PeerStore::PeerStore(const QString &folder, const QString &password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVA_BROWSE_PEER_FOLDER"), folder);
    environment.insert(QStringLiteral("KELVA_BROWSE_PEER_PASSWORD"), password);
    // Two programs of one user share a runtime folder, where they coordinate.
    environment.insert(QStringLiteral("KELVA_BROWSE_PEER_RUNTIME"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter makes the child run this one test alone; its stdout carries the answers.
    m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PeerStore.Run")});
}

PeerStore::~PeerStore()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing its stdin ends the child's read loop, so it can finish by itself; it is killed
        // only if that takes over 5 seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

// Gives the next answer, or an empty string when time runs out or the child has ended. Text after
// the newline stays in m_buffer for the next call: with a [ RUN ] line and READY both arrived, the
// first is dropped and READY returned.
QString PeerStore::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        m_buffer += QString::fromUtf8(m_process.readAllStandardOutput());
        const qsizetype end = m_buffer.indexOf(u'\n');
        if (end >= 0) {
            const QString line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            // gtest's own lines in the peer are not answers.
            if (line.startsWith(u'[') || line.isEmpty() || line.startsWith(QStringLiteral("Note:")))
                continue;
            return line;
        }
        if (m_process.state() == QProcess::NotRunning)
            return {};
        // Short waits let the loop look again at the deadline and at whether the child still runs.
        m_process.waitForReadyRead(50);
    }
    return {};
}

bool PeerStore::waitReady(int timeoutMs)
{
    return readLine(timeoutMs) == u"READY";
}

QString PeerStore::command(const QString &line, int timeoutMs)
{
    m_process.write((line + u'\n').toUtf8());
    m_process.waitForBytesWritten(5000);
    return readLine(timeoutMs);
}

bool PeerStore::isPeer()
{
    return qEnvironmentVariableIsSet("KELVA_BROWSE_PEER_FOLDER");
}

namespace {

void answer(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    // Output to a pipe is block-buffered, so without the flush the answer could sit here while the
    // parent waits.
    std::fflush(stdout);
}

} // namespace

void PeerStore::runPeer()
{
    qputenv("XDG_RUNTIME_DIR", qgetenv("KELVA_BROWSE_PEER_RUNTIME"));
    TestStore store(qEnvironmentVariable("KELVA_BROWSE_PEER_FOLDER"));
    VHDatabase &database = *store.database;
    database.setPassword(qEnvironmentVariable("KELVA_BROWSE_PEER_PASSWORD"));
    database.updateCache();
    if (!store.waitForState(VHDatabaseStateLoaded, 20000)) {
        answer(QStringLiteral("FAILED not loaded"));
        return;
    }
    answer(QStringLiteral("READY"));
    QTextStream input(stdin);
    QString line;
    while (input.readLineInto(&line)) {
        const QStringList words = line.split(u' ');
        const QString verb = words.value(0);
        // The line add 5 My new login gives the verb add, the type 5 and the title My new login,
        // its spaces put back.
        const QString rest = words.mid(2).join(u' ');
        VHError error;
        bool saved = false;
        QString reply = QStringLiteral("DONE");
        if (verb == u"add") {
            const VHItemPtr folder = folderOfType(database, words.value(1).toLongLong());
            if (!folder) {
                answer(QStringLiteral("FAILED no folder"));
                continue;
            }
            VHItemPtr item = VHItem::itemWithTitle(rest, VHItemTypeWebLogin);
            item->setParentItem(folder);
            saved = database.saveItem(item, &error);
            reply = QStringLiteral("ADDED ") + item->uuid();
        } else {
            VHItemPtr copy;
            {
                // The edit is made on a copy, taken under the lock, and reaches the store through
                // saveItem().
                std::lock_guard locked(database);
                if (const VHItemPtr item = database.itemWithUID(words.value(1))) {
                    copy = item->copy();
                }
            }
            if (!copy) {
                answer(QStringLiteral("FAILED no item"));
                continue;
            }
            if (verb == u"rename")
                copy->setTitle(rest);
            else if (verb == u"trash")
                copy->setDateTrashed(VHItem::now());
            saved = database.saveItem(copy, &error);
        }
        answer(saved ? reply : QStringLiteral("FAILED ") + error.toString());
    }
}
