// The item list of the real main window: its order, menus, cells and drags.
#include "BrowseWindow.h"
#include "VHAppDelegate.h"
#include "VHBrowseState.h"
#include "VHItemDragData.h"
#include "VHRowListModel.h"
#include "VHTypes.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {

// Titles come through the model's display role in row order, so comparing the result with an
// expected list checks the order as well as the content. An empty model gives an empty list.
QStringList titlesShown(QListView *list)
{
    QStringList titles;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        titles.append(list->model()->index(row, 0).data().toString());
    return titles;
}

// Web logins saved in `folder` with these titles, dates created and modified.
VHItemList saveLogins(OpenWindow &w, const VHItemPtr &folder,
                      std::initializer_list<std::tuple<const char *, qint64, qint64>> specs)
{
    VHItemList made;
    for (const auto &[title, created, modified] : specs) {
        VHItemPtr item = VHItem::itemWithTitle(QString::fromUtf8(title), VHItemTypeWebLogin);
        item->setParentItem(folder);
        item->setDateCreated(created);
        item->setDateModified(modified);
        made.append(item);
    }
    // This is an EXPECT because the function returns a value, and googletest's ASSERT macros only
    // compile in functions returning void. A failed save is reported and the test goes on.
    EXPECT_TRUE(w.f.store->saveItems(made));
    // The window is told only after the save has returned, so that what it reads then includes the
    // new items. The lists fill later, which is why the tests wait on row counts.
    w.window->databaseUpdated();
    return made;
}

} // namespace

