/*
 * Turns seconds into whole milliseconds with one process-wide scale, held in an atomic so that
 * several threads can use it.
 */
#include "VHTiming.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<double> timeScale{1.0};
}

int VHTiming::ms(double seconds)
{
    const double scaled = seconds * 1000.0 * timeScale.load();
    return scaled <= 0.0 ? 0 : static_cast<int>(std::lround(scaled));
}

void VHTiming::setScale(double scale)
{
    timeScale.store(scale);
}

double VHTiming::scale()
{
    return timeScale.load();
}
