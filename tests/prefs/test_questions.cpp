// Every question that could destroy or replace data, shown as the real message
// box: Escape and closing its window must change nothing in the store or on the
// disk, and the button that destroys is never the one Return presses.

#include "FolderOfType.h"
#include "PrefsFixture.h"
#include "TestEnvironment.h"
#include "VHAlert.h"
#include "VHBackupListModel.h"
#include "VHBackupsPane.h"
#include "VHDetailPresenter.h"
#include "VHDetailView.h"
#include "VHFolderListModel.h"
#include "VHGeneralPane.h"
#include "VHItemView.h"
#include "VHPreferencesJobs.h"
#include "VHProgressSheet.h"
#include "VHSettingsKeys.h"
#include "VHSetupView.h"
#include "VHSidebarPresenter.h"
#include "VHSidebarView.h"
#include "VHStoreLocations.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Searches all widgets for a visible message box and gives null when there is none, so the same
// call serves to wait for a question to appear and to go. A box that is hidden but not yet deleted
// does not count.
QMessageBox *openQuestion()
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Saves a note straight into the store, behind the back of any window. A test that needs the
// window to know of it calls databaseUpdated() afterwards.
VHItemPtr saveNote(VHDatabase &store, const QString &title, bool trashed = false)
{
    const VHItemPtr folder = folderOfType(store, VHFolderTypeNotes);
    std::lock_guard locked(store);
    VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeNote);
    item->setParentItem(folder);
    // Set before the save, so that the note is written as trashed in one step.
    if (trashed)
        item->setDateTrashed(7);
    EXPECT_TRUE(store.saveItem(item));
    return item;
}

// What a second program that opens the package finds under `uuid`.
QString titleOnDisk(PrefsFixture &p, const QString &uuid)
{
    SecondProgram other(p.f.root, p.folder, PrefsFixture::password);
    std::lock_guard locked(*other.store);
    const VHItemPtr item = other.store->itemWithUID(uuid);
    // An empty result means the item is gone. An item with an empty title would look the same, so
    // callers ask only about items that have one.
    return item ? item->title() : QString();
}

// Gives no bytes when the file cannot be opened. Two failed reads would compare equal, so a caller
// should make sure the first read found something.
QByteArray configBytes(const QString &package)
{
    QFile file(package + QStringLiteral("/default/config.data"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One world per question: it opens the question and leaves behind the check of
// what must still be there.
struct World
{
    // Members are destroyed in reverse order: the check first, then the window, then the fixtures
    // the window was made from. Moving the window above them would leave it alive after its store.
    // Only one of the two fixtures is filled, depending on the question.
    std::unique_ptr<PrefsFixture> p;
    std::unique_ptr<ShellFixture> shell;
    std::unique_ptr<VHWindow> window;
    // Set by the question's open function and run by the test once the box is gone. It holds
    // pointers into this World, so the World must stay where it is.
    std::function<void()> check;

    PrefsFixture &prefs()
    {
        p = std::make_unique<PrefsFixture>();
        // Cleared after the fixture is built, so that no answerer installed during its
        // construction can reply in place of the box.
        VHAlert::setAnswerer({}); // the real message box
        return *p;
    }
    // Needs prefs() first. It returns only when the window is unlocked and its animation has
    // ended, so that a question is not asked in the middle of a transition.
    VHWindow &mainWindow()
    {
        window = p->f.makeWindow();
        window->showWindow();
        EXPECT_TRUE(p->f.unlock(*window, PrefsFixture::password));
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !window->isAnimating(); }));
        return *window;
    }
    // Makes one backup and then saves a note titled `later`. The order matters: the backup lacks
    // the note, so a restore that went ahead would make titleOnDisk() return an empty string
    // instead of `later`.
    VHBackupsPane &backupsWithOne(const QString &later)
    {
        EXPECT_TRUE(p->openDatabase());
        VHPreferencesWindow &prefsWindow = p->makeWindow();
        prefsWindow.show();
        VHBackupsPane &pane = *prefsWindow.backupsPane();
        prefsWindow.findChild<QPushButton *>(s("backupNowButton"))->click();
        EXPECT_TRUE(p->waitForWork());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return pane.model()->rowCount() == 1; }));
        const VHItemPtr item = saveNote(*p->f.store, later);
        // The uuid and the title are copied because the item and the argument are gone when the
        // check runs.
        check = [this, uuid = item->uuid(), later] {
            // Unlocked as before, and the item saved after the backup is there.
            EXPECT_TRUE(p->f.store->validatePassword(PrefsFixture::password));
            EXPECT_EQ(p->f.store->state(), VHDatabaseStateLoaded);
            EXPECT_EQ(titleOnDisk(*p, uuid), later);
        };
        // restoreBackup() and deleteBackup() take no argument, so the backup has to be the current
        // row before either is called. The wait above makes sure that row 0 exists.
        pane.tableView()->setCurrentIndex(pane.model()->index(0));
        return pane;
    }
};

