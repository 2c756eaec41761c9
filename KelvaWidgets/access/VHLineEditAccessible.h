#pragma once

#include <QAccessibleWidget>

class QLineEdit;

// Every line edit of the programs as assistive technology should read it: what
// Qt's own interface gives (an editable text, its value, caret, selection and
// editing), except that its text is one run without attributes from the first
// character to the last. Qt's interface answers an empty run at the offset
// asked, and Orca, which reads a text run by run, then leaves out its last
// character ("accounts.newsite.exampl"). A concealed field gives a mask
// character for each of its characters wherever its text is asked for, never
// the text itself.
class VHLineEditAccessible final : public QAccessibleWidget,
                                   public QAccessibleTextInterface,
                                   public QAccessibleEditableTextInterface
{
public:
    explicit VHLineEditAccessible(QLineEdit *edit);

    // Makes every QLineEdit use this interface; once per process is enough.
    static void install();
    // What a concealed field draws for `length` characters (the style's "●").
    static QString mask(const QLineEdit *edit, qsizetype length);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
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

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QLineEdit *lineEdit() const;
    // The field's text as a screen reader may have it: masked when concealed.
    QString readableText() const;
    // Sets the text, when the field may be changed.
    void changeText(const QString &text);
};
