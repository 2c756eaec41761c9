/*
 * Shows one decoded attachment at a time on a stack of four pages: a picture, a text, a message,
 * and a PDF with its page count. showLoading() throws out what was shown and records the new uuid;
 * showContent() later fills the matching page, or puts up a message built by describe() when there
 * is nothing to draw. clearShown() empties the pages before the next attachment, on closing and on
 * destruction. Keys the window has no use for are passed on to the key target.
 */
#include "VHFilePreviewWindow.h"

#include "VHFileSizeFormatter.h"
#include "VHMessageLabel.h"
#include "VHWindowAccessible.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <openssl/crypto.h>

#include <algorithm>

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
    // A label normally asks for at least the size of its pixmap, which would keep the window from
    // shrinking below the picture. Ignoring that lets the window set the size and fitImage()
    // follow it.
    m_imageLabel->setMinimumSize(1, 1);
    m_imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("previewText"));
    m_text->setAccessibleName(tr("Text"));
    m_text->setReadOnly(true);
    // Keys go to the window, which hands the arrows to the view it previews.
    m_text->setFocusPolicy(Qt::NoFocus);
    // The message is what a screen reader hears: no fixed name stands for it.
    m_info = new VHMessageLabel;
    m_info->setObjectName(QStringLiteral("previewInfo"));
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setWordWrap(true);

    m_pdfPage = new QWidget;
    m_pdfPage->setObjectName(QStringLiteral("previewDocument"));
    m_pdfPage->setAccessibleName(tr("Document"));
    m_pdfView = new QPdfView(m_pdfPage);
    m_pdfView->setObjectName(QStringLiteral("previewPdf"));
    m_pdfView->setAccessibleName(tr("Pages"));
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pdfView->setFocusPolicy(Qt::NoFocus);
    m_pageCount = new VHMessageLabel(m_pdfPage);
    m_pageCount->setObjectName(QStringLiteral("previewPageCount"));
    m_pageCount->setAlignment(Qt::AlignCenter);
    auto *pdfLayout = new QVBoxLayout(m_pdfPage);
    pdfLayout->setContentsMargins(0, 0, 0, 4);
    pdfLayout->addWidget(m_pdfView, 1);
    pdfLayout->addWidget(m_pageCount);
    connect(m_pdfView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            &VHFilePreviewWindow::updatePageCount);

    m_stack->addWidget(m_imageLabel);
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_info);
    m_stack->addWidget(m_pdfPage);
}

VHFilePreviewWindow::~VHFilePreviewWindow()
{
    // m_pdf is released before QWidget deletes the child widgets, so the view has to let go of the
    // document here, while both still exist.
    clearShown();
}

QString VHFilePreviewWindow::message() const
{
    return m_info->text();
}

QString VHFilePreviewWindow::pageCountText() const
{
    return m_pageCount->text();
}

void VHFilePreviewWindow::showLoading(const QString &uuid, const QString &title, int position, int count)
{
    clearShown();
    m_uuid = uuid;
    m_title = title;
    m_kindName.clear();
    m_size = 0;
    m_kind = VHFilePreviewContent::Kind::Nothing;
    setWindowTitle(count > 1 ? tr("%1 (%2 of %3)").arg(title).arg(position).arg(count) : title);
    showMessage(tr("Loading…"));
}

void VHFilePreviewWindow::showMessage(const QString &message)
{
    m_info->setMessage(message);
    m_stack->setCurrentWidget(m_info);
}

// "name\nkind, size\n\nline": what is known of a file that is not shown.
QString VHFilePreviewWindow::describe(const QString &line) const
{
    // An empty kind or a size of 0 drops out together with its comma; with neither known, the
    // title is followed directly by the blank line.
    QStringList facts;
    if (!m_kindName.isEmpty())
        facts.append(m_kindName);
    if (m_size > 0)
        facts.append(VHFileSizeFormatter::stringForObjectValue(m_size));
    QString text = m_title;
    if (!facts.isEmpty())
        text += u'\n' + facts.join(QStringLiteral(", "));
    return text + QStringLiteral("\n\n") + line;
}

