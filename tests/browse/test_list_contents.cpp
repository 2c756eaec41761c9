// What the sidebar and the item list show of a store: which folders and items,
// in which order, with which titles, images and info lines.
#include "StoreTestSupport.h"
#include "VHItemListPresenter.h"
#include "VHRowLoader.h"
#include "VHSidebarPresenter.h"
#include "VHTypes.h"

#include <QIcon>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <mutex>

namespace {

const QString password = QStringLiteral("contents");

struct OpenStore
{
    OpenStore()
        : store(freshFolder(QStringLiteral("contents")))
    {
        VHError error;
        EXPECT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error)) << error.toString().toStdString();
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

} // namespace

TEST(ListContents, TheSidebarListsEveryFolderInItsOrderWithTheFixedWordsOfTrashAndFavorites)
{
    OpenStore s;
    // Stored titles that are not shown, a folder type without an image, and one
    // placed between others by its sortIndex.
    const VHItemPtr trash = s.folderOfType(VHFolderTypeTrash);
    trash->setTitle(QStringLiteral("Bin"));
    const VHItemPtr favorites = s.folderOfType(VHFolderTypeFavorites);
    favorites->setTitle(QStringLiteral("Faves"));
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
    EXPECT_TRUE(shown.mid(2, 2).contains(QStringLiteral("Odd")));
    EXPECT_EQ(shown.mid(4), (QStringList{QStringLiteral("Accounts"), QStringLiteral("Other"), QStringLiteral("Notes"),
                                         QStringLiteral("Pictures"), QStringLiteral("Documents"), QStringLiteral("Trash")}));
    const int odd = model.rowOfUuid(seventh->uuid());
    EXPECT_TRUE(model.data(model.index(odd), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.data(model.index(0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), QStringLiteral("Favorites"));
}

TEST(ListContents, EachFolderFavoritesAndTrashListTheirItems)
{
    OpenStore s;
    const VHItemPtr plain = s.add(VHFolderTypeWebLogins, QStringLiteral("plain"), VHItemTypeWebLogin);
    const VHItemPtr favorite = s.add(VHFolderTypeWebLogins, QStringLiteral("favourite"), VHItemTypeWebLogin);
    const VHItemPtr favoriteNote = s.add(VHFolderTypeNotes, QStringLiteral("favourite note"), VHItemTypeNote);
    const VHItemPtr trashed = s.add(VHFolderTypeWebLogins, QStringLiteral("trashed"), VHItemTypeWebLogin);
    const VHItemPtr both = s.add(VHFolderTypeWallet, QStringLiteral("favourite and trashed"), VHItemTypeCreditCard);
    favorite->setDateFavorited(5);
    favoriteNote->setDateFavorited(6);
    trashed->setDateTrashed(7);
    both->setDateFavorited(8);
    both->setDateTrashed(9);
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
    s.add(VHFolderTypeWebLogins, QStringLiteral("login"), VHItemTypeWebLogin,
          {{QStringLiteral("username"), QStringLiteral("ann")}, {QStringLiteral("note"), QStringLiteral("a note")}});
    s.add(VHFolderTypeWebLogins, QStringLiteral("note only"), VHItemTypeWebLogin,
          {{QStringLiteral("note"), QStringLiteral("first line\nsecond line")}});
    s.add(VHFolderTypeWebLogins, QStringLiteral("bare"), VHItemTypeWebLogin);
    s.add(VHFolderTypeWebLogins, QStringLiteral("malformed"), VHItemTypeWebLogin,
          {{QStringLiteral("username"), QJsonArray{1, 2}}});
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
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const VHItemRow &r) { return r.title() == QString::fromUtf8(c.title); });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->info(), c.info);
    }
}

TEST(ListContents, ThePlaceholderSaysWhyTheListIsEmpty)
{
    OpenStore s;
    s.add(VHFolderTypeWallet, QStringLiteral("card"), VHItemTypeCreditCard);
    VHItemListPresenter items(*s.store.database);
    EXPECT_EQ(items.placeholderText(), QStringLiteral("No [selection]"));
    EXPECT_FALSE(items.canAddItems());

    VHSidebarPresenter sidebar(*s.store.database);
    sidebar.update();
    ASSERT_TRUE(sidebar.fetcher().waitIdle());
    struct Case
    {
        qint64 folderType;
        QString text;
        bool canAdd;
    };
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
        items.setFolder(sidebar.selectedFolder());
        ASSERT_TRUE(items.fetcher().waitIdle());
        EXPECT_EQ(items.placeholderText(), c.text);
        EXPECT_EQ(items.canAddItems(), c.canAdd);
    }
}
