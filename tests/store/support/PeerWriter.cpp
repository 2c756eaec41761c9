/*
 * Starts a second copy of the test binary that keeps saving items into a given folder, and follows
 * it through its standard output. The parent hands over folder, password, duration and runtime
 * folder in KELVA_PEER_ variables; runPeer() reads them in the child and prints a line for each
 * event. readOutput() turns those lines into m_ready, m_saved and m_failures. A test calls
 * waitReady() before it relies on the peer and finish() to collect the uuids.
 */
#include "PeerWriter.h"

#include "FolderOfType.h"
#include "StoreTestSupport.h"
#include "VHTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <gtest/gtest.h>

PeerWriter::PeerWriter(const QString &folder, const QString &password, double seconds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVA_PEER_FOLDER"), folder);
    environment.insert(QStringLiteral("KELVA_PEER_PASSWORD"), password);
    environment.insert(QStringLiteral("KELVA_PEER_SECONDS"), QString::number(seconds));
    // The peer's own test main gives it a runtime folder of its own; the two
    // programs must share one to coordinate, as two real programs of one user do.
    environment.insert(QStringLiteral("KELVA_PEER_RUNTIME"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PeerWriter.Run")});
}

PeerWriter::~PeerWriter()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void PeerWriter::readOutput()
{
    m_buffer += QString::fromUtf8(m_process.readAllStandardOutput());
    qsizetype end;
    // Only whole lines are parsed; a line cut by the read stays in m_buffer until the rest
    // arrives.
    while ((end = m_buffer.indexOf(u'\n')) >= 0) {
        const QString line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (line == u"READY")
            m_ready = true;
        else if (line.startsWith(QStringLiteral("SAVED ")))
            m_saved.append(line.mid(6));
        else if (line.startsWith(QStringLiteral("FAILED")))
            m_failures.append(line.mid(7));
    }
}

bool PeerWriter::waitReady(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The three saves match fewSaves in runPeer(), which keeps the peer writing until it has them.
    // If this number were the larger one, a slow peer could end before the wait is met.
    while (!(m_ready && m_saved.size() >= 3) && timer.elapsed() < timeoutMs) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(100);
        readOutput();
    }
    readOutput();
    if (m_ready && m_saved.size() >= 3)
        return true;
    // Say why, so a failure on a loaded machine can be told from a fault.
    std::fprintf(stderr, "peer: %s, %s, %d saved, %d failed, exit %d\n%s\n%s\n",
                 m_process.state() == QProcess::NotRunning ? "ended" : "running",
                 m_ready ? "unlocked" : "never unlocked", int(m_saved.size()), int(m_failures.size()),
                 m_process.exitCode(), qPrintable(failureText()), m_process.readAllStandardError().constData());
    return false;
}

QStringList PeerWriter::finish(int timeoutMs)
{
    // When the time runs out first, the answer holds only the uuids printed so far, and the
    // destructor kills the peer.
    m_process.waitForFinished(timeoutMs);
    readOutput();
    return m_saved;
}

bool PeerWriter::isPeer()
{
    return qEnvironmentVariableIsSet("KELVA_PEER_FOLDER");
}

void PeerWriter::runPeer()
{
    // Has to come before the store is made, which would otherwise start with the peer's own
    // runtime folder.
    qputenv("XDG_RUNTIME_DIR", qgetenv("KELVA_PEER_RUNTIME"));
    const QString folder = qEnvironmentVariable("KELVA_PEER_FOLDER");
    const double seconds = qEnvironmentVariable("KELVA_PEER_SECONDS").toDouble();
    TestStore store(folder);
    store.database->setPassword(qEnvironmentVariable("KELVA_PEER_PASSWORD"));
    store.database->updateCache();
    if (!store.waitForState(VHDatabaseStateLoaded))
        return;
    const VHItemPtr stored = folderOfType(*store.database, VHFolderTypeWebLogins);
    VHItemPtr logins = stored ? stored->copy() : nullptr;
    std::printf("READY\n");
    // Standard output is a pipe here and so buffered in blocks; without the flush the parent would
    // see the line much later.
    std::fflush(stdout);
    // It writes for the time asked, and on a slow machine on until it has saved
    // the few the other side waits for, so a test never fails because the
    // machine was busy.
    constexpr int fewSaves = 3;
    constexpr qint64 longestMs = 60000;
    int saved = 0;
    QElapsedTimer timer;
    timer.start();
    // With `seconds` 2 and one save done by then, the loop goes on until the third save or until
    // 60 s have passed. The 60 s bound only this extra time: a longer `seconds` is still run in
    // full.
    while (timer.elapsed() < qint64(seconds * 1000) || (saved < fewSaves && timer.elapsed() < longestMs)) {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("peer"), VHItemTypeWebLogin);
        item->setParentItem(logins);
        VHError error;
        QElapsedTimer took;
        took.start();
        if (store.database->saveItem(item, &error)) {
            std::printf("SAVED %s\n", qPrintable(item->uuid()));
            ++saved;
        } else
            std::printf("FAILED %lld ms: %s\n", took.elapsed(), qPrintable(error.toString().simplified()));
        std::fflush(stdout);
        QThread::msleep(2);
    }
}
