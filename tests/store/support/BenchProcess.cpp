/*
 * Drives a kelva-bench child process for a test, either to its end with run() or step by step with
 * start() and waitForLine(). Output collects in m_pending until a newline completes a line, which
 * then moves to m_lines. That list is never emptied, so lines() and jsonLines() answer everything
 * read since construction.
 */
#include "BenchProcess.h"

#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QJsonDocument>

BenchProcess::BenchProcess()
{
    m_process.setProgram(TestEnvironment::binary(QStringLiteral("kelva-bench")));
}

BenchProcess::~BenchProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool BenchProcess::start(const QStringList &arguments)
{
    m_process.setArguments(arguments);
    m_process.start();
    return m_process.waitForStarted(10000);
}

int BenchProcess::run(const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    if (!start(arguments))
        return -1;
    if (!input.isEmpty())
        m_process.write(input);
    // Gives the child end of file on its standard input after the written bytes; a child that
    // reads to the end would otherwise wait on.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(timeoutMs))
        return -1;
    lines();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QList<QByteArray> BenchProcess::lines()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype newline;
    // With "ab\ncd" pending, "ab" becomes a line and "cd" waits for its newline.
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(m_pending.left(newline));
        m_pending.remove(0, newline + 1);
    }
    return m_lines;
}

QList<QJsonObject> BenchProcess::jsonLines()
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : lines())
        objects.append(QJsonDocument::fromJson(line).object());
    return objects;
}

bool BenchProcess::waitForLine(const std::function<bool(const QJsonObject &)> &predicate, int timeoutMs)
{
    return waitFor([&] {
        // Takes in new output for at most 5 ms, then all lines are tested again, so one printed
        // before the call counts too.
        m_process.waitForReadyRead(5);
        const QList<QJsonObject> objects = jsonLines();
        return std::any_of(objects.cbegin(), objects.cend(), predicate);
    }, timeoutMs);
}

QByteArray BenchProcess::errors()
{
    return m_process.readAllStandardError();
}
