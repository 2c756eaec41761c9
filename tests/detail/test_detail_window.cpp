// The main road on the real window with a real store: pick Web Logins, pick a
// login, edit it, type a new password, save, and find the change on disk
// through a second store. And the attachments on the real window: files added
// to an album and a folder of files, reached from the item list by Tab alone.
#include "FolderOfType.h"
#include "SeedLogin.h"
#include "ShellFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailView.h"
#include "VHFilePresenter.h"
#include "VHFilePreviewWindow.h"
#include "VHFileView.h"
#include "VHItemDetailView.h"
#include "VHItemView.h"
#include "VHRowListModel.h"
#include "VHSidebarView.h"
#include "VHTypes.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QTreeView>
#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(DetailWindow, EditedPasswordIsSavedAndReadBackByAnotherStore)
{
    ShellFixture f;
    const QString folder = freshShellFolder(s("detail-road"));
    const QString password = s("road password");
    f.createDatabase(folder, password);
    SeededLogin bank;
    ASSERT_NO_FATAL_FAILURE(seedLogin(folder, password, s("Bank"),
        QJsonObject { { s("url"), s("https://bank.example") }, { s("username"), s("me") },
            { s("password"), s("old secret") } }, bank));
    const QString itemUuid = bank.itemUuid;
    std::unique_ptr<VHWindow> window;
    ASSERT_NO_FATAL_FAILURE(openWindowOnLogin(f, folder, password, bank, window));
    VHDetailView *detail = window->detailView();
    const VHBrowseState &state = window->browseState();

    QAction *edit = window->action(s("editItemAction"));
    ASSERT_TRUE(edit && edit->isEnabled());
    edit->trigger();
    ASSERT_TRUE(state.editing());
    QAction *save = window->action(s("saveItemAction"));
    ASSERT_TRUE(save && save->isEnabled());

    // Type the new password into the password cell's editor.
    VHItemDetailView *pane = detail->itemDetailView();
    const int row = pane->model()->rowOfKey(s("password"));
    ASSERT_GE(row, 0);
    // Edit mode puts the keyboard on the first value; move it to the password.
    ASSERT_TRUE(waitFor([&] { return pane->tableView()->currentIndex().isValid(); }));
    pane->tableView()->setCurrentIndex(pane->model()->index(row, VHDetailTableModel::ValueColumn));
    QLineEdit *editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QLineEdit *e : pane->tableView()->findChildren<QLineEdit *>(s("valueEditor"))) {
            if (e->isVisible() && e->hasFocus())
                editor = e;
        }
        return editor != nullptr;
    }));
    EXPECT_EQ(editor->accessibleName(), s("Password"));
    editor->selectAll();
    QTest::keyClicks(editor, s("new secret"));
    EXPECT_TRUE(state.unsavedChanges());

    QSignalSpy finished(detail->presenter(), &VHDetailPresenter::saveFinished);
    save->trigger();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_FALSE(state.editing());
    EXPECT_TRUE(window->action(s("editItemAction"))->isEnabled());
    // The keyboard goes back to the item list.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_TRUE(window->itemView()->view()->isAncestorOf(QApplication::focusWidget()));

    TestStore reader(folder);
    reader.database->setPassword(password);
    ASSERT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*reader.database);
    const VHItemPtr read = reader.database->itemWithUID(itemUuid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->field(s("password")).toString(), s("new secret"));
    EXPECT_EQ(read->field(s("username")).toString(), s("me"));
    const QJsonArray history
        = read->dataValue(s("passwordHistory")).toObject().value(s("password")).toArray();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.at(0).toObject().value(s("value")).toString(), s("old secret"));
}

