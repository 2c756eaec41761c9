/*
 * Holds the login index to the answers of a plain walk over the logins. One test fills a fake
 * source with random logins and compares both ways for each host in a pool. The other tests a real
 * store in a temporary directory, where an index is kept between look-ups and must give way after
 * a write. Both go through VHHostMatcher::matchingItems, which is given the source and a page's
 * host, and compare the uuids of what comes back.
 */
#include "support/HelperFakes.h"
#include "FolderOfType.h"
#include "VHDatabase.h"
#include "VHHostMatcher.h"
#include "VHLoginIndex.h"
#include "VHStoreLoginSource.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// What a page is offered when every login is looked at in turn: the rule the
// index must give the same answers as.
VHItemList walkedMatches(const VHLoginSource &source, const QString &pageHost)
{
    VHItemList result;
    source.forEachFolderChild([&](const VHItemPtr &item) {
        // Logins in the trash are passed over here, so an index that still offered one would
        // differ from this walk.
        if (!VHHostMatcher::isWebLogin(item) || item->dateTrashed() != 0)
            return;
        const QJsonValue url = VHHostMatcher::storedUrl(item);
        // An item without a stored address has no string here and matches no page, not even the
        // page with the empty host.
        if (url.isString() && VHHostMatcher::hostsMatch(pageHost, VHUtils::hostNameFromString(url.toString())))
            result.append(item);
    });
    return result;
}

// Keeps the order of the items, so comparing two of these lists also checks that the matches come
// in the same order.
QStringList uuids(const VHItemList &items)
{
    QStringList result;
    for (const VHItemPtr &item : items)
        result.append(item->uuid());
    return result;
}

// Hosts that exercise the matching rule: sites with sub-domains, look-alikes of
// them, public suffixes, private suffixes, single labels, addresses, IDN.
const QStringList HostPool = {
    QStringLiteral("bank.com"), QStringLiteral("login.bank.com"), QStringLiteral("a.login.bank.com"),
    QStringLiteral("evilbank.com"), QStringLiteral("bank.com.evil.net"), QStringLiteral("com"),
    QStringLiteral("co.uk"), QStringLiteral("bank.co.uk"), QStringLiteral("www.bank.co.uk"),
    QStringLiteral("github.io"), QStringLiteral("alice.github.io"), QStringLiteral("pages.alice.github.io"),
    QStringLiteral("nas"), QStringLiteral("box.nas"), QStringLiteral("192.168.1.10"), QStringLiteral("127.0.0.1"),
    QStringLiteral("BANK.COM"), QStringLiteral("bank.com."), QStringLiteral("bücher.de"),
    QStringLiteral("www.bücher.de"), QStringLiteral("xn--bcher-kva.de"), QStringLiteral("example.com"),
    QStringLiteral("site1.example.com"), QStringLiteral("x.site1.example.com"), QStringLiteral(""),
};

QString randomUrl(QRandomGenerator &random)
{
    const QString host = HostPool.at(random.bounded(int(HostPool.size())));
    switch (random.bounded(4)) {
    case 0:
        return host;
    case 1:
        return QStringLiteral("https://") + host + QStringLiteral("/login");
    case 2:
        return QStringLiteral("http://") + host + QStringLiteral(":8080/");
    default:
        return QStringLiteral("https://user@") + host;
    }
}

// A web login, trashed or not, its address in "fields" or (older files) in its data.
VHItemPtr randomLogin(QRandomGenerator &random)
{
    const qint64 type = random.bounded(5) == 0 ? 1002 : VHHostMatcher::WebLoginType;
    VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("login"), type);
    const QString url = randomUrl(random);
    // About one login in four has its address directly in the data. "fields" is removed as well,
    // so that the address can be found in that one place only.
    if (random.bounded(4) == 0) {
        QJsonObject data = item->data();
        data.remove(QStringLiteral("fields"));
        data.insert(QStringLiteral("url"), url);
        item->setData(data);
    } else if (random.bounded(10) != 0) {
        // One in ten of the remaining logins gets no address at all, to cover items that the index
        // has nothing to file under.
        item->setField(QStringLiteral("url"), url);
    }
    if (random.bounded(6) == 0)
        item->setDateTrashed(700000000);
    return item;
}

