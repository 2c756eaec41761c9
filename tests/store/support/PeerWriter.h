#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A second program that saves web logins into a chosen-folder package as fast
// as it can: the test binary itself, started again to run only the test
// PeerWriter.Run. It prints "READY" once unlocked, then "SAVED <uuid>" for each
// save that succeeded and "FAILED <ms> <error>" for each that did not (how long
// the save took, and why it failed), and ends after `seconds`, or once it has
// saved three if that takes longer.
class PeerWriter
{
public:
    PeerWriter(const QString &folder, const QString &password, double seconds);
    ~PeerWriter();

    bool waitReady(int timeoutMs = 60000);
    // Waits for the end and answers the uuids the peer saved.
    QStringList finish(int timeoutMs = 30000);
    int failures() const { return int(m_failures.size()); }
    // One line per failed save: how long it took and its error.
    QString failureText() const { return m_failures.join(u'\n'); }

    // True inside the peer process (PeerWriter.Run is then the only test that acts).
    static bool isPeer();
    // The body of PeerWriter.Run.
    static void runPeer();

private:
    void readOutput();

    QProcess m_process;
    QString m_buffer;
    QStringList m_saved;
    QStringList m_failures;
    bool m_ready = false;
};
