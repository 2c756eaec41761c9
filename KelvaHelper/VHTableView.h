#pragma once

#include <QListView>

// The login chooser's list. The keyboard stays in the search field while the
// user moves through the rows with Up and Down, so the list tells assistive
// technology of a new current or selected row only while it has the keyboard
// itself: from the search field, those events made a screen reader leave the
// field for the row, as if the focus had moved there.
class VHTableView final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHTableView)

public:
    explicit VHTableView(QWidget *parent = nullptr);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
};
