#include "VHFilePreviewContent.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPdfDocument>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

namespace {

bool looksLikeText(const QByteArray &bytes, const QMimeType &type)
{
    if (type.inherits(QStringLiteral("text/plain")))
        return true;
    // Names without a known type: text when the start is valid UTF-8 without NULs.
    if (!type.isDefault())
        return false;
    const QByteArray head = bytes.left(4096);
    if (head.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(head);
    return !decoder.hasError();
}

// Opens `bytes` as the content's PDF, or says why it cannot be shown.
void openPdf(VHFilePreviewContent &content, const QByteArray &bytes)
{
    auto *document = new QPdfDocument;
    auto *buffer = new QBuffer(document);
    buffer->setObjectName(QStringLiteral("pdfBytes"));
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    const bool ready = document->status() == QPdfDocument::Status::Ready && document->pageCount() > 0;
    if (!ready) {
        content.pdfProblem = document->error() == QPdfDocument::Error::IncorrectPassword
                                 ? VHFilePreviewContent::PdfProblem::Locked
                                 : VHFilePreviewContent::PdfProblem::Damaged;
    }
    // Its signals and its deletion belong to the thread that shows it.
    if (QCoreApplication::instance())
        document->moveToThread(QCoreApplication::instance()->thread());
    content.pdf = std::shared_ptr<QPdfDocument>(document, [](QPdfDocument *doc) { doc->deleteLater(); });
    if (!ready) {
        content.pdf.reset();
        return;
    }
    content.kind = VHFilePreviewContent::Kind::Pdf;
}

} // namespace

QString VHFilePreviewContent::kindOfName(const QString &fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.comment();
}

VHFilePreviewContent VHFilePreviewContent::decode(const QString &uuid, const QString &fileName,
                                                  const std::optional<QByteArray> &bytes, const QSize &maxImageSize)
{
    VHFilePreviewContent content;
    content.uuid = uuid;
    content.fileName = fileName;
    if (!bytes) {
        content.kindName = kindOfName(fileName);
        return content;
    }
    content.loaded = true;
    content.size = quint64(bytes->size());
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFileNameAndData(fileName, bytes->left(4096));
    // The MIME database's comment on its default type is the bare word
    // "unknown"; what it means is bytes of no kind it knows.
    content.kindName = type.isDefault() ? QCoreApplication::translate("VHFilePreviewContent", "Binary data")
                                        : type.comment();
    if (bytes->isEmpty())
        return content;
    // A PDF is known by its header, as PDF readers know it, whatever its name.
    // Before the pictures: an image plug-in may read a PDF's first page as
    // one, and a PDF is more than its first page.
    if (bytes->left(1024).contains("%PDF-")) {
        content.kindName = mimes.mimeTypeForName(QStringLiteral("application/pdf")).comment();
        openPdf(content, *bytes);
        return content;
    }

    QByteArray copy = *bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && reader.canRead()) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        QSize shown = turned ? stored.transposed() : stored;
        if (shown.width() > maxImageSize.width() || shown.height() > maxImageSize.height())
            shown = shown.scaled(maxImageSize, Qt::KeepAspectRatio);
        reader.setScaledSize(turned ? shown.transposed() : shown);
        content.image = reader.read();
        if (!content.image.isNull()) {
            content.kind = Kind::Image;
            return content;
        }
    }
    if (looksLikeText(*bytes, type)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        content.text = decoder.decode(bytes->left(maxTextBytes));
        content.kind = Kind::Text;
    }
    return content;
}
