#pragma once

#include <QAccessibleWidget>

class VHLevelIndicatorCell;

// The accessible side of a level bar: a read-only gauge whose value is the
// bar's value from 0 to its maximum. Qt's bridge has no level-bar role, so it
// is a progress bar; a plain widget would be a nameless client.
class VHLevelIndicatorCellAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit VHLevelIndicatorCellAccessible(VHLevelIndicatorCell *cell);

    // For QAccessible::installFactory: answers for level bars only.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    VHLevelIndicatorCell *cell() const;
};
