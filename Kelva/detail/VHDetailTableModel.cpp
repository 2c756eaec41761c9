/*
 * Presents the presenter's rows as table cells and passes edits and drops back to it. m_rows is
 * the model's own copy of the row list, so the presenter can already hold a newer one when a
 * signal arrives; applyRows brings the copy up to date by comparing keys. What data() and flags()
 * answer also depends on the presenter's edit mode and on m_conceal, so a change of either has to
 * be announced with dataChanged. setData() and dropMimeData() leave the copy alone: the model
 * follows changes through the presenter's signals.
 */
#include "VHDetailTableModel.h"

#include "VHDetailPresenter.h"
#include "VHDetailRoles.h"
#include "VHItemData.h"
#include "VHItemDateFrormater.h"
#include "VHItemDescriptor.h"
#include "VHPasswordStrength.h"
#include "VHTypes.h"

#include <QLocale>
#include <QMimeData>
#include <QSet>

#include <optional>

namespace {

bool concealable(qint64 type)
{
    return type == VHRowTypePassword || type == VHRowTypeConcealed || type == VHRowTypeCode;
}

// Keys stand for a row's identity in the comparison below. With an empty or repeated key a row
// could be matched to the wrong one, so such a list leads to a reset instead; two form fields of
// the same name are one such case.
bool uniqueKeys(const VHRowItemList &rows)
{
    QSet<QString> keys;
    for (const VHRowItemPtr &row : rows) {
        if (row->key().isEmpty() || keys.contains(row->key()))
            return false;
        keys.insert(row->key());
    }
    return true;
}

// Runs of indexes of `longer` that `shorter` lacks, when `shorter` is `longer`
// with rows taken out, keys in the same order; nullopt otherwise.
std::optional<QList<std::pair<int, int>>> extraRuns(const VHRowItemList &longer, const VHRowItemList &shorter)
{
    QList<std::pair<int, int>> runs;
    qsizetype j = 0;
    for (qsizetype i = 0; i < longer.size(); ++i) {
        // With `longer` a b c d e and `shorter` a d, index 0 matches a, 1 and 2 join into one run,
        // 3 matches d and 4 starts a new run, which gives (1,2) and (4,4).
        if (j < shorter.size() && longer.at(i)->key() == shorter.at(j)->key()) {
            ++j;
            continue;
        }
        if (!runs.isEmpty() && runs.last().second == int(i) - 1)
            runs.last().second = int(i);
        else
            runs.append({ int(i), int(i) });
    }
    // A key of `shorter` was not met in its turn: it is gone from `longer` or the order differs.
    // Going from a b to b a ends here with j at 1 of 2.
    if (j != shorter.size())
        return std::nullopt;
    return runs;
}

} // namespace

VHDetailTableModel::VHDetailTableModel(VHDetailPresenter *presenter, QObject *parent)
    : QAbstractTableModel(parent)
    , m_presenter(presenter)
{
    connect(presenter, &VHDetailPresenter::rowsChanged, this, &VHDetailTableModel::applyRows);
    // A reset without comparing keys, so views keep no selection or open editor from the rows
    // shown before.
    connect(presenter, &VHDetailPresenter::itemChanged, this, [this] {
        beginResetModel();
        m_rows = m_presenter->rows();
        endResetModel();
    });
    connect(presenter, &VHDetailPresenter::rowValueChanged, this, [this](qsizetype row) {
        // The presenter's list can be ahead of this copy, so the index is used only when both hold
        // the same row object there.
        if (row >= 0 && row < m_rows.size() && m_rows.at(row) == m_presenter->rows().value(row))
            Q_EMIT dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
    });
    // Flags and concealment depend on the edit mode, so cells change even when the row list does
    // not.
    connect(presenter, &VHDetailPresenter::modeChanged, this, [this] {
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
    });
    m_rows = presenter->rows();
}

