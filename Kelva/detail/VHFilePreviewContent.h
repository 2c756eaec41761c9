#pragma once

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QPdfDocument;

// What the preview window shows of one attachment, decoded from the decrypted
// bytes in memory: a picture (decoded straight to the size shown), the start of
// a text, a PDF opened for the window's document view, or nothing but the
// name, kind and size. Decoded off the GUI thread; nothing of it is ever
// written to disk.
struct VHFilePreviewContent
{
    enum class Kind { Nothing, Image, Text, Pdf };
    enum class PdfProblem { None, Damaged, Locked };

    QString uuid;
    QString fileName;
    quint64 size = 0;
    Kind kind = Kind::Nothing;
    QString kindName; // the file's kind as people name it ("ZIP archive")
    QImage image;
    QString text;
    // A PDF, opened on the decoding thread (reading its cross-reference table
    // takes a while for a large one) and handed to the GUI thread. It reads
    // its decrypted bytes from memory: a QBuffer child named "pdfBytes".
    // Dropping the last reference deletes it on its thread.
    std::shared_ptr<QPdfDocument> pdf;
    PdfProblem pdfProblem = PdfProblem::None; // a PDF that could not be opened
    bool loaded = false; // false: the body could not be read
    bool tooLarge = false; // not read at all: it would not fit in memory sensibly

    // Texts longer than this are cut: a preview, not an editor.
    static constexpr qsizetype maxTextBytes = 1 << 20;

    // The kind of a file known by its name only (one that was not read).
    static QString kindOfName(const QString &fileName);

    static VHFilePreviewContent decode(const QString &uuid, const QString &fileName,
                                       const std::optional<QByteArray> &bytes, const QSize &maxImageSize);
};

Q_DECLARE_METATYPE(VHFilePreviewContent)
