#pragma once

#include "VHRowChanges.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QPersistentModelIndex>

class VHRowListModel;

// The selection of a one-column list of rows, kept by uuid: one row at most
// (unless several are allowed, see setMultipleSelection()), whatever selects it (mouse, keyboard, or an assistive technology through the
// accessibility bus, which selects without moving the current row). The current
// row follows the selection, so the keyboard goes on from the selected row, and
// the pane behind the list is told once per change of the selected uuid.
//
// Across a refill the selection stays on its row; when the selected row goes, its
// neighbour (the row after it, else the one before) is selected. A uuid asked for
// before its row has arrived is selected when it arrives.
class VHRowSelection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHRowSelection)

public:
    explicit VHRowSelection(VHRowListModel &model, QObject *parent = nullptr);

    QItemSelectionModel *selectionModel() { return &m_selection; }
    VHRowListModel &model() { return m_model; }

    // Several rows may be selected at once (Ctrl and Shift with the mouse or the
    // keyboard). The selected row is then the first selected one in list order.
    void setMultipleSelection(bool on) { m_multiple = on; }

    // The uuid of the selected row, empty when none.
    QString selectedUuid() const { return m_announced; }
    // The selected row, -1 when none.
    int selectedRow() const;
    // Every selected row, in list order.
    QList<int> selectedRows() const;

    // Selects the row of `uuid` when the list holds it. Otherwise, with
    // `waitForRows`, the uuid is remembered and selected when a refill brings it,
    // until the list shows other content (see newContent()) or another selection
    // is made; without it, the selection stays.
    void selectUuid(const QString &uuid, bool waitForRows = true);
    void clear();

    // Applies a refill to the model, keeping the selection as above.
    // `contentEpoch` is the epoch the rows were requested in.
    void setRows(const VHItemRows &rows, quint64 contentEpoch);
    // Takes the one row at `row` out of the model (VHRowListModel::dropRow),
    // keeping the selection as a refill that leaves it out would. False, and
    // nothing changed, while the model cannot do it in place.
    bool dropRow(int row);
    // The same with the changes worked out on a worker from the model's rows of
    // version `base` (VHRowListModel::apply).
    void apply(const VHRowChanges &changes, quint64 base, quint64 contentEpoch);
    // The list is going to show other content (another folder): a remembered uuid
    // that the next content does not hold is forgotten. Answers the new epoch.
    quint64 newContent() { return ++m_epoch; }
    quint64 contentEpoch() const { return m_epoch; }
    // The epoch of the rows the model holds.
    quint64 shownEpoch() const { return m_shownEpoch; }
    QString pendingUuid() const { return m_pending; }

Q_SIGNALS:
    // The selected uuid changed (empty: nothing selected).
    void selectionChanged(const QString &uuid);

private:
    void selectRow(int row);
    void followSelection();
    void announce();

    VHRowListModel &m_model;
    QItemSelectionModel m_selection;
    QString m_announced;
    QString m_pending;
    quint64 m_pendingEpoch = 0;
    quint64 m_epoch = 0;
    quint64 m_shownEpoch = 0; // the epoch of the rows the model holds
    bool m_applying = false;
    bool m_multiple = false;
};