void VHDetailTableModel::applyRows()
{
    const VHRowItemList next = m_presenter->rows();
    // An empty list on either side goes to the reset at the end, which also keeps index(0, 0)
    // valid in the branches below.
    const bool diffable = !m_rows.isEmpty() && !next.isEmpty() && uniqueKeys(m_rows) && uniqueKeys(next);
    if (diffable && next.size() > m_rows.size()) {
        if (const auto runs = extraRuns(next, m_rows)) {
            // The runs are indexes in the final list, so they are applied front to back: with a d
            // becoming a b c d e, inserting at 1 to 2 moves d to 3, and 4 is then the end.
            for (const auto &[first, last] : *runs) {
                beginInsertRows(QModelIndex(), first, last);
                for (int i = first; i <= last; ++i)
                    m_rows.insert(i, next.at(i));
                endInsertRows();
            }
            // The kept rows may be new objects under the same keys, so the copy takes over the
            // presenter's list and the whole table is announced as changed.
            m_rows = next;
            Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
            return;
        }
    } else if (diffable && next.size() < m_rows.size()) {
        if (const auto runs = extraRuns(m_rows, next)) {
            // Here the runs are indexes in the current list, so they are applied back to front:
            // removing 4 before 1 to 2 leaves the earlier indexes right.
            for (auto run = runs->crbegin(); run != runs->crend(); ++run) {
                beginRemoveRows(QModelIndex(), run->first, run->second);
                m_rows.remove(run->first, run->second - run->first + 1);
                endRemoveRows();
            }
            m_rows = next;
            Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
            return;
        }
    } else if (diffable && extraRuns(next, m_rows) && extraRuns(next, m_rows)->isEmpty()) {
        m_rows = next; // the same keys: a refresh of values
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
        return;
    }
    // Reached with empty or repeated keys, an empty list on either side, a changed order, or rows
    // added and removed at once.
    beginResetModel();
    m_rows = next;
    endResetModel();
}

int VHDetailTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int VHDetailTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

VHRowItemPtr VHDetailTableModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int VHDetailTableModel::rowOfKey(const QString &key) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->key() == key)
            return int(i);
    }
    return -1;
}

