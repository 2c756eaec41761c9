/*
 * Presents the presenter's attachment rows as a table, one row per attachment, and keeps no copy
 * of their contents. Cell data is read from the presenter on demand, while a uuid-to-row index and
 * a uuid list are rebuilt whenever it reports changed rows. Thumbnail results arrive by uuid and
 * are turned into a repaint of one cell. Edits go the other way, as a rename request to the
 * presenter, and drags are handed to a callback that builds the mime data.
 */
#include "VHFileListModel.h"

#include "VHDateStyle.h"
#include "VHFilePresenter.h"
#include "VHFileSizeFormatter.h"
#include "VHItemDateFrormater.h"
#include "VHThumbnailCache.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QStyle>

namespace {

QString dateText(qint64 seconds)
{
    // Zero stands for no date and shows as dashes, not as the reference date itself.
    if (seconds == 0)
        return QStringLiteral("--");
    return VHDateStyle::dateTime(VHItemDateFrormater::dateFromReferenceSeconds(double(seconds)).toLocalTime(),
                                 VHDateStyle::Length::Short);
}

QIcon iconFor(const QString &title)
{
    // Matching by extension alone never opens a file, which matters because the title is just a
    // name here. For "report.pdf" the theme is asked for the type's own icon, then its generic
    // one, then a plain text icon.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(title, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    // Without an icon theme (a bare window manager) the style's own file icon.
    return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : icon;
}

} // namespace

VHFileListModel::VHFileListModel(VHFilePresenter &presenter, QObject *parent)
    : QAbstractTableModel(parent)
    , m_presenter(presenter)
{
    connect(&presenter, &VHFilePresenter::rowsChanged, this, &VHFileListModel::reset);
    connect(presenter.thumbnails(), &VHThumbnailCache::thumbnailReady, this, &VHFileListModel::thumbnailChanged);
    // A failure also changes what the cell reports, from missing to failed, so it shares the slot
    // with success.
    connect(presenter.thumbnails(), &VHThumbnailCache::thumbnailFailed, this, &VHFileListModel::thumbnailChanged);
    // Fills the lookups at once, for rows the presenter already holds before its first signal.
    reset();
}

void VHFileListModel::reset()
{
    beginResetModel();
    m_rowOf.clear();
    m_uuids.clear();
    const VHFileRowList &rows = m_presenter.rows();
    m_uuids.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        m_rowOf.insert(rows.at(i).uuid, i);
        m_uuids.append(rows.at(i).uuid);
    }
    endResetModel();
}

void VHFileListModel::thumbnailChanged(const QString &uuid)
{
    const int row = rowOf(uuid);
    // The thumbnail may belong to an attachment that is not among the current rows.
    if (row < 0)
        return;
    const QModelIndex cell = index(row, NameColumn);
    Q_EMIT dataChanged(cell, cell, {ThumbnailRole, ThumbnailStateRole});
}

int VHFileListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(m_presenter.rows().size());
}

int VHFileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString VHFileListModel::uuidAt(int row) const
{
    // Answers from the list taken at the last reset; a row out of range gives an empty string.
    return row >= 0 && row < m_uuids.size() ? m_uuids.at(row) : QString();
}

QVariant VHFileListModel::data(const QModelIndex &index, int role) const
{
    const VHFileRowList &rows = m_presenter.rows();
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const VHFileRow &row = rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case NameColumn:
            return row.title;
        case SizeColumn:
            return VHFileSizeFormatter::stringForObjectValue(row.fileSize);
        case CreatedColumn:
            return dateText(row.dateCreated);
        case ModifiedColumn:
            return dateText(row.dateModified);
        default:
            return {};
        }
    case Qt::DecorationRole:
        return index.column() == NameColumn ? QVariant(iconFor(row.title)) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case UuidRole:
        return row.uuid;
    case FileNameRole:
        return row.fileName;
    // A missing picture gives an invalid variant, not a null image; the state role tells whether
    // it failed or has just not arrived.
    case ThumbnailRole: {
        const QImage image = m_presenter.thumbnails()->thumbnail(row.uuid);
        return image.isNull() ? QVariant() : QVariant(image);
    }
    case ThumbnailStateRole:
        // The picture is checked first, so an available thumbnail counts as ready even if a
        // failure is also recorded for it.
        if (!m_presenter.thumbnails()->thumbnail(row.uuid).isNull())
            return ThumbnailReady;
        return m_presenter.thumbnails()->hasFailed(row.uuid) ? ThumbnailFailed : ThumbnailMissing;
    default:
        return {};
    }
}

bool VHFileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn
        || index.row() >= m_presenter.rows().size())
        return false;
    // Saved even when unchanged, as ending an edit always did; the list shows
    // the stored title again once the store has it.
    m_presenter.rename(m_presenter.rows().at(index.row()).uuid, value.toString());
    // True means the rename was handed over, not that it is already stored.
    return true;
}

QVariant VHFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Name");
    case SizeColumn:
        return tr("Size");
    case CreatedColumn:
        return tr("Date Created");
    case ModifiedColumn:
        return tr("Date Modified");
    default:
        return {};
    }
}

QStringList VHFileListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

// A selected row can contribute one index per column, so rows are collected once each and then
// sorted. Selecting row 3 and then row 1 across two columns gives four indexes but two uuids, row
// 1's first.
QMimeData *VHFileListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QStringList uuids;
    for (int row : std::as_const(rows))
        uuids.append(uuidAt(row));
    // With a null result Qt's item views start no drag.
    if (uuids.isEmpty() || !m_dragData)
        return nullptr;
    return m_dragData(uuids);
}

Qt::ItemFlags VHFileListModel::flags(const QModelIndex &index) const
{
    // The invalid index is the empty area around the items: files can be dropped there, but not
    // onto a row, since rows lack the drop flag.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Only the name can be edited, and not while the presenter reports the item as trashed;
    // dragging out stays possible then.
    if (index.column() == NameColumn && !m_presenter.isTrashed())
        result |= Qt::ItemIsEditable;
    return result;
}
