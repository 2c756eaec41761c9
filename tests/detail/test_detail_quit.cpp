// Quitting never drops an edit: Ctrl+Q, File ▸ Quit, the window's close button
// and a logout ask about unsaved changes in the detail pane as selecting another
// row does, on the real window with the real question; long work is waited for.
#include "AccessibleEvents.h"
#include "SeedLogin.h"
#include "ShellFixture.h"
#include "StoreTestSupport.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHItemView.h"
#include "VHSidebarView.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <mutex>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The real window, unlocked, with the web login "Bank" (user name "me") selected.
struct QuitWindow
{
    static QString password() { return s("quit password"); }

    QuitWindow()
    {
        folder = freshShellFolder(s("quit"));
        f.createDatabase(folder, password());
        SeededLogin bank;
        EXPECT_NO_FATAL_FAILURE(
            seedLogin(folder, password(), s("Bank"), QJsonObject { { s("username"), s("me") } }, bank));
        loginsUuid = bank.folderUuid;
        bankUuid = bank.itemUuid;
        f.useFolder(folder);
        window = f.makeWindow();
        window->showWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->window()));
        EXPECT_TRUE(f.unlock(*window, password()));
        window->finishAnimation();
        window->sidebarView()->selectItemWithUID(loginsUuid);
        EXPECT_TRUE(waitFor([&] {
            window->itemView()->selectItemWithUID(bankUuid);
            return detail()->presenter()->uuid() == bankUuid && !detail()->presenter()->isLoading();
        }));
    }

    VHDetailView *detail() const { return window->detailView(); }
    VHBrowseState &state() const { return window->browseState(); }

    // Ctrl+E, and a new user name as typed into its field.
    void editUserName(const QString &name)
    {
        QTest::keyClick(window->window(), Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return state().editing(); }));
        const int row = detail()->itemDetailView()->model()->rowOfKey(s("username"));
        ASSERT_TRUE(detail()->presenter()->setRowValue(row, name));
        ASSERT_TRUE(state().unsavedChanges());
    }

    // Quits the way `how` names: "ctrlQ", "quitAction" or "closeButton".
    void quit(const QString &how)
    {
        if (how == s("ctrlQ"))
            QTest::keyClick(window->window(), Qt::Key_Q, Qt::ControlModifier);
        else if (how == s("quitAction"))
            window->action(s("quitAction"))->trigger();
        else
            window->window()->close();
    }

    // Answers the open question: a button's name, "escape" or "close".
    static void answer(QMessageBox *question, const QString &how)
    {
        if (how == s("escape"))
            QTest::keyClick(question, Qt::Key_Escape);
        else if (how == s("close"))
            question->close();
        else
            question->findChild<QAbstractButton *>(how)->click();
    }

    QString storedUserName()
    {
        TestStore reader(folder);
        reader.database->setPassword(password());
        EXPECT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
        std::lock_guard locked(*reader.database);
        const VHItemPtr read = reader.database->itemWithUID(bankUuid);
        return read ? read->field(s("username")).toString() : QString();
    }

    ShellFixture f;
    QString folder;
    QString loginsUuid;
    QString bankUuid;
    std::unique_ptr<VHWindow> window;
};

struct QuitCase
{
    const char *what;
    const char *how; // how the user quits
    const char *answer; // a button's name, or "escape" or "close"
    bool quits;
    const char *stored; // the user name on disk afterwards
};

void PrintTo(const QuitCase &c, std::ostream *out)
{
    *out << c.what;
}

class QuitWithChanges : public ::testing::TestWithParam<QuitCase>
{
};

} // namespace

