#pragma once

#include "VHPasswordStrength.h"
#include "VHRowItem.h"

#include <QAbstractTableModel>

#include <optional>

class VHDetailPresenter;

// The detail table's model: columns label, value and delete over the presenter's
// rows. A new row list is applied as insertions or removals when it only grew
// or only shrank around rows of the same keys (entering and leaving edit mode,
// adding a custom row), and as a reset otherwise, so the table never shows a
// state its model does not hold. Edits go to the presenter as intents.
class VHDetailTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDetailTableModel)

public:
    explicit VHDetailTableModel(VHDetailPresenter *presenter, QObject *parent = nullptr);

    // The third column holds the delete button of a custom row in edit mode.
    enum Column { LabelColumn = 0, ValueColumn = 1, DeleteColumn = 2, ColumnCount = 3 };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Custom rows are reordered by dragging them by their label in edit mode.
    // The drag carries the row's archive; a drop moves the row of that key.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
        const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
        const QModelIndex &parent) override;

    VHRowItemPtr rowAt(int row) const;
    int rowOfKey(const QString &key) const;
    // Concealed rows draw as dots in view mode unless revealed.
    void setConcealPasswords(bool on);
    bool concealPasswords() const { return m_conceal; }
    // The value as the table shows it (dates formatted, pop-up choices by their text).
    QString displayText(const VHRowItem &row) const;
    bool isConcealedNow(const VHRowItem &row) const;
    // How strong a password row's value looks (None without a value).
    static VHPasswordStrength::Level strength(const VHRowItem &row);

private:
    void applyRows();
    // The move a drop asks for: the dragged row's index and the row it lands before.
    std::optional<std::pair<int, int>> dropMove(const QMimeData *data, int row, const QModelIndex &parent) const;
    QStringList optionLabels(const VHRowItem &row) const;

    VHDetailPresenter *m_presenter;
    VHRowItemList m_rows;
    bool m_conceal = true;
};
