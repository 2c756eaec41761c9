// Titles edited in the rows of the item list of the real main window, by keyboard.
#include "BrowseWindow.h"
#include "GenerousWait.h"
#include "VHBroadcasterWindow.h"
#include "VHItemCommands.h"
#include "VHItemListPresenter.h"
#include "VHRowListModel.h"
#include "VHTypes.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

struct TitleWindow : OpenWindow
{
    TitleWindow()
    {
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return folders()->model()->rowCount() == 9; }));
        window->window()->activateWindow();
    }

    VHItemView *list() { return window->itemView(); }
    VHItemListModel &model() { return list()->presenter().model(); }
    // The open title editor (a closed one lingers, hidden, until it is deleted).
    QLineEdit *editor()
    {
        for (QLineEdit *e : items()->findChildren<QLineEdit *>(QStringLiteral("itemTitleEditor"))) {
            if (e->isVisible())
                return e;
        }
        return nullptr;
    }
    // Lets the posted work run (a title editor commits after its key), then
    // waits for the writes and the refills they ask for.
    bool settle()
    {
        QApplication::processEvents();
        return list()->commands().waitIdle(TestEnvironment::GenerousWaitMs)
               && list()->presenter().fetcher().waitIdle(TestEnvironment::GenerousWaitMs);
    }
    VHItemPtr save(const QString &title, const VHItemPtr &parent, qint64 type = VHItemTypeWebLogin)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setParentItem(parent);
        EXPECT_TRUE(f.store->saveItem(item));
        return item;
    }
    void show(const VHItemPtr &shown, int rows)
    {
        window->databaseUpdated();
        window->sidebarView()->selectItemWithUID(shown->uuid());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return model().rowCount() == rows; }));
    }
    QString titleShown(const QString &uuid)
    {
        const int row = model().rowOfUuid(uuid);
        return row < 0 ? QStringLiteral("<no row>") : model().rowAt(row).title();
    }
    // F2 on the row of `uuid`, with the keyboard in the list.
    bool startEditing(const QString &uuid)
    {
        list()->selectItemWithUID(uuid);
        items()->setFocus();
        if (!TestEnvironment::waitUntil([&] { return items()->hasFocus() && list()->selectedUuid() == uuid; }))
            return false;
        QTest::keyClick(items(), Qt::Key_F2);
        return TestEnvironment::waitUntil([&] { return editor() && editor()->hasFocus(); });
    }
};

} // namespace

TEST(TitleEditing, ReturnSavesTheTypedTitleEscapeKeepsTheOldOneAndAnEmptyTitleIsATitle)
{
    TitleWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr bank = w.save(QStringLiteral("Bank"), logins);
    w.show(logins, 1);

    struct Case
    {
        const char *name;
        QString typed; // over the selected title
        Qt::Key end;
        QString stored;
    };
    const Case cases[] = {
        {"Return commits", QStringLiteral("My Bank"), Qt::Key_Return, QStringLiteral("My Bank")},
        {"Escape cancels", QStringLiteral("Nonsense"), Qt::Key_Escape, QStringLiteral("My Bank")},
        {"Tab commits and stays in the list", QStringLiteral("Bank B"), Qt::Key_Tab, QStringLiteral("Bank B")},
        {"an emptied title is saved empty", QString(), Qt::Key_Return, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(w.startEditing(bank->uuid()));
        EXPECT_EQ(w.editor()->accessibleName(), QStringLiteral("Item Title"));
        // The whole title is selected, to be typed over.
        EXPECT_EQ(w.editor()->selectedText(), w.titleShown(bank->uuid()));
        if (c.typed.isEmpty())
            QTest::keyClick(w.editor(), Qt::Key_Backspace);
        else
            QTest::keyClicks(w.editor(), c.typed);
        QTest::keyClick(w.editor(), c.end);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !w.editor(); }));
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.stored(bank->uuid())->title(), c.stored);
        EXPECT_EQ(w.titleShown(bank->uuid()), c.stored);
        // The keyboard goes on in the list, on the same row.
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.window->window()->focusWidget() == w.items(); }));
        EXPECT_EQ(w.list()->selectedUuid(), bank->uuid());
    }
    // The detail pane shows what was saved.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemPtr shown = w.window->detailView()->item();
        return shown && shown->uuid() == bank->uuid();
    }));
}