TEST(ItemListWindow, TheSortMenuOrdersTheListShowsTheOrderAndTheOrderSurvivesARestart)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    // The dates give each key an order of its own: by title Alpha, beta, gamma; by creation Alpha
    // (100), gamma (200), beta (300); by modification beta (100), gamma (200), Alpha (300).
    saveLogins(w, logins, {{"beta", 300, 100}, {"Alpha", 100, 300}, {"gamma", 200, 200}});
    // The sidebar fills after the window is up, and a folder can be selected by uuid once its row
    // is there. Nine is the number of folders in a new store.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 3; }));

    QAction *byTitle = w.window->action(QStringLiteral("sortByTitleAction"));
    QAction *byCreated = w.window->action(QStringLiteral("sortByDateCreatedAction"));
    QAction *byModified = w.window->action(QStringLiteral("sortByDateModifiedAction"));
    QAction *ascending = w.window->action(QStringLiteral("sortAscendingAction"));
    QAction *descending = w.window->action(QStringLiteral("sortDescendingAction"));
    // The actions are looked up by name, so a renamed one ends the test here instead of being
    // called through a null pointer below.
    ASSERT_TRUE(byTitle && byCreated && byModified && ascending && descending);
    // One character per action in a fixed order: title, created, modified, ascending, descending.
    // "x..x." therefore reads as by title, ascending, and a string with three marks would show
    // that a group is not exclusive.
    const auto checks = [&] {
        QString marks;
        for (QAction *a : {byTitle, byCreated, byModified, ascending, descending})
            marks += a->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
        return marks;
    };
    // The list refills some time after an action is triggered, so the titles are waited for. The
    // result is false if they never come.
    const auto shows = [&](const QStringList &titles) {
        return TestEnvironment::waitUntil([&] { return titlesShown(w.items()) == titles; });
    };

    // The registered order: by title, ascending, the case of the letters aside.
    EXPECT_TRUE(shows({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(checks(), QStringLiteral("x..x."));

    struct Step
    {
        QAction *action;
        const char *marks;
        QStringList titles;
    };
    // The steps build on one another: each starts from the key and direction the step before left,
    // so they cannot be reordered alone. Created descending and modified ascending both give beta,
    // gamma, Alpha; between those two steps only the marks tell the states apart.
    const Step steps[] = {
        {descending, "x...x", {QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("Alpha")}},
        // Another key starts ascending...
        {byCreated, ".x.x.", {QStringLiteral("Alpha"), QStringLiteral("gamma"), QStringLiteral("beta")}},
        {descending, ".x..x", {QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("Alpha")}},
        // ...and the same key again keeps the direction.
        {byCreated, ".x..x", {QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("Alpha")}},
        {byModified, "..xx.", {QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("Alpha")}},
        {descending, "..x.x", {QStringLiteral("Alpha"), QStringLiteral("gamma"), QStringLiteral("beta")}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.action->objectName().toStdString() + " -> " + step.marks);
        step.action->trigger();
        // The marks must be right as soon as the trigger returns, while the titles on the next
        // line may take time.
        EXPECT_EQ(checks(), QString::fromLatin1(step.marks));
        EXPECT_TRUE(shows(step.titles)) << titlesShown(w.items()).join(QLatin1Char(',')).toStdString();
    }

    // The settings file holds the order; a program started afresh on it reads it
    // back, the direction included.
    const QString file = w.f.defaults->fileName();
    // The window goes before the settings file is opened a second time, as when the program quits.
    // The fixture stays alive, because the new list view below still uses its store, preview cache
    // and clipboard.
    w.window.reset();
    Defaults restarted(file);
    // The registered values are set here too, as at a start of the program. They say title
    // ascending, so the expectations below hold only if the stored values win over them.
    restarted.registerDefaults(VHAppDelegate::registeredDefaults());
    VHBrowseState state;
    VHSidebarPresenter folders(*w.f.store);
    VHItemView list({.store = *w.f.store,
                     .defaults = restarted,
                     .previewCache = *w.f.previewCache,
                     .passwordClipboard = *w.f.clipboard,
                     .urlOpener = w.f.urlOpener},
                    state, folders);
    // The last step above left the list by date modified, descending.
    EXPECT_EQ(list.sorting(), VHSortKey::DateModified);
    EXPECT_TRUE(list.sortDescending());
}

TEST(ItemListWindow, AWebLoginShowsItsSiteIconAndOpensWithAutoLoginOnADoubleClickOrReturn)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    // Sorted by title, "bank" is row 0 and "script" row 1; the icon check below relies on that.
    const VHItemList made = saveLogins(w, logins, {{"bank", 1, 1}, {"script", 2, 2}});
    made.at(0)->setField(QStringLiteral("url"), QStringLiteral("bank.example/login"));
    made.at(1)->setField(QStringLiteral("url"), QStringLiteral("javascript:alert(1)"));
    ASSERT_TRUE(w.f.store->saveItems(made));
    // The cache already knows the bank's icon (as a fetch would have left it).
    QImage green(40, 40, QImage::Format_ARGB32);
    // One solid colour keeps the centre pixel exactly green after the 40 pixel image is scaled to
    // the 32 pixel icon.
    green.fill(Qt::green);
    // The cached image is a file named by the item's uuid alone. With no suffix to tell the
    // format, "PNG" has to be given.
    ASSERT_TRUE(green.save(w.f.previewCache->cacheFolderURL() + QLatin1Char('/') + made.at(0)->uuid(), "PNG"));
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 2; }));

    const QModelIndex bank = w.items()->model()->index(0, 0);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        // A null image has no pixel to read, so the null check must come first. Until the icon is
        // loaded the condition is simply false and is tried again.
        const QImage shown = bank.data(Qt::DecorationRole).value<QIcon>().pixmap(32, 32).toImage();
        return !shown.isNull() && shown.pixel(shown.rect().center()) == qRgb(0, 255, 0);
    }));

    // The item's uuid travels in the fragment, behind the saved address.
    const QString expected = QStringLiteral("http://bank.example/login#KelvaAutoLogin=") + made.at(0)->uuid();
    // visualRect() answers in viewport coordinates, so the mouse events below go to the viewport
    // and not to the view.
    const QPoint at = w.items()->visualRect(bank).center();
    // A double click starts with a click (QTest sends only its second press).
    QTest::mouseClick(w.items()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.items()->viewport(), Qt::LeftButton, {}, at);
    // Exactly one address after a click and a double click: the single click opens nothing by
    // itself.
    ASSERT_EQ(w.f.urlOpener.opened.size(), 1);
    EXPECT_EQ(w.f.urlOpener.opened.at(0).toString(), expected);

    // The keyboard's way, and an address that is no web address is refused.
    QSignalSpy refused(&w.f.urlOpener, &VHUrlOpener::refused);
    w.items()->setFocus();
    w.window->itemView()->selectItemWithUID(made.at(1)->uuid());
    QTest::keyClick(w.items(), Qt::Key_Return);
    EXPECT_EQ(refused.count(), 1);
    w.window->itemView()->selectItemWithUID(made.at(0)->uuid());
    QTest::keyClick(w.items(), Qt::Key_Return);
    // One address from the double click and one from this Return make two. The refused one in
    // between added nothing.
    ASSERT_EQ(w.f.urlOpener.opened.size(), 2);
    EXPECT_EQ(w.f.urlOpener.opened.at(1).toString(), expected);
}

