#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QPointer>

class QListView;
class VHChooserView;

// The login chooser's list as assistive technology sees it: one list item per
// row, whose actions do what the keyboard does. Focusing a row makes it the
// current row, as Down does; pressing or toggling it chooses it, as Return does,
// and so answers the waiting request. (A plain list view's item only toggles its
// selection, which chooses nothing.)
class VHChooserListAccessible final : public QAccessibleWidget
{
public:
    VHChooserListAccessible(QListView *list, VHChooserView *chooser);
    ~VHChooserListAccessible() override;

    // For QAccessible::installFactory: answers for the chooser's list only.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    QListView *list() const;
    VHChooserView *chooser() const { return m_chooser; }

private:
    // Rows are made on demand and forgotten whenever the model's rows change.
    void forgetRows();

    QPointer<VHChooserView> m_chooser;
    mutable QHash<int, QAccessible::Id> m_rows;
    QList<QMetaObject::Connection> m_connections;
};
