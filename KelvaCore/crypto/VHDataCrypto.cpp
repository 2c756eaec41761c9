/*
 * Encrypts, decrypts and hashes whole buffers in one call. The copying overloads end in run(),
 * which takes the calling thread's cipher stream through start, update and finish and trims the
 * output to the bytes produced; the in-place decryption drives the same stream over its own input.
 * Since calls on a thread share that stream, each begins with start(), which drops whatever an
 * earlier run left. A failed run returns nullopt and wipes the bytes it had written.
 */
#include "VHDataCrypto.h"

#include "VHCipherStream.h"
#include "VHCryptoStatus.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// One cipher context per thread, reused across calls: creating a context per
// call costs allocations that show at small sizes.
VHCipherStream &threadStream()
{
    thread_local VHCipherStream stream;
    return stream;
}

std::optional<QByteArray> run(VHCipherStream::Operation operation, QByteArrayView data, QByteArrayView key,
    QByteArrayView iv, VHError *error)
{
    VHCipherStream &stream = threadStream();
    if (!stream.start(operation, key, iv, error))
        return std::nullopt;

    QByteArray output(qsizetype(VHCipherStream::outputLength(data.size())), Qt::Uninitialized);
    // The cast can cut the 64-bit length where qsizetype is narrower, and the cipher would then
    // write past the end of the array.
    if (output.size() != VHCipherStream::outputLength(data.size())) {
        vhSetError(error, VHCryptoStatus::error(VHCryptoStatus::MemoryFailure));
        return std::nullopt;
    }
    qint64 updated = 0;
    qint64 finished = 0;
    // finish() must not run after a failed update(), because the stream is no longer started and
    // its assertion would fire.
    const bool ok = stream.update(data, output.data(), &updated, error)
        && stream.finish(output.data() + updated, &finished, error);
    if (!ok) {
        // A truncated cipher text under the right key leaves real plain text here.
        OPENSSL_cleanse(output.data(), size_t(output.size()));
        return std::nullopt;
    }
    // Encrypting 20 bytes reserves 36; update() gives 16 and finish() 16, so 32 remain. Decrypting
    // those gives 16 and then 4.
    output.truncate(qsizetype(updated + finished));
    return output;
}

} // namespace

// The key's length decides the cipher, whatever the name says: only 24 bytes and more run AES-256.
std::optional<QByteArray> VHDataCrypto::AES256Encrypt(
    const QByteArray &data, const QByteArray &key, VHError *error)
{
    // The null view makes start() use the zero vector.
    return run(VHCipherStream::Operation::Encrypt, data, key, QByteArrayView(), error);
}

std::optional<QByteArray> VHDataCrypto::AES256Encrypt(
    const QByteArray &data, const QString &key, VHError *error)
{
    // The UTF-8 length in bytes picks the cipher, so non-ASCII characters count more than once.
    QByteArray bytes = key.toUtf8();
    auto result = AES256Encrypt(data, bytes, error);
    // Wipes the temporary key bytes; the caller's string is left as it is.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return result;
}

std::optional<QByteArray> VHDataCrypto::AES256Decrypt(
    const QByteArray &data, const QByteArray &key, VHError *error)
{
    return run(VHCipherStream::Operation::Decrypt, data, key, QByteArrayView(), error);
}

std::optional<QByteArray> VHDataCrypto::AES256Decrypt(
    const QByteArray &data, const QString &key, VHError *error)
{
    QByteArray bytes = key.toUtf8();
    auto result = AES256Decrypt(data, bytes, error);
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return result;
}

std::optional<QByteArray> VHDataCrypto::AES256Encrypt(
    const QByteArray &data, const QByteArray &key, const QByteArray &iv, VHError *error)
{
    return run(VHCipherStream::Operation::Encrypt, data, key, iv, error);
}

std::optional<QByteArray> VHDataCrypto::AES256Decrypt(
    const QByteArray &data, const QByteArray &key, const QByteArray &iv, VHError *error)
{
    return run(VHCipherStream::Operation::Decrypt, data, key, iv, error);
}

std::optional<QByteArray> VHDataCrypto::AES256DecryptInPlace(QByteArray data, const QByteArray &key, VHError *error)
{
    // One update over the whole buffer writes each block where it was read,
    // as CBC allows; pieces would write a block behind where they read, which
    // OpenSSL does not promise to handle. Past one piece, the copying way.
    if (data.size() > VHCipherStream::maxPieceLength())
        return AES256Decrypt(data, key, error);
    VHCipherStream &stream = threadStream();
    if (!stream.start(VHCipherStream::Operation::Decrypt, key, QByteArrayView(), error))
        return std::nullopt;
    // Must come before the view below is made, so that input and output are the same memory. No
    // room beyond the input is needed: for 32 bytes update() writes 16 and finish() at most 15
    // behind them.
    char *bytes = data.data(); // detaches a shared buffer
    qint64 updated = 0;
    qint64 finished = 0;
    const bool ok = stream.update(QByteArrayView(bytes, data.size()), bytes, &updated, error)
        && stream.finish(bytes + updated, &finished, error);
    if (!ok) {
        // Part of the buffer may already hold plain text at this point.
        OPENSSL_cleanse(bytes, size_t(data.size()));
        return std::nullopt;
    }
    data.truncate(qsizetype(updated + finished));
    return data;
}

QByteArray VHDataCrypto::SHA1Hash(QByteArrayView data)
{
    // Fetched once per process. A failure stops the program, since this method has no way to
    // report one and a wrong digest would spoil the master key's check value.
    static EVP_MD *const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    QByteArray digest(20, '\0');
    unsigned int length = 0;
    if (!sha1
        || EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char *>(digest.data()),
               &length, sha1, nullptr)
            != 1
        || length != 20)
        qFatal("SHA-1 is not available from OpenSSL");
    return digest;
}
