// The main road on the real window with a real store: pick Web Logins, pick a
// login, edit it, type a new password, save, and find the change on disk
// through a second store.
#include "ShellFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHItemView.h"
#include "VHSidebarView.h"
#include "VHTypes.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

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
    QString loginsUuid;
    QString itemUuid;
    {
        TestStore seed(folder);
        seed.database->setPassword(password);
        ASSERT_TRUE(seed.waitForState(VHDatabaseStateLoaded));
        std::lock_guard locked(*seed.database);
        for (const VHItemPtr &folderItem : seed.database->folderItems()) {
            if (folderItem->type() == VHFolderTypeWebLogins)
                loginsUuid = folderItem->uuid();
        }
        VHItemPtr login = VHItem::itemWithTitle(s("Bank"), VHItemTypeWebLogin);
        login->setParentItem(seed.database->itemWithUID(loginsUuid));
        login->setData(QJsonObject { { s("fields"),
            QJsonObject { { s("url"), s("https://bank.example") }, { s("username"), s("me") },
                { s("password"), s("old secret") } } } });
        ASSERT_TRUE(seed.database->saveItem(login));
        itemUuid = login->uuid();
    }
    f.useFolder(folder);
    std::unique_ptr<VHWindow> window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(f.unlock(*window, password));

    window->sidebarView()->selectItemWithUID(loginsUuid);
    window->itemView()->selectItemWithUID(itemUuid);
    VHDetailView *detail = window->detailView();
    ASSERT_TRUE(waitFor(
        [&] { return detail->presenter()->uuid() == itemUuid && !detail->presenter()->isLoading(); }));

    QAction *edit = window->action(s("editItemAction"));
    ASSERT_TRUE(edit && edit->isEnabled());
    edit->trigger();
    ASSERT_TRUE(detail->editMode());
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
    EXPECT_TRUE(detail->changed());

    QSignalSpy finished(detail->presenter(), &VHDetailPresenter::saveFinished);
    save->trigger();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_FALSE(detail->editMode());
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

} // namespace
