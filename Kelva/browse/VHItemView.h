#pragma once

#include "VHViewController.h"

class QListWidget;
class VHDatabase;

// The item list: the untrashed items of the sidebar's selected folder.
class VHItemView final : public VHViewController
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemView)

public:
    explicit VHItemView(VHDatabase &store, QObject *parent = nullptr);

    // Refills the list for the sidebar's selected folder.
    void update() override;
    // Selects the row of the item with this uuid; an unknown uuid keeps the selection.
    void selectItemWithUID(const QString &uuid);
    VHItemPtr selectedItem() const;
    void makeFirstResponder();

Q_SIGNALS:
    void selectionChanged();

private:
    VHDatabase &m_store;
    QListWidget *m_list = nullptr;
    VHItemList m_items;
};
