#pragma once

#include <QColor>
#include <QSplitter>

// A split view whose dividers are drawn in one colour and whose panes cannot be
// collapsed. When it grows or shrinks, the first pane keeps its width and the
// others take the change. Dividers stay between `minimum` and `maximum` pixels
// from the left edge.
class VHSplitView final : public QSplitter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSplitView)

public:
    explicit VHSplitView(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void setDividerLimits(int minimum, int maximum);
    int minimumDivider() const { return m_minimum; }
    int maximumDivider() const { return m_maximum; }

    // Adds a pane; every pane after the first stretches.
    void addPane(QWidget *pane);
    void replacePane(int index, QWidget *pane);

protected:
    QSplitterHandle *createHandle() override;

private:
    void keepDividerInLimits(int position, int index);

    QColor m_color;
    int m_minimum = 40;
    int m_maximum = 250;
};
