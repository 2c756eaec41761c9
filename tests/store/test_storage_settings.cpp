// The storage settings: what one choice of storage writes, where it points the
// store, what travels to the helper and what the helper makes of it.
#include "StoreTestSupport.h"

#include "Defaults.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHStorageSettings.h"

#include <QCborMap>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using Received = VHStorageSettings::Received;

// One row follows a single choice through all stages: the arguments of write, the stored keys, the
// store after applyTo, the message to the helper and the helper's answer. Rows are filled by
// position, so the order of the fields matters.
struct StorageCase
{
    const char *name;
    VHDatabaseStorageType type;
    QString folder;
    QByteArray token;
    // Stored in the defaults (a missing key as a null string / empty token).
    qint64 storedType;
    // A null string means that the key must be absent, not stored as empty text.
    QString storedFolder;
    QByteArray storedToken;
    // The store after applyTo (false: left alone, still without a location).
    bool applied;
    // Kept apart from the stored values because a choice can be stored and still not reach the
    // store.
    QString storeFolder;
    QByteArray storeToken;
    // What is sent to the helper, and what the helper makes of it.
    QCborMap sent;
    Received received;
    bool folderMissing;
};

// Lets a table row state its expected message in a single expression. A key given twice would keep
// its last value.
QCborMap map(std::initializer_list<std::pair<QString, QCborValue>> entries)
{
    QCborMap result;
    for (const auto &[key, value] : entries)
        result.insert(key, value);
    return result;
}

} // namespace

TEST(StorageSettings, OneChoiceGivesOneLocationEverywhere)
{
    const QString type = QStringLiteral("StorageType");
    const QString url = QStringLiteral("StorageURL");
    const QString token = QStringLiteral("UbiquityIdentityToken");
    const QString sync = freshFolder(QStringLiteral("sync"));
    const QByteArray identity("identity");
    // The folder belongs to type 3 and the token to type 2, and write drops whatever the type does
    // not own. "local drops a folder" passes both and expects just the type 1 to be stored and
    // sent.
    const StorageCase cases[] = {
        {"local", VHDatabaseStorageTypeLocal, {}, {}, 1, {}, {}, true, {}, {}, map({{type, 1}}), Received::Changed,
         false},
        {"local drops a folder", VHDatabaseStorageTypeLocal, sync, identity, 1, {}, {}, true, {}, {},
         map({{type, 1}}), Received::Changed, false},
        {"chosen folder", VHDatabaseStorageTypeDropbox, sync, identity, 3, sync, {}, true, sync, {},
         map({{type, 3}, {url, sync}}), Received::Changed, false},
        {"chosen folder without one", VHDatabaseStorageTypeDropbox, {}, {}, 3, {}, {}, false, {}, {},
         map({{type, 3}}), Received::NoFolder, true},
        {"cloud keeps only its token", VHDatabaseStorageTypeCloud, sync, identity, 2, {}, identity, true, {},
         identity, map({{type, 2}, {token, identity}}), Received::CloudNotHere, false},
        {"nothing chosen", VHDatabaseStorageTypeUndefined, sync, identity, 0, {}, {}, false, {}, {}, QCborMap(),
         Received::Absent, false},
    };
    for (const StorageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = freshFolder(QStringLiteral("storage-settings"));
        Defaults defaults(root + QStringLiteral("/main.conf"));
        // Left by an earlier choice: no row may keep or use them unless its type owns them.
        defaults.setValue(url, QStringLiteral("/stale/folder"));
        defaults.setValue(token, QByteArray("stale identity"));

        VHStorageSettings settings(defaults);
        settings.write(c.type, c.folder, c.token);
        EXPECT_EQ(defaults.integerValue(type), c.storedType);
        // Asked separately because reading the string alone would not tell a removed key from an
        // empty one.
        EXPECT_EQ(defaults.isStored(url), !c.storedFolder.isNull());
        EXPECT_EQ(defaults.stringValue(url), c.storedFolder);
        EXPECT_EQ(defaults.dataValue(token), c.storedToken);
        EXPECT_EQ(settings.isFolderMissing(), c.folderMissing);

        // Declared before the store that is given its address, so it is destroyed after it.
        VHCrypto crypto;
        VHDatabase::Environment environment;
        environment.sharedContainer = root + QStringLiteral("/container");
        environment.crypto = &crypto;
        VHDatabase store(environment);
        EXPECT_EQ(settings.applyTo(store), c.applied);
        // Type 3 without a folder is stored as chosen, yet the store stays undefined: there is no
        // place to point it at.
        EXPECT_EQ(store.storageType(), c.applied ? c.type : VHDatabaseStorageTypeUndefined);
        EXPECT_EQ(store.storageURL(), c.storeFolder);
        EXPECT_EQ(store.cloudToken(), c.storeToken);

        const QCborMap sent = settings.linkConfiguration();
        // Compared as JSON, where the token's bytes appear as encoded text. A mismatch prints the
        // sent map in CBOR notation.
        EXPECT_EQ(sent.toJsonObject(), c.sent.toJsonObject())
            << sent.toCborValue().toDiagnosticNotation().toStdString();

        // The helper gets a file of its own, so whatever it knows must have come through the
        // message.
        Defaults helperDefaults(root + QStringLiteral("/helper.conf"));
        VHStorageSettings helper(helperDefaults);
        EXPECT_EQ(helper.receive(sent), c.received);
        if (c.received == Received::Changed) {
            // The helper ends up where the main program is.
            EXPECT_EQ(helper.type(), c.type);
            EXPECT_EQ(helper.folder(), c.storeFolder);
            // Sending the same message again must be recognised as no change, which works because
            // the first call stored its result.
            EXPECT_EQ(helper.receive(sent), Received::Unchanged);
        } else {
            // An answer other than Changed must leave no type behind, or the helper would later
            // read a choice it had turned down.
            EXPECT_FALSE(helperDefaults.isStored(type));
        }
    }
}

