// A user's road through the real window: a web login made with "+", titled and
// given a password, saved, found by search, trashed, restored and deleted with
// the Trash. Each step is read back from the files by a second store.
#include "BrowseWindow.h"
#include "GenerousWait.h"
#include "StoreTestSupport.h"
#include "VHDetailHeaderView.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemDetailView.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// A wait on the window, as long as a loaded machine may need.
bool eventually(const std::function<bool()> &condition)
{
    return TestEnvironment::waitUntil(condition, TestEnvironment::GenerousWaitMs);
}

} // namespace

TEST(BrowseRoad, ANewWebLoginIsSavedFoundTrashedRestoredAndDeleted)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr trash = w.folderOfType(VHFolderTypeTrash);
    // The record as a second store reads it from the files (none when it is
    // gone), and the uuid of the folder it is in.
    QString readFolder;
    const auto reread = [&](const QString &uuid) -> VHItemPtr {
        TestStore reader(w.folder);
        reader.database->setPassword(OpenWindow::password());
        EXPECT_TRUE(reader.waitForState(VHDatabaseStateLoaded, TestEnvironment::GenerousWaitMs));
        std::lock_guard locked(*reader.database);
        const VHItemPtr item = reader.database->itemWithUID(uuid);
        readFolder = item && item->parentItem() ? item->parentItem()->uuid() : QString();
        return item ? item->copy() : nullptr;
    };
    const auto trigger = [&](const char *name) {
        QAction *action = w.window->action(QString::fromLatin1(name));
        ASSERT_TRUE(action) << name;
        ASSERT_TRUE(eventually([&] { return action->isEnabled(); })) << name;
        action->trigger();
    };
    ASSERT_TRUE(eventually([&] { return w.folders()->model()->rowCount() == 9; }));

    // "+" in Web Logins: a new login opens in the detail pane, in edit mode.
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    QToolButton *plus = w.window->itemView()->addButton();
    ASSERT_TRUE(eventually([&] { return plus->isVisible(); }));
    QTest::mouseClick(plus, Qt::LeftButton);
    if (QMenu *chooser = w.window->itemView()->chooser(); chooser && chooser->isVisible())
        chooser->findChild<QAction *>(QStringLiteral("chooseType%1").arg(VHItemTypeWebLogin))->trigger();
    VHDetailView *detail = w.window->detailView();
    const VHBrowseState &state = w.window->browseState();
    ASSERT_TRUE(eventually(
        [&] { return detail->item() && detail->item()->isNewItem() && state.editing(); }));
    const QString uuid = detail->item()->uuid();
    EXPECT_EQ(detail->item()->type(), VHItemTypeWebLogin);
    // Not stored yet, it is listed and selected in its folder all the same.
    ASSERT_TRUE(eventually([&] {
        return w.items()->model()->rowCount() == 1 && w.window->itemView()->selectedUuid() == uuid;
    }));

    VHItemDetailView *pane = detail->itemDetailView();
    ASSERT_TRUE(pane);
    QLineEdit *title = pane->headerView()->textField();
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Harbour Bank"));
    const int passwordRow = pane->model()->rowOfKey(QStringLiteral("password"));
    ASSERT_GE(passwordRow, 0);
    pane->tableView()->setCurrentIndex(pane->model()->index(passwordRow, VHDetailTableModel::ValueColumn));
    QLineEdit *editor = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (QLineEdit *e : pane->tableView()->findChildren<QLineEdit *>(QStringLiteral("valueEditor"))) {
            if (e->isVisible() && e->hasFocus())
                editor = e;
        }
        return editor != nullptr;
    }));
    QTest::keyClicks(editor, QStringLiteral("tide-7-anchor"));
    trigger("saveItemAction");
    // The new row was listed and selected before the save: what says it is done
    // is the store holding the record (it writes the files before it lets go of
    // its lock) and the pane leaving edit mode.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard locked(*w.f.store);
        return w.f.store->itemWithUID(uuid) && !state.editing();
    }));
    ASSERT_TRUE(eventually([&] { return w.window->itemView()->selectedUuid() == uuid; }));
    VHItemPtr read = reread(uuid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title(), QStringLiteral("Harbour Bank"));
    EXPECT_EQ(read->field(QStringLiteral("password")).toString(), QStringLiteral("tide-7-anchor"));
    EXPECT_EQ(readFolder, logins->uuid());
    EXPECT_EQ(read->dateTrashed(), 0);

    // Found by a search in lower case; its one hit is selected.
    QLineEdit *search = w.window->sidebarView()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("harbour"));
    ASSERT_TRUE(eventually([&] {
        return w.items()->model()->rowCount() == 1 && w.window->itemView()->selectedUuid() == uuid;
    }));

    // The row may leave the list before the write is done: the commands say when it is.
    const auto written = [&] { return !w.window->itemView()->commands().isBusy(); };
    trigger("moveToTrashAction");
    ASSERT_TRUE(eventually([&] { return w.items()->model()->rowCount() == 0 && written(); }));
    read = reread(uuid);
    ASSERT_TRUE(read);
    EXPECT_NE(read->dateTrashed(), 0);

    search->clear();
    w.window->sidebarView()->selectItemWithUID(trash->uuid());
    ASSERT_TRUE(eventually([&] { return w.items()->model()->rowCount() == 1; }));
    w.window->itemView()->selectItemWithUID(uuid);
    trigger("restoreItemAction");
    ASSERT_TRUE(eventually([&] { return w.items()->model()->rowCount() == 0 && written(); }));
    read = reread(uuid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dateTrashed(), 0);
    EXPECT_EQ(read->field(QStringLiteral("password")).toString(), QStringLiteral("tide-7-anchor"));

    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(eventually([&] { return w.items()->model()->rowCount() == 1; }));
    w.window->itemView()->selectItemWithUID(uuid);
    trigger("moveToTrashAction");
    ASSERT_TRUE(eventually([&] { return w.items()->model()->rowCount() == 0; }));
    w.window->sidebarView()->selectItemWithUID(trash->uuid());
    trigger("emptyTrashAction");
    // It erases for good: only once the question was answered so.
    QMessageBox *question = w.openQuestion();
    ASSERT_TRUE(question);
    question->findChild<QAbstractButton *>(QStringLiteral("destroyButton"))->click();
    ASSERT_TRUE(eventually([&] {
        return !w.window->itemView()->commands().isBusy() && w.items()->model()->rowCount() == 0;
    }));
    EXPECT_FALSE(reread(uuid));
}

