/*
 * Checks how VHCrypto unlocks a master key from a password and a JSON object of assets, makes new
 * assets, rewraps the key for another password, and encrypts and decrypts with the key it holds.
 * Expected values come from unlock_assets.json, read by group through fixtures() or by name
 * through validFixture(). The key lives inside the VHCrypto object: setPassword puts it there, and
 * masterKey, the data calls and startStream then use it. A refused setPassword must leave the
 * earlier key in place, so several tests load one key first and compare it afterwards. Errors are
 * compared by domain and code, with their text used only for failure output.
 */
#include "VHBase64.h"
#include "VHCrypto.h"
#include "VHDataCrypto.h"
#include "support/CryptoFixtures.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using CryptoFixtures::hex;

namespace {

struct Fixture
{
    QString name;
    QString password;
    QByteArray masterKey;
    QJsonObject assets;
};

// A missing field reads as a null string or an empty object, and an unknown group gives an empty
// list, so nothing here reports a fixture that is absent.
QList<Fixture> fixtures(const QString &group)
{
    QList<Fixture> list;
    const QJsonArray array = CryptoFixtures::load(u"unlock_assets.json"_s).object()[group].toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject o = value.toObject();
        list.append({ o[u"name"_s].toString(), o[u"password"_s].toString(),
            hex(o[u"masterKeyHex"_s].toString()), o[u"assets"_s].toObject() });
    }
    return list;
}

// ADD_FAILURE marks the test as failed but lets it run on, so the caller continues with an empty
// Fixture. The fatal ASSERT macros cannot be used here because they return void.
Fixture validFixture(const QString &name)
{
    for (const Fixture &f : fixtures(u"valid"_s)) {
        if (f.name == name)
            return f;
    }
    ADD_FAILURE() << "no fixture " << name.toStdString();
    return {};
}

// Reports failure and leaves the buffer as it was, so a caller that ignored the result would go on
// with bytes that are not random.
bool failingRandom(unsigned char *, int)
{
    return false;
}

} // namespace

TEST(KeyManager, UnlocksAssetsMadeIndependentlyIncludingNonAsciiPassword)
{
    const QList<Fixture> list = fixtures(u"valid"_s);
    // Fixes the number of fixtures, as a loop over an empty list would pass without checking
    // anything.
    ASSERT_EQ(list.size(), 3);
    for (const Fixture &f : list) {
        SCOPED_TRACE(f.name.toStdString());
        VHCrypto crypto;
        VHError error;
        ASSERT_TRUE(crypto.setPassword(f.password, f.assets, &error)) << error.toString().toStdString();
        EXPECT_EQ(crypto.masterKey(), f.masterKey);

        // Data encrypted under the master key by any means decrypts.
        const QByteArray body = *VHDataCrypto::AES256Encrypt("item body", f.masterKey);
        EXPECT_EQ(crypto.decryptDataWithMasterPassword(body), QByteArray("item body"));
        // Two separate encryptions give equal bytes only because the output depends on nothing but
        // key and text. A random value mixed into each call would break this line.
        EXPECT_EQ(crypto.encryptDataWithMasterPassword("item body"), body);

        // Attachment streams run under the same key.
        VHCipherStream stream;
        ASSERT_TRUE(crypto.startStream(stream, VHCipherStream::Operation::Decrypt));
        QByteArray streamed;
        // The && lets finish run only after update has succeeded. The text is compared after both,
        // since a block cipher may hold back its last block until finish.
        ASSERT_TRUE(stream.update(body, &streamed) && stream.finish(&streamed));
        EXPECT_EQ(streamed, QByteArray("item body"));
    }
}