TEST_P(QuitWithChanges, AsksAboutTheEditAndQuitsOnlyOnceItIsSavedOrThrownAway)
{
    const QuitCase &c = GetParam();
    QuitWindow w;
    ASSERT_NO_FATAL_FAILURE(w.editUserName(s("typed")));
    QSignalSpy closed(w.window.get(), &VHWindow::closed);

    w.quit(s(c.how));
    QPointer<QMessageBox> question = w.detail()->question();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->accessibleName(), s("Do you want to save the changes you made to \"Bank\"?"));
    EXPECT_TRUE(question->findChild<QAbstractButton *>(s("saveButton")));
    EXPECT_TRUE(w.window->window()->isVisible());
    EXPECT_EQ(closed.count(), 0);
    // Asked again while the question is open: still one question.
    w.quit(s(c.how));
    EXPECT_EQ(w.window->window()->findChildren<QMessageBox *>().size(), 1);

    QuitWindow::answer(question, s(c.answer));
    if (c.quits) {
        ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
        EXPECT_FALSE(w.window->window()->isVisible());
    } else {
        QTest::qWait(50);
        EXPECT_EQ(closed.count(), 0);
        EXPECT_TRUE(w.window->window()->isVisible());
        EXPECT_TRUE(w.state().editing());
        EXPECT_TRUE(w.state().unsavedChanges());
        EXPECT_EQ(w.window->itemView()->selectedUuid(), w.bankUuid);
    }
    EXPECT_EQ(w.storedUserName(), s(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitWithChanges,
    ::testing::Values(QuitCase { "CtrlQEscape", "ctrlQ", "escape", false, "me" },
        QuitCase { "QuitActionClosed", "quitAction", "close", false, "me" },
        QuitCase { "CloseButtonCancel", "closeButton", "cancelButton", false, "me" },
        QuitCase { "CtrlQDontSave", "ctrlQ", "dontSaveButton", true, "me" },
        QuitCase { "QuitActionSave", "quitAction", "saveButton", true, "typed" },
        QuitCase { "CloseButtonSave", "closeButton", "saveButton", true, "typed" }),
    [](const ::testing::TestParamInfo<QuitCase> &info) { return std::string(info.param.what); });

// The question takes the keyboard from the field being typed in, which stays
// open; kept editing, the keyboard goes back into that field, not to a ring
// drawn around its whole cell.
TEST(QuitWindow, KeptEditingGoesOnInTheFieldThatHadTheKeyboard)
{
    QuitWindow w;
    QTest::keyClick(w.window->window(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return w.state().editing(); }));
    VHDetailTableView *table = w.detail()->itemDetailView()->tableView();
    // Edit mode gives the first field the keyboard once its rows are in: the
    // user name is chosen after that, not overtaken by it.
    ASSERT_TRUE(waitFor([&] { return table->currentIndex().isValid() && table->indexWidget(table->currentIndex()); }));
    const QModelIndex userName = table->model()->index(
        w.detail()->itemDetailView()->model()->rowOfKey(s("username")), VHDetailTableModel::ValueColumn);
    table->setCurrentIndex(userName);
    ASSERT_TRUE(waitFor([&] { return table->indexWidget(userName) && table->indexWidget(userName)->hasFocus(); }));
    QTest::keyClicks(table->indexWidget(userName), s("x"));
    ASSERT_TRUE(w.state().unsavedChanges());

    for (const char *how : {"escape", "close", "cancelButton"}) {
        w.quit(s("quitAction"));
        QPointer<QMessageBox> question = w.detail()->question();
        ASSERT_TRUE(question) << how;
        // What a window manager does as the question takes the keyboard: the
        // field hears it lost the keyboard to another window, and stays.
        QWidget *open = table->indexWidget(userName);
        ASSERT_TRUE(open) << how;
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(open, &out);
        QTest::qWait(20);
        EXPECT_EQ(table->indexWidget(userName), open) << how;
        QuitWindow::answer(question, s(how));
        ASSERT_TRUE(waitFor([&] {
            QWidget *field = table->indexWidget(userName);
            // The window's own keyboard holder: the test platform may leave no window active.
            return field && field->isVisible() && w.window->window()->focusWidget() == field;
        })) << how;
        const QLineEdit *field = qobject_cast<QLineEdit *>(table->indexWidget(userName));
        ASSERT_TRUE(field) << how;
        EXPECT_TRUE(field->text().endsWith(QLatin1Char('x'))) << how;
        EXPECT_FALSE(field->hasSelectedText()) << how;
        EXPECT_EQ(field->cursorPosition(), field->text().size()) << how;
        EXPECT_LE(field->width(), table->visualRect(userName).width()) << how;
    }
}

