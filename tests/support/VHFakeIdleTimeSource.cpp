/*
 * Returns the stored idle time unchanged, including an empty one.
 */
#include "VHFakeIdleTimeSource.h"

std::optional<qint64> VHFakeIdleTimeSource::idleMilliseconds()
{
    return m_idle;
}

void VHFakeIdleTimeSource::setIdleMilliseconds(std::optional<qint64> idle)
{
    m_idle = idle;
}
