#include "VHDetailHeaderView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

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
    layout->addWidget(m_textField, 1);
    setEditable(false);
}

void VHDetailHeaderView::setEditable(bool on)
{
    m_textField->setReadOnly(!on);
    m_textField->setFrame(on); // a title that can be typed in looks like a field
    // Read-only, the title is text to read, not a field to tab into.
    m_textField->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
    update();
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
        if (event->type() == QEvent::MouseButtonDblClick && m_textField->isReadOnly()) {
            Q_EMIT doubleClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
