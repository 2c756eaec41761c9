// Folder editing in the sidebar of the real main window, by keyboard.
#include "GenerousWait.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "VHAlert.h"
#include "VHBroadcasterWindow.h"
#include "VHItemView.h"
#include "VHSidebarView.h"
#include "VHTypes.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <mutex>

namespace {

const QString password = QStringLiteral("correct horse battery");

// A wait on the window, as long as a loaded machine may need.
bool eventually(const std::function<bool()> &condition)
{
    return TestEnvironment::waitUntil(condition, TestEnvironment::GenerousWaitMs);
}

struct OpenSidebar
{
    OpenSidebar()
    {
        const QString folder = freshShellFolder(QStringLiteral("sidebar"));
        f.createDatabase(folder, password);
        f.useFolder(folder);
        window = f.makeWindow();
        window->showWindow();
        EXPECT_TRUE(f.unlock(*window, password));
        EXPECT_TRUE(eventually([&] { return !window->isAnimating(); }));
        EXPECT_TRUE(eventually([&] { return model().rowCount() == 9; }));
        window->window()->activateWindow();
    }
    ~OpenSidebar() { VHAlert::setAnswerer({}); }

    VHSidebarView *sidebar() { return window->sidebarView(); }
    VHFolderListModel &model() { return sidebar()->presenter().model(); }
    // The open title editor (a closed one lingers until it is deleted, hidden).
    QLineEdit *editor()
    {
        for (QLineEdit *e : sidebar()->tableView()->findChildren<QLineEdit *>(QStringLiteral("folderTitleEditor"))) {
            if (e->isVisible())
                return e;
        }
        return nullptr;
    }
    bool settle() { return sidebar()->presenter().waitIdle(TestEnvironment::GenerousWaitMs); }

    VHItemPtr stored(const QString &uuid)
    {
        std::lock_guard locked(*f.store);
        const VHItemPtr found = f.store->itemWithUID(uuid);
        return found ? found->copy() : nullptr;
    }
    QString uuidOfType(qint64 type)
    {
        for (const VHItemRow &row : model().rows()) {
            if (row.type() == type)
                return row.uuid();
        }
        return {};
    }

    ShellFixture f;
    std::unique_ptr<VHWindow> window;
};

} // namespace

TEST(SidebarWindow, AFolderIsAddedFromTheMenuOfTypesAndNamedInPlace)
{
    OpenSidebar w;
    QToolButton *add = w.sidebar()->addButton();
    EXPECT_FALSE(add->accessibleName().isEmpty());

    // Escape in the title editor takes the new folder away again.
    QTest::keyClick(add, Qt::Key_Space);
    QMenu *types = w.sidebar()->addMenu();
    ASSERT_TRUE(types);
    ASSERT_TRUE(eventually([&] { return types->isVisible(); }));
    ASSERT_EQ(types->actions().size(), 7);
    // The arrow keys walk the types in their order: Notes is the fifth.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(types, Qt::Key_Down);
    QTest::keyClick(types, Qt::Key_Return);
    EXPECT_FALSE(types->isVisible());
    ASSERT_TRUE(eventually([&] { return w.editor() && w.editor()->hasFocus(); }));
    EXPECT_EQ(w.editor()->text(), QStringLiteral("Notes"));
    EXPECT_EQ(w.model().rowCount(), 10);
    EXPECT_EQ(w.sidebar()->selectedItem()->title(), QStringLiteral("Notes"));
    QTest::keyClick(w.editor(), Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return w.model().rowCount() == 9; }));

    // Typed over and committed with Return: saved, and the keyboard goes on in
    // the (empty) item list of the new folder.
    QTest::keyClick(add, Qt::Key_Space);
    ASSERT_TRUE(eventually([&] { return types->isVisible(); }));
    QTest::keyClick(types, Qt::Key_Down);
    QTest::keyClick(types, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return w.editor() && w.editor()->hasFocus(); }));
    const QString added = w.sidebar()->selectedUuid();
    QTest::keyClicks(w.editor(), QStringLiteral("Shops"));
    QTest::keyClick(w.editor(), Qt::Key_Return);
    // (The offscreen platform leaves the closed menu the active window: ask the
    // main window where its focus is.)
    EXPECT_TRUE(eventually(
        [&] { return w.window->window()->focusWidget() == w.window->itemView()->tableView(); }));
    ASSERT_TRUE(w.settle());
    const VHItemPtr saved = w.stored(added);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), QStringLiteral("Shops"));
    EXPECT_EQ(saved->type(), VHFolderTypeWebLogins);
    EXPECT_EQ(saved->sortIndex(), 8);
}