// The field being typed in when a save fails, when the menu bar is used to
// quit and the question is answered with Escape: each time it is open again
// with the caret after its text, and the next key goes into it. The save
// closed the field and left the table with the keyboard, where the next key
// opened it afresh and replaced the user name; the menu bar closed it and kept
// the keyboard, where the next key opened a menu.
TEST(QuitWindow, TypingGoesOnInTheFieldAfterAFailedSaveAndAfterTheMenuBar)
{
    QuitWindow w;
    QWidget *window = w.window->window();
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return w.state().editing(); }));
    VHItemDetailView *pane = w.detail()->itemDetailView();
    VHDetailTableView *table = pane->tableView();
    ASSERT_TRUE(waitFor([&] { return table->currentIndex().isValid() && table->indexWidget(table->currentIndex()); }));
    const QModelIndex userName
        = table->model()->index(pane->model()->rowOfKey(s("username")), VHDetailTableModel::ValueColumn);
    const auto typingInUserName = [&] {
        auto *field = qobject_cast<QLineEdit *>(table->indexWidget(userName));
        return field && window->focusWidget() == field && !field->hasSelectedText()
            && field->cursorPosition() == field->text().size();
    };
    while (table->currentIndex() != userName)
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(waitFor(typingInUserName));
    QTest::keyClicks(window->focusWidget(), s("x"));

    QLabel *error = pane->errorLabel();
    AccessibleEvents heard;
    {
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        QSignalSpy finished(w.detail()->presenter(), &VHDetailPresenter::saveFinished);
        QTest::keyClick(window->focusWidget(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
        EXPECT_FALSE(finished.first().at(0).toBool());
    }
    EXPECT_TRUE(error->isVisibleTo(window));
    // A screen reader hears why, the keyboard staying in the field.
    ASSERT_EQ(heard.announced().size(), 1);
    EXPECT_TRUE(heard.announced().constFirst().startsWith(s("The item could not be saved: ")));
    ASSERT_TRUE(waitFor(typingInUserName)) << "after the failed save";
    QTest::keyClicks(window->focusWidget(), s("y"));
    EXPECT_EQ(userName.data(Qt::EditRole).toString(), s("mexy"));

    // File ▸ Quit from the keyboard, and Escape on the question.
    QTest::keyClick(window->focusWidget(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    QPointer<QMessageBox> question;
    ASSERT_TRUE(waitFor([&] { return (question = w.detail()->question()) != nullptr; }));
    QuitWindow::answer(question, s("escape"));
    ASSERT_TRUE(waitFor(typingInUserName)) << "after the question";
    QTest::keyClicks(window->focusWidget(), s("e"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(userName.data(Qt::EditRole).toString(), s("mexye"));
    EXPECT_TRUE(w.state().editing());

    // Thrown away, the edit leaves no word of the failed save behind.
    QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !w.state().editing(); }));
    EXPECT_FALSE(error->isVisibleTo(window));
}

TEST(QuitWindow, ASaveThatFailsKeepsKelvaRunningAndSaysWhy)
{
    QuitWindow w;
    ASSERT_NO_FATAL_FAILURE(w.editUserName(s("typed")));
    QSignalSpy closed(w.window.get(), &VHWindow::closed);
    w.quit(s("ctrlQ"));
    ASSERT_TRUE(w.detail()->question());
    {
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        QSignalSpy finished(w.detail()->presenter(), &VHDetailPresenter::saveFinished);
        QuitWindow::answer(w.detail()->question(), s("saveButton"));
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    }
    QTest::qWait(50);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(w.window->window()->isVisible());
    EXPECT_TRUE(w.state().editing());
    QLabel *error = w.detail()->itemDetailView()->errorLabel();
    EXPECT_TRUE(error->isVisibleTo(w.window->window()));
    EXPECT_TRUE(error->text().startsWith(s("The item could not be saved: ")));

    // With room again, the next quit saves and goes.
    w.quit(s("closeButton"));
    ASSERT_TRUE(w.detail()->question());
    QuitWindow::answer(w.detail()->question(), s("saveButton"));
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(w.storedUserName(), s("typed"));
}

TEST(QuitWindow, ANewItemNotSavedYetIsAskedAboutAndSaved)
{
    QuitWindow w;
    QAction *newItem = w.window->action(s("newItemAction"));
    ASSERT_TRUE(waitFor([&] { return newItem->isEnabled(); }));
    newItem->trigger();
    ASSERT_TRUE(waitFor([&] {
        const VHItemPtr shown = w.detail()->item();
        return shown && shown->isNewItem() && w.state().editing() && !w.detail()->presenter()->isLoading();
    }));
    const QString made = w.detail()->item()->uuid();
    w.detail()->presenter()->setTitle(s("Shop"));
    QSignalSpy closed(w.window.get(), &VHWindow::closed);
    w.quit(s("ctrlQ"));
    ASSERT_TRUE(w.detail()->question());
    EXPECT_EQ(
        w.detail()->question()->accessibleName(), s("Do you want to save the changes you made to \"Shop\"?"));
    QuitWindow::answer(w.detail()->question(), s("saveButton"));
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    TestStore reader(w.folder);
    reader.database->setPassword(QuitWindow::password());
    ASSERT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*reader.database);
    const VHItemPtr read = reader.database->itemWithUID(made);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title(), s("Shop"));
}

