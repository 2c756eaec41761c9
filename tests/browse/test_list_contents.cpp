// What the sidebar and the item list show of a store: which folders and items,
// in which order, with which titles, images and info lines, and the first
// screen of a long folder that the list shows ahead of the rest.
#include "FolderOfType.h"
#include "StoreTestSupport.h"
#include "RowFixtures.h"
#include "VHItemListPresenter.h"
#include "VHRowFetcher.h"
#include "VHRowLoader.h"
#include "VHSidebarPresenter.h"
#include "VHTypes.h"

#include <QIcon>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// It is only used to set up the stores made in this test file, so its value has no bearing on the
// results.
const QString password = QStringLiteral("contents");

struct OpenStore
{
    // A constructor cannot use googletest's ASSERT macros, so a failed setup is reported with the
    // store's error text and the test runs on.
    OpenStore()
        : store(freshFolder(QStringLiteral("contents")))
    {
        VHError error;
        EXPECT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error)) << error.toString().toStdString();
    }

    // The leading :: picks the free function; without it the name would find this member, which
    // takes one argument.
    VHItemPtr folderOfType(qint64 type) { return ::folderOfType(*store.database, type); }

    // The item is saved before it is returned. A test that changes it afterwards, for instance
    // with a trash date, has to save it again.
    VHItemPtr add(qint64 folderType, const QString &title, qint64 type, const QJsonObject &fields = {})
    {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setParentItem(folderOfType(folderType));
        for (auto it = fields.begin(); it != fields.end(); ++it)
            item->setField(it.key(), it.value());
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

// A list that records the rows and the selected uuid of each refill it puts in.
struct RecordedList
{
    // The connected lambda holds `this`, so the object must stay where it was made; the tests use
    // it as a local variable. With the default of 3 rows a screen, a folder comes in two steps
    // from 7 rows on.
    explicit RecordedList(VHDatabase &store, int firstScreenRows = 3)
        : list(store)
    {
        list.setFirstScreenRows(firstScreenRows);
        // The list is also the connection's context object, so the connection ends with it.
        QObject::connect(&list, &VHItemListPresenter::rowsApplied, &list, [this] {
            // Titles and selection are recorded at the same moment, so entry n of `shown` and
            // entry n of `selected` describe the same refill.
            shown.append(titles(list.model().rows()));
            selected.append(list.selectedUuid());
            // This runs inside the signal of the first refill, before anything later can be
            // delivered, which lets a test act exactly between the first screen and the whole
            // list. An unset function is skipped.
            if (afterFirst && shown.size() == 1)
                afterFirst();
        });
    }

    VHItemListPresenter list;
    QList<QStringList> shown;
    QStringList selected;
    std::function<void()> afterFirst;
};

} // namespace

