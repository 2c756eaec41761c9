/*
 * Creates, opens and rewraps the encryption assets and runs ciphers under the unlocked master key.
 * derive() turns a password into the key that wraps the master key, and checkValueMatches() proves
 * that a master key belongs to given assets. The key in force is an immutable shared object:
 * adopt() and clearMasterKey() swap the pointer under m_mutex, while the other methods work on the
 * reference they get from currentKey(). Without a key the cipher methods report NoMasterKey.
 */
#include "VHCrypto.h"

#include "VHAssert.h"
#include "VHBase64.h"
#include "VHDataCrypto.h"

#include <QJsonValue>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

const QString saltKey = u"salt"_s;
const QString roundsKey = u"keyDerivationRounds"_s;
const QString masterKeyHashKey = u"masterKeyHash"_s;
const QString masterKeyKey = u"masterKey"_s;

VHError cryptoError(VHCrypto::ErrorCode code, const QString &text)
{
    return { VHCrypto::errorDomain(), code, text };
}

// Key bytes that wipe themselves when they go.
struct SecretBytes
{
    std::array<unsigned char, VHCrypto::keyLength> bytes {};
    SecretBytes() = default;
    // Copying is off so that no second set of key bytes arises unnoticed; longer-lived keys are
    // shared by pointer instead.
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    // The bytes without a copy; valid while this object lives.
    QByteArray view() const
    {
        // The result only points at the array. Calling a non-const member such as data() on it
        // would detach it into a heap copy that nothing here wipes.
        return QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }
};

// A QByteArray holding plain key material, wiped when it goes.
struct SecretBuffer
{
    QByteArray data;
    ~SecretBuffer()
    {
        // data() detaches a shared buffer, so the wipe reaches the real bytes only while this
        // object is their sole owner.
        if (!data.isEmpty())
            OPENSSL_cleanse(data.data(), size_t(data.size()));
    }
};

// Fills all 32 bytes of `out` with PBKDF2-HMAC-SHA256. The salt is used at whatever length it
// decoded to. `rounds` must already be in range: callers pass either derivationRounds or a count
// that readRounds() accepted.
bool derive(const QString &password, QByteArrayView salt, int rounds, SecretBytes *out, VHError *error)
{
    SecretBuffer utf8 { password.toUtf8() };
    const int ok = PKCS5_PBKDF2_HMAC(utf8.data.constData(), int(utf8.data.size()),
        reinterpret_cast<const unsigned char *>(salt.data()), int(salt.size()), rounds, EVP_sha256(),
        int(out->bytes.size()), out->bytes.data());
    if (ok != 1) {
        vhSetError(error, cryptoError(VHCrypto::DerivationFailure, u"Key derivation failed"_s));
        return false;
    }
    return true;
}

// Reads a Base64 text entry; false when it is missing or not a text.
bool readText(const QJsonObject &assets, const QString &key, QByteArray *out, VHError *error)
{
    // A missing key gives an undefined value, so the one type test covers both cases. Decoding is
    // lenient, so a garbled text passes here and shows up later as bytes that do not decrypt or
    // match.
    const QJsonValue value = assets.value(key);
    if (!value.isString()) {
        vhSetError(
            error, cryptoError(VHCrypto::InvalidAssets, u"Encryption assets lack a valid \"%1\""_s.arg(key)));
        return false;
    }
    *out = VHBase64::decode(value.toString());
    return true;
}

bool readRounds(const QJsonObject &assets, int *rounds, VHError *error)
{
    const QJsonValue value = assets.value(roundsKey);
    if (!value.isDouble()) {
        vhSetError(error,
            cryptoError(VHCrypto::InvalidAssets, u"Encryption assets lack a valid \"%1\""_s.arg(roundsKey)));
        return false;
    }
    const double number = value.toDouble();
    // The range test is negated so that a NaN is refused too, and it guarantees that the cast to
    // int below fits. The trunc() comparison refuses fractions: 10000.5 becomes 10000 and differs.
    if (!(number >= 1 && number <= double(VHCrypto::maxDerivationRounds)) || std::trunc(number) != number) {
        vhSetError(error,
            cryptoError(VHCrypto::RoundsOutOfRange, u"Key derivation rounds out of range: %1"_s.arg(number)));
        return false;
    }
    *rounds = int(number);
    return true;
}

// True when `masterKeyHash` (cipher text) is the check value of `key`.
bool checkValueMatches(const QByteArray &key, const QByteArray &masterKeyHash)
{
    // The check value is the key's SHA-1 encrypted under that same key, so no other secret is
    // needed to test it. Most foreign keys already fail the padding; the size test stops others
    // before 20 bytes are compared.
    const std::optional<QByteArray> check = VHDataCrypto::AES256Decrypt(masterKeyHash, key);
    if (!check || check->size() != 20)
        return false;
    const QByteArray digest = VHDataCrypto::SHA1Hash(key);
    // Takes the same time wherever the first difference lies, unlike memcmp().
    return CRYPTO_memcmp(check->constData(), digest.constData(), 20) == 0;
}

