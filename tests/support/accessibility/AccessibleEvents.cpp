/*
 * Records the accessibility events Qt sends while an AccessibleEvents object lives. The
 * constructor installs record() as the update handler and switches the platform's accessibility
 * on; the destructor puts both back. record() stores each event in arrival order, and the query
 * methods filter that one list into readable lines.
 */
#include "AccessibleEvents.h"

#include <QCoreApplication>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace {

// The update handler is a plain function without an object, so it finds the live recorder through
// this pointer.
AccessibleEvents *recording = nullptr;

QPlatformAccessibility *platformAccessibility()
{
    // Null as long as no QGuiApplication has set up a platform.
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::List:
        return QStringLiteral("list");
    case QAccessible::ListItem:
        return QStringLiteral("list item");
    case QAccessible::Table:
        return QStringLiteral("table");
    case QAccessible::Cell:
        return QStringLiteral("cell");
    case QAccessible::Row:
        return QStringLiteral("row");
    case QAccessible::Tree:
        return QStringLiteral("tree");
    case QAccessible::TreeItem:
        return QStringLiteral("tree item");
    case QAccessible::EditableText:
        return QStringLiteral("text");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::ComboBox:
        return QStringLiteral("combo box");
    default:
        // Other roles show their decimal number: a push button (0x2b) gives "other 43".
        return QStringLiteral("other %1").arg(int(role));
    }
}

} // namespace

AccessibleEvents::AccessibleEvents()
{
    // One recorder at a time: a second would take over the pointer, and its end would stop the
    // first.
    Q_ASSERT(!recording);
    recording = this;
    m_previousHandler = QAccessible::installUpdateHandler(&AccessibleEvents::record);
    if (QPlatformAccessibility *platform = platformAccessibility()) {
        m_wasActive = platform->isActive();
        // Qt passes updates on only while accessibility is active, which it need not be without a
        // screen reader.
        platform->setActive(true);
    }
}

AccessibleEvents::~AccessibleEvents()
{
    if (QPlatformAccessibility *platform = platformAccessibility())
        platform->setActive(m_wasActive);
    QAccessible::installUpdateHandler(m_previousHandler);
    recording = nullptr;
}

void AccessibleEvents::record(QAccessibleEvent *event)
{
    if (!recording)
        return;
    QAccessibleInterface *node = event->accessibleInterface();
    QObject *object = event->object();
    // Role and texts are copied now, since the event and its node may be gone when a test asks. An
    // event without a node is kept with NoRole and empty texts.
    recording->m_events.append({ event->type(), node ? node->role() : QAccessible::NoRole,
        node ? node->text(QAccessible::Name) : QString(),
        node ? node->text(QAccessible::Description) : QString(), object ? object->objectName() : QString() });
}

QStringList AccessibleEvents::announced() const
{
    QStringList messages;
    for (const Event &event : m_events) {
        // An announcement is recognised by its form: a node with the Notification role being
        // shown, its name holding the message.
        if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
            messages.append(event.name);
    }
    return messages;
}

QString AccessibleEvents::takeAnnounced()
{
    // Runs the events still queued, so that announcements they cause are counted. The text is
    // built before clear(); two messages read "first | second".
    QCoreApplication::processEvents();
    const QString messages = announced().join(QStringLiteral(" | "));
    clear();
    return messages;
}

QStringList AccessibleEvents::focused() const
{
    QStringList nodes;
    for (const Event &event : m_events) {
        // Gives lines such as "list item Inbox", one for each focus event, so a node focused twice
        // is listed twice.
        if (event.type == QAccessible::Focus)
            nodes.append(roleName(event.role) + u' ' + event.name);
    }
    return nodes;
}

QStringList AccessibleEvents::described() const
{
    QStringList nodes;
    for (const Event &event : m_events) {
        // Uses the description as it was at the time of the event, as "name: description".
        if (event.type == QAccessible::DescriptionChanged)
            nodes.append(event.name + QStringLiteral(": ") + event.description);
    }
    return nodes;
}