// An item made with "+" is listed while the detail pane edits it, and leaves the
// list when it is cancelled or thrown away, never having reached the files.
TEST(BrowseRoad, AnUnsavedItemIsListedUntilItIsCancelled)
{
    OpenWindow w;
    const VHItemPtr notes = w.folderOfType(VHFolderTypeNotes);
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    ASSERT_TRUE(eventually([&] { return w.folders()->model()->rowCount() == 9; }));
    VHItemView *list = w.window->itemView();
    VHDetailView *detail = w.window->detailView();
    const VHBrowseState &state = w.window->browseState();
    const auto stored = [&](const QString &uuid) {
        std::lock_guard locked(*w.f.store);
        return w.f.store->itemWithUID(uuid) != nullptr;
    };
    const auto create = [&](qint64 type) -> QString {
        QToolButton *plus = list->addButton();
        if (!eventually([&] { return plus->isVisible(); }))
            return {};
        QTest::mouseClick(plus, Qt::LeftButton);
        if (QMenu *chooser = list->chooser(); chooser && chooser->isVisible())
            chooser->findChild<QAction *>(QStringLiteral("chooseType%1").arg(type))->trigger();
        if (!eventually(
                [&] { return detail->item() && detail->item()->isNewItem() && state.editing(); }))
            return {};
        const QString uuid = detail->item()->uuid();
        return eventually([&] { return w.items()->model()->rowCount() == 1 && list->selectedUuid() == uuid; })
                   ? uuid
                   : QString();
    };

    // Cancelled from the detail pane.
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    const QString login = create(VHItemTypeWebLogin);
    ASSERT_FALSE(login.isEmpty());
    QPushButton *cancel = detail->itemDetailView()->findChild<QPushButton *>(QStringLiteral("detailCancelButton"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return w.items()->model()->rowCount() == 0; }));
    EXPECT_TRUE(list->selectedUuid().isEmpty());
    EXPECT_FALSE(stored(login));

    // Thrown away with Move to Trash: cancelled too, not saved into the Trash.
    w.window->sidebarView()->selectItemWithUID(notes->uuid());
    const QString note = create(VHItemTypeNote);
    ASSERT_FALSE(note.isEmpty());
    QAction *trash = w.window->action(QStringLiteral("moveToTrashAction"));
    ASSERT_TRUE(eventually([&] { return trash->isEnabled(); }));
    trash->trigger();
    ASSERT_TRUE(eventually([&] { return w.items()->model()->rowCount() == 0; }));
    EXPECT_FALSE(stored(note));
    EXPECT_FALSE(detail->item() && detail->item()->uuid() == note);

    // Saved: the store's row takes its place and stays selected.
    const QString kept = create(VHItemTypeNote);
    ASSERT_FALSE(kept.isEmpty());
    QAction *save = w.window->action(QStringLiteral("saveItemAction"));
    ASSERT_TRUE(eventually([&] { return save->isEnabled(); }));
    save->trigger();
    ASSERT_TRUE(eventually([&] { return stored(kept) && !state.editing(); }));
    EXPECT_TRUE(eventually([&] { return !list->presenter().model().rowAt(0).isNewItem(); }));
    EXPECT_EQ(w.items()->model()->rowCount(), 1);
    EXPECT_EQ(list->selectedUuid(), kept);
}
