/*
 * Places a framed child panel next to an anchor rectangle and closes it once the user turns
 * elsewhere. Showing it remembers the anchor and the focused widget, computes a position inside
 * the parent, and installs an application-wide event filter that watches for presses outside.
 * Escape, an outside press and a focus change all call close(), so hideEvent is the common end: it
 * removes the filter, gives the focus back and emits closed.
 */
#include "VHPopover.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int Margin = 1; // the border around the content
constexpr int Gap = 4; // between the anchor and the popover

// A null on either side answers false, so callers can pass the focus widget or an unset
// pass-through widget unchecked.
bool inside(const QWidget *widget, const QWidget *container)
{
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

} // namespace

VHPopover::VHPopover(QWidget *parent)
    : QFrame(parent)
{
    // The corners outside the rounded outline of paintEvent stay unpainted, so the parent shows
    // there.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(0);
    connect(qApp, &QApplication::focusChanged, this, &VHPopover::focusChanged);
}

VHPopover::~VHPopover()
{
    // A derived hideEvent is no longer reached from the base class destructor, so a popover
    // destroyed while open drops its filter here.
    qApp->removeEventFilter(this);
}

void VHPopover::setContentWidget(QWidget *content)
{
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void VHPopover::showRelativeTo(const QRect &anchor, QWidget *anchorWidget, Edge edge)
{
    m_anchor = anchor;
    m_anchorWidget = anchorWidget;
    m_edge = edge;
    // Moving an open popover must keep the first return focus, and needs no second filter or
    // alert.
    const bool wasShown = isVisible();
    if (!wasShown) {
        QWidget *focus = QApplication::focusWidget();
        m_returnFocus = inside(focus, this) ? nullptr : focus;
    }
    relayout();
    raise();
    show();
    if (!wasShown) {
        qApp->installEventFilter(this);
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
    if (m_takesFocus && !inside(QApplication::focusWidget(), this)) {
        if (const QList<QWidget *> controls = focusableControls(); !controls.isEmpty())
            controls.first()->setFocus(Qt::PopupFocusReason);
    }
}

QList<QWidget *> VHPopover::focusableControls() const
{
    QList<QWidget *> controls;
    if (!m_content)
        return controls;
    // The content itself may be the single control, and findChildren does not list it.
    if (m_content->focusPolicy() & Qt::TabFocus)
        controls.append(m_content);
    for (QWidget *child : m_content->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(m_content) && child->isEnabled())
            controls.append(child);
    }
    return controls;
}

void VHPopover::relayout()
{
    QWidget *host = parentWidget();
    if (!host || !m_anchorWidget)
        return;
    adjustSize();
    // From here on everything is in the parent's coordinates. With an anchor at x 100, 50 wide,
    // right() is 149, so Edge::Right puts the popover at 153.
    const QRect anchor(m_anchorWidget->mapTo(host, m_anchor.topLeft()), m_anchor.size());
    QPoint at = m_edge == Edge::Right ? QPoint(anchor.right() + Gap, anchor.center().y() - height() / 2)
                                      : QPoint(anchor.left(), anchor.bottom() + Gap);
    // Below, but above the anchor when there is no room under it.
    if (m_edge == Edge::Below && at.y() + height() > host->height() && anchor.top() - Gap - height() >= 0)
        at.setY(anchor.top() - Gap - height());
    // The inner max keeps the upper bound from going below 0, which std::clamp requires; a popover
    // larger than its parent then sits at 0.
    at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, host->height() - height())));
    move(at);
}

void VHPopover::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // Round the popover's own controls; the keyboard does not wander off.
        const QList<QWidget *> controls = focusableControls();
        if (controls.isEmpty())
            return;
        const qsizetype at = controls.indexOf(QApplication::focusWidget());
        const qsizetype step = event->key() == Qt::Key_Down ? 1 : -1;
        // Adding the size keeps the remainder from going negative: Up from the first of three
        // controls gives (0 - 1 + 3) % 3 = 2, the last. Focus on none of them starts at the first.
        const qsizetype next = at < 0 ? 0 : (at + step + controls.size()) % controls.size();
        controls.at(next)->setFocus(Qt::TabFocusReason);
        return;
    }
    default:
        QFrame::keyPressEvent(event);
    }
}

void VHPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    qApp->removeEventFilter(this);
    // The keyboard goes back to where it was, when it was in here.
    if (inside(QApplication::focusWidget(), this) && m_returnFocus)
        m_returnFocus->setFocus(Qt::PopupFocusReason);
    m_returnFocus = nullptr;
    // Emitted last, so a listener finds the filter gone and the focus already returned.
    Q_EMIT closed();
}

void VHPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 0, 0, 60));
    painter.setBrush(palette().color(QPalette::Base));
    // The half-pixel inset centres the one-pixel border on whole pixels, so it is neither blurred
    // nor cut off at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5.0, 5.0);
}

bool VHPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        // The application filter sees events for objects that are not widgets too; the cast gives
        // null for those and they are ignored.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && !inside(widget, this) && !inside(widget, m_passThrough))
            close();
    }
    // The press is not consumed: it closes the popover and still acts on what was pressed.
    return false;
}

void VHPopover::focusChanged(QWidget *old, QWidget *now)
{
    // The keyboard left the popover for another control: it has done its work.
    if (isVisible() && inside(old, this) && now && !inside(now, this) && !inside(now, m_passThrough))
        close();
}
