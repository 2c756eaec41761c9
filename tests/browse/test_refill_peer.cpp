// The lists while the other program changes the package: a refill after its
// change keeps the user's place (selection, current row, open editor, scroll
// position), and the row it removes hands the selection to a neighbour.
#include "FolderOfType.h"
#include "PeerStore.h"
#include "StoreTestSupport.h"
#include "VHItemListPresenter.h"
#include "VHSidebarPresenter.h"
#include "VHTypes.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <mutex>

namespace {

const QString password = QStringLiteral("two lists");

// The store of this process with both presenters on it, refilled on every
// reload the store reports, as the main window does.
struct Panes
{
    explicit Panes(const QString &folder)
        : store(folder)
        , sidebar(*store.database)
        , items(*store.database)
        , folderTester(&sidebar.model(), QAbstractItemModelTester::FailureReportingMode::Fatal)
        , itemTester(&items.model(), QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        QObject::connect(store.database.get(), &VHDatabase::updated, &sidebar, [this] {
            sidebar.update();
            items.update();
        }, Qt::QueuedConnection);
        QObject::connect(&sidebar, &VHSidebarPresenter::selectionChanged, &items,
                         [this] { items.setFolder(sidebar.selectedFolder()); });
    }

    TestStore store;
    VHSidebarPresenter sidebar;
    VHItemListPresenter items;
    QAbstractItemModelTester folderTester;
    QAbstractItemModelTester itemTester;
};

} // namespace

TEST(RefillPeer, AChangeByTheOtherProgramKeepsTheUsersPlace)
{
    const QString folder = freshDatabase(QStringLiteral("refill"), password);
    Panes panes(folder);
    panes.store.database->setPassword(password);
    ASSERT_TRUE(panes.store.waitForState(VHDatabaseStateLoaded));

    // Eighty logins, titled so that the title order is known.
    const QString logins = folderOfType(*panes.store.database, VHFolderTypeWebLogins)->uuid();
    VHItemList made;
    for (int i = 0; i < 80; ++i) {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("login %1").arg(i, 2, 10, QLatin1Char('0')), 1001);
        std::lock_guard locked(*panes.store.database);
        item->setParentItem(panes.store.database->itemWithUID(logins));
        made.append(item);
    }
    ASSERT_TRUE(panes.store.database->saveItems(made));

    panes.sidebar.update();
    panes.sidebar.selectItemWithUID(logins);
    ASSERT_TRUE(waitFor([&] { return panes.items.model().rowCount() == 80; }));
    const QString chosen = made.at(40)->uuid();
    panes.items.selectItemWithUID(chosen);
    ASSERT_EQ(panes.items.selectedUuid(), chosen);

    // A view on the list, scrolled to the chosen row, with an editor open on it.
    QListView view;
    view.resize(300, 200);
    view.setModel(&panes.items.model());
    view.setSelectionModel(panes.items.selection().selectionModel());
    view.show();
    view.scrollTo(panes.items.model().index(panes.items.model().rowOfUuid(chosen)), QAbstractItemView::PositionAtCenter);
    const int scroll = view.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    view.openPersistentEditor(view.currentIndex());
    ASSERT_TRUE(view.isPersistentEditorOpen(view.currentIndex()));

    PeerStore peer(folder, password);
    ASSERT_TRUE(peer.waitReady());
    QSignalSpy announced(&panes.items, &VHItemListPresenter::selectionChanged);

    // The peer adds a row above, renames one below into the middle and trashes one.
    const QString added = peer.command(QStringLiteral("add 1 login 00a"));
    ASSERT_TRUE(added.startsWith(QStringLiteral("ADDED "))) << added.toStdString();
    const QString addedUuid = added.mid(6);
    ASSERT_EQ(peer.command(QStringLiteral("rename %1 login 39a").arg(made.at(70)->uuid())), QStringLiteral("DONE"));
    ASSERT_EQ(peer.command(QStringLiteral("trash %1").arg(made.at(10)->uuid())), QStringLiteral("DONE"));
    ASSERT_TRUE(waitFor([&] {
        const VHItemListModel &model = panes.items.model();
        return model.rowOfUuid(addedUuid) == 1 && model.rowOfUuid(made.at(10)->uuid()) < 0
               && model.rowOfUuid(made.at(70)->uuid()) == 40;
    }, 20000));

    EXPECT_EQ(panes.items.selectedUuid(), chosen);
    EXPECT_EQ(announced.count(), 0);
    const QModelIndex at = panes.items.model().index(panes.items.model().rowOfUuid(chosen));
    EXPECT_EQ(view.currentIndex(), at);
    EXPECT_TRUE(view.isPersistentEditorOpen(at));
    EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
    EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(at)));
    EXPECT_NE(panes.items.model().lastChange(), VHRowListModel::Change::Reset);

    // The peer trashes the selected item: its neighbour below takes the selection.
    const QString next = panes.items.model().rowAt(at.row() + 1).uuid();
    ASSERT_EQ(peer.command(QStringLiteral("trash %1").arg(chosen)), QStringLiteral("DONE"));
    ASSERT_TRUE(waitFor([&] { return panes.items.model().rowOfUuid(chosen) < 0; }, 20000));
    EXPECT_EQ(panes.items.selectedUuid(), next);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.at(0).isEmpty(), true); // the presenter's signal carries no uuid
    EXPECT_EQ(panes.items.model().rowAt(view.currentIndex().row()).uuid(), next);

    // The folder list kept its selection through all of it.
    EXPECT_EQ(panes.sidebar.selectedUuid(), logins);
}

TEST(PeerStore, Run)
{
    // Acts only as the other program of RefillPeer.
    if (!PeerStore::isPeer())
        return;
    PeerStore::runPeer();
}