void VHFilePreviewWindow::showContent(const VHFilePreviewContent &content)
{
    // closeEvent() empties m_uuid, so content that arrives after closing fails this test too,
    // provided it carries a uuid.
    if (content.uuid != m_uuid)
        return;
    m_kind = content.kind;
    m_kindName = content.kindName;
    m_size = content.size;
    switch (content.kind) {
    case VHFilePreviewContent::Kind::Image:
        // Kept as decoded, so that each resize scales from the full picture and not from an
        // already shrunken one.
        m_image = content.image;
        m_stack->setCurrentWidget(m_imageLabel);
        fitImage();
        break;
    case VHFilePreviewContent::Kind::Text:
        m_text->setPlainText(content.text);
        m_stack->setCurrentWidget(m_text);
        break;
    case VHFilePreviewContent::Kind::Pdf:
        // Opened off this thread; the view renders the pages it shows on a
        // thread of its own.
        m_pdf = content.pdf;
        // The view gets a bare pointer; m_pdf keeps the document alive and must not be released
        // while the view still uses it.
        m_pdfView->setDocument(m_pdf.get());
        m_pdfView->verticalScrollBar()->setValue(0);
        // Called directly because the navigator signals a change of page, and a new document may
        // start on the same page number as the last.
        updatePageCount();
        m_stack->setCurrentWidget(m_pdfPage);
        break;
    case VHFilePreviewContent::Kind::Nothing:
        // The first match wins, so the order matters: a PDF problem is the most specific reason,
        // and tooLarge is told only for content that also has loaded set.
        if (content.pdfProblem == VHFilePreviewContent::PdfProblem::Locked)
            showMessage(describe(tr("This PDF is protected by a password and cannot be previewed.")));
        else if (content.pdfProblem == VHFilePreviewContent::PdfProblem::Damaged)
            showMessage(describe(tr("This PDF could not be opened.")));
        else if (!content.loaded)
            showMessage(describe(tr("The attachment could not be read.")));
        else if (content.tooLarge)
            showMessage(describe(tr("This attachment is too large to preview. Export it to open it.")));
        else
            showMessage(describe(tr("No preview is available for this kind of file.")));
        break;
    }
}

void VHFilePreviewWindow::updatePageCount()
{
    const int count = m_pdf ? m_pdf->pageCount() : 0;
    if (count <= 0)
        return;
    // The navigator counts from 0 and people from 1. In a document of 3 pages, page 0 reads "Page
    // 1 of 3", and a number out of range such as 5 is clamped to 2 and reads "Page 3 of 3".
    const int current = std::clamp(m_pdfView->pageNavigator()->currentPage(), 0, count - 1);
    m_pageCount->setMessage(tr("Page %1 of %2").arg(current + 1).arg(count));
}

void VHFilePreviewWindow::clearShown()
{
    m_image = QImage();
    m_imageLabel->clear();
    m_text->clear();
    m_pdfView->setDocument(nullptr);
    if (m_pdf && m_pdf.use_count() == 1) {
        // Closed before the buffer is touched, since the document reads its pages from those
        // bytes.
        m_pdf->close();
        // Ours alone by now (the decoding thread and the signal let go of
        // theirs): the decrypted document is wiped, not only released.
        if (auto *buffer = m_pdf->findChild<QBuffer *>(QStringLiteral("pdfBytes"))) {
            buffer->close();
            // A reference to the buffer's own array, so the wipe reaches the real bytes. When the
            // array is shared, data() would first make a copy and wipe only that, so shared bytes
            // are just released.
            QByteArray &bytes = buffer->buffer();
            if (bytes.isDetached() && !bytes.isEmpty())
                OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
            bytes = QByteArray();
        }
    }
    // The deleter set in openPdf() calls deleteLater(), so the document itself goes later, from
    // its thread's event loop; the wipe above does not wait for that.
    m_pdf.reset();
    // Emptied last, so that a page change signalled while the view lets go of the document cannot
    // leave an old count behind.
    m_pageCount->setMessage(QString());
}

void VHFilePreviewWindow::fitImage()
{
    // resizeEvent() calls this whichever page is showing, often with no picture at all.
    if (m_image.isNull())
        return;
    // The picture fills the window; the label's own size is stale until the
    // stacked page it is on has been shown once.
    const QSize room = contentsRect().size();
    // Pictures are shrunk but not enlarged: in a room of 720 by 540, one of 1600 by 800 becomes
    // 720 by 360, while one of 300 by 200 stays as it is.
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
    // With a modifier held, these keys are not taken for scrolling and go on to the key target.
    if (m_stack->currentWidget() == m_pdfPage && event->modifiers() == Qt::NoModifier) {
        QScrollBar *bar = m_pdfView->verticalScrollBar();
        switch (event->key()) {
        case Qt::Key_PageUp:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            return;
        case Qt::Key_PageDown:
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return;
        case Qt::Key_Home:
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            return;
        case Qt::Key_End:
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            return;
        default:
            break;
        }
    }
    if (m_keyTarget) {
        // sendEvent() delivers before it returns and does not take ownership, so an event on the
        // stack will do. m_keyTarget is a plain pointer: it must be replaced through
        // setKeyTarget() before the target is deleted.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(m_keyTarget, &copy);
        return;
    }
    QWidget::keyPressEvent(event);
}

void VHFilePreviewWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    clearShown();
    m_uuid.clear();
    m_kind = VHFilePreviewContent::Kind::Nothing;
    // Emitted last, so that a listener already finds shownUuid() empty and shownKind() at Nothing.
    Q_EMIT closed();
}
