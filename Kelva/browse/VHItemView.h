#pragma once

#include "VHItemListPresenter.h"
#include "VHItemRow.h"
#include "VHViewController.h"

#include <optional>

class QLabel;
class QListView;
class VHDatabase;
class VHItemCellView;
class VHScrollAnchor;

// The item list: the items of the folder selected in the sidebar, of Favorites
// or of Trash, with a centred placeholder text when there is nothing to list. The
// rows are filled on a worker and arrive later; the selection stays on its item
// across refills, whoever made it.
class VHItemView final : public VHViewController
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemView)

public:
    explicit VHItemView(VHDatabase &store, QObject *parent = nullptr);

    // Follows the sidebar's selected folder and refills the list from the store.
    void update() override;
    // Selects the row of the item with this uuid, now or as soon as its row
    // arrives; an unknown uuid keeps the selection.
    void selectItemWithUID(const QString &uuid);
    // The selected item's row, or none.
    std::optional<VHItemRow> selectedItem() const { return m_presenter.selectedRow(); }
    QString selectedUuid() const { return m_presenter.selectedUuid(); }
    // A record naming the selected item (see VHItemRow::record()), null when none.
    VHItemPtr selectedRecord() const;
    // Gives the list the keyboard focus.
    void makeFirstResponder();
    // Shows the placeholder text for the folder shown when it lists nothing.
    void updatePlaceholder();

    QListView *tableView() const { return m_tableView; }
    QLabel *placeholderTextfield() const { return m_placeholder; }
    VHItemListPresenter &presenter() { return m_presenter; }

Q_SIGNALS:
    // The selected item changed (or none is selected any more).
    void selectionChanged();

private:
    VHItemListPresenter m_presenter;
    QListView *m_tableView = nullptr;
    VHItemCellView *m_cellView = nullptr;
    VHScrollAnchor *m_scrollAnchor = nullptr;
    QLabel *m_placeholder = nullptr;
};