TEST(KeyManager, WrongPasswordsFailAndKeepTheEarlierKey)
{
    const Fixture f = validFixture(u"nonAscii"_s);
    VHCrypto crypto;
    ASSERT_TRUE(crypto.setPassword(f.password, f.assets));
    // Encrypted before the failed attempts. Decrypting it at the end shows that the key actually
    // in use is unchanged, not just the one masterKey() returns.
    const QByteArray stored = *crypto.encryptDataWithMasterPassword("secret");

    // NFD instead of NFC, one character short, empty: the password is taken byte for byte.
    for (const QString &wrong : { f.password.normalized(QString::NormalizationForm_D), f.password.chopped(1),
             QString(), u""_s, u"correct horse"_s }) {
        SCOPED_TRACE(wrong.toStdString());
        VHError error;
        EXPECT_FALSE(crypto.setPassword(wrong, f.assets, &error));
        EXPECT_EQ(error.domain, VHCrypto::errorDomain());
        EXPECT_EQ(error.code, VHCrypto::WrongPassword);
    }
    EXPECT_EQ(crypto.masterKey(), f.masterKey);
    EXPECT_EQ(crypto.decryptDataWithMasterPassword(stored), QByteArray("secret"));
}

TEST(KeyManager, RejectsHostileAssetsWithoutTouchingTheKey)
{
    const Fixture f = validFixture(u"otherRounds"_s);
    const Fixture earlier = validFixture(u"ascii"_s);

    struct Case
    {
        const char *name;
        QJsonObject assets;
        int code;
        // Left null, this means the password of the fixture under test. Only the forged assets set
        // it, because they come with passwords of their own.
        QString password = {};
    };
    QList<Case> cases;
    // Four entries, each once absent, once of the wrong type and once null, give twelve cases.
    // Each case changes a fresh copy, so just one entry is at fault.
    for (const QString &key : { u"salt"_s, u"keyDerivationRounds"_s, u"masterKeyHash"_s, u"masterKey"_s }) {
        QJsonObject missing = f.assets;
        missing.remove(key);
        cases.append({ "missing entry", missing, VHCrypto::InvalidAssets });
        QJsonObject wrongType = f.assets;
        // The rounds must be a JSON number, so they get a string, and even one made of digits is
        // refused. The other three must be strings and get a number.
        wrongType.insert(key, key == u"keyDerivationRounds"_s ? QJsonValue(u"1234"_s) : QJsonValue(12));
        cases.append({ "wrong type", wrongType, VHCrypto::InvalidAssets });
        QJsonObject null = f.assets;
        null.insert(key, QJsonValue::Null);
        cases.append({ "null entry", null, VHCrypto::InvalidAssets });
    }
    // A forged count must not stall the unlock for hours.
    for (const double rounds : { 0.0, -1.0, 1234.5, 10000001.0, 2147483648.0, 1e300 }) {
        QJsonObject assets = f.assets;
        // Besides zero, a negative and a fraction, the list has 2147483648, one more than a signed
        // 32-bit int can hold, and 1e300. The range has to be checked on the double, since
        // converting such a value to int first is undefined.
        assets.insert(u"keyDerivationRounds"_s, rounds);
        cases.append({ "rounds out of range", assets, VHCrypto::RoundsOutOfRange });
    }
    QJsonObject otherCount = f.assets;
    // 10000 has the right type and lies in the allowed range, so the assets are accepted as well
    // formed. The wrong count then derives a different key, which cannot be told from a wrong
    // password. The fixture must therefore record some other count.
    otherCount.insert(u"keyDerivationRounds"_s, 10000);
    cases.append({ "count other than the one used", otherCount, VHCrypto::WrongPassword });
    QJsonObject damagedHash = f.assets;
    // 32 bytes encode to 44 characters, the length a real check value has, so only the content is
    // wrong.
    damagedHash.insert(u"masterKeyHash"_s, VHBase64::encode(QByteArray(32, 'x')));
    cases.append({ "damaged check value", damagedHash, VHCrypto::WrongPassword });
    QJsonObject notBase64 = f.assets;
    // The entry is still a string, so it does not count as InvalidAssets. Text that cannot be
    // decoded is reported in the same way as a wrong password.
    notBase64.insert(u"masterKey"_s, u"\u00e9\u00e9\u00e9"_s);
    cases.append({ "non-ASCII wrapped key", notBase64, VHCrypto::WrongPassword });
    for (const Fixture &forged : fixtures(u"forged"_s))
        cases.append(
            { "master key of wrong length", forged.assets, VHCrypto::WrongPassword, forged.password });
    cases.append({ "empty assets", QJsonObject(), VHCrypto::InvalidAssets });

    // One object goes through the whole list while holding the key of another fixture. A refused
    // case that had already stored its result would show up as a changed masterKey().
    VHCrypto crypto;
    ASSERT_TRUE(crypto.setPassword(earlier.password, earlier.assets));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VHError error;
        EXPECT_FALSE(crypto.setPassword(c.password.isNull() ? f.password : c.password, c.assets, &error));
        EXPECT_EQ(error.domain, VHCrypto::errorDomain());
        EXPECT_EQ(error.code, c.code) << error.toString().toStdString();
        EXPECT_EQ(crypto.masterKey(), earlier.masterKey);
    }
    // The unaltered assets must still unlock and replace the key. This also shows that the
    // refusals above came from the alterations and not from the fixture.
    ASSERT_TRUE(crypto.setPassword(f.password, f.assets));
    EXPECT_EQ(crypto.masterKey(), f.masterKey);
}

