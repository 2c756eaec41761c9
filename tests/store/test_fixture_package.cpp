// A package made by a script with the openssl command line (tests/data/store/
// make_fixture.py) opens and loads here: config.data byte for byte, the path
// rule, and every odd entry a package from another platform or a sync client
// can hold.
#include "support/StoreTestSupport.h"
#include "TestEnvironment.h"
#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHPackagePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// These values must match what the fixture package holds on disk. The password opens it, and the
// uuids are the complete set of items that the load test expects to find.
const QString password = QStringLiteral("fixture password");
const QString logins = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString pictures = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString trash = QStringLiteral("33333333-3333-4333-8333-333333333333");
const QString login = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
const QString album = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000003");
const QString trashed = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000004");
const QString photo = QStringLiteral("AAAAAAAA-0000-4000-8000-0000000000A1");

// This is the path of the checked-in package itself, so use it only for reading. Tests that open a
// store work on copyFixture instead.
QString fixturePackage(const QString &name)
{
    return TestEnvironment::dataFile(QStringLiteral("store/") + name + QStringLiteral("/Kelva.klvdb"));
}

// A copy of a fixture in a folder of its own.
QString copyFixture(const QString &name)
{
    // The parent folder of the package is the copy source, so the target ends up holding
    // Kelva.klvdb and anything that lies beside it.
    const QString source = QFileInfo(fixturePackage(name)).absolutePath();
    const QString target = freshFolder(name);
    // Hidden brings along dot files, which a plain listing would leave out. The iterator returns a
    // folder before its contents, so mkpath has run by the time QFile::copy, which creates no
    // folders, needs the place.
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The source path has no trailing slash, so the cut keeps the leading one: with source
        // "/data/fixture", the entry "/data/fixture/Kelva.klvdb" yields "/Kelva.klvdb".
        const QString copy = target + path.mid(source.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(copy);
        else
            QFile::copy(path, copy);
    }
    // The caller gets the enclosing folder, not the package path, because TestStore is built on
    // the folder.
    return target;
}

} // namespace

TEST(FixturePackage, ConfigDataIsReadByteForByte)
{
    EXPECT_TRUE(VHConfigFile::checkDatabaseAtURL(fixturePackage(QStringLiteral("fixture"))));
    EXPECT_FALSE(VHConfigFile::checkDatabaseAtURL(fixturePackage(QStringLiteral("incomplete"))));
    EXPECT_FALSE(VHConfigFile::checkDatabaseAtURL(fixturePackage(QStringLiteral("aes128"))));

    QFile file(VHPackagePaths::configFile(fixturePackage(QStringLiteral("fixture"))));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto configuration = VHConfigFile::decode(file.readAll());
    ASSERT_TRUE(configuration);
    // toInt gives 0 for a missing value, so this fails for an absent key as well as for a wrong
    // number.
    EXPECT_EQ(configuration->value(QStringLiteral("keyDerivationRounds")).toInt(), 10000);
    VHCrypto crypto;
    EXPECT_TRUE(crypto.setPassword(password, *configuration));
    // A true result from setPassword is not enough. The 32 bytes of the key are compared too, so a
    // wrong key reported as success would show here.
    EXPECT_EQ(crypto.masterKey().toHex(), QByteArray("a0a589e1c46221796c3dafa6d4ebe802c0877f146a01663125035539575b6a6a"));

    // What this program writes, the script's reader would read: the same key rule.
    const auto encoded = VHConfigFile::encode(*configuration);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->size() % 16, 0);
    // The configuration is known to be present, so a decode that fails and returns nothing
    // compares unequal here.
    EXPECT_EQ(VHConfigFile::decode(*encoded), configuration);
}