TEST(ItemListWindow, TheContextMenuActsOnTheClickedRowOrTheSelectionAndCopiesOnlyARealPassword)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    // The rows sort as alpha, beta, delta, gamma, while `made` keeps the order given here:
    // made.at(2) is gamma and made.at(3) is delta. Hence the lookup by uuid in rowOf.
    const VHItemList made = saveLogins(w, logins, {{"alpha", 1, 1}, {"beta", 2, 2}, {"gamma", 3, 3}, {"delta", 4, 4}});
    made.at(0)->setField(QStringLiteral("password"), QStringLiteral("s3cret"));
    // Three cases of a password: alpha has one, gamma has the field but with nothing in it, beta
    // and delta have no such field.
    made.at(2)->setField(QStringLiteral("password"), QString());
    ASSERT_TRUE(w.f.store->saveItems(made));
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 4; }));
    VHItemView *list = w.window->itemView();
    const auto rowOf = [&](const VHItemPtr &item) {
        return w.items()->model()->index(list->presenter().model().rowOfUuid(item->uuid()), 0);
    };
    // What the menu offers after a right click on `item` (none: the keyboard's menu key).
    const auto menuFor = [&](const VHItemPtr &item) {
        // A mouse event goes to the viewport, where the row's coordinates apply; the menu key's
        // event goes to the view itself and carries no useful position.
        QWidget *target = item ? w.items()->viewport() : static_cast<QWidget *>(w.items());
        const QPoint at = item ? w.items()->visualRect(rowOf(item)).center() : QPoint();
        QContextMenuEvent event(item ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &event);
        QStringList offered;
        if (!list->menus().contextMenu())
            return offered;
        for (QAction *action : list->menus().contextMenu()->actions())
            offered.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        // Closing hides the menu but leaves it reachable through contextMenu(), so the tests below
        // can still find an action in it by name and trigger it.
        list->menus().contextMenu()->close();
        return offered;
    };
    const auto select = [&](const VHItemList &items) {
        // clearSelection() leaves the current row as it was. Where the current row matters, in the
        // Trash part below, clear() is used, which resets both.
        w.items()->selectionModel()->clearSelection();
        for (const VHItemPtr &item : items)
            w.items()->selectionModel()->select(rowOf(item), QItemSelectionModel::Select);
    };
    // The store is locked while the item is looked up and copied. The caller then reads the copy
    // without the lock, whatever is written meanwhile.
    const auto stored = [&](const VHItemPtr &item) {
        std::lock_guard locked(*w.f.store);
        return w.f.store->itemWithUID(item->uuid())->copy();
    };
    // Besides Trash, Favorite and Move To, which do what a drag onto the sidebar does.
    const QStringList trashOnly{QStringLiteral("Move to Trash"), QStringLiteral("-"), QStringLiteral("Favorite"),
                                QStringLiteral("Move To")};

    select({made.at(0)});
    // Copy Password needs a single acted-on item with a password that is not empty; the four
    // checks after it each break one of these conditions.
    EXPECT_EQ(menuFor(made.at(0)), (QStringList{QStringLiteral("Copy Password to Clipboard"), QStringLiteral("-")} + trashOnly));
    EXPECT_EQ(menuFor(made.at(1)), trashOnly) << "no password";
    EXPECT_EQ(menuFor(made.at(2)), trashOnly) << "an empty password";
    select({made.at(0), made.at(1)});
    EXPECT_EQ(menuFor(made.at(0)), trashOnly) << "two items";
    // A right click on a row inside the selection acts on the whole selection, here both rows.
    EXPECT_EQ(list->menus().actedOnRows(rowOf(made.at(0))).size(), 2);
    EXPECT_EQ(menuFor(nullptr), trashOnly) << "the keyboard's menu, on the selection";

    // Copying goes through the password clipboard: marked secret, cleared later.
    select({made.at(0)});
    // The right click is repeated for its effect alone: the menu must belong to this selection
    // before an action is taken from it.
    menuFor(made.at(0));
    list->menus().contextMenu()->findChild<QAction *>(QStringLiteral("copyPasswordAction"))->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.f.clipboard->holdsOurCopy(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("s3cret"));
    // The extra format marks the clipboard's content as a secret, beside the plain text.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(VHClipboard::secretHintType()));

    // A right click outside the selection acts on the clicked row alone.
    select({made.at(0), made.at(1)});
    menuFor(made.at(3));
    list->menus().contextMenu()->findChild<QAction *>(QStringLiteral("contextMoveToTrashAction"))->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return stored(made.at(3))->dateTrashed() != 0; }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 3; }));
    EXPECT_EQ(stored(made.at(0))->dateTrashed(), 0);
    EXPECT_EQ(stored(made.at(1))->dateTrashed(), 0);
    // The selection trashed together carries one stamp.
    select({made.at(1), made.at(2)});
    menuFor(made.at(1));
    list->menus().contextMenu()->findChild<QAction *>(QStringLiteral("contextMoveToTrashAction"))->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return stored(made.at(2))->dateTrashed() != 0; }));
    // The wait above saw a stamp other than 0 on gamma, so equality also proves that beta was
    // trashed.
    EXPECT_EQ(stored(made.at(1))->dateTrashed(), stored(made.at(2))->dateTrashed());
    EXPECT_EQ(stored(made.at(0))->dateTrashed(), 0);

    // In the Trash: Restore by count or by title, and Empty Trash with nothing chosen.
    w.window->sidebarView()->selectItemWithUID(w.folderOfType(VHFolderTypeTrash)->uuid());
    // The count alone would not do: the folder left behind may still show three rows if it has not
    // refilled yet. Delta was trashed first and is in the Trash only, so its row tells the two
    // lists apart.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return w.items()->model()->rowCount() == 3 && list->presenter().model().rowOfUuid(made.at(3)->uuid()) >= 0;
    }));
    // clear() also drops the current row. With only the selection gone, the keyboard menu could
    // still act on that row, as the next case shows.
    w.items()->selectionModel()->clear();
    EXPECT_EQ(menuFor(nullptr), QStringList{QStringLiteral("Empty Trash")});
    // The keyboard on a row nothing selected: that row's Restore, and Empty Trash still.
    w.items()->selectionModel()->setCurrentIndex(rowOf(made.at(3)), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(menuFor(nullptr),
        (QStringList {
            QStringLiteral("Restore \"delta\""), QStringLiteral("-"), QStringLiteral("Empty Trash") }));
    w.items()->selectionModel()->clear();
    // A right click on a row offers no Empty Trash, unlike the keyboard's menu.
    EXPECT_EQ(menuFor(made.at(3)), QStringList{QStringLiteral("Restore \"delta\"")});
    select({made.at(1), made.at(2), made.at(3)});
    EXPECT_EQ(menuFor(made.at(2)), QStringList{QStringLiteral("Restore 3 items")});
    list->menus().contextMenu()->findChild<QAction *>(QStringLiteral("contextRestoreAction"))->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 0; }));
    // The loop includes alpha, which was never trashed and must have stayed so.
    for (const VHItemPtr &item : made)
        EXPECT_EQ(stored(item)->dateTrashed(), 0) << item->title().toStdString();
}

