/*
 * Checks that VHAttachmentStream encrypts and decrypts attachment bodies correctly in chunks,
 * comparing them with one-shot encryption and the openssl program, and that cancelled or failed
 * streams leave nothing behind. Most tests call Stream::run() on files in a folder made for that
 * test; one feeds Stream::transform() with lambdas to control each read and write. In these tests
 * run() answers true only for a cancelled stream. A failure answers false just as success does, so
 * it has to be read from the error, the delegate or the files.
 */
#include "support/StreamTestSupport.h"
#include "TestEnvironment.h"
#include "VHAttachmentStream.h"
#include "VHDataCrypto.h"
#include "VHUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sys/stat.h>

namespace {

using Stream = VHAttachmentStream;

const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

class AttachmentStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter is shared by the fixture's tests, so each gets its own folder (stream-1,
        // stream-2) and entries() sees only that test's files.
        static int counter = 0;
        folder = TestEnvironment::root() + QStringLiteral("/stream-%1").arg(++counter);
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    QString path(const QString &name) const { return folder + u'/' + name; }
    QStringList entries() const
    {
        // Hidden entries are listed too, so a leftover file whose name begins with a dot would
        // also be noticed.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    VHItemPtr item = VHItem::create();
    QString folder;
};

TEST_F(AttachmentStream, BodiesEqualOneShotEncryptionAndReportEveryChunk)
{
    const qint64 chunk = Stream::chunkSize;
    // Sizes on both sides of the two borders that matter, the 16-byte AES block and the chunk,
    // besides an empty file.
    const qint64 sizes[] = {0, 15, 16, chunk - 1, chunk, chunk + 1, 2 * chunk + 5};
    for (const qint64 size : sizes) {
        SCOPED_TRACE(size);
        const QByteArray plain = patternBytes(size, quint32(size));
        const QString source = path(QStringLiteral("plain-%1").arg(size));
        const QString body = path(QStringLiteral("%1.data").arg(size));
        ASSERT_TRUE(writeFile(source, plain));

        RecordingDelegate delegate;
        VHError error;
        EXPECT_FALSE(Stream::run(nullptr, item, Stream::Direction::Encrypt, source, body, key, &delegate, &error));
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        const QByteArray cipher = readFile(body);
        // Padding always adds 1 to 16 bytes: 0 and 15 bytes become 16, while 16 become 32.
        EXPECT_EQ(cipher.size(), 16 * (size / 16 + 1));
        EXPECT_EQ(cipher, VHDataCrypto::AES256Encrypt(plain, key).value_or(QByteArray()));

        QList<quint64> expected;
        // A chunk shorter than the full size ends the stream, so a size that is an exact multiple
        // ends with a report of 0. For 131072 bytes the list is 131072, 0; for 131073 it is
        // 131072, 1; for an empty file just 0.
        for (qint64 left = size;; left -= chunk) {
            expected.append(quint64(qMin(left, chunk)));
            if (left < chunk)
                break;
        }
        EXPECT_EQ(delegate.progress, expected);
        EXPECT_EQ(delegate.finished, QStringList{item->uuid()});
        EXPECT_TRUE(delegate.failures.isEmpty());

        // Back again, and a body made in one piece decrypts through the stream.
        QString written;
        EXPECT_FALSE(Stream::run(nullptr, item, Stream::Direction::Decrypt, body,
                                 path(QStringLiteral("out-%1").arg(size)), key, nullptr, &error, &written));
        EXPECT_EQ(readFile(written), plain);
    }
    // Neither direction may leave its partial file once it has completed.
    EXPECT_TRUE(entries().filter(QStringLiteral(".kelva-partial")).isEmpty());
}

TEST_F(AttachmentStream, ShortReadsAndShortWritesGiveTheSameBody)
{
    const QByteArray plain = patternBytes(3 * Stream::chunkSize + 777);
    std::mt19937 random(7);
    qint64 offset = 0;
    const Stream::Reader shortReads = [&](char *buffer, qint64 length, VHError *) -> qint64 {
        // Gives 1 to 5000 bytes, but never more than the buffer holds or the data has left; at the
        // end this comes to 0, which means end of data. The fixed seed makes each run read the
        // same pieces.
        const qint64 n = std::min<qint64>({length, plain.size() - offset, qint64(random() % 5000 + 1)});
        memcpy(buffer, plain.constData() + offset, size_t(n));
        offset += n;
        return n;
    };
    QByteArray out;
    const Stream::Writer shortWrites = [&](const char *buffer, qint64 length, VHError *) -> qint64 {
        // Takes at most 7 bytes a call, so transform() has to offer the rest again until all of it
        // is written.
        const qint64 n = qMin<qint64>(length, 7);
        out.append(buffer, n);
        return n;
    };
    QList<quint64> reports;
    VHError error;
    // The comma expression records the count and then answers true, which lets the stream go on.
    EXPECT_EQ(Stream::transform(Stream::Direction::Encrypt, key, shortReads, shortWrites,
                                [&](quint64 bytes) { return reports.append(bytes), true; }, &error),
              Stream::Outcome::Completed);
    EXPECT_EQ(out, VHDataCrypto::AES256Encrypt(plain, key).value_or(QByteArray()));
    // Short reads never end the stream early: the chunks are whole.
    EXPECT_EQ(reports, (QList<quint64>{131072, 131072, 131072, 777}));

    const Stream::Reader failing = [](char *, qint64, VHError *e) -> qint64 {
        *e = VHError::posix(EIO, QStringLiteral("Read error"));
        return -1;
    };
    // The reader's own error must come through unchanged, so the caller learns EIO and not a
    // general failure.
    EXPECT_EQ(Stream::transform(Stream::Direction::Encrypt, key, failing, shortWrites, {}, &error),
              Stream::Outcome::Failed);
    EXPECT_EQ(error.code, EIO);
}

TEST_F(AttachmentStream, CancellingLeavesNoOutputAndStops)
{
    const QByteArray plain = patternBytes(3 * Stream::chunkSize);
    ASSERT_TRUE(writeFile(path(QStringLiteral("big")), plain));
    // Both answers to the finished callback are tried, because neither may change the outcome of a
    // cancelled stream.
    for (const bool finishAnswer : {false, true}) {
        SCOPED_TRACE(finishAnswer);
        RecordingDelegate delegate;
        delegate.stopAtProgress = 0;
        delegate.finishAnswer = finishAnswer;
        VHError error;
        EXPECT_TRUE(Stream::run(nullptr, item, Stream::Direction::Encrypt, path(QStringLiteral("big")),
                                path(QStringLiteral("big.data")), key, &delegate, &error));
        // The refusal of the first report stops the stream at once: one report instead of the four
        // that three full chunks would give. The finished callback still comes, exactly once.
        EXPECT_EQ(delegate.progress, QList<quint64>{131072});
        EXPECT_EQ(delegate.finished.size(), 1);
        // Only the source is left, so neither the body nor a partial file remains.
        EXPECT_EQ(entries(), QStringList{QStringLiteral("big")});
    }
}

TEST_F(AttachmentStream, BodyDecryptsWithTheOpensslCommandLine)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "no openssl program";
    const QByteArray plain = patternBytes(Stream::chunkSize * 2 + 1234, 99);
    ASSERT_TRUE(writeFile(path(QStringLiteral("file")), plain));
    VHError error;
    ASSERT_FALSE(Stream::run(nullptr, item, Stream::Direction::Encrypt, path(QStringLiteral("file")),
                             path(QStringLiteral("file.data")), key, nullptr, &error));
    // openssl takes the key and the IV in hex, and 32 zero digits make a 16-byte IV of zeros. It
    // gives the plain bytes back only if the body is bare CBC cipher text with that IV and
    // standard padding, without a header of its own.
    QProcess process;
    process.start(openssl, {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"),
                            QStringLiteral("-K"), QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
                            QString(32, u'0'), QStringLiteral("-in"), path(QStringLiteral("file.data")),
                            QStringLiteral("-out"), path(QStringLiteral("openssl.out"))});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("openssl.out"))), plain);
}