// Behind the lock screen nothing covers the lock screen and nothing can be
// saved: the question waits for the sign-in, and then Save writes the edit. A
// logout, which cannot wait for that, is refused and the edit kept.
TEST(QuitWindow, WhileLockedTheQuestionWaitsForTheSignIn)
{
    QuitWindow w;
    ASSERT_NO_FATAL_FAILURE(w.editUserName(s("typed")));
    w.window->lock();
    w.window->finishAnimation();
    ASSERT_TRUE(w.window->isLocked());
    QSignalSpy closed(w.window.get(), &VHWindow::closed);

    EXPECT_FALSE(w.window->settleForLogout([] { return true; }));
    EXPECT_TRUE(w.state().unsavedChanges());

    w.quit(s("closeButton"));
    QPointer<QMessageBox> question = w.detail()->question();
    ASSERT_TRUE(question);
    QTest::qWait(50);
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(closed.count(), 0);

    ASSERT_TRUE(w.f.unlock(*w.window, QuitWindow::password()));
    ASSERT_TRUE(waitFor([&] { return question && question->isVisible(); }));
    EXPECT_TRUE(w.state().editing());
    QuitWindow::answer(question, s("saveButton"));
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(w.storedUserName(), s("typed"));
}

// An import or export (or a move, backup or restore) runs to its end, its
// progress showing, before the window closes; the window's title says so.
TEST(QuitWindow, RunningWorkIsWaitedForBeforeTheWindowCloses)
{
    QuitWindow w;
    bool working = true;
    w.window->setWorkCheck([&] { return working; });
    QSignalSpy closed(w.window.get(), &VHWindow::closed);
    w.quit(s("ctrlQ"));
    QTest::qWait(150);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(w.window->window()->isVisible());
    EXPECT_TRUE(w.window->window()->windowTitle().contains(s("quits once the work in progress has ended")));
    working = false;
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(w.window->window()->windowTitle(), s("Kelva"));
    w.window->setWorkCheck({});
}

