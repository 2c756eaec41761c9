// At the lock every other window of the program leaves the screen and nothing
// acts on the store; at the unlock the user finds the windows as they were.
// Questions and choosers are the real dialogs, not a test's answerer.

#include "FolderOfType.h"
#include "PrefsFixture.h"
#include "TestEnvironment.h"
#include "VHAlert.h"
#include "VHBackups.h"
#include "VHBackupsPane.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailView.h"
#include "VHFilePresenter.h"
#include "VHFilePreviewContent.h"
#include "VHFilePreviewWindow.h"
#include "VHFileView.h"
#include "VHGeneralPane.h"
#include "VHItemView.h"
#include "VHPasswordSheet.h"
#include "VHPreferencesJobs.h"
#include "VHPreferencesWindow.h"
#include "VHProgressSheet.h"
#include "VHSidebarView.h"
#include "VHTypes.h"

#include <QDateTime>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool stored(VHDatabase &store, const QString &uuid)
{
    std::lock_guard locked(store);
    return store.itemWithUID(uuid) != nullptr;
}

qsizetype backupCount(VHDatabase &store)
{
    return VHBackups(store).backupURLs().value_or(QStringList()).size();
}

// The windows of the program on the screen.
QList<QWidget *> shownWindows()
{
    QList<QWidget *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() != Qt::ToolTip)
            shown.append(window);
    }
    return shown;
}

QMessageBox *shownBox()
{
    for (QWidget *window : shownWindows()) {
        if (auto *box = qobject_cast<QMessageBox *>(window))
            return box;
    }
    return nullptr;
}

class LockCurtain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VHAlert::setAnswerer({});
        window = p.f.makeWindow();
        window->showWindow();
        ASSERT_TRUE(p.f.unlock(*window, PrefsFixture::password));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->isAnimating(); }));
    }

    void TearDown() override
    {
        if (VHPreferencesWindow *prefs = VHPreferencesWindow::current())
            prefs->waitForWork();
        window.reset();
    }

    bool lock()
    {
        window->lock();
        return TestEnvironment::waitUntil([&] { return window->isLocked() && !window->isAnimating(); });
    }

    bool unlock()
    {
        return p.f.unlock(*window, PrefsFixture::password)
               && TestEnvironment::waitUntil([&] { return !window->isAnimating(); });
    }

    VHPreferencesWindow *openPreferences(VHPreferencesWindow::Pane pane)
    {
        window->action(s("preferencesAction"))->trigger();
        VHPreferencesWindow *prefs = VHPreferencesWindow::current();
        if (prefs) {
            prefs->changePreferenceByTag(pane);
            TestEnvironment::waitUntil([&] { return prefs->jobs()->running() == 0; });
        }
        return prefs;
    }

    // An album with one picture, shown in the detail pane, its preview open.
    VHFilePreviewWindow *previewAPicture()
    {
        const QString picture = p.f.root + s("/beach.png");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::blue);
        if (!image.save(picture, "PNG"))
            return nullptr;
        const QString pictures = folderOfType(*p.f.store, VHFolderTypePictures)->uuid();
        VHItemPtr album = VHItem::itemWithTitle(s("Holiday"), VHItemTypeImages);
        {
            std::lock_guard locked(*p.f.store);
            album->setParentItem(p.f.store->itemWithUID(pictures));
            if (!p.f.store->saveItem(album))
                return nullptr;
        }
        window->sidebarView()->selectItemWithUID(pictures);
        VHDetailView *detail = window->detailView();
        // The list shows the album once the store's news has reached it.
        if (!TestEnvironment::waitUntil([&] {
                window->itemView()->selectItemWithUID(album->uuid());
                return detail->fileView() && !detail->fileView()->presenter()->isLoading()
                       && detail->fileView()->presenter()->itemUuid() == album->uuid();
            }))
            return nullptr;
        VHFileView *files = detail->fileView();
        files->addURLs({picture});
        if (!TestEnvironment::waitUntil([&] {
                return !files->presenter()->isTransferring() && files->presenter()->rows().size() == 1;
            }))
            return nullptr;
        files->imageBrowser()->setFocus();
        files->imageBrowser()->setCurrentIndex(files->imageBrowser()->model()->index(0, 0));
        files->quickLook();
        VHFilePreviewWindow *preview = files->previewWindow();
        if (!TestEnvironment::waitUntil([&] { return preview->shownKind() == VHFilePreviewContent::Kind::Image; }))
            return nullptr;
        return preview;
    }

    PrefsFixture p;
    std::unique_ptr<VHWindow> window;
};

} // namespace