TEST(ListContents, ALongFolderShowsTheRowsThatSortFirstAndThenTheWholeList)
{
    OpenStore s;
    // Eight logins in no order of their titles, one of them in the Trash, and
    // notes elsewhere: the first screen is the top of the folder's own list.
    QList<VHItemPtr> logins;
    for (const char *title : {"kilo", "Bravo", "echo", "alpha", "juliet", "Delta", "hotel", "golf"})
        logins.append(s.add(VHFolderTypeWebLogins, QString::fromUtf8(title), VHItemTypeWebLogin));
    for (const char *title : {"a note", "another note"})
        s.add(VHFolderTypeNotes, QString::fromUtf8(title), VHItemTypeNote);
    // By title this item would come first, so it would show at the top of the first screen if
    // trashed items were not left out there.
    const VHItemPtr trashed = s.add(VHFolderTypeWebLogins, QStringLiteral("aardvark"), VHItemTypeWebLogin);
    trashed->setDateTrashed(7);
    ASSERT_TRUE(s.store.database->saveItem(trashed));
    const VHItemRow folder = VHItemRow::fromItem(*s.folderOfType(VHFolderTypeWebLogins));

    struct Case
    {
        VHSortKey sorting;
        bool descending;
        QString select; // by title, the item selected before the rows come
    };
    const Case cases[] = {
        {VHSortKey::Title, false, QStringLiteral("Bravo")},   // in the first screen
        {VHSortKey::Title, true, QStringLiteral("Bravo")},    // in the rest
        {VHSortKey::DateCreated, true, QStringLiteral("kilo")},
        {VHSortKey::DateModified, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sorting " << qint64(c.sorting) << (c.descending ? " descending" : ""));
        // The expected order is what the loader gives for the same folder, key and direction, so
        // the test compares the list in steps with the list loaded at once.
        const QStringList expected = titles(VHRowLoader::loadItems(*s.store.database, folder.uuid(),
                                                                   VHFolderTypeWebLogins, c.sorting, c.descending));
        // Nine logins were added and one of them is trashed. Eight is more than two screens of
        // three, so two steps are due.
        ASSERT_EQ(expected.size(), 8);
        QString selectUuid;
        // With no title to select, nothing matches and the uuid stays empty, which asks for no
        // selection.
        for (const VHItemPtr &login : logins) {
            if (login->title() == c.select)
                selectUuid = login->uuid();
        }
        RecordedList recorded(*s.store.database);
        // The sorting is set before the folder, so that the one request for rows already uses it.
        recorded.list.setSorting(c.sorting, c.descending);
        // As after an unlock: the folder, then the item to select once it is listed.
        recorded.list.setFolder(folder);
        // The rows have not come yet, so the list must remember the wish and fulfil it in the
        // refill that brings the row.
        recorded.list.selectItemWithUID(selectUuid);
        ASSERT_TRUE(recorded.list.fetcher().waitIdle());
        // The first step is exactly the top three of the final order, so rows already on the
        // screen do not move when the rest arrives.
        EXPECT_EQ(recorded.shown, (QList<QStringList>{expected.mid(0, 3), expected}));
        // Ascending by title, Bravo is at index 1 and selected from the first step. Descending, it
        // is at index 6, so the first step has no selection and the second has it. An empty title
        // gives index -1 and an empty uuid, so both entries are empty.
        const bool inFirst = expected.indexOf(c.select) < 3;
        EXPECT_EQ(recorded.selected, (QStringList{inFirst ? selectUuid : QString(), selectUuid}));

        // Another sort of the same folder takes the whole list in one step.
        recorded.shown.clear();
        // Only the direction is turned round, which is enough to ask for the rows again. The
        // record was cleared, so one entry means one step.
        recorded.list.setSorting(c.sorting, !c.descending);
        ASSERT_TRUE(recorded.list.fetcher().waitIdle());
        ASSERT_EQ(recorded.shown.size(), 1);
        EXPECT_EQ(recorded.shown.first().size(), 8);
    }

    // A folder no longer than two screens comes in one step.
    RecordedList whole(*s.store.database, 4);
    whole.list.setFolder(folder);
    ASSERT_TRUE(whole.list.fetcher().waitIdle());
    // Eight rows are exactly two screens of four, the longest folder that still comes at once.
    EXPECT_EQ(whole.shown.size(), 1);
}

TEST(ListContents, AChangeThatComesBeforeTheWholeListDropsTheFirstScreenOrBuildsOnIt)
{
    OpenStore s;
    // Eight items in each folder are more than two screens of three, so both would come in two
    // steps.
    for (int i = 0; i < 8; ++i) {
        s.add(VHFolderTypeWebLogins, QStringLiteral("login %1").arg(i), VHItemTypeWebLogin);
        s.add(VHFolderTypeNotes, QStringLiteral("note %1").arg(i), VHItemTypeNote);
    }
    const VHItemRow logins = VHItemRow::fromItem(*s.folderOfType(VHFolderTypeWebLogins));
    const VHItemRow notes = VHItemRow::fromItem(*s.folderOfType(VHFolderTypeNotes));
    // The store is read when this is called and not when it is defined, so a call after a write
    // includes that write.
    const auto listOf = [&](const VHItemRow &folder) {
        return titles(VHRowLoader::loadItems(*s.store.database, folder.uuid(), folder.type(), VHSortKey::Title, false));
    };

    // Another folder, or a search, asked for before the rows came: nothing of
    // the first folder shows.
    {
        RecordedList recorded(*s.store.database);
        recorded.list.setFolder(logins);
        recorded.list.setFolder(notes);
        ASSERT_TRUE(recorded.list.fetcher().waitIdle());
        // Had the request for the logins not been dropped, their titles would stand before those
        // of the notes.
        EXPECT_EQ(recorded.shown, (QList<QStringList>{listOf(notes).mid(0, 3), listOf(notes)}));
    }
    {
        RecordedList recorded(*s.store.database);
        recorded.list.setFolder(logins);
        VHItemRow::Source search;
        search.uuid = QStringLiteral("SEARCH");
        search.type = VHFolderTypeSearchResults;
        // The search text is handed over as a function, and it is set before the folder so that it
        // is there when the search is asked for.
        recorded.list.setSearchText([] { return QStringLiteral("note 7"); });
        recorded.list.setFolder(VHItemRow(search));
        ASSERT_TRUE(recorded.list.fetcher().waitIdle());
        // The one match comes in a single step, and the logins requested before it leave no entry.
        EXPECT_EQ(recorded.shown, (QList<QStringList>{{QStringLiteral("note 7")}}));
    }

    // A write that comes while the first screen shows: the list goes on from
    // it to the whole folder with the write in it.
    RecordedList recorded(*s.store.database);
    // Saving here puts the write after the first screen and before the whole list is applied;
    // update() then asks for the rows again.
    recorded.afterFirst = [&] {
        s.add(VHFolderTypeWebLogins, QStringLiteral("a login that sorts first"), VHItemTypeWebLogin);
        recorded.list.update();
    };
    recorded.list.setFolder(logins);
    ASSERT_TRUE(recorded.list.fetcher().waitIdle());
    // Two entries and not three: the whole list without the new login never shows.
    ASSERT_EQ(recorded.shown.size(), 2);
    // The list is read after the write, so the new login is at index 0. Skipping it leaves "login
    // 0", "login 1" and "login 2", which is what the first screen showed before the write.
    EXPECT_EQ(recorded.shown.first(), listOf(logins).mid(1, 3));
    EXPECT_EQ(recorded.shown.last(), listOf(logins));
}

TEST(ListContents, APartOfARefillShowsBeforeItsResultAndNeverAfterANewerRequest)
{
    // The changes are computed from an empty list, so they hold just the rows of these letters:
    // "AB" gives two rows, which uuidsOf() writes as "A B".
    const auto rowsOf = [](const char *letters) { return VHRowChanges::compute({}, true, letterRows(letters)); };
    VHRowFetcher fetcher;
    QStringList delivered;
    // The same function receives the parts and the results, so `delivered` keeps them in the order
    // they arrived.
    const auto record = [&](const VHRowChanges &changes) { delivered.append(uuidsOf(changes.rows())); };

    // A job that publishes a part and then its result.
    fetcher.fetch([&] {
        // The publisher is obtained while the request is being made and moves into the job with
        // it, which ties the parts it publishes to this request.
        return VHRowFetcher::Task{[publish = fetcher.publisher(), &rowsOf] {
                                      publish(rowsOf("A"));
                                      return rowsOf("AB");
                                  },
                                  record, record};
    });
    ASSERT_TRUE(fetcher.waitIdle());
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("A"), QStringLiteral("A B")}));

    // A job whose part is queued when a newer request comes: neither shows.
    delivered.clear();
    // The mutex guards the two flags, which make the order certain: the part is published, then
    // the newer request is made, and only then does the older job return its result.
    std::mutex mutex;
    std::condition_variable changed;
    bool published = false;
    bool newerAsked = false;
    fetcher.fetch([&] {
        return VHRowFetcher::Task{[&, publish = fetcher.publisher()] {
                                      publish(rowsOf("C"));
                                      std::unique_lock lock(mutex);
                                      published = true;
                                      changed.notify_all();
                                      // The mutex is released while waiting, and the condition is
                                      // checked again at each wake-up, so a spurious one does no
                                      // harm.
                                      changed.wait(lock, [&] { return newerAsked; });
                                      return rowsOf("CD");
                                  },
                                  record, record};
    });
    {
        std::unique_lock lock(mutex);
        // This blocks the test's thread without processing events, so the part of the older job
        // stays queued and undelivered when the newer request is made.
        changed.wait(lock, [&] { return published; });
    }
    // The older job is still waiting at this point. The request must not wait for it to end, or
    // neither would go on.
    fetcher.fetch([&] { return VHRowFetcher::Task{[&rowsOf] { return rowsOf("E"); }, record, record}; });
    {
        std::lock_guard lock(mutex);
        // The flag is set under the mutex, so the job cannot miss the change between its check and
        // its sleep.
        newerAsked = true;
    }
    changed.notify_all();
    ASSERT_TRUE(fetcher.waitIdle());
    // Neither the queued part "C" nor the late result "C D" may show, even though the older job
    // ran to its end.
    EXPECT_EQ(delivered, QStringList{QStringLiteral("E")});
}

