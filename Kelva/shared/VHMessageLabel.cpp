/*
 * Writes the message into the label first, then reports it to assistive technologies as a changed
 * name and as changed text.
 */
#include "VHMessageLabel.h"

#include "VHMessageLabelAccessible.h"

#include <QAccessible>

VHMessageLabel::VHMessageLabel(QWidget *parent)
    : QLabel(parent)
{
    VHMessageLabelAccessible::installFactory();
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void VHMessageLabel::setMessage(const QString &message)
{
    // Setting the same message again announces nothing.
    if (message == text())
        return;
    setText(message);
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleTextUpdateEvent changed(this, 0, QString(), message);
    QAccessible::updateAccessibility(&changed);
}
