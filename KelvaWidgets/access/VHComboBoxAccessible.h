#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as assistive technology should see it on this desktop: named by
// its accessible name or its label, its choice as the value. Qt's own
// interface names a combo box by its current text here, so "Database
// location" was read as "On This Computer". A combo box with neither name nor
// label keeps its text as the name, as before.
class VHComboBoxAccessible final : public QAccessibleWidget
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

    // The interface for `object` when it is a combo box, asked with the name of
    // one of its classes; null otherwise.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    QComboBox *combo() const;
    QString pairedLabel() const;
};
