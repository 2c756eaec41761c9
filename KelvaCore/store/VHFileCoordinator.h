#pragma once

#include "VHError.h"

#include <QString>

#include <functional>

class VHPresenterProxy;

// One coordinated access to a whole package, shared between the programs that
// open it: a write holds the package's exclusive flock (VHPackageLock), a read
// its shared one. A write made with a presenter records its changes as that
// presenter's own, so this program is not told of them while the other is.
class VHFileCoordinator final
{
public:
    // How long a coordinated access waits for the other program before it fails.
    static constexpr int defaultTimeoutMs = 10000;

    // `presenter` may be null: then nobody's own changes are recorded.
    explicit VHFileCoordinator(VHPresenterProxy *presenter, int timeoutMs = defaultTimeoutMs)
        : m_presenter(presenter), m_timeoutMs(timeoutMs)
    {
    }

    // Runs `accessor` with the package path while the package is held. False
    // with an error, without running it, when the package could not be had.
    [[nodiscard]] bool coordinateWriting(const QString &package, const std::function<void(const QString &)> &accessor,
                                         VHError *error = nullptr);
    [[nodiscard]] bool coordinateReading(const QString &package, const std::function<void(const QString &)> &accessor,
                                         VHError *error = nullptr);

private:
    bool coordinate(const QString &package, bool writing, const std::function<void(const QString &)> &accessor,
                    VHError *error);

    VHPresenterProxy *m_presenter;
    int m_timeoutMs;
};
