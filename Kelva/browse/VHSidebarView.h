#pragma once

#include "VHViewController.h"

class QLineEdit;
class QListWidget;
class VHDatabase;

// The folder sidebar: a search field over the list of the store's folders.
class VHSidebarView final : public VHViewController
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSidebarView)

public:
    explicit VHSidebarView(VHDatabase &store, QObject *parent = nullptr);

    // Rebuilds the rows from the store's folders, under the store's lock. GUI
    // thread only. Afterwards every folder of the store has a row.
    void update() override;
    // Selects the row of the folder with this uuid; an unknown or null uuid keeps
    // the selection.
    void selectItemWithUID(const QString &uuid);
    // The folder of the selected row, or null.
    VHItemPtr selectedItem() const;
    QLineEdit *searchField() const { return m_searchField; }

Q_SIGNALS:
    void selectionChanged();

private:
    VHDatabase &m_store;
    QLineEdit *m_searchField = nullptr;
    QListWidget *m_list = nullptr;
    VHItemList m_folders; // in row order
};
