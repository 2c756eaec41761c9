// The search: which records match a text, what the search finds in a store, how
// the index it searches follows the store, a search that a newer keystroke
// supersedes, and the life of the sidebar's search row.
#include "FolderOfType.h"
#include "StoreTestSupport.h"
#include "VHItemListPresenter.h"
#include "VHRowFetcher.h"
#include "VHRowIndex.h"
#include "VHRowLoader.h"
#include "VHSidebarPresenter.h"
#include "VHTypes.h"
#include "VHViewController.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

const QString password = QStringLiteral("search");

VHItemRow::Source record(const QString &title, const QJsonObject &fields = {})
{
    VHItemRow::Source source;
    source.uuid = QStringLiteral("A");
    source.title = title;
    source.fields = fields;
    source.type = VHItemTypeWebLogin;
    return source;
}

struct SearchStore
{
    SearchStore()
        : store(freshFolder(QStringLiteral("search")))
    {
        VHError error;
        EXPECT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error))
            << error.toString().toStdString();
    }

    VHItemPtr folderOfType(qint64 type) { return ::folderOfType(*store.database, type); }

    VHItemPtr add(qint64 folderType, const QString &title, const QJsonObject &fields = {}, qint64 trashed = 0)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeWebLogin);
        item->setParentItem(folderOfType(folderType));
        for (auto it = fields.begin(); it != fields.end(); ++it)
            item->setField(it.key(), it.value());
        item->setDateTrashed(trashed);
        EXPECT_TRUE(store.database->saveItem(item));
        return item;
    }

    TestStore store;
};

QStringList titles(const VHItemRows &rows)
{
    QStringList out;
    for (const VHItemRow &row : rows)
        out.append(row.title());
    return out;
}

} // namespace