TEST(TitleEditing, TypingSurvivesARefillTheSaveKeepsAnotherProgramsChangeAndLockingGivesUp)
{
    TitleWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr bank = w.save(QStringLiteral("Bank"), logins);
    w.show(logins, 1);
    ASSERT_TRUE(w.startEditing(bank->uuid()));
    QTest::keyClicks(w.editor(), QStringLiteral("Savings"));
    QTest::keyClick(w.editor(), Qt::Key_Left);
    const int caret = w.editor()->cursorPosition();

    // Meanwhile another program adds an item above it and changes this one; the
    // store reloads and the list refills.
    w.save(QStringLiteral("Aardvark"), logins);
    {
        const VHItemPtr changed = w.stored(bank->uuid());
        changed->setTitle(QStringLiteral("Bank (theirs)"));
        changed->setField(QStringLiteral("password"), QStringLiteral("their password"));
        ASSERT_TRUE(w.f.store->saveItem(changed));
    }
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.model().rowCount() == 2; }));
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.editor());
    EXPECT_EQ(w.editor()->text(), QStringLiteral("Savings"));
    EXPECT_EQ(w.editor()->cursorPosition(), caret);
    QTest::keyClick(w.editor(), Qt::Key_Return);
    ASSERT_TRUE(w.settle());
    const VHItemPtr saved = w.stored(bank->uuid());
    EXPECT_EQ(saved->title(), QStringLiteral("Savings"));
    EXPECT_EQ(saved->fields().value(QStringLiteral("password")).toString(), QStringLiteral("their password"));
    EXPECT_EQ(w.titleShown(bank->uuid()), QStringLiteral("Savings"));

    // Locking gives up the title being typed: nothing is written on the way
    // into the lock screen, and after unlocking the old title stands.
    ASSERT_TRUE(w.startEditing(bank->uuid()));
    QTest::keyClicks(w.editor(), QStringLiteral("Half-typed"));
    w.window->lock();
    w.window->finishAnimation();
    ASSERT_TRUE(w.window->isLocked());
    ASSERT_TRUE(w.f.unlock(*w.window, OpenWindow::password()));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !w.window->isAnimating(); }));
    ASSERT_TRUE(w.settle());
    EXPECT_FALSE(w.editor());
    EXPECT_EQ(w.stored(bank->uuid())->title(), QStringLiteral("Savings"));
    EXPECT_EQ(w.titleShown(bank->uuid()), QStringLiteral("Savings"));
}

TEST(TitleEditing, PlusInDocumentsNamesANewFolderInItsRowAndSavesItOnlyWhenNamed)
{
    TitleWindow w;
    const VHItemPtr documents = w.folderOfType(VHFolderTypeDocuments);
    w.show(documents, 0);
    QToolButton *add = w.list()->addButton();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return add->isVisible(); }));
    const auto plus = [&] {
        QTest::keyClick(add, Qt::Key_Space);
        return TestEnvironment::waitUntil([&] { return w.editor() && w.editor()->hasFocus(); });
    };
    const auto storedChildren = [&] {
        std::lock_guard locked(*w.f.store);
        const VHItemPtr folder = w.f.store->itemWithUID(documents->uuid());
        return folder ? folder->childItems().size() : -1;
    };

    // Escape takes the new row away again; nothing was written.
    ASSERT_TRUE(plus());
    EXPECT_EQ(w.editor()->text(), QStringLiteral("New Folder"));
    EXPECT_EQ(w.editor()->selectedText(), QStringLiteral("New Folder"));
    EXPECT_EQ(w.model().rowCount(), 1);
    const QString first = w.list()->selectedUuid();
    EXPECT_TRUE(w.model().rowAt(0).isNewItem());
    QTest::keyClick(w.editor(), Qt::Key_Escape);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.model().rowCount(), 0);
    EXPECT_FALSE(w.stored(first));

    // A refill while it is being named keeps the row and the typing; Return
    // saves it under the typed name, as a folder of files of the Documents.
    ASSERT_TRUE(plus());
    const QString named = w.list()->selectedUuid();
    QTest::keyClicks(w.editor(), QStringLiteral("Taxes"));
    w.window->databaseUpdated();
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.editor());
    EXPECT_EQ(w.editor()->text(), QStringLiteral("Taxes"));
    EXPECT_EQ(storedChildren(), 0);
    QTest::keyClick(w.editor(), Qt::Key_Return);
    ASSERT_TRUE(w.settle());
    const VHItemPtr saved = w.stored(named);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), QStringLiteral("Taxes"));
    EXPECT_EQ(saved->type(), VHItemTypeFolder);
    EXPECT_FALSE(saved->isNewItem());
    EXPECT_EQ(saved->parentItem() ? saved->parentItem()->uuid() : QString(), documents->uuid());
    ASSERT_EQ(w.model().rowCount(), 1);
    EXPECT_FALSE(w.model().rowAt(0).isNewItem());
    EXPECT_EQ(w.list()->selectedUuid(), named);
    // Stored now, it is an item like any other in the detail pane and the menus.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemPtr shown = w.window->detailView()->item();
        return shown && shown->uuid() == named && !shown->isNewItem();
    }));
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return w.window->action(QStringLiteral("moveToTrashAction"))->isEnabled(); }));
    // Files can be added to it at once, without choosing it again.
    const auto addFiles = [&] {
        return w.window->detailView()->view()->findChild<QPushButton *>(QStringLiteral("fileAddButton"));
    };
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return addFiles() && addFiles()->isVisible(); }));

    // One being named when the window locks goes, unsaved.
    ASSERT_TRUE(plus());
    const QString locked = w.list()->selectedUuid();
    w.window->lock();
    w.window->finishAnimation();
    ASSERT_TRUE(w.f.unlock(*w.window, OpenWindow::password()));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !w.window->isAnimating(); }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.model().rowOfUuid(locked), -1);
    EXPECT_FALSE(w.stored(locked));
    EXPECT_EQ(storedChildren(), 1);
    // The window closes with no attachment view open: how that view is taken
    // down with the window is its own tests' matter.
    w.window->sidebarView()->selectItemWithUID(w.folderOfType(VHFolderTypeWebLogins)->uuid());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !w.window->detailView()->item(); }));
}

