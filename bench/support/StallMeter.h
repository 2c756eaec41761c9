#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <ctime>
#include <functional>

// The longest gap between two ticks of a 2 ms timer: how long the GUI thread
// was unable to serve its event loop. Either start() and stop() around work
// that serves events itself, or run() serves them until something has come.
class StallMeter final : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(2);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (m_last >= 0 && now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestEnd = now;
                m_longestOwn = cpu - m_lastCpu;
            }
            m_last = now;
            m_lastCpu = cpu;
            if (m_done && m_done())
                m_loop.quit();
        });
    }

    void start()
    {
        m_longest = 0;
        m_longestEnd = 0;
        m_longestOwn = 0;
        // From the start: work that holds the thread from the first moment on
        // is a stall too, not the time before the first tick.
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    // The longest gap since start(), in ms.
    double stop()
    {
        m_timer.stop();
        return ms(m_longest);
    }

    // Serves events until `done` answers true (asked at every tick), or the
    // time runs out; answers whether it came, with the longest gap in `stall`.
    bool run(const std::function<bool()> &done, double *stall, int timeoutMs = 600000)
    {
        m_done = done;
        start();
        QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
        if (!done())
            m_loop.exec();
        m_done = nullptr;
        *stall = stop();
        return done();
    }

    // When the longest gap of the last measurement ended, in ms from its start.
    double longestEnd() const { return ms(m_longestEnd); }
    // The GUI thread's own CPU time within it: the rest it waited or was not run.
    double longestOwn() const { return ms(m_longestOwn); }

private:
    static double ms(qint64 ns) { return double(ns) / 1e6; }
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    QTimer m_timer;
    QEventLoop m_loop;
    QElapsedTimer m_clock;
    std::function<bool()> m_done;
    qint64 m_last = -1;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
    qint64 m_longestOwn = 0;
    qint64 m_lastCpu = 0;
};