// The desktop asks before a logout and waits for the answer: the same question;
// a logout that may not ask saves the edit rather than lose it.
TEST(QuitWindow, ALogoutAsksTheSameQuestionOrSavesWhenItMayNotAsk)
{
    QuitWindow w;
    ASSERT_NO_FATAL_FAILURE(w.editUserName(s("typed")));
    int asked = 0;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(w.detail()->question());
        QuitWindow::answer(w.detail()->question(), s("escape"));
    });
    EXPECT_FALSE(w.window->settleForLogout([&] {
        ++asked;
        return true;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.state().editing());
    EXPECT_TRUE(w.state().unsavedChanges());

    EXPECT_TRUE(w.window->settleForLogout([] { return false; }));
    EXPECT_FALSE(w.state().unsavedChanges());
    EXPECT_EQ(w.storedUserName(), s("typed"));
    // Nothing left to settle: no question.
    EXPECT_TRUE(w.window->settleForLogout([&] {
        ++asked;
        return true;
    }));
    EXPECT_EQ(asked, 1);
}

// A terminate signal is a logout that can neither ask nor be refused: a
// question already open about the edit is answered Save, the window closes
// once the save is written, and a second signal meanwhile changes nothing.
TEST(QuitWindow, ATerminateSignalAnswersTheOpenQuestionWithSave)
{
    QuitWindow w;
    ASSERT_NO_FATAL_FAILURE(w.editUserName(s("typed")));
    QSignalSpy closed(w.window.get(), &VHWindow::closed);
    w.quit(s("ctrlQ"));
    ASSERT_TRUE(w.detail()->question());

    QList<bool> settled;
    w.window->settleForTermination([&](bool all) { settled.append(all); }, 30000);
    w.window->settleForTermination([&](bool all) { settled.append(all); }, 30000);
    ASSERT_TRUE(waitFor([&] { return !settled.isEmpty(); }));
    EXPECT_EQ(settled, QList<bool> { true });
    EXPECT_FALSE(w.detail()->question());
    EXPECT_FALSE(w.window->window()->isVisible());
    EXPECT_GE(closed.count(), 1);
    EXPECT_EQ(w.storedUserName(), s("typed"));
}

// The other program moved the item to the Trash while it was edited: saving
// asks whether to bring it back, and a signal, which cannot wait for the
// user, brings it back with what was typed rather than lose it.
TEST(QuitWindow, ATerminateSignalSavesAnItemTrashedMeanwhileAndBringsItBack)
{
    QuitWindow w;
    ASSERT_NO_FATAL_FAILURE(w.editUserName(s("typed")));
    {
        TestStore other(w.folder);
        other.database->setPassword(QuitWindow::password());
        ASSERT_TRUE(other.waitForState(VHDatabaseStateLoaded));
        VHItemPtr trashed;
        {
            std::lock_guard locked(*other.database);
            trashed = other.database->itemWithUID(w.bankUuid)->copy();
        }
        trashed->setDateTrashed(VHItem::now());
        ASSERT_TRUE(other.database->saveItem(trashed));
    }

    std::optional<bool> settled;
    w.window->settleForTermination([&](bool all) { settled = all; }, 30000);
    ASSERT_TRUE(waitFor([&] { return settled.has_value(); }));
    EXPECT_TRUE(*settled);
    TestStore reader(w.folder);
    reader.database->setPassword(QuitWindow::password());
    ASSERT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*reader.database);
    const VHItemPtr read = reader.database->itemWithUID(w.bankUuid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->field(s("username")).toString(), s("typed"));
    EXPECT_EQ(read->dateTrashed(), 0);
}

// Behind the lock screen there is no password to save with: the signal ends
// the program at once, says that not everything was settled, and writes nothing.
TEST(QuitWindow, ATerminateSignalWhileLockedEndsWithoutWriting)
{
    QuitWindow w;
    ASSERT_NO_FATAL_FAILURE(w.editUserName(s("typed")));
    w.window->lock();
    w.window->finishAnimation();
    ASSERT_TRUE(w.window->isLocked());

    std::optional<bool> settled;
    w.window->settleForTermination([&](bool all) { settled = all; }, 30000);
    ASSERT_TRUE(waitFor([&] { return settled.has_value(); }));
    EXPECT_FALSE(*settled);
    EXPECT_FALSE(w.window->window()->isVisible());
    EXPECT_EQ(w.storedUserName(), s("me"));
}
