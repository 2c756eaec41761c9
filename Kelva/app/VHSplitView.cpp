/*
 * Paints each divider in the view's colour, which the handles read back at paint time, and
 * corrects the first divider after it moves outside its limits.
 */
#include "VHSplitView.h"

#include <QPainter>

namespace {

class VHSplitHandle final : public QSplitterHandle
{
public:
    VHSplitHandle(Qt::Orientation orientation, VHSplitView *parent)
        : QSplitterHandle(orientation, parent)
        , m_view(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_view->color());
    }

private:
    VHSplitView *m_view;
};

} // namespace

VHSplitView::VHSplitView(QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_color(QColor::fromRgbF(0.7f, 0.7f, 0.7f))
{
    setChildrenCollapsible(false);
    setHandleWidth(1);
    connect(this, &QSplitter::splitterMoved, this, &VHSplitView::keepDividerInLimits);
}

void VHSplitView::setColor(const QColor &color)
{
    m_color = color;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

// Only stores the range: a divider already outside it stays there until its next move. `minimum`
// must not exceed `maximum`, as qBound requires.
void VHSplitView::setDividerLimits(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void VHSplitView::addPane(QWidget *pane)
{
    addWidget(pane);
    // count() already includes the new pane, so 1 means it is the first.
    setStretchFactor(count() - 1, count() == 1 ? 0 : 1);
}

void VHSplitView::replacePane(int index, QWidget *pane)
{
    const QList<int> sizes = this->sizes();
    QWidget *old = replaceWidget(index, pane);
    if (old)
        old->deleteLater();
    setStretchFactor(index, index == 0 ? 0 : 1);
    setSizes(sizes);
}

void VHSplitView::keepDividerInLimits(int position, int index)
{
    // Handle 1 lies between the first two panes; later dividers are not limited.
    if (index != 1)
        return;
    // With limits 40 and 250, a drag to 300 is sent back to 250.
    const int bounded = qBound(m_minimum, position, m_maximum);
    if (bounded != position)
        moveSplitter(bounded, index);
}

QSplitterHandle *VHSplitView::createHandle()
{
    return new VHSplitHandle(orientation(), this);
}
