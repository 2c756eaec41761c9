/*
 * Serves the item list's rows to Qt views: their texts, icons, flags and drag data. Painting a web
 * login row looks in the icon cache and, on a miss, queues a request; setSiteIcon() later fills
 * the cache and signals the row changed, so the next paint finds the icon. The caches and the set
 * of pending requests are filled from const methods during painting, hence mutable in the class.
 */
#include "VHItemListModel.h"

#include "VHApplicationIcons.h"
#include "VHItemDragData.h"
#include "VHNamedImage.h"
#include "VHTypes.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace {

constexpr int SiteIconSide = 32;

} // namespace

VHItemListModel::VHItemListModel(QObject *parent)
    : VHRowListModel(parent)
{
}

QVariant VHItemListModel::data(const QModelIndex &index, int role) const
{
    const VHItemRow *found = rowFor(index);
    if (!found)
        return {};
    const VHItemRow &row = *found;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return row.title();
    case Qt::AccessibleDescriptionRole:
        return row.info();
    case Qt::ToolTipRole:
        return row.info().isEmpty() ? row.title() : row.title() + QLatin1Char('\n') + row.info();
    case Qt::DecorationRole:
        if (row.type() == VHItemTypeWebLogin) {
            // A null icon, whether still awaited or known not to exist, falls through to the
            // type's image below. The licence branch needs no such step, as it hands that image
            // over as the fallback.
            if (const QIcon icon = siteIcon(row); !icon.isNull())
                return icon;
        } else if (row.type() == VHItemTypeSoftwareLicense) {
            return applicationIcon(row);
        }
        return VHNamedImage::icon(row.imageName());
    default:
        return commonData(row, role);
    }
}

QIcon VHItemListModel::siteIcon(const VHItemRow &row) const
{
    const auto known = m_siteIcons.constFind(row.uuid());
    // A cached null icon also counts as known, so a site without one is not asked for again while
    // its address stays the same.
    if (known != m_siteIcons.constEnd() && known->address == row.url())
        return known->icon;
    if (!m_iconsWanted.contains(row.uuid())) {
        // Marked before the call is queued, so repaints until the answer arrives add no second
        // request.
        m_iconsWanted.insert(row.uuid());
        // Asked for while drawing: the answer is looked for after the paint.
        QMetaObject::invokeMethod(
            const_cast<VHItemListModel *>(this),
            [this, uuid = row.uuid(), address = row.url()] {
                Q_EMIT const_cast<VHItemListModel *>(this)->siteIconWanted(uuid, address);
            },
            Qt::QueuedConnection);
    }
    // Meanwhile an icon fetched for an older address is better than none.
    return known != m_siteIcons.constEnd() ? known->icon : QIcon();
}

QIcon VHItemListModel::applicationIcon(const VHItemRow &row) const
{
    const QString &name = row.applicationIcon();
    auto found = m_applicationIcons.constFind(name);
    // Kept by name, so repeated paints of a licence row skip the lookup.
    if (found == m_applicationIcons.constEnd())
        found = m_applicationIcons.insert(name, VHApplicationIcons::iconNamed(name, VHNamedImage::icon(row.imageName())));
    return *found;
}

void VHItemListModel::setSiteIcon(const QString &uuid, const QString &address, const QImage &image)
{
    // Cleared before the row is redrawn: if the address changed while the request was pending,
    // that paint sees the mismatch and can ask for the new one.
    m_iconsWanted.remove(uuid);
    SiteIcon entry{address, {}};
    if (!image.isNull()) {
        // Only shrinks: 64 by 48 becomes 32 by 24, while 16 by 16 stays as it is.
        const QImage scaled =
            std::max(image.width(), image.height()) > SiteIconSide
                ? image.scaled(SiteIconSide, SiteIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : image;
        entry.icon = QIcon(QPixmap::fromImage(scaled));
    }
    m_siteIcons.insert(uuid, entry);
    // The row of the uuid now: refills may have moved it since the icon was asked for.
    if (const int row = rowOfUuid(uuid); row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
}

Qt::ItemFlags VHItemListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = VHRowListModel::flags(index);
    if (flags == Qt::NoItemFlags)
        return flags;
    if (m_dragEnabled)
        flags |= Qt::ItemIsDragEnabled;
    // With no per-row test set, the list-wide switch alone decides.
    if (m_titlesEditable && (!m_titleEditable || m_titleEditable(rowAt(index.row()))))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList VHItemListModel::mimeTypes() const
{
    return {VHItemDragData::mimeType()};
}

QMimeData *VHItemListModel::mimeData(const QModelIndexList &indexes) const
{
    if (!m_dragEnabled)
        return nullptr;
    // In list order, whatever order the selection was made in.
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (rowFor(index))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    // A selection can hold several indexes of one row; sorting put them side by side, so each row
    // is dragged once.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    VHItemDragData::Entries entries;
    for (const int row : rows)
        entries.append({rowAt(row).uuid(), rowAt(row).type(), rowAt(row).isFavorite()});
    // Null tells the view there is nothing to drag.
    return entries.isEmpty() ? nullptr : VHItemDragData::encode(entries);
}

Qt::DropActions VHItemListModel::supportedDragActions() const
{
    // The sidebar takes item drags as a copy or a move; the list itself keeps
    // its rows either way (the store's change refills it).
    return Qt::CopyAction | Qt::MoveAction;
}