// The other program's write comes to the panes as the window's own writes do:
// the list refills and the detail pane reloads what it shows, but never under
// an edit, whose typing stays.
TEST(DetailWindow, TheOtherProgramsWriteRefreshesThePanesButNeverAnEdit)
{
    ShellFixture f;
    const QString folder = freshShellFolder(s("detail-other-write"));
    const QString password = s("other write password");
    f.createDatabase(folder, password);
    SeededLogin bank;
    ASSERT_NO_FATAL_FAILURE(seedLogin(folder, password, s("Bank"), QJsonObject{{s("username"), s("me")}}, bank));
    std::unique_ptr<VHWindow> window;
    ASSERT_NO_FATAL_FAILURE(openWindowOnLogin(f, folder, password, bank, window));
    VHDetailPresenter *shown = window->detailView()->presenter();
    const VHBrowseState &state = window->browseState();
    const auto renameStored = [&](const char *title) {
        VHDatabase &store = window->store();
        std::lock_guard locked(store);
        const VHItemPtr renamed = store.itemWithUID(bank.itemUuid)->copy();
        renamed->setTitle(s(title));
        EXPECT_TRUE(store.saveItem(renamed));
    };
    const auto listedTitle = [&] {
        const VHRowListModel &rows = window->itemView()->presenter().model();
        const int row = rows.rowOfUuid(bank.itemUuid);
        return row < 0 ? QString() : rows.rowAt(row).title();
    };

    renameStored("Bank of Elsewhere");
    window->databaseUpdated();
    EXPECT_TRUE(waitFor([&] { return shown->title() == s("Bank of Elsewhere") && !shown->isLoading(); }));
    EXPECT_TRUE(waitFor([&] { return listedTitle() == s("Bank of Elsewhere"); }));

    window->editItem();
    ASSERT_TRUE(state.editing());
    shown->setTitle(s("Typed here"));
    renameStored("Bank of Nowhere");
    window->databaseUpdated();
    QTest::qWait(300);
    EXPECT_TRUE(state.editing());
    EXPECT_TRUE(state.unsavedChanges());
    EXPECT_EQ(shown->title(), s("Typed here"));
}

TEST(DetailWindow, AttachmentsAreAddedAndReachedFromTheItemListByTab)
{
    ShellFixture f;
    const QString folder = freshShellFolder(s("detail-files"));
    const QString password = s("files password");
    f.createDatabase(folder, password);
    QString picturesUuid, documentsUuid, albumUuid, papersUuid;
    {
        TestStore seed(folder);
        seed.database->setPassword(password);
        ASSERT_TRUE(seed.waitForState(VHDatabaseStateLoaded));
        picturesUuid = folderOfType(*seed.database, VHFolderTypePictures)->uuid();
        documentsUuid = folderOfType(*seed.database, VHFolderTypeDocuments)->uuid();
        std::lock_guard locked(*seed.database);
        const auto add = [&](const QString &title, qint64 type, const QString &parent) {
            VHItemPtr item = VHItem::itemWithTitle(title, type);
            item->setParentItem(seed.database->itemWithUID(parent));
            EXPECT_TRUE(seed.database->saveItem(item));
            return item->uuid();
        };
        albumUuid = add(s("Holiday"), VHItemTypeImages, picturesUuid);
        papersUuid = add(s("Papers"), VHItemTypeFolder, documentsUuid);
    }
    const QString sources = folder + s("/sources");
    ASSERT_TRUE(QDir().mkpath(sources));
    const QString picture = sources + s("/beach.png");
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(picture, "PNG"));
        QFile text(sources + s("/notes.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("first line\n");
    }

    f.useFolder(folder);
    std::unique_ptr<VHWindow> window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(f.unlock(*window, password));
    window->window()->activateWindow();
    VHDetailView *detail = window->detailView();
    QListView *list = window->itemView()->tableView();
    auto *addItem = window->itemView()->view()->findChild<QWidget *>(s("addItemButton"));
    ASSERT_NE(addItem, nullptr);

    // Shows `item` of `parent`, adds `file` through the view the window made,
    // and Tabs from the item list past its add button, the pane's next stop.
    const auto showAndTab = [&](const QString &parent, const QString &item, const QString &file) -> VHFileView * {
        window->sidebarView()->selectItemWithUID(parent);
        window->itemView()->selectItemWithUID(item);
        if (!waitFor([&] { return detail->fileView() && !detail->fileView()->presenter()->isLoading()
                                  && detail->fileView()->presenter()->itemUuid() == item; }))
            return nullptr;
        VHFileView *files = detail->fileView();
        files->addURLs({file});
        if (!waitFor([&] { return !files->presenter()->isTransferring() && files->presenter()->rows().size() == 1; }))
            return nullptr;
        list->setFocus();
        if (!waitFor([&] { return list->hasFocus(); }))
            return nullptr;
        QTest::keyClick(list, Qt::Key_Tab);
        if (QApplication::focusWidget() != addItem)
            return nullptr;
        QTest::keyClick(addItem, Qt::Key_Tab);
        return files;
    };

    VHFileView *album = showAndTab(picturesUuid, albumUuid, picture);
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), album->imageBrowser());
    // Space previews the picture the keyboard is on; Escape gives the
    // keyboard back to the pictures.
    QTest::keyClick(album->imageBrowser(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return album->previewWindow()->shownKind() == VHFilePreviewContent::Kind::Image; }));
    QTest::keyClick(album->imageBrowser(), Qt::Key_Escape);
    EXPECT_FALSE(album->previewWindow()->isVisible());
    // The window manager gives the window back its activation a little later.
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == album->imageBrowser(); }));
    // Shift+Tab goes back to where the keyboard came from.
    QTest::keyClick(album->imageBrowser(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), addItem);

    VHFileView *papers = showAndTab(documentsUuid, papersUuid, sources + s("/notes.txt"));
    ASSERT_NE(papers, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), papers->listView());
    EXPECT_EQ(papers->presenter()->rows().first().title, s("notes.txt"));
}

