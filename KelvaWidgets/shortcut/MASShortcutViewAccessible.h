#pragma once

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>

class MASShortcutView;

// The recorder as assistive technology sees it: a hot-key field whose value is
// the shortcut in Linux key names ("Ctrl+Return", empty when there is none) and
// whose text is what the field shows, prompts included. Its press action starts
// recording, as Space does, or stops it.
class MASShortcutViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit MASShortcutViewAccessible(MASShortcutView *view);

    // For QAccessible::installFactory: answers for recorders only.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    // Read-only text: the field's shown text, without selection or caret.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    MASShortcutView *view() const;
};