TEST_F(AttachmentStream, OnlyRegularFilesAreRead)
{
    // A plain blocking open of a fifo waits for a writer, and there is none here, so a stream that
    // opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
    for (const QString &name : {QStringLiteral("fifo"), QStringLiteral("folder"), QStringLiteral("missing")}) {
        SCOPED_TRACE(name.toStdString());
        RecordingDelegate delegate;
        VHError error;
        EXPECT_FALSE(Stream::run(nullptr, item, Stream::Direction::Encrypt, path(name), path(QStringLiteral("x.data")),
                                 key, &delegate, &error));
        EXPECT_FALSE(error.isNull());
        // A source that cannot be read is reported once as failed and once as finished, with no
        // progress before it.
        EXPECT_EQ(delegate.failures.size(), 1);
        EXPECT_EQ(delegate.finished.size(), 1);
        EXPECT_TRUE(delegate.progress.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.data"))));
    }
}

TEST_F(AttachmentStream, DecryptionTakesAFreeNameAndEncryptionReplacesNothing)
{
    const QByteArray plain = patternBytes(1000);
    ASSERT_TRUE(writeFile(path(QStringLiteral("plain")), plain));
    VHError error;
    ASSERT_FALSE(Stream::run(nullptr, item, Stream::Direction::Encrypt, path(QStringLiteral("plain")),
                             path(QStringLiteral("body")), key, nullptr, &error));
    // With "photo.jpg" and "photo 2.jpg" taken, the first free name is "photo 3.jpg", which run()
    // hands back in `written`.
    ASSERT_TRUE(writeFile(path(QStringLiteral("photo.jpg")), "old"));
    ASSERT_TRUE(writeFile(path(QStringLiteral("photo 2.jpg")), "old"));
    QString written;
    EXPECT_FALSE(Stream::run(nullptr, item, Stream::Direction::Decrypt, path(QStringLiteral("body")),
                             path(QStringLiteral("photo.jpg")), key, nullptr, &error, &written));
    EXPECT_EQ(written, path(QStringLiteral("photo 3.jpg")));
    EXPECT_EQ(readFile(written), plain);
    EXPECT_EQ(readFile(path(QStringLiteral("photo.jpg"))), QByteArray("old"));

    RecordingDelegate delegate;
    // Encryption does not look for a free name: an existing target fails with EEXIST and keeps its
    // content.
    EXPECT_FALSE(Stream::run(nullptr, item, Stream::Direction::Encrypt, path(QStringLiteral("plain")),
                             path(QStringLiteral("photo.jpg")), key, &delegate, &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(delegate.failures.size(), 1);
    EXPECT_EQ(readFile(path(QStringLiteral("photo.jpg"))), QByteArray("old"));

    // A wrong key shows at the last block: nothing is kept.
    const QByteArray wrongKey(32, 'x');
    // Still holds the path from the decryption above, which would defeat the check that a failed
    // run names no file.
    written.clear();
    EXPECT_FALSE(Stream::run(nullptr, item, Stream::Direction::Decrypt, path(QStringLiteral("body")),
                             path(QStringLiteral("wrong")), wrongKey, nullptr, &error, &written));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("wrong"))));
    EXPECT_TRUE(entries().filter(QStringLiteral(".kelva-partial")).isEmpty());
}

