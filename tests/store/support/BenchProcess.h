#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <functional>

// kelva-bench run as the other program of the system.
class BenchProcess
{
public:
    BenchProcess();
    ~BenchProcess();

    // Starts `kelva-bench <arguments>`; false when it could not start.
    bool start(const QStringList &arguments);
    // Runs it to the end and answers its exit code (-1 when it did not finish).
    int run(const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 60000);

    QProcess &process() { return m_process; }
    // The lines printed so far (read as they come).
    QList<QByteArray> lines();
    QList<QJsonObject> jsonLines();
    // Waits until a printed line satisfies `predicate`.
    bool waitForLine(const std::function<bool(const QJsonObject &)> &predicate, int timeoutMs = 20000);
    QByteArray errors();

private:
    QProcess m_process;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
};
