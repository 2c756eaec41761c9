#include "VHMessageLabelAccessible.h"

#include <QLabel>

#include <algorithm>

namespace {

QAccessibleInterface *messageLabelFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("VHMessageLabel") && object && object->isWidgetType())
        return new VHMessageLabelAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

} // namespace

VHMessageLabelAccessible::VHMessageLabelAccessible(QLabel *label)
    : QAccessibleWidget(label, QAccessible::StaticText)
{
}

void VHMessageLabelAccessible::installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(messageLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QLabel *VHMessageLabelAccessible::label() const
{
    return static_cast<QLabel *>(widget());
}

void *VHMessageLabelAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString VHMessageLabelAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name) {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? label()->text() : name;
    }
    return QAccessibleWidget::text(kind);
}

void VHMessageLabelAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString VHMessageLabelAccessible::text(int startOffset, int endOffset) const
{
    const QString message = label()->text();
    startOffset = std::clamp(startOffset, 0, int(message.size()));
    endOffset = std::clamp(endOffset, startOffset, int(message.size()));
    return message.mid(startOffset, endOffset - startOffset);
}

int VHMessageLabelAccessible::characterCount() const
{
    return int(label()->text().size());
}

QRect VHMessageLabelAccessible::characterRect(int) const
{
    // Where a character of a wrapped, centred label sits is not worth
    // re-laying it out for; the whole label stands for each of them.
    return rect();
}

int VHMessageLabelAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

QString VHMessageLabelAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    // One run without attributes over the whole text: an empty run made Orca
    // leave out the last character when it read the text.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