void VHDetailTableModel::setConcealPasswords(bool on)
{
    if (m_conceal == on)
        return;
    m_conceal = on;
    // Labels look the same either way, so the range starts at the value column.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 1), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

bool VHDetailTableModel::isConcealedNow(const VHRowItem &row) const
{
    // The edit mode lifts concealment for the whole table, isReveal() for a single row; either is
    // enough to show the value.
    return concealable(row.type()) && m_conceal && !row.isReveal() && !m_presenter->editMode();
}

QStringList VHDetailTableModel::optionLabels(const VHRowItem &row) const
{
    const VHItemPtr item = m_presenter->item();
    const VHItemDescriptor *descriptor
        = item ? VHItemDescriptor::itemDescriptorForType(item->type()) : nullptr;
    const VHRowDescriptor *rd = descriptor ? descriptor->rowForKey(row.key()) : nullptr;
    return rd ? rd->optionLabels() : row.options();
}

QString VHDetailTableModel::displayText(const VHRowItem &row) const
{
    const QJsonValue value = row.objectValue();
    switch (row.type()) {
    case VHRowTypeCheckbox:
    case VHRowTypeGroupHeader:
    case VHRowTypeSpacer:
        return QString();
    case VHRowTypeDate:
    case VHRowTypeMonthYear:
        // Only a month and year stored as a number takes this path; other stored forms, and full
        // dates, go to the formatter below.
        if (row.type() == VHRowTypeMonthYear && value.isDouble()) {
            const QDateTime date = VHItemDateFrormater::dateFromReferenceSeconds(value.toDouble());
            return date.isValid() ? date.toLocalTime().toString(QStringLiteral("MM/yyyy")) : QString();
        }
        return VHItemDateFrormater().stringForObjectValue(value.toVariant());
    case VHRowTypePopUp: {
        // Options and labels are matched by position: a value found at index 1 shows the label at
        // index 1. A value outside the options gives -1 and shows as stored.
        const qsizetype at = row.options().indexOf(value.toString());
        const QStringList labels = optionLabels(row);
        return at >= 0 && at < labels.size() ? labels.at(at) : value.toString();
    }
    default:
        break;
    }
    const QString text = VHItemData::valueText(value);
    // The number of bullets is fixed, so it does not give away the value's length; an empty value
    // stays visibly empty.
    if (isConcealedNow(row) && !text.isEmpty())
        return QString(8, QChar(0x2022));
    return text;
}

VHPasswordStrength::Level VHDetailTableModel::strength(const VHRowItem &row)
{
    const QJsonValue value = row.objectValue();
    if (value.isUndefined() || value.isNull())
        return VHPasswordStrength::Level::None;
    return VHPasswordStrength::levelFor(VHItemData::valueText(value));
}

QVariant VHDetailTableModel::data(const QModelIndex &index, int role) const
{
    const VHRowItemPtr row = rowAt(index.row());
    if (!row || index.column() > ValueColumn) {
        if (index.column() != DeleteColumn || !row)
            return QVariant();
        if (role == VHDetailRoles::GroupHeader)
            return row->type() == VHRowTypeGroupHeader;
        // The cell under a custom field's delete button stands for it in the
        // accessibility tree, which shows the table's cells and not the
        // widgets put in them; its action deletes the field as the button does.
        if (role == Qt::AccessibleTextRole && row->isUserdefined() && m_presenter->editMode())
            return tr("Delete field %1").arg(row->label());
        return QVariant();
    }
    const bool value = index.column() == ValueColumn;
    switch (role) {
    case Qt::DisplayRole:
        if (row->type() == VHRowTypeGroupHeader)
            return value ? QString() : row->label();
        return value ? displayText(*row) : row->label();
    case Qt::EditRole:
        // The stored text, neither masked nor formatted as in displayText: setData compares the
        // editor's text with this same form to see whether anything changed.
        return value ? VHItemData::valueText(row->objectValue()) : row->label();
    case Qt::CheckStateRole:
        if (value && row->type() == VHRowTypeCheckbox) {
            // A stored true, a non-zero number and the string "1" count as on; the string "true"
            // and a missing value count as off.
            const QJsonValue v = row->objectValue();
            const bool on = v.isBool()
                ? v.toBool()
                : (v.isDouble() ? v.toDouble() != 0 : v.toString() == QLatin1String("1"));
            return on ? Qt::Checked : Qt::Unchecked;
        }
        return QVariant();
    case Qt::AccessibleTextRole:
        // A value cell is named by its field's label; its text is the description.
        return row->label();
    case Qt::AccessibleDescriptionRole:
        if (!value) // the strength dot beside a password label, in words
            return row->type() == VHRowTypePassword ? QVariant(VHPasswordStrength::description(strength(*row)))
                                                     : QVariant();
        // A check box's state in words as well: the desktop's accessibility
        // bus carries "checked" but has no word for a cell that could be.
        if (row->type() == VHRowTypeCheckbox)
            return data(index, Qt::CheckStateRole).toInt() == Qt::Checked ? tr("checked") : tr("not checked");
        return isConcealedNow(*row) ? tr("concealed") : displayText(*row);
    case VHDetailRoles::RowType:
        return row->type();
    case VHDetailRoles::Key:
        return row->key();
    case VHDetailRoles::GroupHeader:
        return row->type() == VHRowTypeGroupHeader;
    case VHDetailRoles::Concealed:
        return isConcealedNow(*row);
    case VHDetailRoles::Options:
        return row->options();
    case VHDetailRoles::OptionLabels:
        return optionLabels(*row);
    case VHDetailRoles::RawValue:
        return row->objectValue().toVariant();
    case VHDetailRoles::Multiline:
        return row->key() == QLatin1String("note") || row->type() == VHRowTypeNote
            || row->type() == VHRowTypeAddress;
    case VHDetailRoles::Userdefined:
        return row->isUserdefined();
    case VHDetailRoles::StrengthColor:
        // The colour is for the strength dot, which sits in the label cell, so the value cell
        // gives none.
        if (value || row->type() != VHRowTypePassword)
            return QVariant();
        return VHPasswordStrength::color(strength(*row));
    default:
        return QVariant();
    }
}

Qt::ItemFlags VHDetailTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) // drops between rows; canDropMimeData says which
        return m_presenter->editMode() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    const VHRowItemPtr row = rowAt(index.row());
    if (!row)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (row->type() == VHRowTypeGroupHeader || row->type() == VHRowTypeSpacer
        || index.column() == DeleteColumn)
        return flags;
    flags |= Qt::ItemIsSelectable; // the keyboard's current cell; the table selects nothing
    // A check box is one in either mode, so that assistive technology tells
    // its off state too; it turns only in edit mode (the table passes clicks
    // on then, and the presenter takes values only then).
    const bool checkbox
        = index.column() == ValueColumn && row->isSavable() && row->type() == VHRowTypeCheckbox;
    if (checkbox)
        flags |= Qt::ItemIsUserCheckable;
    if (!m_presenter->editMode())
        return flags;
    // A check box turns through its check state, so it must not open a text editor as well.
    if (index.column() == ValueColumn && row->isSavable() && !checkbox)
        flags |= Qt::ItemIsEditable;
    if (index.column() == LabelColumn && row->isUserdefined())
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    if (row->isUserdefined())
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

