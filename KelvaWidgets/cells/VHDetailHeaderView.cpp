#include "VHDetailHeaderView.h"

#include "VHDetailMetrics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

VHDetailHeaderView::VHDetailHeaderView(QWidget *parent)
    : QWidget(parent)
    , m_imageView(new QLabel(this))
    , m_textField(new QLineEdit(this))
{
    setObjectName(QStringLiteral("detailHeader"));
    m_imageView->setObjectName(QStringLiteral("detailImage"));
    m_imageView->setFixedSize(40, 40);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->hide(); // shown once it has an image
    m_textField->setObjectName(QStringLiteral("detailTitleField"));
    m_textField->setAccessibleName(tr("Title"));
    m_textField->setFrame(false);
    QFont font = m_textField->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setWeight(QFont::DemiBold);
    m_textField->setFont(font);
    m_textField->installEventFilter(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 6);
    layout->addWidget(m_imageView);
    layout->addWidget(m_textField);
    layout->addStretch(1);
    connect(m_textField, &QLineEdit::textChanged, this, &VHDetailHeaderView::updateTitleTextFieldMetrics);
    setEditable(false);
}

void VHDetailHeaderView::setEditable(bool on)
{
    m_textField->setReadOnly(!on);
    m_textField->setFrame(on); // a title that can be typed in looks like a field
    // Read-only, the title is text to read, not a field to tab into.
    m_textField->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
    updateTitleTextFieldMetrics(); // the frame takes room of its own
    update();
}

void VHDetailHeaderView::setImage(const QPixmap &image)
{
    m_imageView->setPixmap(image);
    m_imageView->setVisible(!image.isNull());
    updateTitleTextFieldMetrics();
}

void VHDetailHeaderView::updateTitleTextFieldMetrics()
{
    const QMargins margins = layout()->contentsMargins();
    int x = margins.left();
    if (!m_imageView->isHidden())
        x += m_imageView->width() + layout()->spacing();
    // The text as the field draws it: inside its margins and its frame, which
    // the style sizes as it does for the field's own size hint.
    const QMargins textMargins = m_textField->textMargins();
    const QMargins fieldMargins = m_textField->contentsMargins();
    QStyleOptionFrame option;
    option.initFrom(m_textField);
    option.lineWidth = m_textField->hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const int inner = VHDetailMetrics::textWidth(m_textField->font(), m_textField->text()) + 2 * 2
        + textMargins.left() + textMargins.right() + fieldMargins.left() + fieldMargins.right();
    const int text = style()
                         ->sizeFromContents(QStyle::CT_LineEdit, &option,
                             QSize(inner, m_textField->fontMetrics().height()), m_textField)
                         .width();
    const int pane = parentWidget() ? parentWidget()->width() : width();
    m_textField->setFixedWidth(VHDetailMetrics::titleFieldWidth(text, x, width(), pane));
}

void VHDetailHeaderView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateTitleTextFieldMetrics();
}

void VHDetailHeaderView::paintEvent(QPaintEvent *)
{
    if (m_textField->isReadOnly() || !m_textField->hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(QRectF(m_textField->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5), 3.0, 3.0);
}

void VHDetailHeaderView::mouseDoubleClickEvent(QMouseEvent *)
{
    Q_EMIT doubleClicked();
}

bool VHDetailHeaderView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textField) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        if (event->type() == QEvent::ToolTip) {
            // The title in full, for one cut short, shown when asked for. Not
            // the field's tool tip: assistive technology takes a tool tip for
            // the description and hears nothing when it changes, so a screen
            // reader kept describing the field by an old title.
            const auto *help = static_cast<QHelpEvent *>(event);
            if (m_textField->text().isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), m_textField->text(), m_textField);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick && m_textField->isReadOnly()) {
            Q_EMIT doubleClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