TEST(LoginIndex, AnswersWhatAWalkOverEveryLoginAnswers)
{
    // The seeds are fixed, so a failure can be repeated; the trace below names the seed and the
    // page. With up to 4 folders of 0 to 59 logins, small and empty sources occur as well.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        FakeLoginSource source;
        const int folders = 1 + random.bounded(4);
        for (int f = 0; f < folders; ++f) {
            const VHItemPtr folder = source.addFolder(QStringLiteral("Folder %1").arg(f));
            const int logins = random.bounded(60);
            for (int i = 0; i < logins; ++i)
                source.addChild(folder, randomLogin(random));
        }
        // Taken after the last child is added, so it covers the complete source.
        const std::shared_ptr<const VHLoginIndex> index = source.loginIndex();
        for (const QString &page : HostPool) {
            SCOPED_TRACE(QStringLiteral("seed %1, page \"%2\"").arg(seed).arg(page).toStdString());
            EXPECT_EQ(uuids(VHHostMatcher::matchingItems(source, page)), uuids(walkedMatches(source, page)));
        }
        VHItemList children;
        source.forEachFolderChild([&](const VHItemPtr &item) { children.append(item); });
        // Looking up by uuid has to find each child, including trashed ones and those without an
        // address, which matchingItems would leave out.
        for (const VHItemPtr &item : children)
            EXPECT_EQ(index->itemByUuid(item->uuid()), source.itemByUuid(item->uuid()));
        EXPECT_EQ(index->itemByUuid(QStringLiteral("no such uuid")), nullptr);
    }
}

class StoreLoginSourceTest : public ::testing::Test
{
protected:
    // The storage type and place are set before the database is created there. The folder for web
    // logins can be fetched only afterwards, as it comes with the default database.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store.setStorageType(VHDatabaseStorageTypeDropbox);
        m_store.setStorageURL(m_dir.path());
        VHError error;
        ASSERT_TRUE(m_store.setupDefaultDatabaseWithPassword(QStringLiteral("index test"), &error))
            << error.toString().toStdString();
        m_logins = folderOfType(m_store, VHFolderTypeWebLogins);
        ASSERT_TRUE(m_logins);
    }

    // Saves under the store's own lock. The failure check is an EXPECT because an ASSERT can be
    // used only in functions that return nothing.
    VHItemPtr save(const QString &url)
    {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("a login"), VHHostMatcher::WebLoginType);
        item->setField(QStringLiteral("url"), url);
        item->setParentItem(m_logins);
        VHError error;
        std::lock_guard locked(m_store);
        EXPECT_TRUE(m_store.saveItem(item, &error)) << error.toString().toStdString();
        return item;
    }

    // The order of these members matters: the source refers to the store and the store has its
    // files in the directory, so destruction in reverse order takes each away before what it
    // needs.
    QTemporaryDir m_dir;
    VHDatabase m_store;
    VHItemPtr m_logins;
    VHStoreLoginSource m_source{m_store, [] { return VHHelperLockState::Unlocked; }};
};

// The index is kept until the records change: every write is seen by the next
// look-up, and look-ups between writes share one index.
TEST_F(StoreLoginSourceTest, LookUpsSeeEveryWriteAndShareOneIndexBetweenThem)
{
    // Looking up before the first write gives the source a chance to keep an empty index, which
    // the look-up after the save must not use.
    EXPECT_TRUE(VHHostMatcher::matchingItems(m_source, QStringLiteral("bank.com")).isEmpty());
    const VHItemPtr first = save(QStringLiteral("https://login.bank.com/"));
    EXPECT_EQ(uuids(VHHostMatcher::matchingItems(m_source, QStringLiteral("bank.com"))), QStringList{first->uuid()});
    EXPECT_EQ(m_source.itemByUuid(first->uuid()), first);
    EXPECT_EQ(m_source.loginIndex(), m_source.loginIndex());
    // The index kept is handed out without a build only while no write came since.
    EXPECT_EQ(m_source.currentLoginIndex(), m_source.loginIndex());

    const VHItemPtr second = save(QStringLiteral("bank.com"));
    // Has to be checked before the next matchingItems call, as that call builds a new index and
    // there would be a current one again.
    EXPECT_EQ(m_source.currentLoginIndex(), nullptr);
    EXPECT_EQ(uuids(VHHostMatcher::matchingItems(m_source, QStringLiteral("a.login.bank.com"))),
              (QStringList{first->uuid(), second->uuid()}));
    EXPECT_EQ(uuids(VHHostMatcher::matchingItems(m_source, QStringLiteral("www.bank.com"))), QStringList{second->uuid()});

    // Moved to another site, then trashed: each is seen at once.
    first->setField(QStringLiteral("url"), QStringLiteral("https://other.org/"));
    {
        VHError error;
        std::lock_guard locked(m_store);
        ASSERT_TRUE(m_store.saveItem(first, &error));
    }
    // The first login has to be gone from its old site as well as present on the new one; the last
    // check below covers the new site.
    EXPECT_EQ(uuids(VHHostMatcher::matchingItems(m_source, QStringLiteral("bank.com"))), QStringList{second->uuid()});
    second->setDateTrashed(VHItem::now());
    {
        VHError error;
        std::lock_guard locked(m_store);
        ASSERT_TRUE(m_store.saveItem(second, &error));
    }
    EXPECT_TRUE(VHHostMatcher::matchingItems(m_source, QStringLiteral("bank.com")).isEmpty());
    EXPECT_EQ(uuids(VHHostMatcher::matchingItems(m_source, QStringLiteral("other.org"))), QStringList{first->uuid()});
}

} // namespace
