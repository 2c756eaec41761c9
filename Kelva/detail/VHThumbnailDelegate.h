#pragma once

#include "VHAttachmentNameDelegate.h"

class VHThumbnailCache;

// Draws a cell of the picture browser: the thumbnail in the upper part (cell
// size of the cache), the title below. Painting a cell is what asks for its
// thumbnail, so only cells on screen are ever decoded. A title is edited in
// place of the title line.
class VHThumbnailDelegate final : public VHAttachmentNameDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHThumbnailDelegate)

public:
    explicit VHThumbnailDelegate(VHThumbnailCache &cache, QObject *parent = nullptr);

    static constexpr int titleHeight = 22;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    VHThumbnailCache &m_cache;
};
