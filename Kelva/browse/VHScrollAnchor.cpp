#include "VHScrollAnchor.h"

#include "VHRowListModel.h"

#include <QAbstractItemView>
#include <QTimer>

VHScrollAnchor::VHScrollAnchor(QAbstractItemView &view, VHRowListModel &model, QObject *parent)
    : QObject(parent)
    , m_view(&view)
    , m_model(model)
{
}

void VHScrollAnchor::remember()
{
    m_topUuid.clear();
    m_topRow = -1;
    if (!m_view)
        return;
    const QModelIndex top = m_view->indexAt(QPoint(1, 1));
    // At the very top the list keeps showing its first rows, new ones included.
    if (!top.isValid() || top.row() == 0)
        return;
    m_topRow = top.row();
    m_topUuid = m_model.rowAt(top.row()).uuid();
}

void VHScrollAnchor::restore()
{
    if (m_topUuid.isEmpty())
        return;
    const QString uuid = m_topUuid;
    const int before = m_topRow;
    m_topUuid.clear();
    if (m_model.rowOfUuid(uuid) == before)
        return; // nothing above it changed
    // The view lays out the changed rows after the current event; scroll after that.
    QTimer::singleShot(0, this, [this, uuid] {
        const int row = m_model.rowOfUuid(uuid);
        if (m_view && row >= 0)
            m_view->scrollTo(m_model.index(row), QAbstractItemView::PositionAtTop);
    });
}
