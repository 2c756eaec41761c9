/*
 * Tests AES encryption through its one-shot, in-place and streaming forms, then SHA-1 and Base64.
 * Fixture vectors fix the expected bytes, and the forms are also compared with one another, so
 * that data written by one can be read by another. Failure cases check the reported status as well
 * as the absence of output. Inputs without a vector come from a repeatable byte pattern, and one
 * helper drives the stream through start, update and finish in that order.
 */
#include "VHBase64.h"
#include "VHCipherStream.h"
#include "VHCryptoStatus.h"
#include "VHDataCrypto.h"
#include "support/CryptoFixtures.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using CryptoFixtures::hex;

namespace {

// Each byte depends on its index and the seed alone, so results are repeatable and a shorter
// pattern is a prefix of a longer one with the same seed. Seed 1 starts with 16, 53, 90. The
// values repeat after 256 bytes.
QByteArray pattern(qsizetype length, int seed)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char((i * 37 + seed * 11 + 5) & 0xff);
    return bytes;
}

// Runs a whole stream, feeding `input` in pieces of `piece` bytes.
std::optional<QByteArray> streamRun(VHCipherStream::Operation operation, const QByteArray &input,
    const QByteArray &key, qsizetype piece, VHError *error = nullptr)
{
    VHCipherStream stream;
    QByteArray output;
    if (!stream.start(operation, key, error))
        return std::nullopt;
    // The last piece may be shorter than the others. Empty input skips the loop, so whatever comes
    // out is written by finish.
    for (qsizetype at = 0; at < input.size(); at += piece) {
        if (!stream.update(
                QByteArrayView(input).sliced(at, std::min(piece, input.size() - at)), &output, error))
            return std::nullopt;
    }
    // Padding is judged here, after earlier updates may already have produced plain text.
    // Returning nullopt drops those bytes, so the caller gets no partial result.
    if (!stream.finish(&output, error))
        return std::nullopt;
    return output;
}

} // namespace

TEST(DataCrypto, MatchesOpensslCommandLineForEveryKeyLength)
{
    const QJsonArray vectors
        = CryptoFixtures::load(u"aes_vectors.json"_s).object().value(u"fitted"_s).toArray();
    // The count is pinned because a missing or empty array would leave the loop with nothing to
    // check.
    ASSERT_EQ(vectors.size(), 41 * 7);
    for (const QJsonValue &value : vectors) {
        const QJsonObject v = value.toObject();
        const QByteArray key = hex(v[u"key"_s].toString());
        const QByteArray plain = hex(v[u"plain"_s].toString());
        const QByteArray cipher = hex(v[u"cipher"_s].toString());
        SCOPED_TRACE(
            testing::Message() << "key " << key.size() << " bytes, plain " << plain.size() << " bytes");

        EXPECT_EQ(VHDataCrypto::AES256Encrypt(plain, key), cipher);
        EXPECT_EQ(VHDataCrypto::AES256Decrypt(cipher, key), plain);
        // Padding adds 1 to 16 bytes, so there is a padding block even when the text fills its
        // blocks: 15 bytes give 16, and 16 bytes give 32.
        EXPECT_EQ(cipher.size(), 16 * (plain.size() / 16 + 1));
        const QByteArray fitted = VHCipherStream::fitKey(key);
        // The key length chooses the AES key size, and the steps lie just below the usual sizes: a
        // 15-byte key becomes 16 bytes, but a 16-byte key becomes 24 and a 24-byte key 32.
        // Changing a boundary would make existing cipher texts unreadable.
        EXPECT_EQ(fitted.size(), key.size() < 16 ? 16 : key.size() < 24 ? 24 : 32);
        // Short keys are filled up with zero bytes, and keys beyond 32 bytes are cut.
        EXPECT_EQ(fitted, QByteArray(key + QByteArray(32, '\0')).left(fitted.size()));
        // The stream gives the same bytes in small uneven pieces.
        EXPECT_EQ(streamRun(VHCipherStream::Operation::Encrypt, plain, key, 7), cipher);
        // Neither 7 nor 5 divides 16, so blocks straddle the pieces and the stream has to carry
        // partial blocks from one update to the next.
        EXPECT_EQ(streamRun(VHCipherStream::Operation::Decrypt, cipher, key, 5), plain);
    }
}

