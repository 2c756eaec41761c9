#include "VHFilePreviewWindow.h"

#include "VHFileSizeFormatter.h"
#include "VHWindowAccessible.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>

VHFilePreviewWindow::VHFilePreviewWindow(QWidget *keyTarget, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_keyTarget(keyTarget)
{
    // A window to assistive technology, not a pane; installed before anything
    // names the window, since Qt keeps the interface it found first.
    VHWindowAccessible::install();
    setObjectName(QStringLiteral("previewWindow"));
    setAccessibleName(tr("Preview"));
    setWindowTitle(tr("Preview"));
    resize(720, 540);
    m_stack = new QStackedLayout(this);
    m_imageLabel = new QLabel;
    m_imageLabel->setObjectName(QStringLiteral("previewImage"));
    m_imageLabel->setAccessibleName(tr("Picture"));
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_imageLabel->setMinimumSize(1, 1);
    m_imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("previewText"));
    m_text->setAccessibleName(tr("Text"));
    m_text->setReadOnly(true);
    // Keys go to the window, which hands the arrows to the view it previews.
    m_text->setFocusPolicy(Qt::NoFocus);
    m_info = new QLabel;
    m_info->setObjectName(QStringLiteral("previewInfo"));
    m_info->setAccessibleName(tr("File"));
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setWordWrap(true);
    m_stack->addWidget(m_imageLabel);
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_info);
}

void VHFilePreviewWindow::showLoading(const QString &uuid, const QString &title, int position, int count)
{
    m_uuid = uuid;
    m_title = title;
    m_kind = VHFilePreviewContent::Kind::Nothing;
    m_image = QImage();
    setWindowTitle(count > 1 ? tr("%1 (%2 of %3)").arg(title).arg(position).arg(count) : title);
    m_info->setText(tr("Loading…"));
    m_stack->setCurrentWidget(m_info);
}

void VHFilePreviewWindow::showContent(const VHFilePreviewContent &content)
{
    if (content.uuid != m_uuid)
        return;
    m_kind = content.kind;
    switch (content.kind) {
    case VHFilePreviewContent::Kind::Image:
        m_image = content.image;
        m_stack->setCurrentWidget(m_imageLabel);
        fitImage();
        break;
    case VHFilePreviewContent::Kind::Text:
        m_text->setPlainText(content.text);
        m_stack->setCurrentWidget(m_text);
        break;
    case VHFilePreviewContent::Kind::Nothing:
        if (!content.loaded)
            m_info->setText(tr("%1\n\nThe attachment could not be read.").arg(m_title));
        else if (content.tooLarge)
            m_info->setText(tr("%1\n%2\n\nThis attachment is too large to preview. Export it to open it.")
                                .arg(m_title, VHFileSizeFormatter::stringForObjectValue(content.size)));
        else
            m_info->setText(tr("%1\n%2\n\nNo preview is available for this kind of file.")
                                .arg(m_title, VHFileSizeFormatter::stringForObjectValue(content.size)));
        m_stack->setCurrentWidget(m_info);
        break;
    }
}

void VHFilePreviewWindow::fitImage()
{
    if (m_image.isNull())
        return;
    // The picture fills the window; the label's own size is stale until the
    // stacked page it is on has been shown once.
    const QSize room = contentsRect().size();
    const QImage fitted = m_image.width() > room.width() || m_image.height() > room.height()
                              ? m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : m_image;
    m_imageLabel->setPixmap(QPixmap::fromImage(fitted));
}

void VHFilePreviewWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitImage();
}

void VHFilePreviewWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (m_keyTarget) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(m_keyTarget, &copy);
        return;
    }
    QWidget::keyPressEvent(event);
}

void VHFilePreviewWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    Q_EMIT closed();
}