TEST(Search, MatchesUpperCasedTitlesAndStringFieldValues)
{
    struct Case
    {
        const char *name;
        VHItemRow::Source source;
        QString search;
        bool match;
    };
    const Case cases[] = {
        {"lower-case word inside a longer upper-case title", record(QStringLiteral("MYBANK LOGIN")),
         QStringLiteral("bank"), true},
        {"sharp s against its upper-case spelling", record(QStringLiteral("Straße 5")), QStringLiteral("STRASSE"),
         true},
        {"upper-case spelling against sharp s", record(QStringLiteral("STRASSE")), QStringLiteral("straße"), true},
        {"a string field value", record(QStringLiteral("x"), {{QStringLiteral("username"), QStringLiteral("Jane.Doe")}}),
         QStringLiteral("jane"), true},
        {"a number has no text to search", record(QStringLiteral("x"), {{QStringLiteral("pin"), 4711}}),
         QStringLiteral("471"), false},
        {"a fractional number has none either", record(QStringLiteral("x"), {{QStringLiteral("amount"), 12.5}}),
         QStringLiteral("2.5"), false},
        {"digits stored as a string", record(QStringLiteral("x"), {{QStringLiteral("pin"), QStringLiteral("4711")}}),
         QStringLiteral("471"), true},
        {"a check box has no text", record(QStringLiteral("x"), {{QStringLiteral("autoLogin"), true}}),
         QStringLiteral("true"), false},
        {"a list has no text of its own",
         record(QStringLiteral("x"), {{QStringLiteral("list"), QJsonArray{QStringLiteral("needle")}}}),
         QStringLiteral("needle"), false},
        {"plain substring, no diacritic folding", record(QStringLiteral("Café")), QStringLiteral("cafe"), false},
        {"no hit across the end of one value and the start of the next",
         record(QStringLiteral("abc"), {{QStringLiteral("username"), QStringLiteral("def")}}), QStringLiteral("cde"),
         false},
        {"a needle holding the character that joins the texts",
         record(QStringLiteral("abc"), {{QStringLiteral("username"), QStringLiteral("def")}}),
         QStringLiteral("c") + QChar(0xFFFF) + QStringLiteral("d"), false},
        {"a value holding that character itself",
         record(QStringLiteral("x"), {{QStringLiteral("note"), QString(QStringLiteral("a") + QChar(0xFFFF) + QStringLiteral("b"))}}),
         QStringLiteral("a") + QChar(0xFFFF) + QStringLiteral("B"), true},
        {"an empty search matches nothing", record(QStringLiteral("anything")), QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VHRowLoader::matches(c.source, c.search.toUpper()), c.match) << c.name;
}

TEST(Search, FindsUntrashedItemsOfEveryFolderOnceAndInListOrder)
{
    SearchStore s;
    s.add(VHFolderTypeWebLogins, QStringLiteral("Shop b"));
    s.add(VHFolderTypeNotes, QStringLiteral("note"), {{QStringLiteral("text"), QStringLiteral("my shop list")}});
    s.add(VHFolderTypeWallet, QStringLiteral("SHOP A"), {{QStringLiteral("name"), QStringLiteral("shop")}});
    s.add(VHFolderTypeWebLogins, QStringLiteral("shop trashed"), {}, 1000);
    s.add(VHFolderTypeWebLogins, QStringLiteral("other"));
    EXPECT_EQ(titles(VHRowLoader::searchItems(*s.store.database, QStringLiteral("shop"),
                                              VHSortKey::Title, false)),
              (QStringList{QStringLiteral("note"), QStringLiteral("SHOP A"), QStringLiteral("Shop b")}));
    EXPECT_TRUE(VHRowLoader::searchItems(*s.store.database, QString(), VHSortKey::Title, false).isEmpty());
}

TEST(Search, AStoreWithoutRecordsFindsNothing)
{
    // Never set up: no folders at all, not even Favorites and Trash.
    TestStore empty(freshFolder(QStringLiteral("search-empty")));
    EXPECT_TRUE(VHRowLoader::searchItems(*empty.database, QStringLiteral("a"), VHSortKey::Title, false)
                    .isEmpty());
    VHSidebarPresenter sidebar(*empty.database);
    sidebar.followSearchText(QStringLiteral("a"));
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    ASSERT_EQ(sidebar.model().rowCount(), 1);
    EXPECT_EQ(sidebar.selectedUuid(), sidebar.searchUuid());
    sidebar.followSearchText(QString());
    EXPECT_EQ(sidebar.model().rowCount(), 0);
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    EXPECT_EQ(sidebar.model().rowCount(), 0);
}

TEST(Search, TheSearchRowComesWithTheFirstCharacterAndClearingReturnsToTheFolderBefore)
{
    SearchStore s;
    const VHItemPtr logins = s.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr notes = s.folderOfType(VHFolderTypeNotes);
    VHSidebarPresenter sidebar(*s.store.database);
    sidebar.update();
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    const int folders = sidebar.model().rowCount();
    sidebar.selectItemWithUID(logins->uuid());
    QSignalSpy selected(&sidebar, &VHSidebarPresenter::selectionChanged);

    // First character: the row comes first and is selected at once, before
    // the rebuild it asks for; that rebuild keeps it, and so does a rebuild
    // in flight (a write announced), which read the folders without it.
    sidebar.update();
    sidebar.followSearchText(QStringLiteral("s"));
    const QString row = sidebar.searchUuid();
    ASSERT_FALSE(row.isEmpty());
    ASSERT_EQ(sidebar.model().rowCount(), folders + 1);
    EXPECT_EQ(sidebar.model().rowAt(0).uuid(), row);
    EXPECT_EQ(sidebar.model().rowAt(0).type(), VHFolderTypeSearchResults);
    EXPECT_EQ(sidebar.model().rowAt(0).title(), QStringLiteral("Search results"));
    EXPECT_EQ(sidebar.selectedUuid(), row);
    EXPECT_TRUE(sidebar.fetcher().isBusy());
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    ASSERT_EQ(sidebar.model().rowCount(), folders + 1);
    EXPECT_EQ(sidebar.model().rowAt(0).uuid(), row);
    EXPECT_EQ(sidebar.selectedUuid(), row);
    sidebar.followSearchText(QStringLiteral("sh"));
    EXPECT_EQ(sidebar.searchUuid(), row);
    EXPECT_EQ(sidebar.selectedUuid(), row);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(sidebar.rememberedUuid(), logins->uuid());

    // A refill from the store keeps the search going.
    sidebar.update();
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    EXPECT_EQ(sidebar.model().rowAt(0).uuid(), row);
    EXPECT_EQ(sidebar.selectedUuid(), row);

    // A folder chosen during the search is the one remembered on the next key.
    sidebar.selectItemWithUID(notes->uuid());
    sidebar.followSearchText(QStringLiteral("sho"));
    EXPECT_EQ(sidebar.selectedUuid(), notes->uuid());
    EXPECT_EQ(sidebar.rememberedUuid(), notes->uuid());
    sidebar.selectItemWithUID(row);

    // Cleared, the row goes at once, not after a rebuild, and the folder
    // before it is selected; a rebuild in flight, which read the folders with
    // it, does not bring it back.
    sidebar.update();
    sidebar.followSearchText(QString());
    EXPECT_EQ(sidebar.model().rowCount(), folders);
    EXPECT_EQ(sidebar.model().rowOfUuid(row), -1);
    EXPECT_EQ(sidebar.selectedUuid(), notes->uuid());
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    EXPECT_EQ(sidebar.model().rowOfUuid(row), -1);
    EXPECT_EQ(sidebar.model().rowCount(), folders);
    EXPECT_EQ(sidebar.selectedUuid(), notes->uuid());
    EXPECT_TRUE(sidebar.searchUuid().isEmpty());
}

TEST(Search, TheIndexFollowsTheStoreAndBuildsAgainOnlyWhatChanged)
{
    const QString folder = freshDatabase(QStringLiteral("search-index"), password);
    TestStore ours(folder);
    ours.database->setPassword(password);
    ASSERT_TRUE(ours.waitForState(VHDatabaseStateLoaded));
    VHDatabase &store = *ours.database;
    const VHItemPtr logins = folderOfType(store, VHFolderTypeWebLogins);
    ASSERT_TRUE(logins);
    const auto add = [&](const QString &title, const QJsonObject &fields) {
        VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeWebLogin);
        item->setParentItem(logins);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            item->setField(it.key(), it.value());
        EXPECT_TRUE(store.saveItem(item));
        return item;
    };
    const VHItemPtr alpha = add(QStringLiteral("Alpha"), {{QStringLiteral("username"), QStringLiteral("needle one")}});
    const VHItemPtr beta = add(QStringLiteral("Beta"), {});
    const VHItemPtr gamma = add(QStringLiteral("Gamma"), {});

    VHRowIndex index(store);
    const auto found = [&] { return titles(VHRowIndex::search(*index.contents(), QStringLiteral("needle")).value()); };
    const auto entryOf = [](const VHRowIndex::Contents &contents, const QString &uuid) {
        for (const VHRowIndex::Folder &f : contents.folders) {
            for (const VHRowIndex::EntryPtr &entry : f.items) {
                if (entry->row.uuid() == uuid)
                    return entry;
            }
        }
        return VHRowIndex::EntryPtr();
    };
    const VHRowIndex::ContentsPtr first = index.contents();
    EXPECT_EQ(found(), QStringList{QStringLiteral("Alpha")});
    // Nothing changed: the same contents, not a new walk.
    EXPECT_EQ(index.contents(), first);

    // This program's writes: a field gains the needle, an item goes to the Trash.
    VHItemPtr edited = beta->copy();
    edited->setField(QStringLiteral("notes"), QStringLiteral("a NEEDLE here"));
    ASSERT_TRUE(store.saveItem(edited));
    VHItemPtr trashed = alpha->copy();
    trashed->setDateTrashed(100);
    ASSERT_TRUE(store.saveItem(trashed));
    EXPECT_EQ(found(), QStringList{QStringLiteral("Beta")});
    // The item nobody touched kept what was built for it.
    EXPECT_EQ(entryOf(*index.contents(), gamma->uuid()), entryOf(*first, gamma->uuid()));
    EXPECT_NE(entryOf(*index.contents(), beta->uuid()), entryOf(*first, beta->uuid()));

    // The other program renames one item: the reload refreshes the record in
    // place, and the index builds that one again.
    const VHRowIndex::ContentsPtr beforePeer = index.contents();
    TestStore peer(folder);
    peer.database->setPassword(password);
    ASSERT_TRUE(peer.waitForState(VHDatabaseStateLoaded));
    VHItemPtr renamed;
    {
        std::lock_guard locked(*peer.database);
        renamed = peer.database->itemWithUID(gamma->uuid())->copy();
    }
    renamed->setTitle(QStringLiteral("Needle Gamma"));
    const int updates = ours.recorder->updates();
    ASSERT_TRUE(peer.database->saveItem(renamed));
    // Any pass of ours announces itself, also one that ended before the notice
    // of this write came: the wait is for the pass that entered the rename.
    const auto renamedHere = [&] {
        std::lock_guard locked(store);
        const VHItemPtr record = store.itemWithUID(gamma->uuid());
        return record && record->title() == QStringLiteral("Needle Gamma");
    };
    ASSERT_TRUE(waitFor([&] { return ours.recorder->updates() > updates && renamedHere() && !store.busy(); }));
    EXPECT_EQ(found(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Needle Gamma")}));
    EXPECT_EQ(entryOf(*index.contents(), beta->uuid()), entryOf(*beforePeer, beta->uuid()));

    // An item removed leaves the index.
    ASSERT_TRUE(store.deleteItems({beta}));
    EXPECT_EQ(found(), QStringList{QStringLiteral("Needle Gamma")});
    EXPECT_FALSE(entryOf(*index.contents(), beta->uuid()));
}

TEST(Search, ASearchThatANewerKeystrokeSupersedesGivesUpAndNeverShows)
{
    // The fetcher tells a running job that a newer request came, and drops what
    // it answers. The first job stands for a long search: it runs until the
    // newer request has been made.
    VHRowFetcher fetcher;
    std::mutex mutex;
    std::condition_variable newer;
    bool newerAsked = false;
    std::atomic<bool> gaveUp{false};
    QStringList delivered;
    fetcher.fetch([&] {
        const VHRowFetcher::Superseded superseded = fetcher.superseded();
        return VHRowFetcher::Task{[&, superseded] {
                                      std::unique_lock lock(mutex);
                                      newer.wait(lock, [&] { return newerAsked; });
                                      gaveUp = superseded();
                                      return VHRowChanges();
                                  },
                                  [&](const VHRowChanges &) { delivered.append(QStringLiteral("z")); }};
    });
    fetcher.fetch([&] {
        return VHRowFetcher::Task{[] { return VHRowChanges(); },
                                  [&](const VHRowChanges &) { delivered.append(QStringLiteral("ze")); }};
    });
    {
        std::lock_guard lock(mutex);
        newerAsked = true;
    }
    newer.notify_all();
    ASSERT_TRUE(fetcher.waitIdle());
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(delivered, QStringList{QStringLiteral("ze")});

    // The index's search gives up when asked to.
    SearchStore s;
    s.add(VHFolderTypeWebLogins, QStringLiteral("zephyr"));
    VHRowIndex index(*s.store.database);
    EXPECT_FALSE(VHRowIndex::search(*index.contents(), QStringLiteral("zephyr"), [] { return true; }));
    EXPECT_EQ(titles(VHRowIndex::search(*index.contents(), QStringLiteral("zephyr"), [] { return false; }).value()),
              QStringList{QStringLiteral("zephyr")});

    // A burst of keystrokes on the item list: only the last one's hits show,
    // the rows of the searches before never do.
    s.add(VHFolderTypeWebLogins, QStringLiteral("zebra"));
    s.add(VHFolderTypeNotes, QStringLiteral("zephyr note"));
    VHItemListPresenter list(*s.store.database);
    VHItemRow::Source search;
    search.uuid = QStringLiteral("SEARCH");
    search.type = VHFolderTypeSearchResults;
    QString typed = QStringLiteral("z");
    list.setSearchText([&typed] { return typed; });
    list.setFolder(VHItemRow(search));
    QList<QStringList> shown;
    QObject::connect(&list, &VHItemListPresenter::rowsApplied, &list,
                     [&] { shown.append(titles(list.model().rows())); });
    for (const QString &next : {QStringLiteral("ze"), QStringLiteral("zep"), QStringLiteral("zeph")}) {
        typed = next;
        list.update();
    }
    ASSERT_TRUE(list.fetcher().waitIdle());
    EXPECT_EQ(shown, (QList<QStringList>{{QStringLiteral("zephyr"), QStringLiteral("zephyr note")}}));
}
