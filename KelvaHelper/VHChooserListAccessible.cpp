/*
 * Presents the chooser's list view to Qt's accessibility layer as a list whose rows get their
 * interfaces when first asked for. factory() picks out the one list view it serves. child() makes
 * a row, registers it and keeps its id under the row number, and childAt() and focusChild() go
 * through child(), so a row has one interface at a time. Because the ids hang on row numbers, a
 * model reset, layout change, insertion, removal or move drops them.
 */
#include "VHChooserListAccessible.h"

#include "VHChooserRowAccessible.h"
#include "VHChooserView.h"

#include <QAbstractItemModel>
#include <QListView>

VHChooserListAccessible::VHChooserListAccessible(QListView *list, VHChooserView *chooser)
    : QAccessibleWidget(list, QAccessible::List)
    , m_chooser(chooser)
{
    if (QAbstractItemModel *model = list->model()) {
        const auto forget = [this] { forgetRows(); };
        m_connections = {
            QObject::connect(model, &QAbstractItemModel::modelReset, list, forget),
            QObject::connect(model, &QAbstractItemModel::layoutChanged, list, forget),
            QObject::connect(model, &QAbstractItemModel::rowsInserted, list, forget),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, forget),
            QObject::connect(model, &QAbstractItemModel::rowsMoved, list, forget),
        };
    }
}

VHChooserListAccessible::~VHChooserListAccessible()
{
    // The list is the context of these connections, so they could outlive this object and call
    // forgetRows() on freed memory.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    forgetRows();
}

QAccessibleInterface *VHChooserListAccessible::factory(const QString &className, QObject *object)
{
    // Returning null leaves the object to Qt's other factories.
    if (className != QLatin1String("VHTableView"))
        return nullptr;
    auto *list = qobject_cast<QListView *>(object);
    auto *chooser = list ? qobject_cast<VHChooserView *>(list->parent()) : nullptr;
    if (!chooser || chooser->tableView() != list)
        return nullptr;
    return new VHChooserListAccessible(list, chooser);
}

QListView *VHChooserListAccessible::list() const
{
    return static_cast<QListView *>(widget());
}

void VHChooserListAccessible::forgetRows()
{
    // The hash is emptied before the first delete, so a lookup made meanwhile cannot find an id
    // that is already gone.
    const QHash<int, QAccessible::Id> rows = std::exchange(m_rows, {});
    for (const QAccessible::Id id : rows)
        QAccessible::deleteAccessibleInterface(id);
}

int VHChooserListAccessible::childCount() const
{
    return list()->model() ? list()->model()->rowCount() : 0;
}

QAccessibleInterface *VHChooserListAccessible::child(int index) const
{
    if (index < 0 || index >= childCount() || !m_chooser)
        return nullptr;
    if (const auto found = m_rows.constFind(index); found != m_rows.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto *row = new VHChooserRowAccessible(list(), m_chooser, index);
    m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int VHChooserListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // A row of another list, or one past the end of the model, gives -1.
    const auto *row = dynamic_cast<const VHChooserRowAccessible *>(child);
    return row && row->isValid() && row->parent() == this ? row->row() : -1;
}

QAccessibleInterface *VHChooserListAccessible::childAt(int x, int y) const
{
    const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list()->indexAt(at);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *VHChooserListAccessible::focusChild() const
{
    if (!list()->hasFocus() || !list()->currentIndex().isValid())
        return nullptr;
    return child(list()->currentIndex().row());
}
