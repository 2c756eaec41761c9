/*
 * Finds the process behind a local socket, and reads from /proc whether a process runs.
 */
#include "ProcessProbe.h"

#include "VHIpcConnection.h"

#include <QFile>

#include <memory>

qint64 ProcessProbe::socketPeer(const QString &path)
{
    std::unique_ptr<VHIpcConnection> connection(VHIpcConnection::connectTo(path, 200));
    return connection ? connection->peerProcessId() : -1;
}

bool ProcessProbe::isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name may itself hold ")", so the last one counts: in "42 (a) b) S" the state
    // follows it.
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line.at(end + 2) != 'Z';
}
