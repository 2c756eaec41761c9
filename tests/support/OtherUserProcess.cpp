/*
 * Forks a child that drops root, runs the given work and sends its one-byte answer back through a
 * pipe. A second pipe carries no data: the child blocks on it, keeping its sockets open, until
 * finish() closes the test's end. The calls go start(), result(), finish(), and the destructor
 * makes the last one if the test did not.
 */
#include "OtherUserProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

QString OtherUserProcess::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("switching to another user needs root; this test runs as uid %1").arg(::geteuid());
    return {};
}

std::function<char()> OtherUserProcess::listenOnLoopback(quint16 port)
{
    // Runs in the child after the user switch. The socket is left open on purpose, so that it
    // listens until the child exits.
    return [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0 ? 'L'
                                                                                                            : 'F';
    };
}

OtherUserProcess::~OtherUserProcess()
{
    finish();
}

bool OtherUserProcess::start(const std::function<char()> &work)
{
    int fromChild[2];
    int toChild[2];
    if (::pipe2(fromChild, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        ::close(fromChild[0]);
        ::close(fromChild[1]);
        return false;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(fromChild[0]);
        ::close(toChild[1]);
        char answer = 'E';
        // The order matters: once setuid() has given up root, the groups can no longer be changed.
        // If any step fails, the work is skipped and 'E' is sent.
        if (::setgroups(0, nullptr) == 0 && ::setgid(Uid) == 0 && ::setuid(Uid) == 0 && ::getuid() == Uid)
            answer = work();
        [[maybe_unused]] const ssize_t written = ::write(fromChild[1], &answer, 1);
        char done = 0;
        // Returns at end of file, which needs every write end closed; that is why the child closed
        // its own copy above.
        [[maybe_unused]] const ssize_t read = ::read(toChild[0], &done, 1); // until the test lets go
        ::_exit(0);
    }
    ::close(fromChild[1]);
    ::close(toChild[0]);
    m_fromChild = fromChild[0];
    m_toChild = toChild[1];
    // The pipes are already stored, so finish() closes them; with no child it skips the wait.
    if (m_pid < 0) {
        finish();
        return false;
    }
    return true;
}

char OtherUserProcess::result()
{
    if (m_fromChild < 0)
        return 'E';
    pollfd entry {m_fromChild, POLLIN, 0};
    char answer = 'E';
    // A child that died closes its pipe, so the read gives 0 bytes and the answer is 'E'. It is
    // also 'E' after 10 seconds of silence.
    if (::poll(&entry, 1, 10000) == 1 && ::read(m_fromChild, &answer, 1) != 1)
        answer = 'E';
    return answer;
}

void OtherUserProcess::finish()
{
    // Must come before waitpid(), or the child would never wake and both would wait forever.
    if (m_toChild >= 0)
        ::close(m_toChild);
    if (m_fromChild >= 0)
        ::close(m_fromChild);
    // Resetting the members makes a second call do nothing.
    m_toChild = m_fromChild = -1;
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
