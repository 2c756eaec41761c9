#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Base64 as stored files use it: RFC 4648 standard alphabet with "=" padding.
class VHBase64 final
{
public:
    VHBase64() = delete;

    // The text of `data`, with CR LF after every 64 characters (every 48 input
    // bytes) and none after the last line.
    static QString encode(QByteArrayView data);
    // The same as ASCII bytes; without `separateLines` there are no line breaks.
    static QByteArray encodeToBytes(QByteArrayView data, bool separateLines = true);

    // Lenient decoding, never fails: every byte outside the 64-character alphabet
    // ("=", CR, LF, spaces, anything else) is skipped wherever it stands; a final
    // group of 3 characters gives 2 bytes, of 2 characters 1 byte, of 1 nothing.
    // A text holding any non-ASCII character (a byte over 0x7f) decodes to empty data.
    static QByteArray decode(const QString &text);
    static QByteArray decode(QByteArrayView ascii);
};
