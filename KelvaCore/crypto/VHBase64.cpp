/*
 * Encodes bytes to padded Base64, optionally in lines separated by CRLF, and decodes leniently.
 * The encoder works out the exact output size first and then writes through a raw pointer, so the
 * size formula and the writing steps must agree. The decoder skips ASCII characters outside the
 * alphabet, padding and line breaks included, but a non-ASCII one makes the whole result empty.
 */
#include "VHBase64.h"

#include <array>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A multiple of 3, so a line break falls only between whole groups.
constexpr int lineInputBytes = 48; // 64 characters per line

constexpr std::array<signed char, 256> makeDecodeTable()
{
    std::array<signed char, 256> table {};
    // -1 marks a character outside the alphabet, since 0 is the value of "A".
    for (auto &entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr std::array<signed char, 256> decodeTable = makeDecodeTable();

} // namespace

QString VHBase64::encode(QByteArrayView data)
{
    return QString::fromLatin1(encodeToBytes(data, true));
}

QByteArray VHBase64::encodeToBytes(QByteArrayView data, bool separateLines)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data.data());
    const qsizetype length = data.size();
    // Padding rounds up to whole groups, and breaks go only between lines: 49 bytes give 68
    // characters plus 2.
    qsizetype outLength = (length + 2) / 3 * 4;
    if (separateLines && length > 0)
        outLength += (length - 1) / lineInputBytes * 2;
    QByteArray out(outLength, Qt::Uninitialized);
    char *o = out.data();

    qsizetype i = 0;
    while (i + 3 <= length) {
        if (separateLines && i > 0 && i % lineInputBytes == 0) {
            *o++ = '\r';
            *o++ = '\n';
        }
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | unsigned(in[i + 2]);
        *o++ = alphabet[(v >> 18) & 63];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = alphabet[(v >> 6) & 63];
        *o++ = alphabet[v & 63];
        i += 3;
    }
    const qsizetype rest = length - i;
    if (rest > 0) {
        // With 49 bytes the loop stops at 48, so the break before the last byte is written here.
        if (separateLines && i > 0 && i % lineInputBytes == 0) {
            *o++ = '\r';
            *o++ = '\n';
        }
        const unsigned v = (unsigned(in[i]) << 16) | (rest == 2 ? unsigned(in[i + 1]) << 8 : 0u);
        *o++ = alphabet[(v >> 18) & 63];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    Q_ASSERT(o == out.data() + out.size());
    return out;
}

QByteArray VHBase64::decode(const QString &text)
{
    // Checked before toLatin1(), which can replace a character outside Latin-1 with "?", and the
    // byte decoder would merely skip that.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return {};
    }
    return decode(QByteArrayView(text.toLatin1()));
}

QByteArray VHBase64::decode(QByteArrayView ascii)
{
    QByteArray out;
    out.reserve(ascii.size() / 4 * 3 + 2);
    unsigned group = 0;
    int count = 0;
    for (const char c : ascii) {
        if (static_cast<unsigned char>(c) > 0x7f)
            return {};
    }
    for (const char c : ascii) {
        const signed char value = decodeTable[static_cast<unsigned char>(c)];
        if (value < 0)
            continue;
        group = (group << 6) | unsigned(value);
        if (++count == 4) {
            out.append(char((group >> 16) & 0xff));
            out.append(char((group >> 8) & 0xff));
            out.append(char(group & 0xff));
            group = 0;
            count = 0;
        }
    }
    // Three left-over characters hold 18 bits: two bytes, with 2 bits dropped. Two hold 12: one
    // byte, with 4 dropped. A single one holds only 6 bits and is ignored.
    if (count == 3) {
        out.append(char((group >> 10) & 0xff));
        out.append(char((group >> 2) & 0xff));
    } else if (count == 2) {
        out.append(char((group >> 4) & 0xff));
    }
    return out;
}
