/*
 * Answers time queries from one atomic pointer: the installed clock, or the system clock when it
 * is null. A manual clock installs itself when made and puts its predecessor back when destroyed,
 * so nested ones must end in reverse order.
 */
#include "VHClock.h"

#include <cmath>

namespace {

std::atomic<const VHClock *> installed{nullptr};

} // namespace

qint64 VHClock::msecsSinceEpoch()
{
    if (const VHClock *clock = installed.load())
        return clock->currentMSecsSinceEpoch();
    return QDateTime::currentMSecsSinceEpoch();
}

QDateTime VHClock::currentDateTime()
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch());
}

double VHClock::secondsSinceReferenceDate()
{
    // Subtracts in whole milliseconds before dividing: 978307201500 gives 1.5.
    return double(msecsSinceEpoch() - VHReferenceDateOffset * 1000) / 1000.0;
}

qint64 VHClock::wholeSecondsSinceReferenceDate()
{
    // Integer division truncates toward zero, also before the reference date.
    return (msecsSinceEpoch() - VHReferenceDateOffset * 1000) / 1000;
}

const VHClock *VHClock::install(const VHClock *clock)
{
    return installed.exchange(clock);
}

VHManualClock::VHManualClock(qint64 msecsSinceEpoch)
    : m_msecs(msecsSinceEpoch)
    , m_previous(install(this))
{
}

VHManualClock::~VHManualClock()
{
    install(m_previous);
}

void VHManualClock::setSecondsSinceReferenceDate(double seconds)
{
    setMSecsSinceEpoch(std::llround(seconds * 1000.0) + VHReferenceDateOffset * 1000);
}