bool systemRandom(unsigned char *buffer, int length)
{
    return RAND_bytes(buffer, length) == 1;
}

} // namespace

// Adds nothing to its base; as the object behind the shared pointers it is wiped when the last
// reference goes.
struct VHCrypto::Key : SecretBytes
{
};

VHCrypto::VHCrypto()
    : m_random(&systemRandom)
{
}

VHCrypto::~VHCrypto() = default;

VHCrypto &VHCrypto::sharedInstance()
{
    static VHCrypto instance;
    return instance;
}

// Not guarded by m_mutex, so a source must be set before other threads call
// generateEncryptionAssets().
void VHCrypto::setRandomSource(RandomSource source)
{
    m_random = source ? source : &systemRandom;
}

std::optional<QJsonObject> VHCrypto::generateEncryptionAssets(const QString &password, VHError *error) const
{
    SecretBytes salt;
    SecretBytes masterKey;
    // The buffers start out as zeros, so a failure of either call must end here, before they are
    // taken for a salt or a key.
    if (!m_random(salt.bytes.data(), int(salt.bytes.size()))
        || !m_random(masterKey.bytes.data(), int(masterKey.bytes.size()))) {
        vhSetError(error, cryptoError(RandomFailure, u"The random source failed"_s));
        return std::nullopt;
    }

    SecretBytes derived;
    if (!derive(password, salt.view(), derivationRounds, &derived, error))
        return std::nullopt;

    // Two different keys are at work: the check value is encrypted under the master key itself,
    // the master key under the derived one. Padding turns the 20 digest bytes into 32 and the 32
    // key bytes into 48.
    const std::optional<QByteArray> check
        = VHDataCrypto::AES256Encrypt(VHDataCrypto::SHA1Hash(masterKey.view()), masterKey.view(), error);
    // Skipped after a first failure, so that `error` keeps its cause.
    const std::optional<QByteArray> wrapped
        = check ? VHDataCrypto::AES256Encrypt(masterKey.view(), derived.view(), error) : std::nullopt;
    if (!check || !wrapped)
        return std::nullopt;

    QJsonObject assets;
    assets.insert(saltKey, VHBase64::encode(salt.view()));
    assets.insert(roundsKey, derivationRounds);
    assets.insert(masterKeyHashKey, VHBase64::encode(*check));
    // 48 bytes make exactly 64 characters, one full line, so the entry holds no line break.
    assets.insert(masterKeyKey, VHBase64::encode(*wrapped));
    return assets;
}

bool VHCrypto::setPassword(const QString &password, const QJsonObject &assets, VHError *error)
{
    // The slow derivation runs without the mutex, so other threads go on using the earlier key,
    // which is replaced only once the new one has been verified.
    const OpenedKey opened = openAssets(password, assets, error);
    if (!opened.isValid())
        return false;
    adopt(opened);
    return true;
}

VHCrypto::OpenedKey VHCrypto::openAssets(const QString &password, const QJsonObject &assets, VHError *error) const
{
    QByteArray salt;
    QByteArray wrapped;
    QByteArray masterKeyHash;
    int rounds = 0;
    // All four entries are checked before the derivation, so malformed assets cost no PBKDF2 run.
    if (!readText(assets, saltKey, &salt, error) || !readText(assets, masterKeyKey, &wrapped, error)
        || !readText(assets, masterKeyHashKey, &masterKeyHash, error) || !readRounds(assets, &rounds, error))
        return {};

    SecretBytes derived;
    // Uses the recorded count, not derivationRounds, so assets made with another count still open.
    if (!derive(password, salt, rounds, &derived, error))
        return {};

    SecretBuffer unwrapped;
    // The cipher's own error is not asked for, because the caller is to see WrongPassword instead.
    // Moving the result leaves no second plain copy of the key behind.
    if (auto plain = VHDataCrypto::AES256Decrypt(wrapped, derived.view()))
        unwrapped.data = std::move(*plain);
    // A wrong password nearly always fails the padding check above; a key of the
    // wrong length or a check value that does not match catches the rest.
    if (unwrapped.data.size() != keyLength || !checkValueMatches(unwrapped.data, masterKeyHash)) {
        // Damaged "masterKey" or "masterKeyHash" bytes end here too, as they cannot be told from a
        // wrong password.
        vhSetError(error, cryptoError(WrongPassword, u"Wrong password"_s));
        return {};
    }

    auto key = std::make_shared<Key>();
    // The size test above guarantees that 32 bytes are there to copy.
    std::memcpy(key->bytes.data(), unwrapped.data.constData(), key->bytes.size());
    OpenedKey opened;
    // From here on the bytes are reachable only as const, which lets threads read them without a
    // lock.
    opened.m_key = std::move(key);
    return opened;
}

void VHCrypto::adopt(const OpenedKey &key)
{
    VH_ASSERT(key.isValid(), "No key was opened");
    // Declared before the locker, so it is destroyed after it: if this was the last reference, the
    // old key is wiped with the mutex already released.
    std::shared_ptr<const Key> old;
    QMutexLocker locker(&m_mutex);
    old = std::exchange(m_key, key.m_key);
}