TEST(ListContents, TheSidebarListsEveryFolderInItsOrderWithTheFixedWordsOfTrashAndFavorites)
{
    OpenStore s;
    // Stored titles that are not shown, a folder type without an image, and one
    // placed between others by its sortIndex.
    const VHItemPtr trash = s.folderOfType(VHFolderTypeTrash);
    trash->setTitle(QStringLiteral("Bin"));
    const VHItemPtr favorites = s.folderOfType(VHFolderTypeFavorites);
    favorites->setTitle(QStringLiteral("Faves"));
    // The last two arguments are the type, 7, which has no image, and the sortIndex, 2, which it
    // shares with Wallet.
    VHItemPtr seventh = VHItem::itemWithTitle(QStringLiteral("Odd"), 7, 2);
    ASSERT_TRUE(s.store.database->saveItems({trash, favorites, seventh}));

    VHSidebarPresenter sidebar(*s.store.database);
    sidebar.update();
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    const VHFolderListModel &model = sidebar.model();
    QStringList shown;
    for (int i = 0; i < model.rowCount(); ++i)
        shown.append(model.data(model.index(i)).toString());
    // sortIndex 2 twice (Wallet and Odd): the uuid decides, so only check the rest.
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.first(), QStringLiteral("Favorites"));
    EXPECT_EQ(shown.last(), QStringLiteral("Trash"));
    EXPECT_EQ(shown.at(1), QStringLiteral("Web Logins"));
    // Positions 2 and 3 are Wallet and Odd in either order, so only the presence of Odd among them
    // is checked.
    EXPECT_TRUE(shown.mid(2, 2).contains(QStringLiteral("Odd")));
    EXPECT_EQ(shown.mid(4), (QStringList{QStringLiteral("Accounts"), QStringLiteral("Other"), QStringLiteral("Notes"),
                                         QStringLiteral("Pictures"), QStringLiteral("Documents"), QStringLiteral("Trash")}));
    const int odd = model.rowOfUuid(seventh->uuid());
    // A type without an image gives a null icon, while the row itself is still listed.
    EXPECT_TRUE(model.data(model.index(odd), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.data(model.index(0), Qt::DecorationRole).value<QIcon>().isNull());
    // The spoken text follows the shown word and not the stored title "Faves".
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), QStringLiteral("Favorites"));
}