// Puts values straight into the defaults, without write, so the reading side has to cope with
// codes and folders that write would not leave together.
TEST(StorageSettings, StoredSettingsAreReadByTheSameRule)
{
    const QString root = freshFolder(QStringLiteral("storage-read"));
    const QString present = root + QStringLiteral("/present");
    QDir().mkpath(present);
    struct Case
    {
        const char *name;
        // An invalid variant stands for a missing key, as in "nothing stored".
        QVariant storedType;
        QString storedFolder;
        VHDatabaseStorageType type;
        QString folder;
        bool folderMissing;
    };
    // Codes 7 and -1 match no storage and read as undefined, and the folder stored beside them is
    // then ignored too.
    const Case cases[] = {
        {"nothing stored", {}, {}, VHDatabaseStorageTypeUndefined, {}, false},
        {"a code of no storage", 7, present, VHDatabaseStorageTypeUndefined, {}, false},
        {"a negative code", -1, present, VHDatabaseStorageTypeUndefined, {}, false},
        {"local ignores a stale folder", 1, present, VHDatabaseStorageTypeLocal, {}, false},
        {"chosen folder present", 3, present, VHDatabaseStorageTypeDropbox, present, false},
        {"chosen folder gone", 3, root + QStringLiteral("/gone"), VHDatabaseStorageTypeDropbox,
         root + QStringLiteral("/gone"), true},
        {"chosen folder unknown", 3, {}, VHDatabaseStorageTypeDropbox, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Defaults defaults(freshFolder(QStringLiteral("storage-read")) + QStringLiteral("/main.conf"));
        if (c.storedType.isValid())
            defaults.setValue(QStringLiteral("StorageType"), c.storedType);
        if (!c.storedFolder.isEmpty())
            defaults.setValue(QStringLiteral("StorageURL"), c.storedFolder);
        const VHStorageSettings settings(defaults);
        EXPECT_EQ(settings.type(), c.type);
        // A choice stays chosen when its folder is gone: that row expects type 3 together with a
        // missing folder.
        EXPECT_EQ(settings.isChosen(), c.type != VHDatabaseStorageTypeUndefined);
        // The path of a vanished folder is still reported and not cleared.
        EXPECT_EQ(settings.folder(), c.folder);
        EXPECT_EQ(settings.isFolderMissing(), c.folderMissing);
    }
}