TEST(KeyManager, NewAssetsHaveTheStoredShapeAndAreFreshEachTime)
{
    VHCrypto crypto;
    const std::optional<QJsonObject> first = crypto.generateEncryptionAssets(u"p\u00e4ss"_s);
    const std::optional<QJsonObject> second = crypto.generateEncryptionAssets(u"p\u00e4ss"_s);
    ASSERT_TRUE(first && second);
    // Making assets does not load their key. The caller has to pass them to setPassword, as is
    // done further down.
    EXPECT_FALSE(crypto.hasMasterKey());

    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Full equality
    // also rules out extra entries.
    EXPECT_EQ(first->keys(),
        QStringList({ u"keyDerivationRounds"_s, u"masterKey"_s, u"masterKeyHash"_s, u"salt"_s }));
    EXPECT_EQ(first->value(u"keyDerivationRounds"_s), QJsonValue(10000));
    // 44 Base64 characters with padding hold 32 bytes. The 64 characters of the wrapped key have
    // room for 48, which is a 32-byte key and one full 16-byte block of padding.
    EXPECT_EQ(first->value(u"salt"_s).toString().size(), 44);
    EXPECT_EQ(first->value(u"masterKeyHash"_s).toString().size(), 44);
    EXPECT_EQ(first->value(u"masterKey"_s).toString().size(), 64);
    for (const QString &key : { u"salt"_s, u"masterKeyHash"_s, u"masterKey"_s }) {
        // Both sets were made from the same password, so an equal value would mean that it did not
        // depend on fresh random bytes.
        EXPECT_NE(first->value(key), second->value(key)) << key.toStdString();
        EXPECT_FALSE(first->value(key).toString().contains(u'\n'));
    }

    ASSERT_TRUE(crypto.setPassword(u"p\u00e4ss"_s, *first));
    const QByteArray key = crypto.masterKey();
    EXPECT_EQ(key.size(), 32);
    EXPECT_NE(key, QByteArray(32, '\0'));
    EXPECT_FALSE(crypto.setPassword(u"pass"_s, *first));
    EXPECT_FALSE(crypto.setPassword(u""_s, *first));
}