struct Question
{
    const char *name;
    // Only the beginning is compared, since the rest may name a particular backup or folder.
    const char *message; // how the question begins
    // Builds the world, sets its check and raises the question. It must return while the box is
    // still open, because the test does the answering.
    std::function<void(World &)> open;
};

const Question questions[] = {
    {"restore a backup", "Restore Backup ",
     [](World &w) {
         w.prefs();
         w.backupsWithOne(s("after the backup")).restoreBackup();
     }},
    {"delete a backup", "Are you sure you want to delete Backup",
     [](World &w) {
         w.prefs();
         VHBackupsPane &pane = w.backupsWithOne(s("after the backup"));
         const QString backup = pane.model()->rows().at(0).path;
         // The check from backupsWithOne() is copied before it is replaced. Calling w.check from
         // inside the new one would call itself without end.
         const std::function<void()> before = w.check;
         w.check = [before, backup, &pane] {
             before();
             // The backup must survive both on the disk and in the pane's list.
             EXPECT_TRUE(QFileInfo(backup + QStringLiteral("/default/config.data")).isFile());
             EXPECT_EQ(pane.model()->rowCount(), 1);
         };
         pane.deleteBackup();
     }},
    {"delete a folder", "Are you sure you want to delete the folder",
     [](World &w) {
         PrefsFixture &p = w.prefs();
         VHWindow &window = w.mainWindow();
         const QString accounts = folderOfType(*p.f.store, VHFolderTypeAccounts)->uuid();
         // An ASSERT in here leaves only this function, not the test; the test looks for the
         // failure after open returns.
         ASSERT_TRUE(TestEnvironment::waitUntil(
             [&] { return window.sidebarView()->presenter().model().rowOfUuid(accounts) >= 0; }));
         w.check = [&w, accounts] {
             EXPECT_GE(w.window->sidebarView()->presenter().model().rowOfUuid(accounts), 0);
             EXPECT_FALSE(titleOnDisk(*w.p, accounts).isEmpty());
         };
         window.sidebarView()->confirmDelete(accounts);
     }},
    {"empty the Trash", "Are you sure you want to permanently erase",
     [](World &w) {
         PrefsFixture &p = w.prefs();
         VHWindow &window = w.mainWindow();
         const VHItemPtr trashed = saveNote(*p.f.store, s("in the trash"), true);
         // The note went directly into the store, so the window has to be told before it can know
         // that the Trash holds something.
         window.databaseUpdated();
         ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window.browseState().trashHasItems(); }));
         w.check = [&w, uuid = trashed->uuid()] { EXPECT_EQ(titleOnDisk(*w.p, uuid), s("in the trash")); };
         window.sidebarView()->confirmEmptyTrash();
     }},
    {"replace a database by a storage move", "A database already exist",
     [](World &w) {
         PrefsFixture &p = w.prefs();
         EXPECT_TRUE(p.openDatabase());
         const QString local = p.f.store->localStorageURL();
         // A second database, with another password, is put where the move would go. The path is
         // that of the package itself, so its parent folder is what createDatabase() gets.
         p.f.createDatabase(QFileInfo(local).absolutePath(), s("theirs"));
         const QByteArray theirs = configBytes(local);
         // If this read had failed, the comparison in the check would hold for two empty arrays
         // and prove nothing.
         ASSERT_FALSE(theirs.isEmpty());
         // Nothing of the move may have begun: the other database is the same byte for byte, the
         // setting and the store still point to the old place, and no progress sheet is left up.
         w.check = [&w, local, theirs] {
             EXPECT_EQ(configBytes(local), theirs);
             EXPECT_EQ(w.p->f.defaults->integerValue(VHSettingsKeys::StorageType), VHDatabaseStorageTypeDropbox);
             EXPECT_EQ(w.p->f.store->databaseURL(), VHStoreLocations::packageInFolder(w.p->folder));
             EXPECT_FALSE(w.p->window->progressSheet()->isVisible());
         };
         VHPreferencesWindow &prefsWindow = p.makeWindow();
         prefsWindow.show();
         prefsWindow.generalPane()->changeStorageType(VHDatabaseStorageTypeLocal);
     }},
    {"replace a database in the set-up assistant", "A database already exist",
     [](World &w) {
         // The assistant runs in a ShellFixture, so w.p stays null here and the test has to look
         // before using it.
         w.shell = std::make_unique<ShellFixture>();
         ShellFixture &f = *w.shell;
         const QString folder = freshShellFolder(s("questions-setup"));
         f.createDatabase(folder, s("the old password"));
         const QString package = VHStoreLocations::packageInFolder(folder);
         const QByteArray old = configBytes(package);
         w.window = f.makeWindow();
         VHWindow *window = w.window.get();
         ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->setupView() && window->setupView()->currentView(); }));
         // Reads the screen's name anew at each call, so the check can use the same function to
         // see where the assistant stands later.
         const auto screen = [window] { return window->setupView()->currentView()->objectName(); };
         window->setupView()->findChild<QAbstractButton *>(s("initialNextButton"))->click();
         ASSERT_TRUE(TestEnvironment::waitUntil([&] { return screen() == s("storageView"); }));
         // Replies in place of the folder chooser, and so has to be set before the radio button is
         // clicked.
         VHAlert::setFolderAnswerer([folder] { return folder; });
         window->setupView()->findChild<QRadioButton *>(s("storageFolder"))->click();
         w.check = [package, old, screen] {
             // The answerer is shared by the whole program; left in place it would reply for the
             // questions that follow.
             VHAlert::setFolderAnswerer({});
             EXPECT_EQ(configBytes(package), old);
             EXPECT_EQ(screen(), s("storageView"));
         };
         window->setupView()->findChild<QAbstractButton *>(s("storageNextButton"))->click();
     }},
    {"unsaved changes", "Do you want to save the changes",
     [](World &w) {
         PrefsFixture &p = w.prefs();
         VHWindow &window = w.mainWindow();
         const VHItemPtr edited = saveNote(*p.f.store, s("edited"));
         // The second note is only there to be selected: leaving the edited note for it is what
         // raises the question.
         const VHItemPtr other = saveNote(*p.f.store, s("other"));
         window.databaseUpdated();
         window.selectItem(edited->uuid());
         VHDetailView *detail = window.detailView();
         const VHBrowseState &state = window.browseState();
         // Editing starts once the detail view shows this note and has finished loading, so that
         // the title set below goes to the right item.
         ASSERT_TRUE(TestEnvironment::waitUntil([&] {
             return detail->item() && detail->item()->uuid() == edited->uuid() && !detail->presenter()->isLoading();
         }));
         window.editItem();
         ASSERT_TRUE(state.editing());
         // Stands for typing: the title changes in the item being edited, and setChanged marks it
         // as unsaved. The store is not touched, so the disk still says "edited".
         detail->presenter()->item()->setTitle(s("typed, not saved"));
         detail->presenter()->setChanged(true);
         // The state is captured by pointer, so the check sees it as it is after the answer, not
         // as it was before the question.
         w.check = [&w, detail, state = &state, uuid = edited->uuid()] {
             // Neither saved nor thrown away: still editing, the typing still there.
             EXPECT_EQ(titleOnDisk(*w.p, uuid), s("edited"));
             EXPECT_TRUE(state->editing());
             EXPECT_TRUE(state->unsavedChanges());
             ASSERT_TRUE(detail->item());
             EXPECT_EQ(detail->item()->uuid(), uuid);
             EXPECT_EQ(detail->item()->title(), s("typed, not saved"));
             // The click on the other note may already have moved the selection; the list has to
             // come back to the note being edited, which can take a moment.
             EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.window->itemView()->selectedUuid() == uuid; }));
         };
         window.itemView()->selectItemWithUID(other->uuid());
     }},
};