TEST(DataCrypto, TextKeysAndInitialisationVectorsMatchOpenssl)
{
    const QJsonObject all = CryptoFixtures::load(u"aes_vectors.json"_s).object();
    const QJsonArray textKeys = all[u"textKeys"_s].toArray();
    ASSERT_EQ(textKeys.size(), 2);
    for (const QJsonValue &value : textKeys) {
        const QJsonObject v = value.toObject();
        const QString key = v[u"textKey"_s].toString();
        const QByteArray plain = hex(v[u"plain"_s].toString());
        const QByteArray cipher = hex(v[u"cipher"_s].toString());
        SCOPED_TRACE(key.toStdString());
        // Passes the key as a QString, so the conversion from text to key bytes is covered too.
        EXPECT_EQ(VHDataCrypto::AES256Encrypt(plain, key), cipher);
        EXPECT_EQ(VHDataCrypto::AES256Decrypt(cipher, key), plain);
    }
    const QJsonArray withIV = all[u"withIV"_s].toArray();
    ASSERT_EQ(withIV.size(), 3);
    for (const QJsonValue &value : withIV) {
        const QJsonObject v = value.toObject();
        const QByteArray key = hex(v[u"key"_s].toString());
        const QByteArray iv = hex(v[u"iv"_s].toString());
        const QByteArray plain = hex(v[u"plain"_s].toString());
        const QByteArray cipher = hex(v[u"cipher"_s].toString());
        SCOPED_TRACE(testing::Message() << "iv " << iv.size() << " bytes");
        EXPECT_EQ(VHDataCrypto::AES256Encrypt(plain, key, iv), cipher);
        EXPECT_EQ(VHDataCrypto::AES256Decrypt(cipher, key, iv), plain);
    }
}

TEST(DataCrypto, FailedDecryptionIsAnErrorNeverBytes)
{
    const QByteArray key = pattern(32, 1);
    const QByteArray plain = pattern(40, 2);
    const QByteArray cipher = *VHDataCrypto::AES256Encrypt(plain, key);
    // 40 plain bytes give 48 cipher bytes, the last eight plain bytes being padding. Changing one
    // cipher byte scrambles its whole block, which spoils that padding. Damage could leave valid
    // padding by chance, but with fixed inputs the outcome is the same in each run.
    QByteArray flippedLast = cipher;
    flippedLast[cipher.size() - 1] = char(cipher.at(cipher.size() - 1) ^ 0x55);
    QByteArray wrongKey = key;
    wrongKey[0] = char(key.at(0) ^ 1);

    struct Case
    {
        const char *name;
        QByteArray input;
        QByteArray key;
        qint32 status;
    };
    // Sizes that are no multiple of 16 (1, 15, 47 and 49) are alignment errors; the rest fail on
    // the padding. Empty input is a multiple of 16 but has no padding block, hence DecodeError.
    // With the last block dropped, the final plain byte is 31 * 37 + 2 * 11 + 5 = 1174, which is
    // 150 modulo 256 and no valid padding length. The 15-byte key is fitted to 16 bytes while the
    // 16-byte one was fitted to 24, so even the AES key size differs.
    const Case cases[] = {
        { "wrong key", cipher, wrongKey, VHCryptoStatus::DecodeError },
        { "key one byte short", *VHDataCrypto::AES256Encrypt(plain, pattern(16, 3)), pattern(15, 3),
            VHCryptoStatus::DecodeError },
        { "last block dropped", cipher.left(32), key, VHCryptoStatus::DecodeError },
        { "damaged last byte", flippedLast, key, VHCryptoStatus::DecodeError },
        { "empty cipher text", QByteArray(), key, VHCryptoStatus::DecodeError },
        { "one byte", cipher.left(1), key, VHCryptoStatus::AlignmentError },
        { "fifteen bytes", cipher.left(15), key, VHCryptoStatus::AlignmentError },
        { "one byte cut", cipher.left(cipher.size() - 1), key, VHCryptoStatus::AlignmentError },
        { "one byte extra", cipher + 'x', key, VHCryptoStatus::AlignmentError },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VHError error;
        EXPECT_EQ(VHDataCrypto::AES256Decrypt(c.input, c.key, &error), std::nullopt);
        EXPECT_EQ(error.domain, u"CommonCryptoErrorDomain"_s);
        EXPECT_EQ(error.code, c.status);
        EXPECT_EQ(error.description, u"Failed to decrypt data (%1)"_s.arg(c.status));

        VHError streamError;
        // The streaming and in-place forms must report the same status as the one-shot call, so
        // callers can treat a failure alike whichever form they use.
        EXPECT_EQ(
            streamRun(VHCipherStream::Operation::Decrypt, c.input, c.key, 16, &streamError), std::nullopt);
        EXPECT_EQ(streamError.code, c.status);

        VHError inPlaceError;
        EXPECT_EQ(VHDataCrypto::AES256DecryptInPlace(c.input, c.key, &inPlaceError), std::nullopt);
        EXPECT_EQ(inPlaceError.code, c.status);
    }
    // The one-shot cipher's per-thread context works again after a failure.
    EXPECT_EQ(VHDataCrypto::AES256Decrypt(cipher, key), plain);
}