TEST(KeyManager, FailingRandomSourceFailsCreationInsteadOfAZeroKey)
{
    VHCrypto crypto;
    crypto.setRandomSource(&failingRandom);
    VHError error;
    EXPECT_EQ(crypto.generateEncryptionAssets(u"password"_s, &error), std::nullopt);
    EXPECT_EQ(error.domain, VHCrypto::errorDomain());
    EXPECT_EQ(error.code, VHCrypto::RandomFailure);
    // With a null source, creation works again on the same object, so an earlier failure is not
    // remembered.
    crypto.setRandomSource(nullptr);
    EXPECT_TRUE(crypto.generateEncryptionAssets(u"password"_s));
}

TEST(KeyManager, PasswordChangeRewrapsTheSameKeyAndRecordsTheRoundsUsed)
{
    // A database whose recorded count is not 10000: after the change the
    // record must say what the new wrapping used.
    for (const QString &name : { u"ascii"_s, u"otherRounds"_s }) {
        SCOPED_TRACE(name.toStdString());
        const Fixture f = validFixture(name);
        VHCrypto crypto;
        ASSERT_TRUE(crypto.setPassword(f.password, f.assets));
        QJsonObject withVersion = f.assets;
        // An entry that has nothing to do with the key. The changed object must carry it over, not
        // hold just the four crypto entries.
        withVersion.insert(u"databaseVersion"_s, 1);

        VHError error;
        // U+1F511 takes two UTF-16 units in a QString, so the new password covers surrogate pairs
        // as well as an accented letter.
        const std::optional<QJsonObject> changed
            = crypto.changePassword(u"n\u00ebw \U0001F511"_s, withVersion, &error);
        ASSERT_TRUE(changed) << error.toString().toStdString();
        EXPECT_EQ(changed->value(u"keyDerivationRounds"_s), QJsonValue(10000));
        EXPECT_EQ(changed->value(u"databaseVersion"_s), QJsonValue(1));
        // Only the wrapped key and the rounds may differ. The check value stays because the master
        // key stays, and the salt is used again for the new password.
        EXPECT_EQ(changed->value(u"salt"_s), f.assets[u"salt"_s]);
        EXPECT_EQ(changed->value(u"masterKeyHash"_s), f.assets[u"masterKeyHash"_s]);
        EXPECT_NE(changed->value(u"masterKey"_s), f.assets[u"masterKey"_s]);

        // A fresh object holds no key, so whatever it unlocks comes from the returned assets
        // alone.
        VHCrypto other;
        EXPECT_FALSE(other.setPassword(f.password, *changed));
        ASSERT_TRUE(other.setPassword(u"n\u00ebw \U0001F511"_s, *changed));
        EXPECT_EQ(other.masterKey(), f.masterKey);
    }
}

TEST(KeyManager, PasswordChangeRefusesToWrapAKeyOfAnotherDatabase)
{
    VHCrypto crypto;
    VHError error;
    const Fixture a = validFixture(u"ascii"_s);
    const Fixture b = validFixture(u"nonAscii"_s);
    EXPECT_EQ(crypto.changePassword(u"new"_s, a.assets, &error), std::nullopt);
    EXPECT_EQ(error.code, VHCrypto::NoMasterKey);
    EXPECT_FALSE(crypto.holdsMasterKeyOf(a.assets));

    ASSERT_TRUE(crypto.setPassword(a.password, a.assets));
    EXPECT_TRUE(crypto.holdsMasterKeyOf(a.assets));
    EXPECT_FALSE(crypto.holdsMasterKeyOf(b.assets));
    EXPECT_FALSE(crypto.holdsMasterKeyOf({}));
    // Here a key is loaded, but it belongs to a. Wrapping it into the assets of b would leave b
    // with a key that does not open its data, so the call must fail instead.
    EXPECT_EQ(crypto.changePassword(u"new"_s, b.assets, &error), std::nullopt);
    EXPECT_EQ(error.code, VHCrypto::InvalidAssets);
    QJsonObject noSalt = a.assets;
    noSalt.remove(u"salt"_s);
    EXPECT_EQ(crypto.changePassword(u"new"_s, noSalt, &error), std::nullopt);
    EXPECT_EQ(error.code, VHCrypto::InvalidAssets);
}

