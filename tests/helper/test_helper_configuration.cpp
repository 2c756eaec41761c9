// The settings the main program pushes to the helper.
#include "support/HelperAppSupport.h"

#include "Defaults.h"
#include "MASShortcut.h"
#include "VHHelperConfiguration.h"

#include <QCborMap>

#include <gtest/gtest.h>

namespace {

// Feeds CBOR maps to VHHelperConfiguration::apply and checks what ends up in a Defaults file and
// which effect callbacks fire. The fixture's apply() returns a fresh record for each call, so
// counts never carry over from one call to the next. The Defaults object does live through the
// whole test, so each step starts from what the earlier ones stored, and the order of the steps
// matters.
struct Applied
{
    // The type is kept as a plain int so that an entry can be compared with qMakePair(3, ...).
    QList<QPair<int, QString>> storageChanges;
    int shortcutChanges = 0;
};

class HelperConfigurationTest : public ::testing::Test
{
protected:
    // The tests count on nothing being stored at the start: several check isStored() for keys they
    // never set.
    HelperConfigurationTest()
        : defaults(freshFolder(QStringLiteral("config")) + QStringLiteral("/helper.conf"))
    {
    }

    Applied apply(const QCborMap &configuration)
    {
        Applied applied;
        // The callbacks write into the local record by reference, so only effects fired before
        // VHHelperConfiguration::apply returns are counted.
        VHHelperConfiguration::Effects effects;
        effects.storageChanged = [&](VHDatabaseStorageType type, const QString &folder) {
            applied.storageChanges.append({int(type), folder});
        };
        effects.shortcutChanged = [&] { ++applied.shortcutChanges; };
        VHHelperConfiguration::apply(configuration, defaults, effects);
        return applied;
    }

    // A default-constructed QCborValue is undefined, so storage(1) leaves the StorageURL key out
    // altogether, while a string passed in is inserted even when it is null. The two cases are
    // tested separately below.
    static QCborMap storage(qint64 type, const QCborValue &folder = {})
    {
        QCborMap map;
        map.insert(QStringLiteral("StorageType"), type);
        if (!folder.isUndefined())
            map.insert(QStringLiteral("StorageURL"), folder);
        return map;
    }

    Defaults defaults;
};

TEST_F(HelperConfigurationTest, StorageIsReconfiguredOnlyWhenTheLocationChanges)
{
    Applied applied = apply(storage(3, QStringLiteral("/data/sync/a")));
    ASSERT_EQ(applied.storageChanges.size(), 1);
    EXPECT_EQ(applied.storageChanges.at(0), qMakePair(3, QStringLiteral("/data/sync/a")));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("StorageType")), 3);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("StorageURL")), QStringLiteral("/data/sync/a"));

    // Same place again (also written differently): nothing to do.
    EXPECT_TRUE(apply(storage(3, QStringLiteral("/data/sync/a/"))).storageChanges.isEmpty());
    // The stored value is /data/sync/a, so both spellings match only if paths are normalised
    // before they are compared; a plain string comparison would report a move.
    EXPECT_TRUE(apply(storage(3, QStringLiteral("/data/sync/./a"))).storageChanges.isEmpty());

    // Another chosen folder is a move, though the type is the same.
    applied = apply(storage(3, QStringLiteral("/data/sync/b")));
    ASSERT_EQ(applied.storageChanges.size(), 1);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("StorageURL")), QStringLiteral("/data/sync/b"));

    // Local storage has no folder: the stored one goes.
    applied = apply(storage(1, QStringLiteral("/data/sync/b")));
    ASSERT_EQ(applied.storageChanges.size(), 1);
    // The folder sent along with type 1 is dropped: the callback gets an empty one, not
    // /data/sync/b.
    EXPECT_EQ(applied.storageChanges.at(0), qMakePair(1, QString()));
    EXPECT_FALSE(defaults.isStored(QStringLiteral("StorageURL")));
    EXPECT_TRUE(apply(storage(1)).storageChanges.isEmpty());
}