// Within its own buffer: the same plain text, and a copy that shared the
// buffer keeps the cipher text.
TEST(DataCrypto, DecryptingInPlaceGivesThePlainTextAndLeavesSharedCopiesAlone)
{
    const QByteArray key = pattern(32, 4);
    // The lengths lie around one block, where the amount of padding changes: 15 bytes need one
    // byte of it, 16 a whole extra block. 4101 covers a text of many blocks.
    for (const qsizetype length : {0, 1, 15, 16, 17, 4096 + 5}) {
        SCOPED_TRACE(length);
        const QByteArray plain = pattern(length, 5);
        const QByteArray cipher = *VHDataCrypto::AES256Encrypt(plain, key);
        const QByteArray shared = cipher;
        EXPECT_EQ(VHDataCrypto::AES256DecryptInPlace(shared, key), plain);
        // Compared with a fresh encryption, not with cipher: the two share one buffer, so an
        // overwrite would change both and they would still be equal.
        EXPECT_EQ(shared, *VHDataCrypto::AES256Encrypt(plain, key));

        // This constructor copies the bytes, so owned is the sole holder of its buffer. Moving it
        // in covers the case where no other copy has to be preserved.
        QByteArray owned(cipher.constData(), cipher.size());
        EXPECT_EQ(VHDataCrypto::AES256DecryptInPlace(std::move(owned), key), plain);
    }
}

TEST(DataCrypto, CryptoErrorNamesOnlyTheSixKnownStatuses)
{
    EXPECT_EQ(VHCryptoStatus::failureReason(VHCryptoStatus::DecodeError),
        u"Input data did not decode or decrypt correctly"_s);
    EXPECT_EQ(VHCryptoStatus::failureReason(VHCryptoStatus::AlignmentError),
        u"Input size to encryption algorithm was not aligned correctly"_s);
    for (const qint32 status : { -4300, -4301, -4302, -4303, -4304, -4305 })
        EXPECT_FALSE(VHCryptoStatus::failureReason(status).isEmpty()) << status;
    // Includes the neighbours on both sides of the known range. They give a null text, not merely
    // an empty one.
    for (const qint32 status : { 0, -4299, -4306, 1 })
        EXPECT_TRUE(VHCryptoStatus::failureReason(status).isNull()) << status;
    // A status without a reason text still makes a complete error that carries its number.
    const VHError error = VHCryptoStatus::error(-4306);
    EXPECT_EQ(error.domain, u"CommonCryptoErrorDomain"_s);
    EXPECT_EQ(error.code, -4306);
    EXPECT_EQ(error.description, u"Failed to decrypt data (-4306)"_s);
}

TEST(CipherStream, ChunkedRunsEqualOneShotAcrossChunkBoundaries)
{
    const QByteArray key = pattern(32, 4);
    constexpr qsizetype chunk = 131072;
    // Lengths on both sides of a chunk boundary move the padding across it: 131071 bytes encrypt
    // to exactly one chunk, while 131072 give 131088, so decryption needs a second piece of 16
    // bytes.
    for (const qsizetype length : { qsizetype(0), chunk - 1, chunk, chunk + 1, 2 * chunk + 1000 }) {
        SCOPED_TRACE(length);
        const QByteArray plain = pattern(length, 5);
        const std::optional<QByteArray> streamed
            = streamRun(VHCipherStream::Operation::Encrypt, plain, key, chunk);
        ASSERT_TRUE(streamed);
        EXPECT_EQ(streamed->size(), 16 * (length / 16 + 1));
        EXPECT_EQ(streamed, VHDataCrypto::AES256Encrypt(plain, key));
        EXPECT_EQ(VHDataCrypto::AES256Decrypt(*streamed, key), plain);
        EXPECT_EQ(streamRun(VHCipherStream::Operation::Decrypt, *streamed, key, chunk), plain);
    }
}

TEST(CipherStream, FixedBuffersNeverOverflowAndStreamRestarts)
{
    // The store streams into one buffer of outputLength(chunk) bytes.
    const QByteArray key = pattern(32, 6);
    // The plain text is 12293 bytes and its cipher text 12304, so decryption runs through three
    // full chunks and a last piece of a single block.
    constexpr qsizetype chunk = 4096;
    const QByteArray plain = pattern(3 * chunk + 5, 7);
    const QByteArray cipher = *VHDataCrypto::AES256Encrypt(plain, key);

    VHCipherStream stream;
    // The second round uses the same stream object, so state left over from the first would show
    // as wrong bytes or a failed start.
    for (int round = 0; round < 2; ++round) {
        QByteArray out;
        QByteArray buffer(qsizetype(VHCipherStream::outputLength(chunk)), '\0');
        ASSERT_TRUE(stream.start(VHCipherStream::Operation::Decrypt, key));
        for (qsizetype at = 0; at < cipher.size(); at += chunk) {
            qint64 written = -1;
            ASSERT_TRUE(stream.update(QByteArrayView(cipher).sliced(at, std::min(chunk, cipher.size() - at)),
                buffer.data(), &written));
            ASSERT_LE(written, buffer.size());
            out.append(buffer.constData(), written);
        }
        qint64 written = -1;
        ASSERT_TRUE(stream.finish(buffer.data(), &written));
        // Finish has at most the one held-back block to write, since whether a block carries
        // padding is known once the input has ended.
        ASSERT_LE(written, 16);
        out.append(buffer.constData(), written);
        EXPECT_EQ(out, plain);
        EXPECT_FALSE(stream.isStarted());
    }
}

