#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The other program of the system, changing a chosen-folder package while the
// lists of this process show it: the test binary itself, started again to run
// only the test PeerStore.Run. It takes one command a line and answers one line
// once the change is saved:
//   add <folder type> <title>   -> "ADDED <uuid>"
//   rename <uuid> <title>       -> "DONE"
//   trash <uuid>                -> "DONE"
// and "FAILED <reason>" when a change could not be made.
class PeerStore
{
public:
    PeerStore(const QString &folder, const QString &password);
    ~PeerStore();

    bool waitReady(int timeoutMs = 20000);
    // Sends one command and answers the peer's reply ("" when none came).
    QString command(const QString &line, int timeoutMs = 20000);

    static bool isPeer();
    static void runPeer();

private:
    QString readLine(int timeoutMs);

    QProcess m_process;
    QString m_buffer;
};