TEST_F(HelperConfigurationTest, UnusableStorageSettingsLeaveTheStorageAlone)
{
    // Gives the refused maps something to damage. This state is not restored inside the loop, so a
    // map that slipped through would upset the checks for those after it as well.
    ASSERT_EQ(apply(storage(3, QStringLiteral("/data/a"))).storageChanges.size(), 1);
    // The lambda builds its map by hand because storage() takes the type as a number and cannot
    // produce the string "3".
    const QList<QCborMap> refused = {
        storage(2, QStringLiteral("/data/b")), // iCloud: not on this platform
        storage(7),
        storage(-1),
        [] { QCborMap m; m.insert(QStringLiteral("StorageType"), QStringLiteral("3")); return m; }(),
        storage(3),                                     // a chosen folder needs its path
        storage(3, QStringLiteral("relative/folder")),
        storage(3, QByteArray("/data/b")),              // bookmark-like bytes are no path here
        storage(3, QString()),
    };
    for (const QCborMap &configuration : refused) {
        // Prints the map in readable form when a check fails, since all the cases share the same
        // lines.
        SCOPED_TRACE(configuration.toCborValue().toDiagnosticNotation().toStdString());
        EXPECT_TRUE(apply(configuration).storageChanges.isEmpty());
        EXPECT_EQ(defaults.integerValue(QStringLiteral("StorageType")), 3);
        EXPECT_EQ(defaults.stringValue(QStringLiteral("StorageURL")), QStringLiteral("/data/a"));
    }
}

TEST_F(HelperConfigurationTest, PreferencesAreStoredOnlyWithTheirTypes)
{
    QCborMap configuration;
    configuration.insert(QStringLiteral("AutoLockTimeout"), 5);
    Applied applied = apply(configuration);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("AutoLockTimeout")), 5);
    EXPECT_TRUE(applied.storageChanges.isEmpty());
    // Keys missing from the map are left unstored rather than written with some default value.
    EXPECT_FALSE(defaults.isStored(QStringLiteral("AutoLockEnabled")));
    EXPECT_FALSE(defaults.isStored(QStringLiteral("StorageType")));

    // A properly serialised shortcut is needed here, because bytes that do not decode are refused
    // further down.
    const QByteArray shortcut = MASShortcut::shortcutWithKeyCode(0, MASShortcut::Command | MASShortcut::Shift).data();
    configuration = {};
    configuration.insert(QStringLiteral("AutoLockEnabled"), false);
    // The integer 1 is accepted for a boolean setting, while the 7 sent for AutoLockEnabled later
    // is not.
    configuration.insert(QStringLiteral("LockWhenScreenSaverActivated"), 1);
    configuration.insert(QStringLiteral("AutomaticallyAskToSavePasswords"), true);
    configuration.insert(QStringLiteral("AutomaticBackups"), true);
    configuration.insert(QStringLiteral("ItemViewSorting"), 2);
    configuration.insert(QStringLiteral("ItemViewSortingDescending"), true);
    configuration.insert(QStringLiteral("ShortcutKeyAutoLogin"), shortcut);
    configuration.insert(QStringLiteral("SomethingElse"), QStringLiteral("ignored"));
    applied = apply(configuration);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("AutoLockEnabled")), 0);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("LockWhenScreenSaverActivated")));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("AutomaticallyAskToSavePasswords")));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("AutomaticBackups")));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("ItemViewSorting")), 2);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("ItemViewSortingDescending")));
    EXPECT_EQ(defaults.dataValue(QStringLiteral("ShortcutKeyAutoLogin")), shortcut);
    EXPECT_FALSE(defaults.isStored(QStringLiteral("SomethingElse")));
    // The callback runs once for the whole map, however many other keys came with the shortcut.
    EXPECT_EQ(applied.shortcutChanges, 1);

    // Values of the wrong type are skipped; the stored ones stay.
    configuration = {};
    // The text "10" is not parsed into a number, and 1.5 below is not cut down to 1.
    configuration.insert(QStringLiteral("AutoLockTimeout"), QStringLiteral("10"));
    configuration.insert(QStringLiteral("AutoLockEnabled"), 7);
    configuration.insert(QStringLiteral("AutomaticBackups"), QByteArray("yes"));
    configuration.insert(QStringLiteral("ItemViewSorting"), 1.5);
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    configuration.insert(QStringLiteral("ShortcutKeyAutoLogin"), QByteArray("\x00\xff garbage", 10));
    applied = apply(configuration);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("AutoLockTimeout")), 5);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("AutoLockEnabled")), 0);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("AutomaticBackups")));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("ItemViewSorting")), 2);
    EXPECT_EQ(defaults.dataValue(QStringLiteral("ShortcutKeyAutoLogin")), shortcut);
    // A refused shortcut must not fire the callback either, as nothing has changed.
    EXPECT_EQ(applied.shortcutChanges, 0);

    configuration = {};
    // The right type is not enough: a negative timeout is out of range, so the 5 stored at the
    // start of the test stays.
    configuration.insert(QStringLiteral("AutoLockTimeout"), -3);
    apply(configuration);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("AutoLockTimeout")), 5);
}

} // namespace