enum class Way { Escape, Close };

} // namespace

TEST(Questions, EscapeAndClosingChangeNothing)
{
    for (const Way way : {Way::Escape, Way::Close}) {
        // Each pair of question and way gets a World of its own, 2 times 7 in all, so nothing one
        // question leaves in its store can hide a change made by the next.
        for (const Question &q : questions) {
            SCOPED_TRACE(std::string(q.name) + (way == Way::Escape ? ", Escape" : ", closed"));
            World w;
            q.open(w);
            // Catches an ASSERT that failed inside open. The question may then not be up and
            // w.check may still be empty, and calling an empty std::function throws.
            if (::testing::Test::HasFatalFailure())
                return;
            QMessageBox *box = nullptr;
            // The condition also stores the box it finds, so the pointer is set when the wait
            // succeeds.
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (box = openQuestion()) != nullptr; }));
            EXPECT_TRUE(box->accessibleName().startsWith(s(q.message))) << box->accessibleName().toStdString();
            // A screen reader hears the words, not the markup around them.
            EXPECT_FALSE(box->accessibleName().contains(u'<'));
            EXPECT_FALSE(box->accessibleName().contains(s("&quot;")));
            for (QAbstractButton *button : box->buttons()) {
                EXPECT_FALSE(button->objectName().isEmpty());
                EXPECT_FALSE(button->accessibleName().isEmpty());
            }
            ASSERT_TRUE(box->defaultButton());
            EXPECT_NE(box->buttonRole(box->defaultButton()), QMessageBox::DestructiveRole);
            if (way == Way::Escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
            ASSERT_TRUE(TestEnvironment::waitUntil([] { return openQuestion() == nullptr; }));
            // Whatever a wrong answer would have started has had its time.
            QTest::qWait(200);
            // Work that a wrong answer started has to finish before the check, or the check could
            // run too early to see the damage. The assistant has no PrefsFixture, and the
            // questions of the main window open no preferences window.
            if (w.p && w.p->window) {
                ASSERT_TRUE(w.p->waitForWork());
            }
            w.check();
        }
    }
}

