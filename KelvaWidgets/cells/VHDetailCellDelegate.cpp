#include "VHDetailCellDelegate.h"

#include "VHCheckboxCell.h"
#include "VHCheckboxField.h"
#include "VHDetailMetrics.h"
#include "VHDetailRoles.h"
#include "VHDetailTableView.h"
#include "VHItemDateFrormater.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

constexpr qint64 TypeCheckbox = 60;
constexpr qint64 TypePopUp = 50;
constexpr qint64 TypeDate = 70;
constexpr qint64 TypeMonthYear = 71;
constexpr qint64 TypeConcealed = 30;
constexpr qint64 TypeCode = 31;
constexpr qint64 TypePassword = 40;
constexpr qint64 TypeSpacer = 10003;

QString labelOf(const QModelIndex &index)
{
    return index.siblingAtColumn(0).data(Qt::DisplayRole).toString();
}

// The keyboard's place in the table: a rounded ring around the current cell.
void paintFocus(QPainter *painter, const QStyleOptionViewItem &option)
{
    if (!(option.state & QStyle::State_HasFocus))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QColor(0, 0, 0, 128));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 3.0, 3.0);
    painter->restore();
}

// Room a field takes around its text: its frame and margins, and the cursor.
constexpr int FieldPadding = 12;

VHDetailMetrics::Field fieldKind(const QModelIndex &index)
{
    if (index.column() == 0)
        return VHDetailMetrics::Field::EditedLabel;
    return index.data(VHDetailRoles::RowType).toLongLong() == TypePassword ? VHDetailMetrics::Field::PasswordValue
                                                                         : VHDetailMetrics::Field::Value;
}

// A field as wide as its text (within the cell), right-aligned in the label
// column so that labels stand against their values. `cell` is the room the
// cell gives it.
QRect fieldRect(const QRect &cell, int textWidth, VHDetailMetrics::Field kind, bool popUp)
{
    int width = VHDetailMetrics::fieldWidth(textWidth + FieldPadding, cell.width(), kind);
    if (popUp)
        width = std::max(width, VHDetailMetrics::MinimumPopUpWidth);
    width = std::min(width, cell.width());
    QRect rect = cell;
    if (kind == VHDetailMetrics::Field::EditedLabel)
        rect.setLeft(cell.right() + 1 - width);
    else
        rect.setWidth(width);
    return rect;
}

// A one-line field follows its text as it is typed.
void fitLine(QLineEdit *line)
{
    const QRect cell = line->property("vhCell").toRect();
    if (!cell.isValid())
        return;
    const auto kind = VHDetailMetrics::Field(line->property("vhField").toInt());
    line->setGeometry(fieldRect(cell, VHDetailMetrics::textWidth(line->font(), line->text()), kind, false));
}

bool isCheckbox(const QModelIndex &index)
{
    return index.column() == 1 && index.data(VHDetailRoles::RowType).toLongLong() == TypeCheckbox;
}

// Where a check-box row's box stands: a 20-point frame at the start of the
// value, on the row's first line. A click anywhere in it turns the box.
QRectF checkFrame(const QRect &cell)
{
    return VHCheckboxField::frameIn(cell, VHDetailCellDelegate::RowHeight);
}

bool isDate(const QModelIndex &index)
{
    const qint64 type = index.data(VHDetailRoles::RowType).toLongLong();
    return index.column() == 1 && (type == TypeDate || type == TypeMonthYear);
}

} // namespace

