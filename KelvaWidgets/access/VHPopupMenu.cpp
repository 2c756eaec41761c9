#include "VHPopupMenu.h"

#include <QHideEvent>

namespace {

void collectEnabled(const QMenu &menu, QList<QPointer<QAction>> &out)
{
    for (QAction *action : menu.actions()) {
        if (action->isSeparator() || !action->isEnabled())
            continue;
        out.append(action);
        if (const QMenu *submenu = action->menu())
            collectEnabled(*submenu, out);
    }
}

} // namespace

VHPopupMenu::VHPopupMenu(QWidget *parent)
    : QMenu(parent)
{
    // First of the menu's own connections, so that whatever else prepares the
    // menu as it opens sees its entries as they were.
    connect(this, &QMenu::aboutToShow, this, &VHPopupMenu::rearm);
}

void VHPopupMenu::hideEvent(QHideEvent *event)
{
    QMenu::hideEvent(event);
    // A click or Return on an entry hides the menu before the entry runs, in
    // the same turn of the event loop; only what comes after finds it closed.
    QMetaObject::invokeMethod(this, &VHPopupMenu::disarm, Qt::QueuedConnection);
}

void VHPopupMenu::disarm()
{
    if (isVisible())
        return;
    QList<QPointer<QAction>> enabled;
    collectEnabled(*this, enabled);
    for (const QPointer<QAction> &action : std::as_const(enabled))
        action->setEnabled(false);
    m_disarmed += enabled;
}

void VHPopupMenu::rearm()
{
    for (const QPointer<QAction> &action : std::as_const(m_disarmed)) {
        if (action)
            action->setEnabled(true);
    }
    m_disarmed.clear();
}
