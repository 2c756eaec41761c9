// The detail table: how the model follows the presenter's rows, row heights,
// the click timing in view mode, keyboard moves, and the names that screen
// readers and test robots find.
#include "Defaults.h"
#include "StoreTestSupport.h"
#include "VHDetailCellDelegate.h"
#include "VHDetailHeaderView.h"
#include "VHDetailPresenter.h"
#include "VHDetailRoles.h"
#include "VHDetailRows.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHPopover.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class DetailTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = std::make_unique<TestStore>(freshFolder(QStringLiteral("table")));
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(QStringLiteral("pw")));
        std::lock_guard locked(*store->database);
        for (const VHItemPtr &f : store->database->folderItems()) {
            if (f->type() == VHFolderTypeWebLogins)
                logins = f;
        }
        defaults = std::make_unique<Defaults>(
            freshFolder(QStringLiteral("table-settings")) + QStringLiteral("/Kelva.conf"));
        container = std::make_unique<VHDetailView>(*store->database, *defaults);
        container->view()->resize(700, 700);
        container->view()->show();
        pane = container->itemDetailView();
        model = pane->model();
        table = pane->tableView();
    }

    VHItemPtr show(const QJsonObject &fields, qint64 type = VHItemTypeWebLogin)
    {
        VHItemPtr item = VHItem::itemWithTitle(s("Item"), type);
        item->setParentItem(logins);
        item->setData(QJsonObject { { s("fields"), fields } });
        EXPECT_TRUE(store->database->saveItem(item));
        container->changeItem(item);
        EXPECT_TRUE(waitFor([&] {
            return container->presenter()->uuid() == item->uuid() && !container->presenter()->isLoading();
        }));
        return item;
    }

    QModelIndex value(const char *key) const
    {
        return model->index(model->rowOfKey(s(key)), VHDetailTableModel::ValueColumn);
    }

    std::unique_ptr<TestStore> store;
    VHItemPtr logins;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<VHDetailView> container;
    VHItemDetailView *pane = nullptr;
    VHDetailTableModel *model = nullptr;
    VHDetailTableView *table = nullptr;
};

TEST_F(DetailTable, ModeChangesInsertAndRemoveRowsAndAnotherItemResets)
{
    show(QJsonObject { { s("url"), s("https://a.example") } });
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    const int viewRows = model->rowCount();
    ASSERT_TRUE(container->presenter()->edit());
    EXPECT_GT(model->rowCount(), viewRows);
    EXPECT_FALSE(inserted.isEmpty());
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model->rowCount(), container->presenter()->rows().size());
    ASSERT_TRUE(container->presenter()->cancel());
    EXPECT_EQ(model->rowCount(), viewRows);
    EXPECT_FALSE(removed.isEmpty());
    EXPECT_EQ(reset.count(), 0);
    show(QJsonObject { { s("username"), s("b") } });
    EXPECT_GE(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), container->presenter()->rows().size());
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->rowAt(row), container->presenter()->rows().at(row)) << row;
}

TEST_F(DetailTable, HeightsFollowTheValueButNotForPasswords)
{
    const QString longText = s("word ").repeated(200);
    show(QJsonObject { { s("password"), longText }, { s("note"), s("one\ntwo\nthree\nfour\nfive") } });
    table->resizeRowsToContents();
    EXPECT_EQ(table->rowHeight(value("password").row()), VHDetailCellDelegate::RowHeight);
    EXPECT_GT(table->rowHeight(value("note").row()), 3 * VHDetailCellDelegate::RowHeight);
    // Concealed in view mode, whatever its length.
    EXPECT_EQ(value("password").data().toString(), QString(8, QChar(0x2022)));
    EXPECT_TRUE(value("password").data(VHDetailRoles::Concealed).toBool());
    model->setConcealPasswords(false);
    EXPECT_EQ(value("password").data().toString(), longText);
}

TEST_F(DetailTable, DoubleClickOpensALoginAddressWithItsAutoLoginMark)
{
    const VHItemPtr item = show(QJsonObject { { s("url"), s("bank.example/login") } });
    QSignalSpy opened(pane, &VHItemDetailView::openUrlRequested);
    const QRect url = table->visualRect(value("url"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, url.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, url.center());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(
        opened.first().at(0).toUrl(), QUrl(s("http://bank.example/login#KelvaAutoLogin=") + item->uuid()));
}

TEST_F(DetailTable, KeyboardAloneEditsAndLeaves)
{
    show(QJsonObject { { s("url"), s("https://a.example") }, { s("username"), s("me") } });
    // View mode: Return on a value opens its actions at once.
    table->setFocus();
    table->setCurrentIndex(value("username"));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(pane->actionPopover()->isVisible());
    pane->actionPopover()->close();

    container->edit();
    QCoreApplication::processEvents();
    // The first value has the keyboard; Tab skips labels and headers.
    EXPECT_EQ(table->currentIndex(), value("url"));
    QLineEdit *editor = table->findChild<QLineEdit *>(s("valueEditor"));
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(table->currentIndex(), value("username"));
    editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QLineEdit *e : table->findChildren<QLineEdit *>(s("valueEditor"))) {
            if (e->isVisible())
                editor = e;
        }
        return editor != nullptr;
    }));
    EXPECT_EQ(editor->accessibleName(), s("Username"));
    editor->selectAll();
    QTest::keyClicks(editor, s("you"));
    EXPECT_TRUE(container->changed());
    // Escape in a field leaves edit mode without saving.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(container->editMode());
    EXPECT_EQ(value("username").data().toString(), s("me"));
}

TEST_F(DetailTable, CustomRowsAreAddedFromTheMenuAndDeletedByTheirButton)
{
    show(QJsonObject { { s("username"), s("me") } });
    container->edit();
    QCoreApplication::processEvents();
    QAction *password = pane->findChild<QAction *>(s("customRowKind%1").arg(VHRowTypePassword));
    ASSERT_TRUE(password);
    password->trigger();
    const int row = int(container->presenter()->insertIndex()) - 1;
    EXPECT_EQ(model->index(row - 1, 0).data().toString(), s("Custom fields"));
    // The new field's label is the one to type first.
    EXPECT_EQ(table->currentIndex(), model->index(row, 0));
    auto *button = qobject_cast<QAbstractButton *>(
        table->indexWidget(model->index(row, VHDetailTableModel::DeleteColumn)));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibleName(), s("Delete field Untitled"));
    const int before = model->rowCount();
    button->click();
    EXPECT_EQ(model->rowCount(), before - 2); // the row and its header
    EXPECT_EQ(model->rowOfKey(VHDetailRows::customGroupKey()), -1);
    container->cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table->findChildren<QAbstractButton *>(s("deleteCustomRowButton")).size(), 0);
}

TEST_F(DetailTable, EveryControlHasANameForRobotsAndReaders)
{
    show(QJsonObject { { s("password"), s("pw") } });
    container->edit();
    QCoreApplication::processEvents();
    const QList<QWidget *> widgets = container->view()->findChildren<QWidget *>();
    int controls = 0;
    for (QWidget *w : widgets) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QAbstractItemView *>(w);
        if (!control || !w->isVisibleTo(container->view()) || w->parent() == table->horizontalHeader())
            continue;
        ++controls;
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_GE(controls, 5);
    // A value cell is named by its field's label; a concealed one never reads out its value.
    container->cancel();
    EXPECT_EQ(value("password").data(Qt::AccessibleTextRole).toString(), s("Password"));
    EXPECT_EQ(value("password").data(Qt::AccessibleDescriptionRole).toString(), s("concealed"));
}

} // namespace
