#pragma once

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <optional>

// What the preview window shows of one attachment, decoded from the decrypted
// bytes in memory: a picture (decoded straight to the size shown), the start of
// a text, or nothing but the name and size. Decoded off the GUI thread; nothing
// of it is ever written to disk.
struct VHFilePreviewContent
{
    enum class Kind { Nothing, Image, Text };

    QString uuid;
    QString fileName;
    quint64 size = 0;
    Kind kind = Kind::Nothing;
    QImage image;
    QString text;
    bool loaded = false; // false: the body could not be read
    bool tooLarge = false; // not read at all: it would not fit in memory sensibly

    // Texts longer than this are cut: a preview, not an editor.
    static constexpr qsizetype maxTextBytes = 1 << 20;

    static VHFilePreviewContent decode(const QString &uuid, const QString &fileName,
                                       const std::optional<QByteArray> &bytes, const QSize &maxImageSize);
};

Q_DECLARE_METATYPE(VHFilePreviewContent)
