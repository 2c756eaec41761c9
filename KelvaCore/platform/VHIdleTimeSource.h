#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Tells how long the user has not touched keyboard or mouse. A source that cannot
// tell answers nothing (std::nullopt) and says why once through unavailable():
// callers must not read that as "never idle".
class VHIdleTimeSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHIdleTimeSource)

public:
    using QObject::QObject;
    ~VHIdleTimeSource() override = default;

    // Milliseconds since the last user input, or nothing when unknown.
    virtual std::optional<qint64> idleMilliseconds() = 0;

    // The desktop's own source: the X screen-saver extension when the program runs
    // on X11 and the server has it, else the freedesktop ScreenSaver D-Bus service.
    static std::unique_ptr<VHIdleTimeSource> createSystemSource(QObject *parent = nullptr);

Q_SIGNALS:
    void unavailable(const QString &reason);
};
