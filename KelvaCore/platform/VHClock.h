#pragma once

#include <QDateTime>

#include <atomic>

// Seconds from 1970-01-01 to 2001-01-01 00:00:00 UTC, the reference date that
// item dates, password-history stamps and the dates of the exchange formats
// count from.
inline constexpr qint64 VHReferenceDateOffset = 978307200;

// The wall clock that every date Kelva stamps or compares comes from: item dates,
// password-history entries, imported items and backup names. It is the system
// clock unless a test put a VHManualClock in its place, so a test fixes or moves
// the time for all of them at once. Thread-safe.
class VHClock
{
public:
    virtual ~VHClock() = default;
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual qint64 currentMSecsSinceEpoch() const = 0;

    // The time of the clock in place.
    static qint64 msecsSinceEpoch();
    static QDateTime currentDateTime(); // local time
    // Seconds since the reference date, with fraction.
    static double secondsSinceReferenceDate();
    // Whole seconds since the reference date, truncated toward zero.
    static qint64 wholeSecondsSinceReferenceDate();

protected:
    // Puts `clock` in place (nullptr: the system clock); returns the one it replaces.
    static const VHClock *install(const VHClock *clock);
};

// The test double: a clock that stands still where the test sets it, in place
// for as long as it lives (then the one before it is back).
class VHManualClock final : public VHClock
{
public:
    explicit VHManualClock(qint64 msecsSinceEpoch = 0);
    explicit VHManualClock(const QDateTime &time) : VHManualClock(time.toMSecsSinceEpoch()) {}
    ~VHManualClock() override;
    VHManualClock(const VHManualClock &) = delete;
    VHManualClock &operator=(const VHManualClock &) = delete;

    qint64 currentMSecsSinceEpoch() const override { return m_msecs.load(); }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(m_msecs.load()); }

    void setMSecsSinceEpoch(qint64 msecs) { m_msecs.store(msecs); }
    void set(const QDateTime &time) { setMSecsSinceEpoch(time.toMSecsSinceEpoch()); }
    // Rounded to the millisecond.
    void setSecondsSinceReferenceDate(double seconds);
    void advanceMSecs(qint64 msecs) { m_msecs.fetch_add(msecs); }

private:
    std::atomic<qint64> m_msecs;
    const VHClock *m_previous;
};
