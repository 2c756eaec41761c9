#pragma once

#include "VHFolderListModel.h"
#include "VHRowFetcher.h"
#include "VHRowSelection.h"

#include <QObject>

#include <optional>

class VHDatabase;

// The sidebar's logic without its widgets: the folder rows, rebuilt from the
// store on a worker, and the selected folder, which the item list follows.
class VHSidebarPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSidebarPresenter)

public:
    explicit VHSidebarPresenter(VHDatabase &store, QObject *parent = nullptr);

    VHFolderListModel &model() { return m_model; }
    VHRowSelection &selection() { return m_selection; }
    VHRowFetcher &fetcher() { return m_fetcher; }

    // Rebuilds the rows from the store; the rows arrive later (rowsApplied()).
    void update();
    // Selects the folder of `uuid`, now or when its row arrives; an unknown uuid
    // leaves the selection as it is.
    void selectItemWithUID(const QString &uuid);
    QString selectedUuid() const { return m_selection.selectedUuid(); }
    std::optional<VHItemRow> selectedFolder() const;

    // The search field's text. A first character adds the search row at the top
    // and selects it; more typing keeps the row (and whatever is selected) and
    // announces the new text; clearing removes the row and selects again the
    // folder that was selected before the search.
    void setSearchText(const QString &text);
    QString searchText() const { return m_searchText; }
    // The search row's uuid while a search runs, else empty.
    QString searchUuid() const { return m_searchUuid; }
    QString rememberedUuid() const { return m_remembered; }

Q_SIGNALS:
    void selectionChanged();
    // A rebuild's rows are in the model.
    void rowsApplied();
    // The search text changed while the search row stays: the item list refills.
    void searchChanged();

private:
    VHDatabase &m_store;
    VHFolderListModel m_model;
    VHRowSelection m_selection;
    VHRowFetcher m_fetcher;
    QString m_searchText;
    QString m_searchUuid;
    QString m_remembered; // the folder selected before the search, never cleared
};
