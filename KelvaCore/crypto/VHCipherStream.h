#pragma once

#include "VHError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// One AES-CBC run (all-zero IV unless one is given, PKCS#7 padding, no header,
// no MAC) fed in pieces. The key is fitted by length: under 16 bytes is
// zero-extended to 16 (AES-128), 16..23 to 24 (AES-192), 24 and more extended or
// cut to 32 (AES-256). Output of a whole run equals the one-shot cipher of
// VHDataCrypto over the concatenated input.
//
// Usage: start(), then update() any number of times, then finish(). A stream can
// be started again after finish() or after an error. Not thread-safe; one stream
// per thread of work.
class VHCipherStream final
{
public:
    enum class Operation { Encrypt, Decrypt };

    VHCipherStream();
    ~VHCipherStream();
    VHCipherStream(const VHCipherStream &) = delete;
    VHCipherStream &operator=(const VHCipherStream &) = delete;

    // The key made from `key` by the length rule above (16, 24 or 32 bytes).
    static QByteArray fitKey(QByteArrayView key);

    // The most bytes that update() may produce for `inputLength` bytes of input
    // plus what finish() may add: inputLength + 16.
    static qint64 outputLength(qint64 inputLength) { return inputLength + 16; }

    // EVP takes int lengths: update() feeds larger inputs in pieces of this
    // size (a multiple of the block size).
    static constexpr qint64 maxPieceLength() { return qint64(1) << 30; }

    // Starts a run. A given `iv` is fitted to the key's fitted length with zero
    // bytes (or cut) and its first 16 bytes are used; without one the IV is zero.
    [[nodiscard]] bool start(Operation operation, QByteArrayView key, VHError *error = nullptr);
    [[nodiscard]] bool start(
        Operation operation, QByteArrayView key, QByteArrayView iv, VHError *error = nullptr);

    // Feeds `input`; writes the bytes produced to `output`, which must hold at
    // least outputLength(input.size()) bytes, and their number to `written`.
    // Inputs of any size (also over 2 GiB) are accepted. A decrypting run of
    // one update of at most maxPieceLength() bytes may write over its input.
    [[nodiscard]] bool update(QByteArrayView input, char *output, qint64 *written, VHError *error = nullptr);
    // Convenience: appends the bytes produced to `output`.
    [[nodiscard]] bool update(QByteArrayView input, QByteArray *output, VHError *error = nullptr);

    // Ends the run: the padding block when encrypting, the padding check when
    // decrypting (a wrong key or damaged bytes fail here with DecodeError, a
    // length that is not a multiple of 16 with AlignmentError). `output` must
    // hold 16 bytes. After a failure the stream must be started again.
    [[nodiscard]] bool finish(char *output, qint64 *written, VHError *error = nullptr);
    [[nodiscard]] bool finish(QByteArray *output, VHError *error = nullptr);

    bool isStarted() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