TEST(SidebarWindow, TextTypedIntoATitleSurvivesARebuild)
{
    OpenSidebar w;
    const QString logins = w.uuidOfType(VHFolderTypeWebLogins);
    w.sidebar()->selectItemWithUID(logins);
    QListView *list = w.sidebar()->tableView();
    list->setFocus();
    ASSERT_TRUE(eventually([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(eventually([&] { return w.editor() && w.editor()->hasFocus(); }));
    EXPECT_EQ(w.editor()->text(), QStringLiteral("Web Logins"));
    QTest::keyClicks(w.editor(), QStringLiteral("Sites"));

    // Another program renamed the folder meanwhile; the store reloads.
    {
        const VHItemPtr other = w.stored(logins);
        other->setTitle(QStringLiteral("Logins"));
        ASSERT_TRUE(w.f.store->saveItem(other));
    }
    w.sidebar()->update();
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.editor());
    EXPECT_EQ(w.editor()->text(), QStringLiteral("Sites"));
    QTest::keyClick(w.editor(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return w.stored(logins)->title() == QStringLiteral("Sites"); }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.model().rowAt(w.model().rowOfUuid(logins)).title(), QStringLiteral("Sites"));

    // Locking gives up a title being edited, and a folder being added goes.
    QToolButton *add = w.sidebar()->addButton();
    QTest::keyClick(add, Qt::Key_Space);
    ASSERT_TRUE(eventually([&] { return w.sidebar()->addMenu()->isVisible(); }));
    QTest::keyClick(w.sidebar()->addMenu(), Qt::Key_Down);
    QTest::keyClick(w.sidebar()->addMenu(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return w.editor() != nullptr; }));
    QTest::keyClicks(w.editor(), QStringLiteral("Half-named"));
    w.window->lock();
    w.window->finishAnimation();
    ASSERT_TRUE(w.f.unlock(*w.window, password));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.model().rowCount(), 9);
    for (const VHItemRow &row : w.model().rows())
        EXPECT_NE(row.title(), QStringLiteral("Half-named"));

    // Trash and Favorites have no title to edit.
    w.sidebar()->selectItemWithUID(w.uuidOfType(VHFolderTypeTrash));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    QApplication::processEvents();
    EXPECT_FALSE(w.editor());
}

TEST(SidebarWindow, TheContextMenuDeletesAfterAskingAndOnlyWhatCanGo)
{
    OpenSidebar w;
    EXPECT_EQ(w.sidebar()->makeContextMenu(w.model().rowOfUuid(w.uuidOfType(VHFolderTypeFavorites))), nullptr);
    // An empty Trash offers nothing either.
    EXPECT_EQ(w.sidebar()->makeContextMenu(w.model().rowOfUuid(w.uuidOfType(VHFolderTypeTrash))), nullptr);
    EXPECT_EQ(w.sidebar()->makeContextMenu(-1), nullptr);

    // The menu key opens the menu of the current folder.
    const QString other = w.uuidOfType(VHFolderTypeOther);
    w.sidebar()->selectItemWithUID(other);
    QListView *list = w.sidebar()->tableView();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(4, 4), list->viewport()->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(list->viewport(), &key);
    QMenu *menu = nullptr;
    ASSERT_TRUE(eventually([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    EXPECT_EQ(menu->objectName(), QStringLiteral("folderContextMenu"));
    // Delete, then the moves that name their keys.
    ASSERT_EQ(menu->actions().size(), 4);
    QAction *deleteAction = menu->actions().first();
    EXPECT_EQ(deleteAction->text(), QStringLiteral("Delete"));
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("Move Up"));
    EXPECT_EQ(menu->actions().at(3)->text(), QStringLiteral("Move Down"));
    menu->close();

    // Cancel changes nothing; Delete deletes the folder the question named, though
    // the rows were rebuilt while it was open.
    QList<VHAlertRequest> asked;
    VHAlertRole answer = VHAlertRole::Cancel;
    VHAlert::setAnswerer([&](const VHAlertRequest &request) {
        asked.append(request);
        w.sidebar()->update();
        return answer;
    });
    deleteAction->trigger();
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().message,
              QStringLiteral("Are you sure you want to delete the folder \"Other\" and all of its contents?"));
    ASSERT_EQ(asked.first().buttons.size(), 2);
    EXPECT_EQ(asked.first().buttons.at(0).title, QStringLiteral("Delete"));
    EXPECT_EQ(asked.first().buttons.at(0).role, VHAlertRole::Destroy);
    EXPECT_EQ(asked.first().buttons.at(1).role, VHAlertRole::Cancel);
    EXPECT_TRUE(w.stored(other));
    answer = VHAlertRole::Destroy;
    w.sidebar()->confirmDelete(other);
    ASSERT_TRUE(eventually([&] { return w.model().rowOfUuid(other) < 0; }));
    // The row may go before the write is done: the presenter says when it is.
    ASSERT_TRUE(w.settle());
    EXPECT_FALSE(w.stored(other));

    // With an item in the Trash, its menu offers Empty Trash and nothing else.
    VHItemPtr trashed = VHItem::itemWithTitle(QStringLiteral("old"), VHItemTypeNote);
    trashed->setParentItem(w.f.store->itemWithUID(w.uuidOfType(VHFolderTypeNotes)));
    trashed->setDateTrashed(7);
    ASSERT_TRUE(w.f.store->saveItem(trashed));
    w.sidebar()->update();
    ASSERT_TRUE(w.settle());
    std::unique_ptr<QMenu> trashMenu(w.sidebar()->makeContextMenu(w.model().rowOfUuid(w.uuidOfType(VHFolderTypeTrash))));
    ASSERT_TRUE(trashMenu);
    ASSERT_EQ(trashMenu->actions().size(), 1);
    EXPECT_EQ(trashMenu->actions().first()->text(), QStringLiteral("Empty Trash"));
    trashMenu->actions().first()->trigger();
    ASSERT_TRUE(eventually([&] { return !w.window->browseState().trashHasItems(); }));
    ASSERT_TRUE(w.settle());
    EXPECT_FALSE(w.stored(trashed->uuid()));

    // A question answered once the window has locked deletes nothing: whoever
    // answers it over the lock screen has not signed in.
    const QString accounts = w.uuidOfType(VHFolderTypeAccounts);
    VHAlert::setAnswerer([&](const VHAlertRequest &) {
        w.window->lock();
        w.window->finishAnimation();
        return VHAlertRole::Destroy;
    });
    w.sidebar()->confirmDelete(accounts);
    ASSERT_TRUE(eventually([&] { return w.window->isLocked(); }));
    QTest::qWait(50);
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.f.unlock(*w.window, password));
    ASSERT_TRUE(eventually([&] { return w.model().rowOfUuid(accounts) >= 0; }));
    EXPECT_TRUE(w.stored(accounts));
}
