#pragma once

#include "VHListView.h"

// The album's browser of pictures: a list in icon mode over the attachments'
// model, which has more columns than the one it shows. Assistive technology
// counts a list's cells over all the model's columns, so the selection events
// name the shown cell of the picture they are about, not the cell that would be
// at the picture's place if the model had one column (a hidden cell of another
// picture); VHListView's focus events do so too.
class VHImageBrowserView final : public VHListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHImageBrowserView)

public:
    using VHListView::VHListView;

    // The child of the list's accessibility interface that stands for `index`.
    int accessibleChild(const QModelIndex &index) const;

protected:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
};