TEST(AttachmentNames, NumberedAndSafeNames)
{
    // The number goes before the last suffix only, so "a.tar.gz" becomes "a.tar 2.gz". A leading
    // dot does not start a suffix, and ".hidden" gets the number at its end.
    EXPECT_EQ(Stream::numberedName(QStringLiteral("/d/photo.jpg"), 2), QStringLiteral("/d/photo 2.jpg"));
    EXPECT_EQ(Stream::numberedName(QStringLiteral("/d/notes"), 3), QStringLiteral("/d/notes 3"));
    EXPECT_EQ(Stream::numberedName(QStringLiteral("/d/a.tar.gz"), 2), QStringLiteral("/d/a.tar 2.gz"));
    EXPECT_EQ(Stream::numberedName(QStringLiteral("/d/.hidden"), 2), QStringLiteral("/d/.hidden 2"));

    // Only the last path component survives, so a stored name cannot lead out of the target
    // folder. "." and ".." give an empty name, and a backslash stays because it is an ordinary
    // character in Unix file names.
    const std::pair<const char *, const char *> names[] = {
        {"photo.jpg", "photo.jpg"}, {"../../etc/passwd", "passwd"}, {"/abs/path/x.png", "x.png"},
        {"dir/", "dir"},            {"..", ""},                     {".", ""},
        {"", ""},                   {"a\\b", "a\\b"},
    };
    for (const auto &[stored, safe] : names)
        EXPECT_EQ(Stream::safeFileName(QString::fromUtf8(stored)), QString::fromUtf8(safe)) << stored;
    // System calls end a path at the first NUL, so "a\0b" would name the file "a"; such a name is
    // refused whole.
    EXPECT_TRUE(Stream::safeFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")).isEmpty());
}

} // namespace