TEST(Digest, SHA1MatchesHashlib)
{
    const QJsonArray vectors = CryptoFixtures::load(u"digest_vectors.json"_s).object()[u"sha1"_s].toArray();
    ASSERT_EQ(vectors.size(), 5);
    for (const QJsonValue &value : vectors) {
        const QJsonObject v = value.toObject();
        // toHex writes lowercase digits, so the fixture's hashes have to be lowercase as well.
        EXPECT_EQ(
            VHDataCrypto::SHA1Hash(hex(v[u"data"_s].toString())).toHex(), v[u"sha1"_s].toString().toLatin1());
    }
}

TEST(Base64, EncodesWithCrLfEvery64CharactersLikePython)
{
    const QJsonArray vectors = CryptoFixtures::load(u"base64_vectors.json"_s).object()[u"encode"_s].toArray();
    ASSERT_EQ(vectors.size(), 12);
    for (const QJsonValue &value : vectors) {
        const QJsonObject v = value.toObject();
        const QByteArray data = hex(v[u"data"_s].toString());
        const QString text = v[u"text"_s].toString();
        SCOPED_TRACE(data.size());
        EXPECT_EQ(VHBase64::encode(data), text);
        EXPECT_EQ(VHBase64::decode(text), data);
        // Passing false gives one unbroken line, the same as Qt's own encoder.
        EXPECT_EQ(VHBase64::encodeToBytes(data, false), data.toBase64());
    }
    // Line boundaries.
    EXPECT_EQ(VHBase64::encode(pattern(48, 1)).size(), 64);
    // 48 bytes fill a line of 64 characters. The 49th adds a line break and a group of four: 64 +
    // 2 + 4 = 70. One byte in the last group means two padding signs.
    const QString of49 = VHBase64::encode(pattern(49, 1));
    EXPECT_EQ(of49.size(), 70);
    EXPECT_EQ(of49.mid(64, 2), u"\r\n"_s);
    EXPECT_TRUE(of49.endsWith(u"=="_s));
    // 32 bytes are ten groups of three and two bytes over: 11 * 4 = 44 characters, with one
    // padding sign.
    const QString of32 = VHBase64::encode(pattern(32, 1));
    EXPECT_EQ(of32.size(), 44);
    EXPECT_TRUE(of32.endsWith(u"="_s) && !of32.endsWith(u"=="_s));
    // 96 bytes make two full lines and one break: breaks stand between lines, not after the last.
    EXPECT_EQ(VHBase64::encode(pattern(96, 1)).count(u"\r\n"_s), 1);
}

TEST(Base64, DecoderSkipsWhatItMustAndRejectsNonAscii)
{
    struct Case
    {
        QString text;
        QByteArray expected;
    };
    // Four letters carry 24 bits, and bits that do not fill a byte are dropped: "Q" has six and
    // gives nothing, and the R in "QUJDR" is lost. An equals sign is skipped wherever it stands
    // and does not end the text. Other ASCII characters are skipped too, but one non-ASCII
    // character empties the whole result, even after valid letters.
    const Case cases[] = {
        { u"QQ=="_s, "A" },
        { u"QQ"_s, "A" },
        { u"QUI"_s, "AB" },
        { u"QUJD"_s, "ABC" },
        { u"Q"_s, "" },
        { u"QUJDR"_s, "ABC" },
        { u"="_s, "" },
        { QString(), "" },
        { u""_s, "" },
        { u"Q\r\nU\nJ D\t"_s, "ABC" },
        { u"=Q=U=J=D="_s, "ABC" },
        { u"QU*JD!"_s, "ABC" },
        { u"QUJD\u00e9"_s, "" },
        { u"\U0001F511QUJD"_s, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VHBase64::decode(c.text), c.expected);
    }
    // The byte overload follows the same rule: the two UTF-8 bytes at the end discard the "ABC"
    // before them.
    EXPECT_EQ(VHBase64::decode(QByteArrayView("QUJD\xc3\xa9")), QByteArray());
}
