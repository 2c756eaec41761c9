#include "VHFilePreviewContent.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

namespace {

bool looksLikeText(const QByteArray &bytes, const QString &fileName)
{
    const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFileNameAndData(fileName, bytes.left(4096));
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

} // namespace

VHFilePreviewContent VHFilePreviewContent::decode(const QString &uuid, const QString &fileName,
                                                  const std::optional<QByteArray> &bytes, const QSize &maxImageSize)
{
    VHFilePreviewContent content;
    content.uuid = uuid;
    content.fileName = fileName;
    if (!bytes)
        return content;
    content.loaded = true;
    content.size = quint64(bytes->size());
    if (bytes->isEmpty())
        return content;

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
    if (looksLikeText(*bytes, fileName)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        content.text = decoder.decode(bytes->left(maxTextBytes));
        content.kind = Kind::Text;
    }
    return content;
}
