#pragma once

#include <QFrame>
#include <QPointer>

// A small panel that floats over its parent widget next to an anchor, such as
// the value of a detail row. It is a child widget, not a separate popup window,
// so screen readers find it in the window's tree and the keyboard reaches it.
//
// It closes on Escape (the keyboard goes back to where it was), when the focus
// leaves it, and on a press outside it, except on the pass-through widget whose
// owner handles its own presses (so a click on another row can move the popover
// there). Up and Down move between its controls.
class VHPopover final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPopover)

public:
    enum class Edge { Right, Below };

    explicit VHPopover(QWidget *parent);
    ~VHPopover() override;

    // Takes ownership; the popover is as large as the content's size hint.
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }
    void setPassThroughWidget(QWidget *widget) { m_passThrough = widget; }
    // Whether showing moves the keyboard into the popover (the first control that takes it).
    void setTakesFocus(bool on) { m_takesFocus = on; }

    // Shows the popover beside `anchor` (a rectangle of `anchorWidget`), kept
    // inside the parent; an open popover jumps to the new place.
    void showRelativeTo(const QRect &anchor, QWidget *anchorWidget, Edge edge);
    // Places it again at the last anchor, after its content changed size.
    void relayout();

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusChanged(QWidget *old, QWidget *now);
    // The controls of the content that take the keyboard, in creation order.
    QList<QWidget *> focusableControls() const;

    QWidget *m_content = nullptr;
    QPointer<QWidget> m_passThrough;
    QPointer<QWidget> m_anchorWidget;
    QPointer<QWidget> m_returnFocus;
    QRect m_anchor;
    Edge m_edge = Edge::Right;
    bool m_takesFocus = true;
};
