#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

// The accessibility events the program sends, as the screen reader's bridge
// gets them, for one test. Qt sends none unless an assistive technology is
// listening, and the test platform has none, so while an AccessibleEvents
// lives, Qt's accessibility is on (on any platform) and every event is
// recorded here instead of going to the bridge. One at a time.
class AccessibleEvents final
{
public:
    AccessibleEvents();
    ~AccessibleEvents();
    AccessibleEvents(const AccessibleEvents &) = delete;
    AccessibleEvents &operator=(const AccessibleEvents &) = delete;

    struct Event
    {
        QAccessible::Event type;
        QAccessible::Role role; // of the node it is about
        QString name; // the node's name when it was sent
        QString description; // and its description
        QString objectName; // of the object it came from
    };
    QList<Event> events() const { return m_events; }
    void clear() { m_events.clear(); }
    // The nodes that Focus events named, in order, each as "role name", say
    // "list item Bank" or "list Items" (roles: "list", "list item", "table",
    // "cell", "row", "tree item", "text", "check box", "combo box", "other N").
    QStringList focused() const;
    // The messages said by a Notification node coming into view, in order:
    // what a screen reader speaks as "notification" and the message.
    QStringList announced() const;
    // What was announced since the events were last cleared, joined with
    // " | ", once what is already posted has been delivered; clears the events.
    QString takeAnnounced();
    // The nodes that DescriptionChanged events named, in order, each as "name:
    // description" with the description it had then.
    QStringList described() const;

private:
    static void record(QAccessibleEvent *event);

    QList<Event> m_events;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
    bool m_wasActive = false;
};
