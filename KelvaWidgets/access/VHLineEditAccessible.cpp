/*
 * Reads a line edit out to assistive technology and carries changes back into the field. The
 * object holds no text of its own and asks the widget at each call. Value, character count and
 * text ranges come from readableText(), which conceals passwords, while edits by offset start from
 * the field's real text; they and a newly set value end in changeText().
 */
#include "VHLineEditAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QValidator>

#include <algorithm>

namespace {

QAccessibleInterface *lineEditFactory(const QString &className, QObject *object)
{
    // Qt asks with the class names from the most derived up, so a subclass without an interface of
    // its own arrives here under its base's name.
    if (className != QLatin1String("QLineEdit") || !object || !object->isWidgetType())
        return nullptr;
    // A spin box reads its own text; Qt gives its field no interface either.
    if (object->objectName() == QLatin1String("qt_spinbox_lineedit"))
        return nullptr;
    return new VHLineEditAccessible(static_cast<QLineEdit *>(object));
}

} // namespace

VHLineEditAccessible::VHLineEditAccessible(QLineEdit *edit)
    : QAccessibleWidget(edit, QAccessible::EditableText)
{
}

void VHLineEditAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(lineEditFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

QLineEdit *VHLineEditAccessible::lineEdit() const
{
    return static_cast<QLineEdit *>(widget());
}

QString VHLineEditAccessible::readableText() const
{
    const QLineEdit *edit = lineEdit();
    // PasswordEchoOnEdit falls under default, so its text is masked even while the field shows it
    // during typing; NoEcho gives nothing, not even the length.
    switch (edit->echoMode()) {
    case QLineEdit::Normal:
        return edit->text();
    case QLineEdit::NoEcho:
        return {};
    default:
        return mask(edit, edit->text().size());
    }
}

QString VHLineEditAccessible::mask(const QLineEdit *edit, qsizetype length)
{
    if (length <= 0)
        return {};
    // A style that answers 0 or less gets U+25CF, so a length of 3 yields three black circles.
    const int character = edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit);
    return QString(length, QChar(character > 0 ? char16_t(character) : u'\u25CF'));
}

void VHLineEditAccessible::changeText(const QString &text)
{
    // QLineEdit::setText() also works on a read-only or disabled field, so the refusal has to be
    // made here. It moves the caret to the end and clears the undo history.
    if (!lineEdit()->isReadOnly() && lineEdit()->isEnabled())
        lineEdit()->setText(text);
}

void *VHLineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Each base interface has its own address within the object, and the caller casts the void
    // pointer straight back to the type it asked for, so the conversion must come first.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString VHLineEditAccessible::text(QAccessible::Text type) const
{
    QString text;
    if (type == QAccessible::Value)
        text = readableText();
    if (text.isEmpty())
        text = QAccessibleWidget::text(type);
    // The placeholder serves only when the base class finds no description.
    if (text.isEmpty() && type == QAccessible::Description)
        text = lineEdit()->placeholderText();
    return text;
}

void VHLineEditAccessible::setText(QAccessible::Text type, const QString &text)
{
    if (type != QAccessible::Value) {
        QAccessibleWidget::setText(type, text);
        return;
    }
    QString value = text;
    if (const QValidator *validator = lineEdit()->validator()) {
        int position = 0;
        validator->fixup(value);
        // Intermediate is refused like Invalid: with a QIntValidator from 10 to 99, "5" leaves the
        // field as it was.
        if (validator->validate(value, position) != QValidator::Acceptable)
            return;
    }
    changeText(value);
}

QAccessible::State VHLineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (lineEdit()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    if (lineEdit()->echoMode() != QLineEdit::Normal)
        state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

void VHLineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
        return;
    *startOffset = lineEdit()->selectionStart();
    *endOffset = lineEdit()->selectionEnd();
}

int VHLineEditAccessible::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

void VHLineEditAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void VHLineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void VHLineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // QLineEdit takes a start and a length, so offsets 2 and 5 become 2 and 3.
    if (selectionIndex == 0)
        lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int VHLineEditAccessible::cursorPosition() const
{
    return lineEdit()->cursorPosition();
}

void VHLineEditAccessible::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(position);
}

QString VHLineEditAccessible::text(int startOffset, int endOffset) const
{
    const QString text = readableText();
    // Clamping the start first keeps the end from falling before it: in a text of 5 characters, 3
    // to 99 becomes 3 to 5, and 4 to 2 becomes an empty range.
    startOffset = std::clamp(startOffset, 0, int(text.size()));
    endOffset = std::clamp(endOffset, startOffset, int(text.size()));
    return text.mid(startOffset, endOffset - startOffset);
}

int VHLineEditAccessible::characterCount() const
{
    return int(readableText().size());
}

QRect VHLineEditAccessible::characterRect(int offset) const
{
    // From the caret, which the field places (scrolled or not), by the widths
    // of the characters drawn between it and `offset`.
    const QLineEdit *edit = lineEdit();
    const QString shown = edit->displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics metrics(edit->font());
    const int caretAt = std::clamp(edit->cursorPosition(), 0, int(shown.size()));
    // With the caret at x 50 before character 5 and characters 8 wide, offset 2 lies at 50 + 16 -
    // 40 = 26.
    const int x = caret.x() + metrics.horizontalAdvance(shown.left(offset))
        - metrics.horizontalAdvance(shown.left(caretAt));
    const QRect local(x, caret.y(), metrics.horizontalAdvance(shown.at(offset)), caret.height());
    return QRect(edit->mapToGlobal(local.topLeft()), local.size());
}

int VHLineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = lineEdit()->mapFromGlobal(point);
    return lineEdit()->rect().contains(local) ? lineEdit()->cursorPositionAt(local) : -1;
}

void VHLineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The caret ends at the start index, so that end of the range is the one kept in view; any
    // selection is lost on the way.
    lineEdit()->setCursorPosition(endIndex);
    lineEdit()->setCursorPosition(startIndex);
}

QString VHLineEditAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void VHLineEditAccessible::deleteText(int startOffset, int endOffset)
{
    // Built from the real text, since working on readableText() would write mask characters into a
    // password. Removing 2 to 5 from "abcdef" leaves "abf".
    changeText(lineEdit()->text().remove(startOffset, endOffset - startOffset));
}

void VHLineEditAccessible::insertText(int offset, const QString &text)
{
    changeText(lineEdit()->text().insert(offset, text));
}

void VHLineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // One setText() for the whole replacement, so listeners never see the text with the old part
    // gone and the new one not yet in.
    changeText(lineEdit()->text().replace(startOffset, endOffset - startOffset, text));
}