TEST(ItemListWindow, AWriteOfTheItemCommandsLongerThanASecondShowsWhatRunsUntilItEnds)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemList made = saveLogins(w, logins, {{"alpha", 1, 1}, {"beta", 2, 2}});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 2; }));
    VHItemView *list = w.window->itemView();
    // The dialog is looked up anew at each call and is null until it has first been made, so the
    // first wait checks the pointer before asking for visibility.
    const auto sheet = [&] {
        return w.window->window()->findChild<QProgressDialog *>(QStringLiteral("commandProgress"));
    };
    // This takes the store's lock itself, so it is called only after `held` has been released.
    const auto trashed = [&](const VHItemPtr &item) {
        std::lock_guard locked(*w.f.store);
        return w.f.store->itemWithUID(item->uuid())->dateTrashed() != 0;
    };

    // The write waits for the store's lock, held here, past the second.
    w.items()->selectAll();
    // The lock is taken before the command starts, so the write cannot finish early. This thread
    // has to stay free to process events while it holds the lock, or the dialog could not appear.
    std::unique_lock held(*w.f.store);
    list->moveToTrash();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    EXPECT_EQ(sheet()->labelText(), QStringLiteral("Moving 2 items to the Trash…"));
    EXPECT_EQ(sheet()->accessibleName(), sheet()->labelText());
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    held.unlock();
    // Here the dialog is hidden but still exists, and it is asked directly.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet()->isVisible(); }));
    EXPECT_TRUE(trashed(made.at(0)) && trashed(made.at(1)));

    // A write done within the second shows nothing, then or later.
    w.window->sidebarView()->selectItemWithUID(w.folderOfType(VHFolderTypeTrash)->uuid());
    // Both the Web Logins folder and the Trash list these two items, so two rows prove nothing;
    // the rows must also be trashed ones.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemListModel &rows = list->presenter().model();
        return rows.rowCount() == 2 && rows.rowAt(0).isTrashed() && rows.rowAt(1).isTrashed();
    }));
    w.items()->selectAll();
    list->restoreItem();
    // The command must be seen running first. Otherwise the wait below could succeed before
    // anything had started.
    ASSERT_TRUE(list->commands().isBusy());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !list->commands().isBusy(); }));
    EXPECT_FALSE(trashed(made.at(0)) || trashed(made.at(1)));
    // Half a second more than the delay: a timer left running after the write ended would have
    // shown the dialog by now.
    QTest::qWait(1500);
    EXPECT_FALSE(sheet()->isVisible());
}

