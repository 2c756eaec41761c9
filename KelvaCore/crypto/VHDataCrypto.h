#pragma once

#include "VHError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// One-shot AES of a whole buffer with the system's only cipher configuration:
// CBC, all-zero IV, PKCS#7 padding, bare output (no header, IV or MAC). The key
// is fitted by length (see VHCipherStream::fitKey), so a 16-byte key runs as
// AES-192 with eight zero bytes appended. Cipher text is 16 * (n / 16 + 1) bytes
// for n plain bytes. Every failure (bad padding, wrong key, bad length) is
// nullopt plus a VHCryptoStatus error, never bytes. Stateless and thread-safe.
class VHDataCrypto final
{
public:
    VHDataCrypto() = delete;

    // Key as bytes, or as text (its UTF-8 bytes).
    [[nodiscard]] static std::optional<QByteArray> AES256Encrypt(
        const QByteArray &data, const QByteArray &key, VHError *error = nullptr);
    [[nodiscard]] static std::optional<QByteArray> AES256Encrypt(
        const QByteArray &data, const QString &key, VHError *error = nullptr);
    [[nodiscard]] static std::optional<QByteArray> AES256Decrypt(
        const QByteArray &data, const QByteArray &key, VHError *error = nullptr);
    [[nodiscard]] static std::optional<QByteArray> AES256Decrypt(
        const QByteArray &data, const QString &key, VHError *error = nullptr);

    // The same with an initialisation vector (a null one means none): fitted with zero bytes (or cut) to
    // the fitted key's length, of which the first 16 bytes are used.
    [[nodiscard]] static std::optional<QByteArray> AES256Encrypt(
        const QByteArray &data, const QByteArray &key, const QByteArray &iv, VHError *error = nullptr);
    [[nodiscard]] static std::optional<QByteArray> AES256Decrypt(
        const QByteArray &data, const QByteArray &key, const QByteArray &iv, VHError *error = nullptr);

    // Decrypts `data` within its own buffer, which then holds the result: no
    // second buffer as large is filled, which counts for an attachment body of
    // tens of megabytes. A buffer shared with other copies is copied first, so
    // that they keep the cipher text. Fails as AES256Decrypt does, and then
    // leaves no plain text behind.
    [[nodiscard]] static std::optional<QByteArray> AES256DecryptInPlace(
        QByteArray data, const QByteArray &key, VHError *error = nullptr);

    // The 20-byte SHA-1 digest.
    static QByteArray SHA1Hash(QByteArrayView data);
};
