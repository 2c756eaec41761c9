/*
 * Carries signals from an async handler to the event loop through a pipe: onSignal() writes the
 * number, the notifier wakes readPipe(), and that emits terminationRequested(). The pipe is global
 * because a signal handler receives no object pointer.
 */
#include "VHTerminationSignals.h"

#include "VHAssert.h"

#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(vhSignalsLog, "kelva.signals")

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
std::atomic<bool> instanceExists{false};

void onSignal(int number)
{
    // The handler may interrupt code that is about to read errno, so write() must not leave its
    // own value there.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe; a full pipe only loses a repeat of a signal already pending.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

VHTerminationSignals::VHTerminationSignals(QObject *parent)
    : QObject(parent)
{
    VH_ASSERT(!instanceExists.exchange(true), "Only one VHTerminationSignals may exist.");
    // Non-blocking at both ends: a full pipe must not stall the handler, and readPipe() ends when
    // the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(vhSignalsLog) << "cannot make the signal pipe:" << errno;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &VHTerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (const int number : handledSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            qCWarning(vhSignalsLog) << "cannot handle signal" << number << "errno" << errno;
            m_installed = false;
        }
    }
}

VHTerminationSignals::~VHTerminationSignals()
{
    // The handlers go first: one running after the pipe is closed could write into an unrelated
    // file that got the same descriptor number.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : handledSignals)
        ::sigaction(number, &action, nullptr);
    m_notifier.reset();
    for (int &fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    instanceExists.store(false);
}

void VHTerminationSignals::readPipe()
{
    unsigned char byte = 0;
    int last = 0;
    // Drains the pipe, so signals that arrived together become one emission with the last number.
    while (::read(pipeFds[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        Q_EMIT terminationRequested(last);
}