TEST_F(LockCurtain, EveryOtherWindowLeavesAtTheLockAndComesBackAfter)
{
    VHDatabase &store = *p.f.store;
    VHFilePreviewWindow *preview = previewAPicture();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->isVisible());

    // Preferences, with a backup running under its progress sheet.
    VHPreferencesWindow *prefs = openPreferences(VHPreferencesWindow::Backups);
    ASSERT_TRUE(prefs);
    const qsizetype before = backupCount(store);
    prefs->findChild<QPushButton *>(s("backupNowButton"))->click();
    ASSERT_TRUE(prefs->progressSheet()->isVisible());
    ASSERT_EQ(prefs->jobs()->running(), 1);

    // A question on the main window, and work of its own that shows progress.
    const QString accounts = folderOfType(store, VHFolderTypeAccounts)->uuid();
    window->sidebarView()->confirmDelete(accounts);
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return shownBox() != nullptr; }));
    QPointer<QMessageBox> question = shownBox();
    auto *progress = new QProgressDialog(s("Working…"), QString(), 0, 0, window->window());
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();

    ASSERT_TRUE(lock());
    EXPECT_EQ(shownWindows(), QList<QWidget *>{window->window()});
    EXPECT_FALSE(preview->isVisible());
    // The question was answered Cancel: nothing is deleted, now or later.
    EXPECT_TRUE(question.isNull() || !question->isVisible());
    QTest::qWait(100);
    EXPECT_TRUE(stored(store, accounts));

    // The running backup ends, and takes its sheet down for good.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return prefs->jobs()->running() == 0; }));
    EXPECT_EQ(backupCount(store), before + 1);
    // A backup is named by the second it was made in: the one asked for at the
    // end must come in a later second to be a second backup.
    const qint64 firstBackupSecond = QDateTime::currentSecsSinceEpoch();

    // Nothing new starts on the store while locked, however it is asked.
    const struct
    {
        const char *what;
        std::function<void()> ask;
    } refused[] = {
        {"back up now", [&] { prefs->backupsPane()->backupNow(); }},
        {"move to this computer", [&] { prefs->generalPane()->changeStorageType(VHDatabaseStorageTypeLocal); }},
        {"change the password", [&] { prefs->passwordSheet()->changeMasterPassword(); }},
        {"preferences", [&] { window->showPreferences(); }},
    };
    for (const auto &c : refused) {
        c.ask();
        QTest::qWait(20);
        EXPECT_EQ(prefs->jobs()->running(), 0) << c.what;
        EXPECT_EQ(shownWindows(), QList<QWidget *>{window->window()}) << c.what;
    }
    EXPECT_EQ(backupCount(store), before + 1);
    EXPECT_FALSE(window->action(s("preferencesAction"))->isEnabled());

    // A message that comes while locked waits for the unlock.
    VHAlert::show(window->window(), {s("Late news"), {}, {}});
    QTest::qWait(50);
    EXPECT_EQ(shownWindows(), QList<QWidget *>{window->window()});

    ASSERT_TRUE(unlock());
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->currentPane(), VHPreferencesWindow::Backups);
    EXPECT_FALSE(prefs->progressSheet()->isVisible());
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(preview->isVisible());
    ASSERT_TRUE(shownBox());
    EXPECT_EQ(shownBox()->accessibleName(), s("Late news"));
    EXPECT_TRUE(question.isNull() || !question->isVisible());
    EXPECT_TRUE(stored(store, accounts));

    // And the panes work again.
    shownBox()->close();
    progress->close();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > firstBackupSecond; }));
    prefs->backupsPane()->backupNow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return prefs->jobs()->running() == 0; }));
    EXPECT_GT(backupCount(store), before + 1);
}