bool VHDetailTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const VHRowItemPtr row = rowAt(index.row());
    if (!row)
        return false;
    if (index.column() == LabelColumn)
        return role == Qt::EditRole && m_presenter->setRowLabel(index.row(), value.toString());
    // Passed on as a number whatever the stored form was: turning off a stored true hands 0 to the
    // presenter. data() reads both forms.
    if (role == Qt::CheckStateRole)
        return m_presenter->setRowValue(index.row(), value.toInt() == Qt::Checked ? 1 : 0);
    if (role != Qt::EditRole)
        return false;
    // Text that reads as the stored value changes nothing: passing through a
    // field must not turn a stored number into a string or mark the item changed.
    if (value.typeId() == QMetaType::QString
        && value.toString() == VHItemData::valueText(row->objectValue())
        && !row->objectValue().isUndefined())
        return true;
    // Nor may an empty field left empty: a row without a value that rewrites
    // the title would take the title with it.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()
        && (row->objectValue().isUndefined() || row->objectValue().isNull()))
        return true;
    // An invalid variant stays undefined, meaning no value, and a double stays a number. Anything
    // else becomes a string, so typing 43 over a stored 42 passes "43".
    QJsonValue json(QJsonValue::Undefined);
    if (value.typeId() == QMetaType::Double)
        json = value.toDouble();
    else if (value.isValid())
        json = value.toString();
    return m_presenter->setRowValue(index.row(), json);
}

QStringList VHDetailTableModel::mimeTypes() const
{
    return { VHRowItem::pasteboardType() };
}

QMimeData *VHDetailTableModel::mimeData(const QModelIndexList &indexes) const
{
    // One row is carried per drag, the first custom row whose label cell is among the indexes. The
    // caller owns the returned object; with null, Qt's views start no drag.
    for (const QModelIndex &index : indexes) {
        const VHRowItemPtr row = rowAt(index.row());
        if (row && row->isUserdefined() && index.column() == LabelColumn && m_presenter->editMode())
            return row->mimeData();
    }
    return nullptr;
}

Qt::DropActions VHDetailTableModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

std::optional<std::pair<int, int>> VHDetailTableModel::dropMove(
    const QMimeData *data, int row, const QModelIndex &parent) const
{
    const VHRowItemPtr dragged = VHRowItem::fromMimeData(data);
    if (!dragged)
        return std::nullopt;
    // The dragged row is found by its key: the archive is a copy, and only the
    // row itself, with all it carries, may move.
    const int from = rowOfKey(dragged->key());
    // A drop between rows names the row it lands before. A drop on a cell comes with row -1 and
    // that cell as parent, so dropping on row 5 also means before 5. Outside the rows both are
    // unset, which leaves -1 and refuses the drop.
    const int before = row >= 0 ? row : (parent.isValid() ? parent.row() : -1);
    if (from < 0 || before < 0 || !m_presenter->canMoveCustomRow(from, before))
        return std::nullopt;
    return std::make_pair(from, before);
}

bool VHDetailTableModel::canDropMimeData(
    const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent) const
{
    return action == Qt::MoveAction && dropMove(data, row, parent).has_value();
}

bool VHDetailTableModel::dropMimeData(
    const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent)
{
    if (action != Qt::MoveAction)
        return false;
    // Worked out again from the current rows, not remembered from canDropMimeData; sharing
    // dropMove keeps what is offered during the drag and what is done at the drop under one rule.
    const auto move = dropMove(data, row, parent);
    return move && m_presenter->moveCustomRow(move->first, move->second);
}
