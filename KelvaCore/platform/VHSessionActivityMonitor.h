#pragma once

#include <QObject>

#include <memory>

// Whether the user's login session is the active one (fast user switching moves
// it to the background). Starts out active; a desktop that cannot tell keeps it
// active for good, and says so in the log.
class VHSessionActivityMonitor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSessionActivityMonitor)

public:
    using QObject::QObject;
    ~VHSessionActivityMonitor() override = default;

    bool isActive() const { return m_active; }

    // logind's "Active" property of this process's session, on the system bus.
    static std::unique_ptr<VHSessionActivityMonitor> createSystemMonitor(QObject *parent = nullptr);

Q_SIGNALS:
    // Emitted only when the value changes.
    void activeChanged(bool active);

protected:
    void setActive(bool active)
    {
        if (active == m_active)
            return;
        m_active = active;
        Q_EMIT activeChanged(active);
    }

private:
    bool m_active = true;
};