QVariant VHDetailCellDelegate::dateValue(const QModelIndex &index, const QString &text)
{
    // The text the value is shown with keeps the value, to the fraction of a second.
    if (text == index.data(Qt::DisplayRole).toString())
        return index.data(VHDetailRoles::RawValue);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    const QVariant raw = index.data(VHDetailRoles::RawValue);
    // A new day keeps the time of day the value had (noon for none), so that
    // the day stays the same in nearby time zones.
    QTime time(12, 0);
    if (raw.isValid() && raw.typeId() != QMetaType::QString)
        time = VHItemDateFrormater::dateFromReferenceSeconds(raw.toDouble()).toLocalTime().time();
    QDate date;
    if (index.data(VHDetailRoles::RowType).toLongLong() == TypeMonthYear)
        date = QDate::fromString(trimmed, QStringLiteral("MM/yyyy"));
    if (!date.isValid()) {
        QVariant seconds;
        if (VHItemDateFrormater().getObjectValue(&seconds, trimmed) && seconds.typeId() == QMetaType::Double)
            date = VHItemDateFrormater::dateFromReferenceSeconds(seconds.toDouble()).toLocalTime().date();
    }
    // Text that reads as no date is kept as typed, as it was written.
    if (!date.isValid())
        return text;
    return VHItemDateFrormater::secondsSinceReferenceDate(QDateTime(date, time));
}

VHDetailCellDelegate::VHDetailCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QFont VHDetailCellDelegate::valueFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(std::max(font.pointSizeF(), 10.5));
    return font;
}

void VHDetailCellDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    if (index.data(VHDetailRoles::GroupHeader).toBool()) {
        painter->save();
        QFont font = opt.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(QColor(90, 90, 90));
        const QRect text = opt.rect.adjusted(8, 6, -8, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, opt.text);
        painter->setPen(QColor(225, 225, 225));
        painter->drawLine(opt.rect.bottomLeft() + QPoint(8, 0), opt.rect.bottomRight() - QPoint(8, 0));
        painter->restore();
        paintFocus(painter, option);
        return;
    }
    if (index.column() == 0) {
        opt.palette.setColor(QPalette::Text, QColor(128, 128, 128));
        opt.displayAlignment = Qt::AlignRight | Qt::AlignTop;
        // The label's smaller text sits on the value's first line.
        const int lift = QFontMetrics(valueFont()).ascent() - QFontMetrics(opt.font).ascent();
        opt.rect.adjust(0, std::max(lift, 0), 0, 0);
        const QColor strength = index.data(VHDetailRoles::StrengthColor).value<QColor>();
        if (strength.isValid()) {
            // A password's strength dot stands between its label and its value.
            const int side = VHDetailMetrics::strengthDotSize(valueFont());
            const QFontMetrics label(opt.font);
            const QRectF dot(opt.rect.right() - 4 - side, opt.rect.top() + 2 + (label.height() - side) / 2.0,
                side, side);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(QColor(0, 0, 0, 50), 1.0));
            painter->setBrush(strength);
            painter->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
            painter->restore();
            opt.rect.adjust(0, 0, -(side + 6), 0);
        }
    } else {
        opt.font = valueFont();
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        if (index.flags() & Qt::ItemIsEditable) {
            // In edit mode a value that can be typed in sits in a light field
            // as wide as its text; several lines take the whole width.
            QRect field = opt.rect.adjusted(1, 1, -6, -1);
            if (!index.data(VHDetailRoles::Multiline).toBool()) {
                const qint64 type = index.data(VHDetailRoles::RowType).toLongLong();
                field = fieldRect(field, VHDetailMetrics::textWidth(opt.font, opt.text), fieldKind(index),
                    type == TypePopUp);
            }
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QColor(205, 205, 205));
            painter->setBrush(QColor(250, 250, 250));
            painter->drawRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 3.0, 3.0);
            painter->restore();
        }
    }
    if (isCheckbox(index)) {
        // The row's own flat box instead of the style's check indicator.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        QStyledItemDelegate::paint(painter, opt, index);
        // While it is edited its check box field stands there and draws itself.
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget); view && view->indexWidget(index))
            return;
        const bool turnable = isTurnable(index, option.widget);
        VHCheckboxCell::draw(painter, checkFrame(option.rect),
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked, index == m_pressed, turnable);
        paintFocus(painter, option);
        return;
    }
    opt.rect.adjust(4, 2, -4, 0);
    QStyledItemDelegate::paint(painter, opt, index);
    paintFocus(painter, option);
}

