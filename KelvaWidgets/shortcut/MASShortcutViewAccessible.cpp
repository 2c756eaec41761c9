/*
 * Lets assistive technology read and operate the recorder. QAccessible calls factory() to get the
 * interface, which keeps no copy of the view's state: queries ask the view anew, so the answers
 * follow displayText(), shortcutValue() and isRecording(). The text interface is read-only, and
 * its selection, caret and scrolling calls do nothing.
 */
#include "MASShortcutViewAccessible.h"

#include "MASShortcutView.h"

MASShortcutViewAccessible::MASShortcutViewAccessible(MASShortcutView *view)
    : QAccessibleWidget(view, QAccessible::HotkeyField)
{
}

// The exact class name is compared first; null for other objects leaves them to other factories.
QAccessibleInterface *MASShortcutViewAccessible::factory(const QString &className, QObject *object)
{
    if (className != QLatin1String(MASShortcutView::staticMetaObject.className()))
        return nullptr;
    auto *view = qobject_cast<MASShortcutView *>(object);
    return view ? new MASShortcutViewAccessible(view) : nullptr;
}

MASShortcutView *MASShortcutViewAccessible::view() const
{
    return static_cast<MASShortcutView *>(widget());
}

// The result travels as an untyped pointer, and with two bases the text part lies at its own
// address. The cast has to happen here, or the caller would use the wrong base.
void *MASShortcutViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString MASShortcutViewAccessible::text(QAccessible::Text type) const
{
    switch (type) {
    case QAccessible::Value:
        return view()->shortcutValue() ? view()->shortcutValue()->nativeText() : QString();
    case QAccessible::Name: {
        // Unlabelled, the field is known by what it shows.
        const QString name = QAccessibleWidget::text(type);
        return name.isEmpty() ? view()->displayText() : name;
    }
    case QAccessible::Description:
        // A description set on the view wins over the built-in hint.
        if (view()->accessibleDescription().isEmpty())
            return view()->isRecording()
                ? MASShortcutView::tr("Type the new key combination. Escape keeps the old one, Backspace clears it.")
                : MASShortcutView::tr("Space records a new shortcut.");
        return view()->accessibleDescription();
    default:
        return QAccessibleWidget::text(type);
    }
}

QAccessible::State MASShortcutViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true; // typed keys record a shortcut, they are not text
    state.pressed = view()->isRecording();
    return state;
}

QStringList MASShortcutViewAccessible::actionNames() const
{
    QStringList names;
    if (view()->isEnabled())
        names << QAccessibleActionInterface::pressAction();
    return names + QAccessibleWidget::actionNames();
}

void MASShortcutViewAccessible::doAction(const QString &actionName)
{
    if (actionName == QAccessibleActionInterface::pressAction()) {
        // Checked again here, as the view may have been disabled since actionNames() offered the
        // action.
        if (view()->isEnabled())
            view()->setRecording(!view()->isRecording());
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList MASShortcutViewAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == QAccessibleActionInterface::pressAction())
        return {QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

void MASShortcutViewAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

int MASShortcutViewAccessible::selectionCount() const
{
    return 0;
}

void MASShortcutViewAccessible::addSelection(int, int) {}

void MASShortcutViewAccessible::removeSelection(int) {}

void MASShortcutViewAccessible::setSelection(int, int, int) {}

int MASShortcutViewAccessible::cursorPosition() const
{
    return 0;
}

void MASShortcutViewAccessible::setCursorPosition(int) {}

// The end offset is exclusive: from Cancel, 1 and 3 give the two letters "an". A start equal to
// the length gives an empty text, an end past the length is cut there by mid(), and negative or
// reversed offsets give a null string.
QString MASShortcutViewAccessible::text(int startOffset, int endOffset) const
{
    const QString shown = view()->displayText();
    if (startOffset < 0 || endOffset < startOffset || startOffset > shown.size())
        return {};
    return shown.mid(startOffset, endOffset - startOffset);
}

int MASShortcutViewAccessible::characterCount() const
{
    return int(view()->displayText().size());
}

QRect MASShortcutViewAccessible::characterRect(int) const
{
    return {};
}

int MASShortcutViewAccessible::offsetAtPoint(const QPoint &) const
{
    // No position is mapped to a character; -1 says there is none at the point.
    return -1;
}

void MASShortcutViewAccessible::scrollToSubstring(int, int) {}

// The offset is ignored: while the field shows Cancel, each call answers the run 0 to 6.
QString MASShortcutViewAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    // One run without attributes over the whole text: an empty run made Orca
    // leave out the last character when it read the text.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
