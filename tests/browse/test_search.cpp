// The search: which records match a text, what the search finds in a store, and
// the life of the sidebar's search row.
#include "StoreTestSupport.h"
#include "VHRowLoader.h"
#include "VHSidebarPresenter.h"
#include "VHTypes.h"
#include "VHViewController.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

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

    VHItemPtr folderOfType(qint64 type)
    {
        std::lock_guard locked(*store.database);
        for (const VHItemPtr &folder : store.database->folderItems()) {
            if (folder->type() == type)
                return folder;
        }
        return nullptr;
    }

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
                                              VHViewController::SortByTitle, false)),
              (QStringList{QStringLiteral("note"), QStringLiteral("SHOP A"), QStringLiteral("Shop b")}));
    EXPECT_TRUE(VHRowLoader::searchItems(*s.store.database, QString(), VHViewController::SortByTitle, false).isEmpty());
}

TEST(Search, AStoreWithoutRecordsFindsNothing)
{
    // Never set up: no folders at all, not even Favorites and Trash.
    TestStore empty(freshFolder(QStringLiteral("search-empty")));
    EXPECT_TRUE(VHRowLoader::searchItems(*empty.database, QStringLiteral("a"), VHViewController::SortByTitle, false)
                    .isEmpty());
    VHSidebarPresenter sidebar(*empty.database);
    sidebar.setSearchText(QStringLiteral("a"));
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    ASSERT_EQ(sidebar.model().rowCount(), 1);
    EXPECT_EQ(sidebar.selectedUuid(), sidebar.searchUuid());
    sidebar.setSearchText(QString());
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
    QSignalSpy changed(&sidebar, &VHSidebarPresenter::searchChanged);

    // First character: the row comes first and is selected; the second keeps it.
    sidebar.setSearchText(QStringLiteral("s"));
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    const QString row = sidebar.searchUuid();
    ASSERT_FALSE(row.isEmpty());
    ASSERT_EQ(sidebar.model().rowCount(), folders + 1);
    EXPECT_EQ(sidebar.model().rowAt(0).uuid(), row);
    EXPECT_EQ(sidebar.model().rowAt(0).type(), VHFolderTypeSearchResults);
    EXPECT_EQ(sidebar.selectedUuid(), row);
    sidebar.setSearchText(QStringLiteral("sh"));
    EXPECT_EQ(sidebar.searchUuid(), row);
    EXPECT_EQ(sidebar.searchText(), QStringLiteral("sh"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(sidebar.rememberedUuid(), logins->uuid());

    // A refill from the store keeps the search going.
    sidebar.update();
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    EXPECT_EQ(sidebar.model().rowAt(0).uuid(), row);
    EXPECT_EQ(sidebar.selectedUuid(), row);

    // A folder chosen during the search is the one remembered on the next key.
    sidebar.selectItemWithUID(notes->uuid());
    sidebar.setSearchText(QStringLiteral("sho"));
    EXPECT_EQ(sidebar.selectedUuid(), notes->uuid());
    EXPECT_EQ(sidebar.rememberedUuid(), notes->uuid());
    sidebar.selectItemWithUID(row);

    sidebar.setSearchText(QString());
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    EXPECT_EQ(sidebar.model().rowCount(), folders);
    EXPECT_EQ(sidebar.selectedUuid(), notes->uuid());
    EXPECT_TRUE(sidebar.searchUuid().isEmpty());
}