// Escape while the item list has the keyboard ends the detail pane's edit
// without saving, as Escape in the pane does: a stored item keeps what it
// held, and a new item leaves the list.
TEST(DetailWindow, EscapeFromTheItemListEndsTheEditWithoutSaving)
{
    ShellFixture f;
    const QString folder = freshShellFolder(s("list-escape"));
    const QString password = s("escape password");
    f.createDatabase(folder, password);
    SeededLogin bank;
    ASSERT_NO_FATAL_FAILURE(seedLogin(folder, password, s("Bank"), {}, bank));
    const QString itemUuid = bank.itemUuid;
    std::unique_ptr<VHWindow> window;
    ASSERT_NO_FATAL_FAILURE(openWindowOnLogin(f, folder, password, bank, window));
    VHDetailView *detail = window->detailView();
    const VHBrowseState &state = window->browseState();
    QListView *list = window->itemView()->tableView();
    auto *title = detail->itemDetailView()->findChild<QLineEdit *>(s("detailTitleField"));
    ASSERT_TRUE(title);

    window->action(s("editItemAction"))->trigger();
    ASSERT_TRUE(state.editing());
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, s("Changed"));
    ASSERT_TRUE(state.unsavedChanges());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(state.editing());
    EXPECT_FALSE(state.unsavedChanges());
    EXPECT_EQ(title->text(), s("Bank"));
    EXPECT_TRUE(list->hasFocus());

    // A new item, named and then given up from the list.
    const int rows = list->model()->rowCount();
    window->itemView()->addItem();
    ASSERT_TRUE(waitFor([&] {
        return detail->item() && detail->item()->isNewItem() && state.editing()
            && !detail->presenter()->isLoading() && list->model()->rowCount() == rows + 1;
    }));
    const QString made = detail->item()->uuid();
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, s("Never kept"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(state.editing());
    EXPECT_EQ(window->itemView()->presenter().model().rowOfUuid(made), -1);
    EXPECT_EQ(list->model()->rowCount(), rows);

    // Without an edit, Escape in the list changes nothing.
    window->itemView()->selectItemWithUID(itemUuid);
    ASSERT_TRUE(waitFor(
        [&] { return detail->presenter()->uuid() == itemUuid && !detail->presenter()->isLoading(); }));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(window->itemView()->selectedUuid(), itemUuid);
    EXPECT_FALSE(state.editing());

    TestStore reader(folder);
    reader.database->setPassword(password);
    ASSERT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*reader.database);
    EXPECT_EQ(reader.database->itemWithUID(itemUuid)->title(), s("Bank"));
    EXPECT_FALSE(reader.database->itemWithUID(made));
}

} // namespace
