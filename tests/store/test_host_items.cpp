// Host items: plain files in "hosts", loaded by passes, written by this program.
#include "support/StoreTestSupport.h"
#include "VHPackagePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
const QString password = QStringLiteral("hosts");
}

TEST(HostItems, FirstSaveMakesTheFolderAndThePeerReloads)
{
    const QString folder = freshDatabase(QStringLiteral("hosts"), password);
    TestStore mine(folder);
    TestStore peer(folder);
    // Neither store is given the password, so everything below runs on locked databases: host
    // items can be saved, read and deleted without the key.
    mine.database->updateCache();
    peer.database->updateCache();
    ASSERT_TRUE(mine.waitForState(VHDatabaseStateLocked));
    ASSERT_TRUE(peer.waitForState(VHDatabaseStateLocked));
    EXPECT_EQ(mine.recorder->hostUpdates(), 1);
    // No value is different from an empty list. Before the first save there is nothing to list,
    // while after the deletion below the list is present and empty.
    EXPECT_FALSE(mine.database->hostItems().has_value());

    VHError error;
    ASSERT_TRUE(mine.database->addToBlacklist(QStringLiteral("https://www.Example.org:8443/login?x=1"), &error))
        << error.toString().toStdString();
    const auto saved = mine.database->hostItems();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 1);
    const VHHostItemPtr item = saved->first();
    EXPECT_EQ(item->host(), QStringLiteral("Example.org"));
    EXPECT_EQ(item->type(), VHHostItemTypeBlacklisted);
    EXPECT_TRUE(QFileInfo(VHPackagePaths::hostsFolder(mine.package()) + u'/' + item->uuid() + QStringLiteral(".item"))
                    .isFile());

    // A stray file beside the records is skipped.
    QFile junk(VHPackagePaths::hostsFolder(mine.package()) + QStringLiteral("/junk.item"));
    // This must follow the first save, because opening a file for writing does not create its
    // folder.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not json");
    junk.close();

    ASSERT_TRUE(waitFor([&] {
        const auto hosts = peer.database->hostItems();
        return hosts && hosts->size() == 1 && !peer.database->busy();
    }));
    EXPECT_EQ(peer.database->hostItems()->first()->uuid(), item->uuid());
    // The first pass counted one and the reload adds at least one. The number of further passes
    // depends on timing, so only a lower bound holds.
    EXPECT_GE(peer.recorder->hostUpdates(), 2);

    EXPECT_FALSE(mine.database->addToBlacklist(QStringLiteral("   "), &error));
    EXPECT_EQ(error.code, VHDatabase::NoHost);

    ASSERT_TRUE(mine.database->deleteHostItems({item}, &error));
    EXPECT_TRUE(mine.database->hostItems()->isEmpty());
    // Deleting it again fails for that record and says so.
    EXPECT_FALSE(mine.database->deleteHostItems({item}, &error));
    // The peer must arrive at an empty list although junk.item still lies in the folder.
    ASSERT_TRUE(waitFor([&] {
        const auto hosts = peer.database->hostItems();
        return hosts && hosts->isEmpty();
    }));
}
