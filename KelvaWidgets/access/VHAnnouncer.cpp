#include "VHAnnouncer.h"

#include <QAccessibleWidget>

namespace {

const QString announcerName = QStringLiteral("announcer");

QAccessibleInterface *announcerFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("VHAnnouncer") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

QList<VHAnnouncer *> announcersOf(QWidget *window)
{
    return window->findChildren<VHAnnouncer *>(announcerName, Qt::FindDirectChildrenOnly);
}

} // namespace

VHAnnouncer::VHAnnouncer(QWidget *window, const QString &message)
    : QWidget(window)
{
    static const bool installed = [] {
        QAccessible::installFactory(announcerFactory);
        return true;
    }();
    Q_UNUSED(installed)
    setObjectName(announcerName);
    setAccessibleName(message);
    // Drawn as nothing, in one pixel of the window's corner, out of the way of
    // the mouse and the keyboard: what it says is on screen already.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
}

VHAnnouncer *VHAnnouncer::latest(QWidget *widget)
{
    if (!widget)
        return nullptr;
    const QList<VHAnnouncer *> announcers = announcersOf(widget->window());
    return announcers.isEmpty() ? nullptr : announcers.constLast();
}

void VHAnnouncer::announce(QWidget *widget, const QString &message)
{
    if (!widget || message.isEmpty() || !widget->window()->isVisible())
        return;
    QWidget *window = widget->window();
    const QList<VHAnnouncer *> before = announcersOf(window);
    for (qsizetype i = 0; i + 1 < before.size(); ++i)
        delete before.at(i);
    auto *announcer = new VHAnnouncer(window, message);
    // Coming into view is what is spoken.
    announcer->show();
}
