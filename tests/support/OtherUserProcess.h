#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <sys/types.h>

// A child process that runs as another user of this computer (the unprivileged
// "nobody", 65534), does one thing for a test, and stays alive with whatever it
// opened until the test lets it go. Only a test run as root can switch users:
// elsewhere unavailableReason() says why, and the test skips.
class OtherUserProcess final
{
public:
    static constexpr uid_t Uid = 65534;

    // Empty when this process can start one.
    static QString unavailableReason();
    // Work for start(): listen on 127.0.0.1:`port`; 'L' when listening, else 'F'.
    static std::function<char()> listenOnLoopback(quint16 port);

    OtherUserProcess() = default;
    OtherUserProcess(const OtherUserProcess &) = delete;
    OtherUserProcess &operator=(const OtherUserProcess &) = delete;
    ~OtherUserProcess(); // finish()

    // Forks; the child becomes the other user and runs `work`, whose byte the
    // test then reads with result(). False when the fork failed.
    bool start(const std::function<char()> &work);
    // The byte `work` answered; 'E' when the child could not switch users or died.
    char result();
    // Lets the child end (closing what it opened) and waits for it.
    void finish();

private:
    pid_t m_pid = -1;
    int m_fromChild = -1;
    int m_toChild = -1;
};
