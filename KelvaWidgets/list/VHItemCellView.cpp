/*
 * Lays out, paints and edits the rows of an item list. Painting, the size hint and the editor's
 * placement each derive their geometry from the same margins and font metrics, so a change to one
 * must be made in the others. An edit doesn't write to the model: the row's key travels with the
 * editor, and the committed text leaves through a signal carrying that key.
 */
#include "VHItemCellView.h"

#include "VHTitleEditor.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int Margin = 6;
constexpr int IconSize = 32;
constexpr int Gap = 8;


QFont infoFont(const QFont &base)
{
    QFont font = base;
    // A font sized in pixels reports a point size of -1, which can't be scaled, so 9 points stand
    // in.
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.9 : 9.0);
    return font;
}

} // namespace

VHItemCellView::VHItemCellView(QObject *parent)
    : QStyledItemDelegate(parent)
{
    m_rowView.setLightSelection(true);
}

QColor VHItemCellView::titleColor()
{
    return QColor::fromRgbF(0.2f, 0.2f, 0.2f);
}

QColor VHItemCellView::infoColor()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

void VHItemCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    // Fills the copy with the index's own data, such as its font; the metrics below must therefore
    // use opt, not option.
    initStyleOption(&opt, index);
    // The view paints its other rows with this same painter, so the clip, font and pen set here
    // have to be undone by the restore at the end.
    painter->save();
    painter->setClipRect(opt.rect);
    m_rowView.drawSelection(*painter, opt);

    const QRect area = opt.rect.adjusted(Margin, 0, -Margin, 0);
    const QRect iconRect(area.left(), area.top() + (area.height() - IconSize) / 2, IconSize, IconSize);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull())
        icon.paint(painter, iconRect, Qt::AlignCenter);

    const QRect textRect = area.adjusted(IconSize + Gap, 0, 0, 0);
    const QFont titleFont = opt.font;
    const QFont smallFont = infoFont(opt.font);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics infoMetrics(smallFont);
    const QString info = index.data(InfoRole).toString();
    // Title and info are centred as one block. In a row 44 high with lines of 16 and 14, the block
    // starts 7 below the row's top; without info the title alone starts at 14.
    const int textHeight = titleMetrics.height() + (info.isEmpty() ? 0 : infoMetrics.height());
    const int top = textRect.top() + (textRect.height() - textHeight) / 2;

    painter->setFont(titleFont);
    painter->setPen(titleColor());
    painter->drawText(QRect(textRect.left(), top, textRect.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    if (!info.isEmpty()) {
        painter->setFont(smallFont);
        painter->setPen(infoColor());
        painter->drawText(QRect(textRect.left(), top + titleMetrics.height(), textRect.width(), infoMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, infoMetrics.elidedText(info, Qt::ElideRight, textRect.width()));
    }
    if (opt.state & QStyle::State_HasFocus) {
        // Where the keyboard is, for a user without a mouse.
        QStyleOptionFocusRect focus;
        // Copies just the base part of the option, such as state and palette, because the focus
        // option is a different subclass from the item option.
        focus.QStyleOption::operator=(opt);
        focus.rect = opt.rect.adjusted(1, 1, -1, -1);
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, opt.widget);
    }
    painter->restore();
}

QSize VHItemCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics titleMetrics(option.font);
    const QFontMetrics infoMetrics(infoFont(option.font));
    // Room for the info line is counted even when a row has none, so rows in one font are equally
    // high. Lines of 16 and 14 make 30, less than the icon's 32, so the height is 32 + 12 = 44.
    const int height = std::max(IconSize, titleMetrics.height() + infoMetrics.height()) + 2 * Margin;
    return {200, height};
}

QWidget *VHItemCellView::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The key is handed over at creation, so the commit can name its row without relying on the
    // index, which may have moved by then.
    return VHTitleEditor::create(parent, QStringLiteral("itemTitleEditor"), tr("Item Title"),
                                 index.data(KeyRole).toString());
}

void VHItemCellView::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    VHTitleEditor::fillOnce(editor, index.data(Qt::EditRole).toString());
}

void VHItemCellView::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const
{
    // The model argument is deliberately unused: whoever receives the signal decides what to
    // store. An editor that is not a line edit commits nothing.
    if (qobject_cast<QLineEdit *>(editor))
        Q_EMIT titleCommitted(editedKey(editor), VHTitleEditor::text(editor));
}

void VHItemCellView::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    // Over the title line, beside the icon; centred on the line as drawn.
    const QRect area = option.rect.adjusted(Margin, 0, -Margin, 0);
    const QRect textRect = area.adjusted(IconSize + Gap, 0, 0, 0);
    const QFontMetrics titleMetrics(option.font);
    const QFontMetrics infoMetrics(infoFont(option.font));
    const bool info = !index.data(InfoRole).toString().isEmpty();
    const int textHeight = titleMetrics.height() + (info ? infoMetrics.height() : 0);
    // Repeats the centring done in paint. For a row at 100, 44 high, with lines of 16 and 14, this
    // gives 100 + 7 + 8 = 115, and an editor 24 high starts at 103.
    const int titleCentre = textRect.top() + (textRect.height() - textHeight) / 2 + titleMetrics.height() / 2;
    const int height = std::min(editor->sizeHint().height(), option.rect.height());
    // QRect::bottom() is top + height - 1, hence the + 1. The height was capped to the row's
    // above, which keeps the upper bound from falling below the lower one, as std::clamp requires.
    const int top = std::clamp(titleCentre - height / 2, option.rect.top(), option.rect.bottom() + 1 - height);
    // The text inside the editor starts about where the drawn title did.
    editor->setGeometry(textRect.left() - 3, top, textRect.width() + 3, height);
}

QString VHItemCellView::editedKey(const QWidget *editor)
{
    return VHTitleEditor::key(editor);
}

bool VHItemCellView::eventFilter(QObject *object, QEvent *event)
{
    // Tab ends the edit like Return: a list of titles is no form to walk through.
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // Commit has to come before close, since the view reads the editor's text in response
            // to the first signal and lets go of the editor on the second.
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
            // Consuming the key keeps the base class from handling Tab itself, which would close
            // with a hint to edit the next or previous item.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