TEST(TitleEditing, NoTitleEditInTheTrashASearchOrUnderTheDetailPanesEdits)
{
    TitleWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr bank = w.save(QStringLiteral("Bank"), logins);
    const VHItemPtr old = w.save(QStringLiteral("Old"), logins);
    old->setDateTrashed(100);
    ASSERT_TRUE(w.f.store->saveItem(old));
    const auto refused = [&](const QString &uuid) {
        w.list()->selectItemWithUID(uuid);
        w.items()->setFocus();
        if (!TestEnvironment::waitUntil([&] { return w.list()->selectedUuid() == uuid; }))
            return false;
        QTest::keyClick(w.items(), Qt::Key_F2);
        w.list()->renamer().renameItem();
        QApplication::processEvents();
        return !w.editor();
    };

    w.show(w.folderOfType(VHFolderTypeTrash), 1);
    EXPECT_TRUE(refused(old->uuid()));

    QLineEdit *search = w.window->sidebarView()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("ban"));
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return w.model().rowCount() == 1 && w.model().rowAt(0).uuid() == bank->uuid(); }));
    EXPECT_TRUE(refused(bank->uuid()));
    search->clear();

    // Favorites list items of every folder; their titles can be edited there.
    bank->setDateFavorited(100);
    ASSERT_TRUE(w.f.store->saveItem(bank));
    w.show(w.folderOfType(VHFolderTypeFavorites), 1);
    ASSERT_TRUE(w.startEditing(bank->uuid()));
    QTest::keyClick(w.editor(), Qt::Key_Escape);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !w.editor(); }));

    // The item the detail pane edits: its save would put back the title it read.
    w.show(logins, 1);
    w.list()->selectItemWithUID(bank->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemPtr shown = w.window->detailView()->item();
        return shown && shown->uuid() == bank->uuid();
    }));
    QAction *edit = w.window->action(QStringLiteral("editItemAction"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return edit->isEnabled(); }));
    edit->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.window->browseState().editing(); }));
    EXPECT_TRUE(refused(bank->uuid()));
    EXPECT_FALSE(w.window->action(QStringLiteral("renameAction"))->isEnabled());
}

TEST(TitleEditing, TheRenameCommandEditsATitleInTheListThatHasTheKeyboard)
{
    TitleWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr bank = w.save(QStringLiteral("Bank"), logins);
    w.show(logins, 1);
    QAction *rename = w.window->action(QStringLiteral("renameAction"));
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->shortcut(), QKeySequence(Qt::Key_F2));
    const auto folderEditor = [&]() -> QLineEdit * {
        for (QLineEdit *e : w.folders()->findChildren<QLineEdit *>(QStringLiteral("folderTitleEditor"))) {
            if (e->isVisible())
                return e;
        }
        return nullptr;
    };

    // The keyboard in the item list: the selected item's title.
    w.list()->selectItemWithUID(bank->uuid());
    w.items()->setFocus();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return rename->isEnabled(); }));
    rename->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.editor() && w.editor()->hasFocus(); }));
    EXPECT_EQ(w.editor()->text(), QStringLiteral("Bank"));
    EXPECT_FALSE(folderEditor());
    QTest::keyClicks(w.editor(), QStringLiteral("Harbour Bank"));
    QTest::keyClick(w.editor(), Qt::Key_Return);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.stored(bank->uuid())->title(), QStringLiteral("Harbour Bank"));

    // The keyboard in the folder list: the selected folder's title.
    w.folders()->setFocus();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->hasFocus() && rename->isEnabled(); }));
    rename->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return folderEditor() && folderEditor()->hasFocus(); }));
    EXPECT_EQ(folderEditor()->text(), QStringLiteral("Web Logins"));
    EXPECT_FALSE(w.editor());
    QTest::keyClick(folderEditor(), Qt::Key_Escape);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !folderEditor(); }));

    // Nothing to rename: Trash has no title of its own and its items can't be renamed.
    w.window->sidebarView()->selectItemWithUID(w.folderOfType(VHFolderTypeTrash)->uuid());
    w.folders()->setFocus();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->hasFocus() && !rename->isEnabled(); }));
}
