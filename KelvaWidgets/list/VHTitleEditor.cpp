/*
 * Keeps its state in dynamic properties on a plain QLineEdit: create() stores the row key,
 * fillOnce() marks the field as filled, and key() and text() read back through a bare QWidget
 * pointer, giving a null string for a null pointer.
 */
#include "VHTitleEditor.h"

#include <QLineEdit>
#include <QVariant>

namespace {

const char *const keyProperty = "vhRowKey";
const char *const filledProperty = "vhFilled";

} // namespace

QLineEdit *VHTitleEditor::create(QWidget *parent, const QString &objectName, const QString &accessibleName,
                                 const QString &key)
{
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(objectName);
    editor->setAccessibleName(accessibleName);
    editor->setProperty(keyProperty, key);
    return editor;
}

void VHTitleEditor::fillOnce(QWidget *editor, const QString &title)
{
    auto *field = qobject_cast<QLineEdit *>(editor);
    // A property never set reads as an invalid QVariant, whose toBool() is false, so the first
    // call goes through.
    if (!field || field->property(filledProperty).toBool())
        return;
    field->setProperty(filledProperty, true);
    field->setText(title);
    field->selectAll();
}

QString VHTitleEditor::key(const QWidget *editor)
{
    return editor ? editor->property(keyProperty).toString() : QString();
}

QString VHTitleEditor::text(const QWidget *editor)
{
    const auto *field = qobject_cast<const QLineEdit *>(editor);
    return field ? field->text() : QString();
}
