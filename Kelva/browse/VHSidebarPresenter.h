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

Q_SIGNALS:
    void selectionChanged();
    // A rebuild's rows are in the model.
    void rowsApplied();

private:
    VHDatabase &m_store;
    VHFolderListModel m_model;
    VHRowSelection m_selection;
    VHRowFetcher m_fetcher;
};
