/*
 * Paints picture cells and gives their size and the place of the title editor. All three read the
 * cell size from the cache on every call, so they stay in step when it changes. Painting uses a
 * finished thumbnail or asks for one and draws a placeholder meanwhile. The delegate holds only a
 * reference to the cache, which must outlive it.
 */
#include "VHThumbnailDelegate.h"

#include "VHFileListModel.h"
#include "VHThumbnailCache.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

VHThumbnailDelegate::VHThumbnailDelegate(VHThumbnailCache &cache, QObject *parent)
    : VHAttachmentNameDelegate(parent)
    , m_cache(cache)
{
}

QSize VHThumbnailDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_cache.cellSize() + QSize(0, titleHeight);
}

void VHThumbnailDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int top = option.rect.top() + m_cache.cellSize().height();
    editor->setGeometry(option.rect.left() + 2, top, option.rect.width() - 4, titleHeight);
}

void VHThumbnailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize cell = m_cache.cellSize();
    const QRect frame(option.rect.topLeft(), cell);
    const QString uuid = index.data(VHFileListModel::UuidRole).toString();
    const QImage thumbnail = m_cache.thumbnail(uuid);
    // This only queues work: the result comes back as a queued call, so the current paint still
    // shows the placeholder.
    if (thumbnail.isNull() && !m_cache.hasFailed(uuid))
        m_cache.request(uuid);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    // Drawn before the thumbnail, whose image is transparent around the picture, so the tint shows
    // through there.
    if (selected) {
        QColor highlight = option.palette.color(QPalette::Highlight);
        highlight.setAlpha(60);
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        painter->drawRoundedRect(QRectF(frame).adjusted(2, 2, -2, 0), 6, 6);
    }
    if (!thumbnail.isNull()) {
        // The image is as large as the cell and has its margins built in, so it is neither scaled
        // nor centred here.
        painter->drawImage(frame.topLeft(), thumbnail);
    } else {
        // Until the picture is there (or when it makes none), a light frame.
        const QRect hole = frame.adjusted(cell.width() / 4, cell.height() / 4, -cell.width() / 4, -cell.height() / 4);
        painter->setPen(QPen(QColor(210, 210, 210), 1, m_cache.hasFailed(uuid) ? Qt::DashLine : Qt::SolidLine));
        painter->setBrush(QColor(245, 245, 245));
        painter->drawRoundedRect(hole, 4, 4);
    }
    const QRect titleRect(option.rect.left() + 4, frame.bottom(), option.rect.width() - 8, titleHeight);
    // Cut in the middle, so that the start of a file name and its extension stay readable.
    const QString title = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                        titleRect.width());
    painter->setPen(option.palette.color(selected ? QPalette::Active : QPalette::Inactive, QPalette::Text));
    painter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, title);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
    painter->restore();
}