TEST(ItemListWindow, RowsDragOutAsUuidsAndTypesOnlyButNotFromTheTrashAndNothingDropsIn)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    VHItemList made = saveLogins(w, logins, {{"alpha", 1, 1}, {"beta", 2, 2}});
    made.at(0)->setField(QStringLiteral("password"), QStringLiteral("never on the selection"));
    // Trashed before the folder is selected, beta is missing from Web Logins and alone in the
    // Trash, so each list has one row.
    made.at(1)->setDateTrashed(5);
    ASSERT_TRUE(w.f.store->saveItems(made));
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    QAbstractItemModel *model = w.items()->model();
    const QModelIndex alpha = model->index(0, 0);
    EXPECT_TRUE(model->flags(alpha) & Qt::ItemIsDragEnabled);
    // mimeData() returns a new object that belongs to the caller.
    std::unique_ptr<QMimeData> mime(model->mimeData({alpha}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(VHItemDragData::decode(mime.get()),
              (VHItemDragData::Entries{{made.at(0)->uuid(), VHItemTypeWebLogin}}));
    // The raw bytes of each format are searched, so a title or password slipping into any of them
    // fails, not only one in the decoded entries.
    for (const QString &format : mime->formats()) {
        EXPECT_FALSE(mime->data(format).contains("never on the selection"));
        EXPECT_FALSE(mime->data(format).contains("alpha"));
    }
    EXPECT_FALSE(w.items()->acceptDrops());
    EXPECT_FALSE(model->canDropMimeData(mime.get(), Qt::CopyAction, 0, 0, {}));
    // Row and column -1 stand for a drop on the parent itself, here the list as a whole, while 0,
    // 0 above is a place at the first row.
    EXPECT_FALSE(model->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, {}));

    w.window->sidebarView()->selectItemWithUID(w.folderOfType(VHFolderTypeTrash)->uuid());
    // The same model object is refilled for the new folder. It had one row before as well, so the
    // title has to be checked too.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return model->rowCount() == 1 && model->index(0, 0).data().toString() == QStringLiteral("beta");
    }));
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsDragEnabled);
    // Without mime data Qt's views start no drag, so this holds even if the flag were ignored.
    EXPECT_EQ(model->mimeData({model->index(0, 0)}), nullptr);
}
