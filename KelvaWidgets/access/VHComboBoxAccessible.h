#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as assistive technology should see it on this desktop: named by
// its accessible name or its label, its choice as the value. Qt's own
// interface names a combo box by its current text here, so "Database
// location" was read as "On This Computer". A combo box with neither name nor
// label keeps its text as the name, as before.
//
// A combo box that cannot be typed in also shows its choice as its text: a
// screen reader reads a combo box's value from its selected list entry or from
// its text, and this Qt gives the bus no selection, so "Folder" was read with
// no value at all. The text is all selected, as the choice is one whole, and
// each new choice made while the combo box has the keyboard is told as text
// inserted: new text that is the selection is what a screen reader says of a
// change, in every combo box of both programs.
//
// The list that drops down is named as the combo box is: Qt leaves it without
// a name, so a screen reader met an unnamed list when it opened.
class VHComboBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit VHComboBoxAccessible(QComboBox *combo);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface: the current choice, read only, selected whole.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return characterCount() > 0 ? 1 : 0; }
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

    // The interface for `object` when it is a combo box, asked with the name of
    // one of its classes; null otherwise.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    QComboBox *combo() const;
    QString pairedLabel() const;
    // The accessible name, else the label's text; empty when it has neither.
    QString ownName() const;
    void nameDropDownList() const;
    static void sayChoices(QComboBox *combo);
};