TEST(ListContents, EachFolderFavoritesAndTrashListTheirItems)
{
    OpenStore s;
    const VHItemPtr plain = s.add(VHFolderTypeWebLogins, QStringLiteral("plain"), VHItemTypeWebLogin);
    const VHItemPtr favorite = s.add(VHFolderTypeWebLogins, QStringLiteral("favourite"), VHItemTypeWebLogin);
    const VHItemPtr favoriteNote = s.add(VHFolderTypeNotes, QStringLiteral("favourite note"), VHItemTypeNote);
    const VHItemPtr trashed = s.add(VHFolderTypeWebLogins, QStringLiteral("trashed"), VHItemTypeWebLogin);
    // This item meets the conditions of both Favorites and Trash. The cases below expect it in the
    // Trash alone: the Wallet folder is empty and Favorites leaves it out.
    const VHItemPtr both = s.add(VHFolderTypeWallet, QStringLiteral("favourite and trashed"), VHItemTypeCreditCard);
    favorite->setDateFavorited(5);
    favoriteNote->setDateFavorited(6);
    trashed->setDateTrashed(7);
    both->setDateFavorited(8);
    both->setDateTrashed(9);
    // `plain` is not in this list, since nothing has changed in it since add() saved it.
    ASSERT_TRUE(s.store.database->saveItems({favorite, favoriteNote, trashed, both}));

    struct Case
    {
        qint64 folderType;
        QStringList expected; // by title
    };
    const Case cases[] = {
        {VHFolderTypeWebLogins, {QStringLiteral("favourite"), QStringLiteral("plain")}},
        {VHFolderTypeWallet, {}},
        {VHFolderTypeFavorites, {QStringLiteral("favourite"), QStringLiteral("favourite note")}},
        {VHFolderTypeTrash, {QStringLiteral("favourite and trashed"), QStringLiteral("trashed")}},
        {0, {}}, // no folder
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folderType);
        // Type 0 stands for no folder here, so the loader is called with an empty uuid and must
        // return no rows.
        const VHItemPtr folder = c.folderType ? s.folderOfType(c.folderType) : nullptr;
        const VHItemRows rows = VHRowLoader::loadItems(*s.store.database, folder ? folder->uuid() : QString(),
                                                       c.folderType, VHSortKey::Title, false);
        EXPECT_EQ(titles(rows), c.expected);
    }
    // A folder the store no longer holds lists nothing.
    EXPECT_TRUE(VHRowLoader::loadItems(*s.store.database, QStringLiteral("6B0F0F0F-0000-0000-0000-000000000000"),
                                       VHFolderTypeWebLogins, VHSortKey::Title, false).isEmpty());
}