TEST(Questions, ButtonsHaveRolesAndTheDestroyingOneIsNeverTheDefault)
{
    struct Case
    {
        QList<VHAlertButton> buttons;
        QMessageBox::ButtonRole byDefault; // NoRole: none
        VHAlertRole defaultAnswer;
    };
    // The destroying button stands last, first and in the middle, so the default has to follow
    // from the roles and not from the position. An accepting button is the default where there is
    // one, otherwise the cancelling one.
    const Case cases[] = {
        {{{s("Cancel"), VHAlertRole::Cancel}, {s("Restore"), VHAlertRole::Destroy}}, QMessageBox::RejectRole,
         VHAlertRole::Cancel},
        {{{s("Delete"), VHAlertRole::Destroy}, {s("Cancel"), VHAlertRole::Cancel}}, QMessageBox::RejectRole,
         VHAlertRole::Cancel},
        {{{s("Save"), VHAlertRole::Accept}, {s("Don't save"), VHAlertRole::Destroy}, {s("Cancel"), VHAlertRole::Cancel}},
         QMessageBox::AcceptRole, VHAlertRole::Accept},
        {{}, QMessageBox::RejectRole, VHAlertRole::Cancel}, // a message: one OK that changes nothing
    };
    QWidget parent;
    parent.show();
    for (const Case &c : cases) {
        // The texts hold quotes, angle brackets and an ampersand, so a name that was escaped or
        // stripped as markup would not equal the message below.
        VHAlertRequest request{s("A \"quoted\" <question> & more"), s("<b>not markup</b>"), c.buttons, {}};
        EXPECT_EQ(VHAlert::defaultAnswer(request), c.defaultAnswer);
        // Every button pressed gives its own role; Return gives the default's.
        const qsizetype count = qMax<qsizetype>(c.buttons.size(), 1);
        // One round per button and a last one for Return. With three buttons, rounds 0 to 2 click
        // them and round 3 presses Return. With an empty list count is 1 for the OK button, and
        // both rounds press Return.
        for (qsizetype i = 0; i <= count; ++i) {
            // Stays empty until the box replies, so the waits below can tell no answer from a
            // Cancel.
            std::optional<VHAlertRole> answer;
            QMessageBox *box = VHAlert::show(&parent, request, [&](VHAlertRole role) { answer = role; });
            ASSERT_TRUE(box);
            EXPECT_EQ(box->accessibleName(), request.message);
            // These two object names are the ones Qt gives the labels inside a QMessageBox.
            EXPECT_EQ(box->findChild<QLabel *>(s("qt_msgbox_label"))->accessibleName(), request.message);
            EXPECT_EQ(box->findChild<QLabel *>(s("qt_msgbox_informativelabel"))->textFormat(), Qt::PlainText);
            ASSERT_EQ(box->buttons().size(), count);
            ASSERT_TRUE(box->defaultButton());
            EXPECT_EQ(box->buttonRole(box->defaultButton()), c.byDefault);
            if (i < c.buttons.size()) {
                // The button is found by a name that follows from its role. That is enough because
                // no case has two buttons of the same role.
                auto *button = box->findChild<QAbstractButton *>(
                    c.buttons.at(i).role == VHAlertRole::Cancel   ? s("cancelButton")
                    : c.buttons.at(i).role == VHAlertRole::Accept ? s("acceptButton")
                                                                  : s("destroyButton"));
                ASSERT_TRUE(button);
                button->click();
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.has_value(); }));
                EXPECT_EQ(*answer, c.buttons.at(i).role);
            } else {
                QTest::keyClick(box->defaultButton(), Qt::Key_Return);
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.has_value(); }));
                EXPECT_EQ(*answer, c.defaultAnswer);
            }
        }
    }
}

// A screen reader says an alert's name, the labels it holds and its
// description: the explanation is among them once ("Weak password" read its
// explanation twice, as a label and as the box's description).
TEST(Questions, AScreenReaderHearsTheExplanationOnce)
{
    QWidget parent;
    parent.show();
    const VHAlertRequest request{s("Weak password"), s("We strongly recommend to choose a more secure password."),
                                 {{s("Continue"), VHAlertRole::Accept}, {s("Change"), VHAlertRole::Cancel}}};
    QMessageBox *box = VHAlert::show(&parent, request);
    ASSERT_TRUE(box);
    QStringList said;
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(box);
    said << alert->text(QAccessible::Name) << alert->text(QAccessible::Description);
    for (QLabel *label : box->findChildren<QLabel *>()) {
        // Hidden labels are left out, as a screen reader does not read them.
        if (label->isVisible())
            said << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    }
    // count() compares whole entries. The explanation as both a label and the description would
    // give 2, and in neither place 0; both fail.
    EXPECT_EQ(said.count(request.informativeText), 1) << said.join(s(" | ")).toStdString();
    box->reject();
}