std::optional<QJsonObject> VHCrypto::changePassword(
    const QString &newPassword, const QJsonObject &assets, VHError *error) const
{
    VH_ASSERT(!newPassword.isEmpty(), "Empty password string");
    // One reference serves the whole call, so the key that is checked is also the key that gets
    // wrapped, even if another thread swaps it meanwhile.
    const std::shared_ptr<const Key> key = currentKey();
    if (!key) {
        vhSetError(error, cryptoError(NoMasterKey, u"No master key"_s));
        return std::nullopt;
    }
    QByteArray salt;
    QByteArray masterKeyHash;
    if (!readText(assets, saltKey, &salt, error)
        || !readText(assets, masterKeyHashKey, &masterKeyHash, error))
        return std::nullopt;
    // Wrapping a master key that does not belong to these assets would make
    // every item of the database unreadable.
    if (!checkValueMatches(key->view(), masterKeyHash)) {
        vhSetError(error, cryptoError(InvalidAssets, u"The master key does not belong to these assets"_s));
        return std::nullopt;
    }

    SecretBytes derived;
    if (!derive(newPassword, salt, derivationRounds, &derived, error))
        return std::nullopt;
    const std::optional<QByteArray> wrapped = VHDataCrypto::AES256Encrypt(key->view(), derived.view(), error);
    if (!wrapped)
        return std::nullopt;

    // Works on a copy, so nothing changes for the caller until the result is stored. The
    // "masterKeyHash" entry stays valid because the master key itself is the same.
    QJsonObject result = assets;
    result.insert(masterKeyKey, VHBase64::encode(*wrapped));
    result.insert(roundsKey, derivationRounds);
    return result;
}

std::optional<QByteArray> VHCrypto::encryptDataWithMasterPassword(
    const QByteArray &data, VHError *error) const
{
    // The local reference keeps the key bytes alive until the cipher is done, even if
    // clearMasterKey() runs on another thread.
    const std::shared_ptr<const Key> key = currentKey();
    if (!key) {
        vhSetError(error, cryptoError(NoMasterKey, u"No master key"_s));
        return std::nullopt;
    }
    return VHDataCrypto::AES256Encrypt(data, key->view(), error);
}

std::optional<QByteArray> VHCrypto::decryptDataWithMasterPassword(
    const QByteArray &data, VHError *error) const
{
    const std::shared_ptr<const Key> key = currentKey();
    if (!key) {
        vhSetError(error, cryptoError(NoMasterKey, u"No master key"_s));
        return std::nullopt;
    }
    return VHDataCrypto::AES256Decrypt(data, key->view(), error);
}

std::optional<QByteArray> VHCrypto::decryptDataInPlaceWithMasterPassword(QByteArray data, VHError *error) const
{
    const std::shared_ptr<const Key> key = currentKey();
    if (!key) {
        vhSetError(error, cryptoError(NoMasterKey, u"No master key"_s));
        return std::nullopt;
    }
    // Moved on so that no extra reference is held here; a buffer that the caller still shares is
    // detached before it is written.
    return VHDataCrypto::AES256DecryptInPlace(std::move(data), key->view(), error);
}

QByteArray VHCrypto::masterKey() const
{
    const std::shared_ptr<const Key> key = currentKey();
    if (!key)
        return {};
    // A deep copy, unlike view(), because the result may outlive `key`.
    return QByteArray(reinterpret_cast<const char *>(key->bytes.data()), qsizetype(key->bytes.size()));
}

bool VHCrypto::startStream(VHCipherStream &stream, VHCipherStream::Operation operation, VHError *error) const
{
    const std::shared_ptr<const Key> key = currentKey();
    if (!key) {
        vhSetError(error, cryptoError(NoMasterKey, u"No master key"_s));
        return false;
    }
    // start() loads the key into the stream's context, so the reference may go afterwards and a
    // later clearMasterKey() does not stop a run already open.
    return stream.start(operation, key->view(), error);
}

bool VHCrypto::hasMasterKey() const
{
    return currentKey() != nullptr;
}

bool VHCrypto::holdsMasterKeyOf(const QJsonObject &assets) const
{
    const std::shared_ptr<const Key> key = currentKey();
    QByteArray masterKeyHash;
    // The order matters: the key must be known to exist before it is used. A missing or mistyped
    // hash entry simply counts as no match.
    return key && readText(assets, masterKeyHashKey, &masterKeyHash, nullptr)
           && checkValueMatches(key->view(), masterKeyHash);
}

void VHCrypto::clearMasterKey()
{
    // Same order as in adopt(), so the wipe happens outside the lock. Threads still holding a
    // reference finish with the old key, and the last of them wipes it.
    std::shared_ptr<const Key> old;
    QMutexLocker locker(&m_mutex);
    old = std::exchange(m_key, nullptr);
}

std::shared_ptr<const VHCrypto::Key> VHCrypto::currentKey() const
{
    // The lock covers only the copying of the pointer, so a running cipher never blocks an unlock.
    QMutexLocker locker(&m_mutex);
    return m_key;
}
