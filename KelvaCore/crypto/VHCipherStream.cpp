/*
 * Runs AES-CBC through one reusable OpenSSL EVP context. start() picks the cipher from the key
 * length, loads key and IV and opens the run; update() passes the input through in pieces that fit
 * EVP's int lengths; finish() closes the run with the padding step. The started flag ties the
 * three together: only a successful start() sets it, and a failed update() or a call of finish()
 * clears it, so another start() must come first. The QByteArray overloads size the buffer and
 * leave the work to the pointer versions.
 */
#include "VHCipherStream.h"

#include "VHAssert.h"
#include "VHCryptoStatus.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

constexpr int blockSize = 16;
constexpr qint64 maxPiece = VHCipherStream::maxPieceLength();

// An exact AES size moves up as well: 15 bytes give 16, but 16 bytes give 24 and 24 bytes give 32.
// Stored data depends on these limits, since another fitted length means another cipher.
int fittedKeyLength(qsizetype keyLength)
{
    if (keyLength < 16)
        return 16;
    if (keyLength < 24)
        return 24;
    return 32;
}

// Each cipher is fetched once per process and kept; fetching per call costs a
// provider lookup.
const EVP_CIPHER *cipherForKeyLength(int fitted)
{
    // A failed fetch leaves a null pointer for the life of the process, which start() reports as
    // Unimplemented.
    static EVP_CIPHER *const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    static EVP_CIPHER *const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr);
    static EVP_CIPHER *const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    switch (fitted) {
    case 16:
        return aes128;
    case 24:
        return aes192;
    default:
        return aes256;
    }
}

} // namespace

struct VHCipherStream::Private
{
    EVP_CIPHER_CTX *ctx = nullptr;
    Operation operation = Operation::Encrypt;
    bool started = false;
    // Input bytes accepted since start(); finish() uses the count to tell a misaligned cipher text
    // from bad padding.
    qint64 fed = 0;

    ~Private() { EVP_CIPHER_CTX_free(ctx); }
};

VHCipherStream::VHCipherStream()
    : d(std::make_unique<Private>())
{
}

VHCipherStream::~VHCipherStream() = default;

QByteArray VHCipherStream::fitKey(QByteArrayView key)
{
    // The zero fill is the extension and the smaller length does the cutting: 20 bytes get 4 zeros
    // behind them, 40 bytes lose their last 8.
    QByteArray fitted(fittedKeyLength(key.size()), '\0');
    std::memcpy(fitted.data(), key.data(), size_t(std::min<qsizetype>(key.size(), fitted.size())));
    return fitted;
}

bool VHCipherStream::start(Operation operation, QByteArrayView key, VHError *error)
{
    return start(operation, key, QByteArrayView(), error);
}

bool VHCipherStream::start(Operation operation, QByteArrayView key, QByteArrayView iv, VHError *error)
{
    // Reset before anything can fail, so a failed start() also ends a run that was still open.
    d->started = false;
    d->fed = 0;
    d->operation = operation;

    const int fitted = fittedKeyLength(key.size());
    const EVP_CIPHER *cipher = cipherForKeyLength(fitted);
    if (!cipher) {
        vhSetError(error, VHCryptoStatus::error(VHCryptoStatus::Unimplemented));
        return false;
    }
    // Made on the first start() and kept for later runs; the init call below sets it up afresh
    // each time.
    if (!d->ctx) {
        d->ctx = EVP_CIPHER_CTX_new();
        if (!d->ctx) {
            vhSetError(error, VHCryptoStatus::error(VHCryptoStatus::MemoryFailure));
            return false;
        }
    }

    // Large enough for every fitted length; the cipher reads only the first `fitted` bytes, and
    // the zeros behind a short key are its extension.
    std::array<unsigned char, 32> keyBytes {};
    std::memcpy(keyBytes.data(), key.data(), size_t(std::min<qsizetype>(key.size(), fitted)));
    // The vector is fitted to the key's length like the key, and AES reads the
    // first block of it: in effect its first 16 bytes, zero-extended.
    std::array<unsigned char, blockSize> ivBytes {};
    if (!iv.isNull())
        std::memcpy(ivBytes.data(), iv.data(), size_t(std::min<qsizetype>(iv.size(), blockSize)));

    const int ok = EVP_CipherInit_ex2(
        d->ctx, cipher, keyBytes.data(), ivBytes.data(), operation == Operation::Encrypt ? 1 : 0, nullptr);
    // The context has taken in the key by now, so this copy is wiped before the result is looked
    // at, on success and failure alike.
    OPENSSL_cleanse(keyBytes.data(), keyBytes.size());
    if (ok != 1) {
        vhSetError(error, VHCryptoStatus::error(VHCryptoStatus::ParamError));
        return false;
    }
    d->started = true;
    return true;
}

