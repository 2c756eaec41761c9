// The never-save hosts of the Extensions pane against a real store, with the
// other program adding hosts meanwhile.
#include "support/PrefsFixture.h"

#include "TestEnvironment.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHExtensionsPane.h"
#include "VHHostListModel.h"
#include "VHUtils.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sorted, so the checks don't depend on the order in which the pane lists its rows.
QStringList hostsShown(const VHExtensionsPane &pane)
{
    QStringList hosts;
    for (const VHHostRow &row : pane.model()->rows())
        hosts.append(row.host);
    hosts.sort();
    return hosts;
}

// Reads the store directly, past the pane, to tell a row that is merely hidden from a record that
// is deleted. A store that gives no host list counts here as one without hosts.
QStringList neverSaveHostsInStore(VHDatabase &store)
{
    QStringList hosts;
    for (const VHHostItemPtr &item : store.hostItems().value_or(QList<VHHostItemPtr>())) {
        if (item->type() == VHHostItemTypeBlacklisted)
            hosts.append(item->host());
    }
    hosts.sort();
    return hosts;
}

// Three never-save hosts and one saved login go into the same store. Only the three may be listed,
// and deleting two of them must leave the third and the login untouched.
TEST(NeverSaveHosts, ListsOnlyNeverSaveHostsAndBackspaceDeletesTheSelected)
{
    PrefsFixture p;
    ASSERT_TRUE(p.openDatabase());
    VHDatabase &store = *p.f.store;
    for (const char *host : {"bank.com", "shop.example", "news.example"})
        ASSERT_TRUE(store.addToBlacklist(QString::fromLatin1(host)));
    VHHostItemPtr saved = VHHostItem::create();
    saved->setUuid(VHUtils::generateUUID());
    saved->setType(VHHostItemTypeSaved);
    saved->setHost(QStringLiteral("saved.example"));
    ASSERT_TRUE(store.saveHostItem(saved));

    p.f.defaults->setValue(QStringLiteral("SelectedPreference"), 1);
    VHPreferencesWindow &window = p.makeWindow();
    window.show();
    VHExtensionsPane &pane = *window.extensionsPane();
    pane.updateBlacklistTableView();
    ASSERT_TRUE(p.waitForWork());
    EXPECT_EQ(hostsShown(pane), (QStringList{QStringLiteral("bank.com"), QStringLiteral("news.example"),
                                             QStringLiteral("shop.example")}));

    // Nothing selected: Backspace does nothing.
    QTest::keyClick(pane.tableView(), Qt::Key_Backspace);
    ASSERT_TRUE(p.waitForWork());
    EXPECT_EQ(pane.model()->rowCount(), 3);

    // Rows are picked by host, since their order isn't assumed. Select adds to the selection
    // instead of replacing it, so both bank.com and shop.example are selected when Backspace
    // comes.
    for (int row = 0; row < pane.model()->rowCount(); ++row) {
        if (pane.model()->rows().at(row).host != QStringLiteral("news.example"))
            pane.tableView()->selectionModel()->select(pane.model()->index(row), QItemSelectionModel::Select);
    }
    QTest::keyClick(pane.tableView(), Qt::Key_Backspace);
    ASSERT_TRUE(p.waitForWork());
    EXPECT_EQ(hostsShown(pane), QStringList{QStringLiteral("news.example")});
    EXPECT_EQ(neverSaveHostsInStore(store), QStringList{QStringLiteral("news.example")});
    // The saved login's record is no never-save host and stays.
    bool savedStays = false;
    // Looked up by uuid in a fresh list from the store, not through the object saved above.
    for (const VHHostItemPtr &item : store.hostItems().value_or(QList<VHHostItemPtr>()))
        savedStays = savedStays || item->uuid() == saved->uuid();
    EXPECT_TRUE(savedStays);
}

// Two stores share one package. A host added through the second must reach the open pane, and a
// uuid read before that reload must still delete the right record after it.
TEST(NeverSaveHosts, HostsAddedByTheOtherProgramShowAndRowsOutliveAReload)
{
    PrefsFixture p;
    ASSERT_TRUE(p.openDatabase());
    VHDatabase &store = *p.f.store;
    ASSERT_TRUE(store.addToBlacklist(QStringLiteral("first.example")));
    VHPreferencesWindow &window = p.makeWindow();
    VHExtensionsPane &pane = *window.extensionsPane();
    pane.updateBlacklistTableView();
    ASSERT_TRUE(p.waitForWork());
    ASSERT_EQ(pane.model()->rowCount(), 1);
    // Kept from before the reload, to be used for the delete after it.
    const QString firstUuid = pane.model()->rows().at(0).uuid;

    // The other program adds a host; our store reloads its host records (new
    // objects) and the open list follows.
    SecondProgram other(p.f.root, p.folder, PrefsFixture::password);
    ASSERT_TRUE(other.isOpen());
    ASSERT_TRUE(other.store->addToBlacklist(QStringLiteral("second.example")));
    // Nothing asks the pane to update here: the new row has to arrive by way of the package and
    // the first store's reload.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return pane.model()->rowCount() == 2; }, 10000))
        << hostsShown(pane).join(u',').toStdString();

    // The rows are values: deleting by uuid finds the record the store holds now.
    pane.deleteHosts({firstUuid});
    // Covers this program's work only; the other store learns of the delete later and is waited
    // for at the end.
    ASSERT_TRUE(p.waitForWork());
    EXPECT_EQ(hostsShown(pane), QStringList{QStringLiteral("second.example")});
    EXPECT_EQ(neverSaveHostsInStore(store), QStringList{QStringLiteral("second.example")});
    // The delete has to travel back as well: the second store must drop first.example and keep the
    // host it added itself.
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return neverSaveHostsInStore(*other.store) == QStringList{QStringLiteral("second.example")}; }, 10000));
}

} // namespace