TEST(ListContents, InfoLinesComeFromTheFieldsOrTheTypeAndAttachmentsCount)
{
    OpenStore s;
    const VHItemPtr album = s.add(VHFolderTypePictures, QStringLiteral("album"), VHItemTypeImages);
    // Pictures are items whose parent is the album, and the album's info line counts them: two
    // give "2 items", one gives the singular, none gives "No items".
    for (int pictures = 0; pictures < 2; ++pictures) {
        VHItemPtr picture = VHItem::itemWithTitle(QStringLiteral("picture"));
        picture->setParentItem(album);
        ASSERT_TRUE(s.store.database->saveItem(picture));
    }
    const VHItemPtr single = s.add(VHFolderTypePictures, QStringLiteral("single"), VHItemTypeImages);
    VHItemPtr picture = VHItem::itemWithTitle(QStringLiteral("picture"));
    picture->setParentItem(single);
    ASSERT_TRUE(s.store.database->saveItem(picture));
    s.add(VHFolderTypePictures, QStringLiteral("empty"), VHItemTypeImages);
    // With both fields present the user name wins over the note.
    s.add(VHFolderTypeWebLogins, QStringLiteral("login"), VHItemTypeWebLogin,
          {{QStringLiteral("username"), QStringLiteral("ann")}, {QStringLiteral("note"), QStringLiteral("a note")}});
    // Only the text before the line break may show, as an info line has room for one line.
    s.add(VHFolderTypeWebLogins, QStringLiteral("note only"), VHItemTypeWebLogin,
          {{QStringLiteral("note"), QStringLiteral("first line\nsecond line")}});
    s.add(VHFolderTypeWebLogins, QStringLiteral("bare"), VHItemTypeWebLogin);
    // The user name is an array and not text, so it is passed over and the name of the type shows,
    // as for an item without fields.
    s.add(VHFolderTypeWebLogins, QStringLiteral("malformed"), VHItemTypeWebLogin,
          {{QStringLiteral("username"), QJsonArray{1, 2}}});
    // Without a known type and without fields there is nothing to show, and the info line is
    // empty.
    s.add(VHFolderTypeWebLogins, QStringLiteral("unknown type"), 1999);

    struct Case
    {
        qint64 folderType;
        const char *title;
        QString info;
    };
    const Case cases[] = {
        {VHFolderTypePictures, "album", QStringLiteral("2 items")},
        {VHFolderTypePictures, "single", QStringLiteral("1 item")},
        {VHFolderTypePictures, "empty", QStringLiteral("No items")},
        {VHFolderTypeWebLogins, "login", QStringLiteral("ann")},
        {VHFolderTypeWebLogins, "note only", QStringLiteral("first line")},
        {VHFolderTypeWebLogins, "bare", QStringLiteral("Web Login")},
        {VHFolderTypeWebLogins, "malformed", QStringLiteral("Web Login")},
        {VHFolderTypeWebLogins, "unknown type", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const VHItemRows rows =
            VHRowLoader::loadItems(*s.store.database, s.folderOfType(c.folderType)->uuid(), c.folderType, VHSortKey::Title, false);
        // Titles are unique within each folder here, so the first match is the right row.
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const VHItemRow &r) { return r.title() == QString::fromUtf8(c.title); });
        // A missing row ends the test here, before the end iterator would be dereferenced.
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->info(), c.info);
    }
}

