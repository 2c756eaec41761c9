#pragma once

#include <QAccessibleWidget>

class QLabel;

// The accessible side of VHMessageLabel: static text whose name is the
// message, with a read-only text interface over it (Qt gives labels neither).
class VHMessageLabelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit VHMessageLabelAccessible(QLabel *label);

    // Makes VHMessageLabels use this interface; once per process is enough.
    static void installFactory();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    // QAccessibleTextInterface: the whole message, nothing selectable.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QLabel *label() const;
};