bool VHDetailCellDelegate::isTurnable(const QModelIndex &index, const QWidget *view)
{
    // A check box is one in view mode too, for assistive technology; it turns
    // only where the table passes clicks to its cells (edit mode).
    const auto *table = qobject_cast<const VHDetailTableView *>(view);
    const Qt::ItemFlags flags = index.flags();
    return (flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsEnabled)
        && (!table || table->passClicks());
}

bool VHDetailCellDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease && m_pressed.isValid() && m_pressed != index) {
        // Let go somewhere else: the box that was held is no longer pressed.
        if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
            view->update(m_pressed);
        m_pressed = QPersistentModelIndex();
    }
    if (!isCheckbox(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (!isTurnable(index, option.widget))
        return false;
    auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const auto showPressed = [this, view](const QModelIndex &pressed) {
        const QModelIndex before = m_pressed;
        m_pressed = pressed;
        if (view && before.isValid())
            view->update(before);
        if (view && pressed.isValid())
            view->update(pressed);
    };
    const auto turn = [&] {
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool inBox = mouse->button() == Qt::LeftButton && checkFrame(option.rect).contains(mouse->position());
        if (event->type() != QEvent::MouseButtonRelease) {
            // Held down, the box shows that it is pressed; a double click turns it once.
            if (inBox)
                showPressed(index);
            return inBox;
        }
        const bool wasPressed = m_pressed == index;
        showPressed(QModelIndex());
        return inBox && wasPressed && turn();
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        return turn();
    }
    default:
        return false;
    }
}

QSize VHDetailCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const qint64 type = index.data(VHDetailRoles::RowType).toLongLong();
    if (index.data(VHDetailRoles::GroupHeader).toBool())
        return QSize(option.rect.width(), RowHeight + 6);
    if (type == TypeSpacer)
        return QSize(option.rect.width(), RowHeight + 10);
    if (index.column() == 0 || type == TypePassword || type == TypeConcealed || type == TypeCode)
        return QSize(option.rect.width(), RowHeight);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return QSize(option.rect.width(), RowHeight);
    const int width = std::max(40, option.rect.width() - 10);
    const QFontMetrics metrics(valueFont());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    return QSize(option.rect.width(), std::max(RowHeight, bounds.height() + 5 + 4));
}

QWidget *VHDetailCellDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const qint64 type = index.data(VHDetailRoles::RowType).toLongLong();
    QWidget *editor = nullptr;
    if (index.column() == 0) {
        auto *line = new QLineEdit(parent);
        line->setObjectName(QStringLiteral("labelEditor"));
        line->setAccessibleName(tr("Label of %1").arg(labelOf(index)));
        auto *self = const_cast<VHDetailCellDelegate *>(this);
        // Typed or set through the accessibility interface, the label is the field's text.
        connect(line, &QLineEdit::textChanged, self, [self, line] {
            fitLine(line);
            if (!line->property("vhFilling").toBool())
                Q_EMIT self->commitData(line);
        });
        line->setAccessibleDescription(tr("Ctrl+Up and Ctrl+Down move this field"));
        return line;
    }
    if (type == TypeCheckbox)
        return nullptr;
    if (type == TypePopUp) {
        auto *combo = new QComboBox(parent);
        combo->addItem(QString(), QString());
        const QStringList options = index.data(VHDetailRoles::Options).toStringList();
        const QStringList labels = index.data(VHDetailRoles::OptionLabels).toStringList();
        for (qsizetype i = 0; i < options.size(); ++i)
            combo->addItem(i < labels.size() ? labels.at(i) : options.at(i), options.at(i));
        // The list that drops down is named as the field is: the combo box's
        // interface, which names it, was made as the choices went in, before
        // the field had its name below.
        combo->view()->setAccessibleName(labelOf(index));
        editor = combo;
    } else if (index.data(VHDetailRoles::Multiline).toBool()) {
        auto *text = new QPlainTextEdit(parent);
        text->setTabChangesFocus(true);
        text->setFont(valueFont());
        editor = text;
    } else {
        auto *line = new QLineEdit(parent);
        line->setFont(valueFont());
        editor = line;
    }
    editor->setObjectName(QStringLiteral("valueEditor"));
    editor->setAccessibleName(labelOf(index));
    if (index.data(VHDetailRoles::Userdefined).toBool())
        editor->setAccessibleDescription(tr("Ctrl+Up and Ctrl+Down move this field"));
    // Every keystroke reaches the model, so what depends on the value (the
    // changed mark, the title, mirrored fields) follows the typing.
    auto *self = const_cast<VHDetailCellDelegate *>(this);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // Typed, pasted or set through the accessibility interface (which sets
        // the whole text and sends no edit), the row holds the field's text.
        // Text set from the row reads as its value and changes nothing.
        connect(line, &QLineEdit::textChanged, self, [self, line] {
            fitLine(line);
            if (!line->property("vhFilling").toBool())
                Q_EMIT self->commitData(line);
        });
    }
    else if (auto *text = qobject_cast<QPlainTextEdit *>(editor))
        connect(text, &QPlainTextEdit::textChanged, self, [self, text] { Q_EMIT self->commitData(text); });
    return editor;
}

void VHDetailCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Text set from the row is no edit to hand back to it.
    editor->setProperty("vhFilling", true);
    fillEditor(editor, index);
    editor->setProperty("vhFilling", false);
}

void VHDetailCellDelegate::fillEditor(QWidget *editor, const QModelIndex &index) const
{
    const QVariant raw = index.data(VHDetailRoles::RawValue);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int found = combo->findData(raw.toString());
        combo->setCurrentIndex(found < 0 ? 0 : found);
    } else if (isDate(index)) {
        // Dates are typed as the text they are shown with. The field being typed
        // in keeps its text: what the typing stored reads back differently.
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && !line->hasFocus() && line->text() != index.data(Qt::DisplayRole).toString())
            line->setText(index.data(Qt::DisplayRole).toString());
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(editor)) {
        if (text->toPlainText() != index.data(Qt::EditRole).toString())
            text->setPlainText(index.data(Qt::EditRole).toString());
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (line->text() != index.data(Qt::EditRole).toString())
            line->setText(index.data(Qt::EditRole).toString());
    }
}

void VHDetailCellDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const QString value = combo->currentData().toString();
        model->setData(index, value.isEmpty() ? QVariant() : QVariant(value), Qt::EditRole);
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(editor)) {
        model->setData(index, text->toPlainText(), Qt::EditRole);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (!isDate(index)) {
            model->setData(index, line->text(), Qt::EditRole);
            return;
        }
        // Passing through the field changes nothing; nor does emptying an empty one.
        const QVariant value = dateValue(index, line->text());
        if (line->text() != index.data(Qt::DisplayRole).toString()
            && (value.isValid() || index.data(VHDetailRoles::RawValue).isValid()))
            model->setData(index, value, Qt::EditRole);
    }
}

bool VHDetailCellDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(watched);
    if (editor && event->type() == QEvent::KeyPress && m_keyHandler
        && m_keyHandler(editor, static_cast<QKeyEvent *>(event)))
        return true;
    // The window stopping being the active one (the user went to another
    // window), or the menu bar or a menu taking the keyboard, is no leaving of
    // the field: the field stays open with its caret, as the keyboard comes
    // back to it with the window or when the menu closes. Closed here, the
    // keyboard stayed with the menu bar (a key typed next opened a menu), and a
    // key typed on the table opened the field afresh.
    if (editor && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::MenuBarFocusReason
            || reason == Qt::PopupFocusReason)
            return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void VHDetailCellDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QRect rect = option.rect;
    if (index.column() == 1)
        rect.adjust(1, 1, -6, -1);
    if (qobject_cast<QPlainTextEdit *>(editor)) {
        rect.setHeight(std::max(rect.height(), 4 * RowHeight));
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setProperty("vhCell", rect);
        line->setProperty("vhField", int(fieldKind(index)));
        fitLine(line);
        return;
    } else if (qobject_cast<QComboBox *>(editor)) {
        rect = fieldRect(rect, editor->sizeHint().width() - FieldPadding, fieldKind(index), true);
    }
    editor->setGeometry(rect);
}
