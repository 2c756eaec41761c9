#pragma once

#include "VHItemRow.h"
#include "VHSidebarPresenter.h"
#include "VHViewController.h"

#include <optional>

class QLineEdit;
class QListView;
class VHDatabase;

// The folder sidebar: a search field over the list of the store's folders,
// Favorites first and Trash last. The rows are rebuilt on a worker and arrive
// later; the selection stays on its folder across rebuilds, whoever made it.
class VHSidebarView final : public VHViewController
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSidebarView)

public:
    explicit VHSidebarView(VHDatabase &store, QObject *parent = nullptr);

    // Asks for a rebuild of the rows from the store. GUI thread only.
    void update() override;
    // Selects the row of the folder with this uuid, now or as soon as its row
    // arrives; an unknown or empty uuid keeps the selection.
    void selectItemWithUID(const QString &uuid);
    // The selected folder's row, or none.
    std::optional<VHItemRow> selectedItem() const { return m_presenter.selectedFolder(); }
    QString selectedUuid() const { return m_presenter.selectedUuid(); }

    QLineEdit *searchField() const { return m_searchField; }
    QListView *tableView() const { return m_tableView; }
    VHSidebarPresenter &presenter() { return m_presenter; }

Q_SIGNALS:
    // The selected folder changed (or none is selected any more).
    void selectionChanged();

private:
    VHSidebarPresenter m_presenter;
    QLineEdit *m_searchField = nullptr;
    QListView *m_tableView = nullptr;
};