// A sheet or chooser that waits on the user is given up at the lock, as Escape
// gives it up, and does not come back: the password sheet empties its fields,
// and a chooser answers nothing.
TEST_F(LockCurtain, SheetsThatWaitOnTheUserAreGivenUp)
{
    VHPreferencesWindow *prefs = openPreferences(VHPreferencesWindow::General);
    ASSERT_TRUE(prefs);
    VHPasswordSheet *sheet = prefs->passwordSheet();
    sheet->changeMasterPassword();
    ASSERT_TRUE(sheet->isVisible());
    QList<QLineEdit *> fields = sheet->findChildren<QLineEdit *>();
    ASSERT_FALSE(fields.isEmpty());
    for (QLineEdit *field : fields)
        field->setText(s("typed"));

    bool chosen = false;
    VHAlert::chooseFolder(window->window(), s("Choose a folder"), [&](const QString &) { chosen = true; });
    ASSERT_TRUE(TestEnvironment::waitUntil([] {
        return std::ranges::any_of(shownWindows(), [](QWidget *w) { return qobject_cast<QFileDialog *>(w); });
    }));

    ASSERT_TRUE(lock());
    EXPECT_EQ(shownWindows(), QList<QWidget *>{window->window()});
    for (QLineEdit *field : fields)
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();

    ASSERT_TRUE(unlock());
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(std::ranges::any_of(shownWindows(), [](QWidget *w) { return qobject_cast<QFileDialog *>(w); }));
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(p.f.store->validatePassword(PrefsFixture::password));
}

// Lock is the program's, not the main window's: its shortcut locks from the
// preferences too, which then leave the screen until the unlock.
TEST_F(LockCurtain, TheLockShortcutWorksFromThePreferences)
{
    VHPreferencesWindow *prefs = openPreferences(VHPreferencesWindow::General);
    ASSERT_TRUE(prefs);
    prefs->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(prefs));
    QWidget *focus = prefs->focusWidget() ? prefs->focusWidget() : prefs;
    ASSERT_TRUE(prefs->isAncestorOf(focus) || focus == prefs);

    QTest::keyClick(focus, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isLocked() && !window->isAnimating(); }));
    EXPECT_EQ(shownWindows(), QList<QWidget *>{window->window()});

    ASSERT_TRUE(unlock());
    EXPECT_TRUE(prefs->isVisible());
}

// Signed in from the helper's window, the user goes on there (its chooser
// closes when it loses the keyboard): the main window does not take the
// keyboard at that unlock. Typed into the main window, the password makes it
// the active window again.
TEST_F(LockCurtain, AnUnlockFromTheHelperLeavesTheKeyboardWhereItIs)
{
    // The helper's window, a program of its own: not one of this program's widgets.
    QWindow helperWindow;
    helperWindow.resize(360, 200);
    helperWindow.show();

    ASSERT_TRUE(lock());
    helperWindow.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&helperWindow));

    // The password typed there reaches the main program over the link.
    p.f.fakeHelper->sendToMain(s("doLogin"), { PrefsFixture::password });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->isLocked() && !window->isAnimating(); }));
    QTest::qWait(50);
    EXPECT_EQ(QGuiApplication::focusWindow(), &helperWindow);

    ASSERT_TRUE(lock());
    helperWindow.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&helperWindow));
    ASSERT_TRUE(unlock());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window->window()));
}