bool VHCipherStream::update(QByteArrayView input, char *output, qint64 *written, VHError *error)
{
    VH_ASSERT(d->started, "Cipher stream is not started.");
    VH_ASSERT(written, "Cipher stream needs a written count.");
    *written = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(input.data());
    auto *out = reinterpret_cast<unsigned char *>(output);
    qint64 left = input.size();
    qint64 total = 0;
    // An input of 2.5 GiB goes in as 1, 1 and 0.5 GiB. Empty input makes no EVP call and reports 0
    // bytes.
    while (left > 0) {
        const int piece = int(std::min(left, maxPiece));
        int produced = 0;
        if (EVP_CipherUpdate(d->ctx, out + total, &produced, in, piece) != 1) {
            // `written` stays 0 here even if earlier pieces already put bytes into `output`.
            d->started = false;
            vhSetError(error, VHCryptoStatus::error(VHCryptoStatus::ParamError));
            return false;
        }
        in += piece;
        left -= piece;
        // Input and output advance separately: a decrypting context holds back the last full
        // block, because it may be the padding.
        total += produced;
        d->fed += piece;
    }
    *written = total;
    return true;
}

bool VHCipherStream::update(QByteArrayView input, QByteArray *output, VHError *error)
{
    VH_ASSERT(output, "Cipher stream needs an output.");
    // The new bytes go behind the existing content; on failure the array is cut back to this size,
    // so the caller's earlier bytes remain.
    const qsizetype before = output->size();
    output->resize(before + outputLength(input.size()));
    qint64 written = 0;
    const bool ok = update(input, output->data() + before, &written, error);
    output->resize(before + (ok ? written : 0));
    return ok;
}

bool VHCipherStream::finish(char *output, qint64 *written, VHError *error)
{
    VH_ASSERT(d->started, "Cipher stream is not started.");
    VH_ASSERT(written, "Cipher stream needs a written count.");
    *written = 0;
    d->started = false;
    // EVP would fail in the same way for both causes, so the length is tested first: 33 bytes
    // leave 1 and give AlignmentError. An empty cipher text passes here and fails below with
    // DecodeError.
    if (d->operation == Operation::Decrypt && d->fed % blockSize != 0) {
        vhSetError(error, VHCryptoStatus::error(VHCryptoStatus::AlignmentError));
        return false;
    }
    int produced = 0;
    if (EVP_CipherFinal_ex(d->ctx, reinterpret_cast<unsigned char *>(output), &produced) != 1) {
        vhSetError(error,
            VHCryptoStatus::error(d->operation == Operation::Decrypt ? VHCryptoStatus::DecodeError
                                                                     : VHCryptoStatus::ParamError));
        return false;
    }
    *written = produced;
    return true;
}

bool VHCipherStream::finish(QByteArray *output, VHError *error)
{
    VH_ASSERT(output, "Cipher stream needs an output.");
    const qsizetype before = output->size();
    // One block is enough: encrypting adds exactly 16 bytes here, decrypting at most 15.
    output->resize(before + blockSize);
    qint64 written = 0;
    const bool ok = finish(output->data() + before, &written, error);
    output->resize(before + (ok ? written : 0));
    return ok;
}

bool VHCipherStream::isStarted() const
{
    return d->started;
}