TEST(ListContents, ThePlaceholderSaysWhyTheListIsEmpty)
{
    OpenStore s;
    s.add(VHFolderTypeWallet, QStringLiteral("card"), VHItemTypeCreditCard);
    VHItemListPresenter items(*s.store.database);
    // No folder has been set yet, which has a text of its own and allows no adding. The square
    // brackets are part of the text.
    EXPECT_EQ(items.placeholderText(), QStringLiteral("No [selection]"));
    EXPECT_FALSE(items.canAddItems());

    VHSidebarPresenter sidebar(*s.store.database);
    sidebar.update();
    // The sidebar needs its rows before a folder can be selected in it by uuid.
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    struct Case
    {
        qint64 folderType;
        QString text;
        bool canAdd;
    };
    // Trash and Favorites take no new items, so their texts do not mention the button. Wallet
    // shows that a list with rows has no placeholder but can still be added to.
    const Case cases[] = {
        {VHFolderTypeTrash, QStringLiteral("Trash is [empty]"), false},
        {VHFolderTypeFavorites, QStringLiteral("No [items]"), false},
        {VHFolderTypePictures, QStringLiteral("Click on the [+] button\nto add a [new album]"), true},
        {VHFolderTypeDocuments, QStringLiteral("Click on the [+] button\nto add a [new folder]"), true},
        {VHFolderTypeNotes, QStringLiteral("Click on the [+] button\nto add a [new note]"), true},
        {VHFolderTypeAccounts, QStringLiteral("Click on the [+] button\nto add a [new item]"), true},
        {VHFolderTypeWallet, QString(), true}, // it lists its card
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folderType);
        sidebar.selectItemWithUID(s.folderOfType(c.folderType)->uuid());
        // The folder goes from the sidebar's selection to the list by hand here, as no window
        // connects the two.
        items.setFolder(sidebar.selectedFolder());
        // The text depends on whether rows came, so the refill has to be finished before it is
        // read.
        ASSERT_TRUE(items.fetcher().waitIdle());
        EXPECT_EQ(items.placeholderText(), c.text);
        EXPECT_EQ(items.canAddItems(), c.canAdd);
    }
}
