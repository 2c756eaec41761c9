// What the login chooser lists, and the info line of its rows.
#include "support/HelperFakes.h"

#include "VHChooserList.h"
#include "VHTypes.h"

#include <gtest/gtest.h>

namespace {

// Returns the item it gave to the store, so that a test can still mark it as trashed or as a
// favourite.
VHItemPtr login(FakeLoginSource &source, const VHItemPtr &folder, const QString &title, const QString &url)
{
    VHItemPtr item = makeWebLogin(url, QStringLiteral("user"), QStringLiteral("pw"));
    item->setTitle(title);
    source.addChild(folder, item);
    return item;
}

// For items other than web logins, which have no address to match against a site.
VHItemPtr itemOfType(FakeLoginSource &source, const VHItemPtr &folder, const QString &title, qint64 type)
{
    VHItemPtr item = VHItem::itemWithTitle(title, type);
    source.addChild(folder, item);
    return item;
}

// The list as the titles it shows, "-" for the separator.
QStringList titles(const QList<VHChooserRow> &rows)
{
    QStringList result;
    for (const VHChooserRow &row : rows)
        result.append(row.isSeparator() ? QStringLiteral("-") : row.title);
    return result;
}

class ChooserListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order of adding is deliberately not alphabetical, and the titles mix upper and lower
        // case. Store order (zeta bank, Other, Alpha bank, apple) can thus be told from sorted
        // order, and sorting without regard to case from plain character order.
        logins = source.addFolder(QStringLiteral("Web Logins"));
        wallet = source.addFolder(QStringLiteral("Wallet"));
        login(source, logins, QStringLiteral("zeta bank"), QStringLiteral("https://login.bank.com/"));
        login(source, logins, QStringLiteral("Other"), QStringLiteral("https://elsewhere.org/"));
        login(source, logins, QStringLiteral("Alpha bank"), QStringLiteral("https://www.bank.com/"));
        login(source, logins, QStringLiteral("apple"), QStringLiteral("https://apple.example/"));
        // Its address matches bank.com exactly, so nothing but the trashed date keeps it out of
        // the site's group.
        VHItemPtr trashed = login(source, logins, QStringLiteral("Old bank"), QStringLiteral("https://bank.com/"));
        trashed->setDateTrashed(1000);
        VHItemPtr favourite = login(source, logins, QStringLiteral("Fav"), QStringLiteral("https://fav.example/"));
        favourite->setDateFavorited(500);
        itemOfType(source, wallet, QStringLiteral("Card"), VHItemTypeCreditCard);
        itemOfType(source, wallet, QStringLiteral("Account"), VHItemTypeBankAccount);
    }

    FakeLoginSource source;
    VHItemPtr logins;
    VHItemPtr wallet;
};

TEST_F(ChooserListTest, KindsAndSiteGroupWithoutSearch)
{
    struct Case
    {
        const char *name;
        QString host;
        qint64 kind;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"the site's logins first, then a line, then the others; trashed ones never",
         QStringLiteral("bank.com"),
         VHChooserList::WebLogins,
         {QStringLiteral("Alpha bank"), QStringLiteral("zeta bank"), QStringLiteral("-"), QStringLiteral("apple"),
          QStringLiteral("Fav"), QStringLiteral("Other")}},
        {"no host: no site part and no line",
         QString(),
         VHChooserList::WebLogins,
         {QStringLiteral("Alpha bank"), QStringLiteral("apple"), QStringLiteral("Fav"), QStringLiteral("Other"),
          QStringLiteral("zeta bank")}},
        {"a host without logins: no line",
         QStringLiteral("nowhere.net"),
         VHChooserList::WebLogins,
         {QStringLiteral("Alpha bank"), QStringLiteral("apple"), QStringLiteral("Fav"), QStringLiteral("Other"),
          QStringLiteral("zeta bank")}},
        {"the wallet lists credit cards only, and no site part", QStringLiteral("bank.com"), VHChooserList::Wallet,
         {QStringLiteral("Card")}},
        {"favourites are the favourite web logins", QStringLiteral("bank.com"), VHChooserList::Favorites,
         {QStringLiteral("Fav")}},
    };
    for (const Case &c : cases) {
        // The search text is empty, so the kind decides what is listed.
        const QList<VHChooserRow> rows = VHChooserList::build(source, {c.host, c.kind, QString()});
        EXPECT_EQ(titles(rows), c.expected) << c.name;
    }
}

