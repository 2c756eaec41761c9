#pragma once

#include "VHIdleTimeSource.h"

#include <optional>

// An idle-time source that answers what the test sets (0 at first).
class VHFakeIdleTimeSource final : public VHIdleTimeSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFakeIdleTimeSource)

public:
    using VHIdleTimeSource::VHIdleTimeSource;

    std::optional<qint64> idleMilliseconds() override;
    void setIdleMilliseconds(std::optional<qint64> idle);

private:
    std::optional<qint64> m_idle = 0;
};
