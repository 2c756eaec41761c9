#pragma once

#include <QWidget>

// Says a message once to a screen reader: a message a window shows in passing
// ("Wrong password. Try again.", "No matches found", a copied password) that
// has no keyboard focus of its own.
//
// Orca speaks a node whose role is Notification when it comes into view, as
// "notification" and its name. It says nothing for a changed description, an
// Alert event, a changed name or a Focus event sent again to the same node.
// So each message is a node of its own in the window, drawn as nothing, named
// by the message and shown once. A node of its own, not one node renamed: Orca
// reads the name when it gets to the event, and two messages in quick
// succession ("Opening the database", then "Wrong password. Try again.") would
// both be read with the second name. The one before the newest is kept until
// the next message, for a screen reader still on its way to it.
class VHAnnouncer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHAnnouncer)

public:
    // Says `message` in `widget`'s window. Nothing is said for an empty
    // message or in a window not shown.
    static void announce(QWidget *widget, const QString &message);

    // The window's newest announcement, if any.
    static VHAnnouncer *latest(QWidget *widget);

    // What it says.
    QString message() const { return accessibleName(); }

private:
    VHAnnouncer(QWidget *window, const QString &message);
};
