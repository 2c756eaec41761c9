// The whole road of a generated password on the real window and a real store:
// edit a web login, let the generator fill its password, save, copy it with
// the keyboard, find it on the clipboard (marked secret), and find the
// clipboard empty again once the clear's time has passed (timers run at 1/100
// of their length here).
#include "SeedLogin.h"
#include "ShellFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHItemView.h"
#include "VHPasswordGeneratorView.h"
#include "VHSettingsKeys.h"
#include "VHSidebarView.h"
#include "VHTypes.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(GenerateAndCopy, GeneratedPasswordIsSavedCopiedAndClearedAfterTheTimeout)
{
    ShellFixture f;
    const QString folder = freshShellFolder(s("generate-copy"));
    const QString password = s("road password");
    f.createDatabase(folder, password);
    SeededLogin shop;
    ASSERT_NO_FATAL_FAILURE(seedLogin(folder, password, s("Shop"),
        QJsonObject { { s("url"), s("https://shop.example") }, { s("username"), s("me") },
            { s("password"), s("weak") } }, shop));
    const QString itemUuid = shop.itemUuid;
    f.defaults->setValue(VHSettingsKeys::ClipboardAutoClearTimeout, 30); // 0.3 s here
    std::unique_ptr<VHWindow> window;
    ASSERT_NO_FATAL_FAILURE(openWindowOnLogin(f, folder, password, shop, window));
    VHDetailView *detail = window->detailView();
    const VHBrowseState &state = window->browseState();

    // Edit, and move the keyboard to the password: the generator opens beside it.
    window->action(s("editItemAction"))->trigger();
    ASSERT_TRUE(state.editing());
    VHItemDetailView *pane = detail->itemDetailView();
    VHDetailTableView *table = pane->tableView();
    const int row = pane->model()->rowOfKey(s("password"));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(waitFor([&] { return table->currentIndex().isValid(); }));
    table->setCurrentIndex(pane->model()->index(row, VHDetailTableModel::ValueColumn));
    auto *generator = qobject_cast<VHPasswordGeneratorView *>(pane->generatorPopover());
    ASSERT_TRUE(generator);
    generator->updateLengthSlider(QString(20, QChar(u'x'))); // as if the slider was moved to 20
    QSignalSpy generated(generator, &VHPasswordGeneratorView::passwordGenerated);
    generator->findChild<QSpinBox *>(s("generatorSymbolsWeight"))->setValue(2);
    ASSERT_EQ(generated.count(), 1);
    const QString fresh = generated.first().first().toString();
    ASSERT_EQ(fresh.size(), 20);

    QSignalSpy finished(detail->presenter(), &VHDetailPresenter::saveFinished);
    window->action(s("saveItemAction"))->trigger();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    ASSERT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    {
        std::lock_guard locked(window->store());
        EXPECT_EQ(window->store().itemWithUID(itemUuid)->field(s("password")).toString(), fresh);
    }

    // Copy the saved password with the keyboard, as a user of the view mode would.
    const int shownRow = pane->model()->rowOfKey(s("password"));
    ASSERT_GE(shownRow, 0);
    table->setFocus();
    table->setCurrentIndex(pane->model()->index(shownRow, VHDetailTableModel::ValueColumn));
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QClipboard *clipboard = QGuiApplication::clipboard();
    EXPECT_EQ(clipboard->text(), fresh);
    ASSERT_TRUE(clipboard->mimeData());
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(s("x-kde-passwordManagerHint")));

    // Gone once the clear's time has passed.
    EXPECT_TRUE(waitFor([&] { return clipboard->text().isEmpty(); }, 5000));
}

} // namespace
