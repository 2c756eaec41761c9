#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class QListView;
class VHChooserView;

// One row of the login chooser's list for assistive technology: a list item
// named by its title and info line (a separator row is a separator). Its actions
// are those of VHChooserListAccessible.
class VHChooserRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    VHChooserRowAccessible(QListView *list, VHChooserView *chooser, int row);

    int row() const { return m_row; }

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    bool isChoosable() const;

    QPointer<QListView> m_list;
    QPointer<VHChooserView> m_chooser;
    int m_row;
};