TEST_F(ChooserListTest, OnlySitesLoginsGiveNoLine)
{
    // A store of its own, since the fixture's has logins of other sites. With both logins in the
    // site's group nothing follows it, and a separator would be left dangling at the end. "b" is
    // added first, so the expected order also shows that the group is sorted.
    FakeLoginSource only;
    const VHItemPtr folder = only.addFolder();
    login(only, folder, QStringLiteral("b"), QStringLiteral("https://bank.com/"));
    login(only, folder, QStringLiteral("A"), QStringLiteral("https://bank.com/x"));
    EXPECT_EQ(titles(VHChooserList::build(only, {QStringLiteral("bank.com"), VHChooserList::WebLogins, QString()})),
              (QStringList {QStringLiteral("A"), QStringLiteral("b")}));
}

TEST_F(ChooserListTest, SearchIgnoresKindFindsTrashedAndKeepsStoreOrder)
{
    // Neither the title nor the address contains "bank", so this login can only be found through
    // its note, and there only if case is ignored.
    VHItemPtr noted = login(source, logins, QStringLiteral("Plain"), QStringLiteral("https://plain.example/"));
    noted->setField(QStringLiteral("note"), QStringLiteral("my BANK pin"));
    struct Case
    {
        QString search;
        qint64 kind;
        QStringList expected;
    };
    // The first case asks for the wallet and still gets web logins. They come in the order they
    // were added, zeta bank before Alpha bank, with the note's login last because it was added
    // last.
    const QList<Case> cases = {
        // Title, address and note, without regard to case; the trashed one too.
        {QStringLiteral("bank"), VHChooserList::Wallet,
         {QStringLiteral("zeta bank"), QStringLiteral("Alpha bank"), QStringLiteral("Old bank"), QStringLiteral("Plain")}},
        {QStringLiteral("ELSEWHERE"), VHChooserList::Favorites, {QStringLiteral("Other")}},
        // Credit cards are not searched.
        {QStringLiteral("card"), VHChooserList::Wallet, {}},
    };
    for (const Case &c : cases) {
        // The host is bank.com in every case and yet no separator is expected: a search gives one
        // plain list without a site group.
        EXPECT_EQ(titles(VHChooserList::build(source, {QStringLiteral("bank.com"), c.kind, c.search})), c.expected)
            << c.search.toStdString();
    }
}

TEST_F(ChooserListTest, RowsAreCopiesThatOutliveChangesToTheStore)
{
    const QList<VHChooserRow> rows
        = VHChooserList::build(source, {QStringLiteral("bank.com"), VHChooserList::WebLogins, QString()});
    ASSERT_FALSE(rows.isEmpty());
    // The first row is Alpha bank, the first of the site's group in sorted order. Its uuid leads
    // back to the item in the store.
    const VHItemPtr stored = source.itemByUuid(rows.first().uuid);
    ASSERT_TRUE(stored);
    // Compares the pointers, not the contents: the row must hold an object of its own, or the
    // renaming below would show through in a list already on screen.
    EXPECT_NE(rows.first().record.get(), stored.get());
    stored->setTitle(QStringLiteral("renamed"));
    EXPECT_EQ(rows.first().record->title(), QStringLiteral("Alpha bank"));
    // The copy keeps the uuid, so a chosen row can still be traced to its stored item after a
    // change.
    EXPECT_EQ(rows.first().record->uuid(), stored->uuid());
}

TEST(ChooserRow, InfoLine)
{
    struct Case
    {
        const char *name;
        qint64 type;
        QJsonObject data;
        QString info;
    };
    // The cases follow the order of choice: the first line of a note wins, then the type's info
    // row, then the type's name. With username "ann" and the note "first\nsecond" the line is
    // "first"; without the note it is "ann"; with neither it is "Web Login". Type 42 has no name
    // to fall back on, so its line stays empty.
    const QList<Case> cases = {
        {"the type's info row", VHItemTypeWebLogin,
         {{QStringLiteral("fields"), QJsonObject {{QStringLiteral("username"), QStringLiteral("ann")}}}},
         QStringLiteral("ann")},
        {"a note replaces it, first line only", VHItemTypeWebLogin,
         {{QStringLiteral("fields"), QJsonObject {{QStringLiteral("username"), QStringLiteral("ann")},
                                                  {QStringLiteral("note"), QStringLiteral("first\nsecond")}}}},
         QStringLiteral("first")},
        {"nothing: the type's name", VHItemTypeWebLogin, {{QStringLiteral("fields"), QJsonObject {}}},
         QStringLiteral("Web Login")},
        {"no fields entry: read from the data", VHItemTypeWebLogin, {{QStringLiteral("username"), QStringLiteral("bob")}},
         QStringLiteral("bob")},
        {"a type the catalogue lacks: nothing", 42, {}, QString()},
    };
    for (const Case &c : cases) {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("t"), c.type);
        // Set as a whole and not field by field, so that a case can leave out the fields entry and
        // have its username looked up at the top level.
        item->setData(c.data);
        EXPECT_EQ(VHChooserList::rowForItem(item).info, c.info) << c.name;
    }
}

} // namespace
