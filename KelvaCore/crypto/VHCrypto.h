#pragma once

#include "VHCipherStream.h"
#include "VHError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

// The key manager. Every database has one random 32-byte master key; the config
// carries it wrapped under a PBKDF2-HMAC-SHA256 key derived from the master
// password. The encryption assets are a JSON object with exactly:
//   "salt"                Base64 of 32 random bytes (44 characters)
//   "keyDerivationRounds" PBKDF2 iteration count (10000 when made here)
//   "masterKeyHash"       Base64 of AES(SHA-1(masterKey), key = masterKey) (44 characters)
//   "masterKey"           Base64 of AES(masterKey, key = derived key) (64 characters)
// All AES is VHDataCrypto's cipher; both keys are 32 bytes, so AES-256.
//
// Thread-safe: the master key is replaced whole under a mutex, and readers work
// on their own reference. Key bytes are wiped when replaced or dropped.
class VHCrypto final
{
    struct Key;

public:
    // Error domain of key-manager failures that are not cipher statuses.
    static QString errorDomain() { return QStringLiteral("VHCrypto"); }
    enum ErrorCode {
        WrongPassword = 1, // the password does not open the assets
        InvalidAssets = 2, // an entry is missing, of the wrong type or of the wrong size
        RoundsOutOfRange = 3, // "keyDerivationRounds" is not an integer in [1, maxDerivationRounds]
        RandomFailure = 4, // the random source failed
        DerivationFailure = 5, // PBKDF2 failed
        NoMasterKey = 6, // no successful unlock yet
    };

    static constexpr int derivationRounds = 10000;
    // A larger recorded count is refused: a forged config must not stall the
    // update thread for hours.
    static constexpr qint64 maxDerivationRounds = 10000000;
    static constexpr int keyLength = 32;

    VHCrypto();
    ~VHCrypto();
    Q_DISABLE_COPY_MOVE(VHCrypto)

    // The process-wide instance, made on first call (thread-safe).
    static VHCrypto &sharedInstance();

    // New assets for a new database. Does not set the master key; unlock with
    // setPassword() afterwards. Fails (nullopt + error) when the random source
    // or the derivation fails, never with an all-zero key.
    [[nodiscard]] std::optional<QJsonObject> generateEncryptionAssets(
        const QString &password, VHError *error = nullptr) const;

    // Unlock: true when `password` opens `assets`; then the master key is set.
    // On false the earlier master key stays in force and `error` says why
    // (WrongPassword, InvalidAssets, RoundsOutOfRange, DerivationFailure).
    [[nodiscard]] bool setPassword(
        const QString &password, const QJsonObject &assets, VHError *error = nullptr);

    // The two halves of setPassword(), for callers that must not hold a lock
    // while the key is derived: openAssets() does the slow part and changes
    // nothing; adopt() puts the key it found in force.
    class OpenedKey
    {
    public:
        OpenedKey() = default;
        bool isValid() const { return bool(m_key); }

    private:
        friend class VHCrypto;
        std::shared_ptr<const Key> m_key;
    };
    [[nodiscard]] OpenedKey openAssets(
        const QString &password, const QJsonObject &assets, VHError *error = nullptr) const;
    void adopt(const OpenedKey &key);

    // A copy of `assets` whose "masterKey" wraps the current master key under
    // `newPassword` (same salt, 10000 rounds, and "keyDerivationRounds" set to
    // 10000 so the record matches what was used). Other entries are kept.
    // `newPassword` must not be empty (assertion). Fails without a master key.
    [[nodiscard]] std::optional<QJsonObject> changePassword(
        const QString &newPassword, const QJsonObject &assets, VHError *error = nullptr) const;

    // AES under the master key. nullopt (+ error) without a master key or when
    // the cipher fails (wrong key, damaged bytes).
    [[nodiscard]] std::optional<QByteArray> encryptDataWithMasterPassword(
        const QByteArray &data, VHError *error = nullptr) const;
    [[nodiscard]] std::optional<QByteArray> decryptDataWithMasterPassword(
        const QByteArray &data, VHError *error = nullptr) const;
    // The same within the buffer of `data` (VHDataCrypto::AES256DecryptInPlace).
    [[nodiscard]] std::optional<QByteArray> decryptDataInPlaceWithMasterPassword(
        QByteArray data, VHError *error = nullptr) const;

    // A copy of the 32-byte master key (empty before the first unlock), for
    // callers that run the cipher themselves (VHCipherStream). Wipe it after use
    // (OPENSSL_cleanse on its data()).
    QByteArray masterKey() const;
    bool hasMasterKey() const;
    // True when the current master key is the one `assets` wrap (checked against
    // their "masterKeyHash"); false without a master key or with foreign assets.
    bool holdsMasterKeyOf(const QJsonObject &assets) const;

    // Starts `stream` under the master key without handing the key out.
    // Fails with NoMasterKey before the first unlock.
    [[nodiscard]] bool startStream(
        VHCipherStream &stream, VHCipherStream::Operation operation, VHError *error = nullptr) const;

    // Drops and wipes the master key.
    void clearMasterKey();

    // Test seam: the source of random bytes (true on success). Null restores
    // OpenSSL's RAND_bytes.
    using RandomSource = bool (*)(unsigned char *buffer, int length);
    void setRandomSource(RandomSource source);

private:
    std::shared_ptr<const Key> currentKey() const;

    mutable QMutex m_mutex;
    std::shared_ptr<const Key> m_key;
    RandomSource m_random;
};