TEST(FixturePackage, LoadsWhatBelongsAndSkipsTheRest)
{
    const QString folder = copyFixture(QStringLiteral("fixture"));
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    EXPECT_TRUE(store.database->lastError().isNull());

    // The lock is taken once the load has finished and is held to the end of the test, so all item
    // reads below happen under it.
    std::lock_guard locked(*store.database);
    VHDatabase &database = *store.database;
    // A list rather than a set, so an item that was loaded twice appears twice and breaks the
    // comparison. Both lists are sorted because the order of loading is not under test.
    QStringList uuids;
    for (const VHItemPtr &folderItem : database.folderItems()) {
        uuids << folderItem->uuid();
        for (const VHItemPtr &item : folderItem->childItems()) {
            uuids << item->uuid();
            for (const VHItemPtr &attachment : item->childItems())
                uuids << attachment->uuid();
        }
    }
    uuids.sort();
    QStringList expected = {logins, pictures, trash, login, album, trashed, photo};
    expected.sort();
    EXPECT_EQ(uuids, expected);
    // The count covers folders, their items and attachments together: 3 + 3 + 1 = 7.
    EXPECT_EQ(database.itemCount(), expected.size());

    const VHItemPtr loginItem = database.itemWithUID(login);
    ASSERT_TRUE(loginItem);
    EXPECT_EQ(loginItem->title(), QStringLiteral("Login")); // the file named after the uuid wins
    EXPECT_EQ(loginItem->field(QStringLiteral("username")).toString(), QStringLiteral("ann"));
    EXPECT_EQ(loginItem->parentItem(), database.itemWithUID(logins));
    // Two files compete for this one uuid, and the folder must still hold a single child.
    EXPECT_EQ(database.itemWithUID(logins)->childItems().size(), 1);

    const VHItemPtr albumItem = database.itemWithUID(album);
    ASSERT_TRUE(albumItem);
    ASSERT_EQ(albumItem->childItems().size(), 1);
    EXPECT_EQ(albumItem->childItems().first()->uuid(), photo);
    EXPECT_TRUE(albumItem->isCached());
    // An attachment is reached only through its parent's childItems. It is part of the count
    // above, yet a lookup by uuid does not find it.
    EXPECT_EQ(database.itemWithUID(photo), nullptr);
    EXPECT_EQ(database.trashedItems().size(), 1);
    EXPECT_EQ(database.trashedItems().first()->uuid(), trashed);
    EXPECT_GT(database.databaseSize(), 0u);

    const auto hosts = database.hostItems();
    ASSERT_TRUE(hosts);
    ASSERT_EQ(hosts->size(), 1);
    EXPECT_EQ(hosts->first()->host(), QStringLiteral("example.com"));

    // The attachment body was encrypted in one piece under the master key.
    const QString body = VHPackagePaths::defaultFolder(store.package()) + u'/' + pictures + u'/' + album + u'/'
                         + photo + QStringLiteral(".data");
    // The bytes come straight from the disk, so this checks the stored format without going
    // through the attachment item.
    QFile bodyFile(body);
    ASSERT_TRUE(bodyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.crypto->decryptDataWithMasterPassword(bodyFile.readAll()), QByteArray("photo bytes"));
}

// In order of name, "0 copy.item" comes before the file whose name starts with "A", and "z
// copy.item" comes after it. Together with the load test this covers both orders, so neither
// "first wins" nor "last wins" would pass. The rename has to happen before the store opens the
// folder.
TEST(FixturePackage, TheSameFileWinsACollisionWhateverTheListingOrder)
{
    const QString folder = copyFixture(QStringLiteral("fixture"));
    const QString loginsFolder = folder + QStringLiteral("/Kelva.klvdb/default/") + logins;
    // Rename the stale copy so it now lists after the named file.
    ASSERT_TRUE(QFile::rename(loginsFolder + QStringLiteral("/0 copy.item"), loginsFolder + QStringLiteral("/z copy.item")));
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*store.database);
    EXPECT_EQ(store.database->itemWithUID(login)->title(), QStringLiteral("Login"));
}