TEST(KeyManager, DataOperationsWithoutKeyOrOnDamagedBytesFail)
{
    VHCrypto crypto;
    VHError error;
    EXPECT_EQ(crypto.encryptDataWithMasterPassword("x", &error), std::nullopt);
    EXPECT_EQ(error.code, VHCrypto::NoMasterKey);
    // 16 bytes are one whole AES block, so the length is acceptable and the missing key is the
    // only reason to fail.
    EXPECT_EQ(crypto.decryptDataWithMasterPassword(QByteArray(16, 'x'), &error), std::nullopt);
    EXPECT_EQ(error.code, VHCrypto::NoMasterKey);
    EXPECT_TRUE(crypto.masterKey().isEmpty());
    VHCipherStream stream;
    EXPECT_FALSE(crypto.startStream(stream, VHCipherStream::Operation::Encrypt, &error));
    EXPECT_EQ(error.code, VHCrypto::NoMasterKey);

    const Fixture f = validFixture(u"ascii"_s);
    ASSERT_TRUE(crypto.setPassword(f.password, f.assets));
    // 100 bytes are padded to 112. Cut to 96, the input is still whole blocks, but the last one
    // decrypts to 'a' bytes, which are not valid padding. Cut to 95, it is no longer a multiple of
    // 16.
    const QByteArray cipher = *crypto.encryptDataWithMasterPassword(QByteArray(100, 'a'));
    EXPECT_EQ(crypto.decryptDataWithMasterPassword(cipher.left(96), &error), std::nullopt);
    // This failure comes from the cipher layer and keeps that layer's domain, unlike the missing
    // key above.
    EXPECT_EQ(error.domain, u"CommonCryptoErrorDomain"_s);
    EXPECT_EQ(crypto.decryptDataWithMasterPassword(cipher.left(95), &error), std::nullopt);
    EXPECT_EQ(error.domain, u"CommonCryptoErrorDomain"_s);

    crypto.clearMasterKey();
    EXPECT_FALSE(crypto.hasMasterKey());
    EXPECT_EQ(crypto.decryptDataWithMasterPassword(cipher), std::nullopt);
}

TEST(KeyManager, KeyReplacementWhileOtherThreadsEncryptIsSafe)
{
    const Fixture a = validFixture(u"ascii"_s);
    const Fixture b = validFixture(u"otherRounds"_s);
    VHCrypto crypto;
    ASSERT_TRUE(crypto.setPassword(a.password, a.assets));
    std::atomic<bool> stop = false;
    std::atomic<int> failures = 0;
    QList<QThread *> threads;
    for (int i = 0; i < 4; ++i) {
        threads.append(QThread::create([&] {
            while (!stop) {
                const std::optional<QByteArray> c = crypto.encryptDataWithMasterPassword("payload");
                // The key may be replaced between these two calls, so the ciphertext and the key
                // are each compared with both fixtures and not with one another.
                const QByteArray key = crypto.masterKey();
                if (!c
                    || (VHDataCrypto::AES256Decrypt(*c, a.masterKey) != QByteArray("payload")
                        && VHDataCrypto::AES256Decrypt(*c, b.masterKey) != QByteArray("payload"))
                    || (key != a.masterKey && key != b.masterKey))
                    ++failures;
            }
        }));
        threads.last()->start();
    }
    // The object starts with the key of a. Even i loads b and odd i loads a, so each of the six
    // calls really replaces the key, and the last one, i = 5, ends on a.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(crypto.setPassword(i % 2 ? a.password : b.password, i % 2 ? a.assets : b.assets));
    stop = true;
    for (QThread *t : threads) {
        // Destroying a QThread that is still running aborts the program, so wait has to come
        // first. It also means the failure count is final when it is read.
        t->wait();
        delete t;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(&VHCrypto::sharedInstance(), &VHCrypto::sharedInstance());
}
