// The helper's window with a real store: what each interaction shows, how the
// keyboard answers it, and that every way of ending it answers the request.
#include "support/HelperAppSupport.h"
#include "support/HelperFakes.h"

#include "AccessibleEvents.h"
#include "AccessibleTree.h"
#include "Defaults.h"
#include "FolderOfType.h"
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHChooserPresenter.h"
#include "VHChooserView.h"
#include "VHFakeIdleTimeSource.h"
#include "VHFakeNotifier.h"
#include "VHFakeScreenLockMonitor.h"
#include "VHFakeUrlOpener.h"
#include "VHHelperErrorView.h"
#include "VHHelperLock.h"
#include "VHHelperLockView.h"
#include "VHHelperWindow.h"
#include "VHInteractionHandOff.h"
#include "VHKelvaHelperAppDelegate.h"
#include "VHLoginSaver.h"
#include "VHSavePasswordView.h"
#include "VHSettingsKeys.h"
#include "VHStoreLoginSource.h"
#include "VHTypes.h"
#include "VHUpdatePasswordView.h"
#include "VHUtils.h"
#include "VHWindowAccessible.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <sys/resource.h>

namespace {

const QString password = QStringLiteral("correct horse");

// Writes beyond a few bytes fail with EFBIG while it lives.
class NoRoomToWrite
{
public:
    NoRoomToWrite()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~NoRoomToWrite() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    NoRoomToWrite(const NoRoomToWrite &) = delete;
    NoRoomToWrite &operator=(const NoRoomToWrite &) = delete;

private:
    rlimit m_saved {};
};

class HelperWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("window"));
        uuids = createDatabase(folder, password,
                               {QStringLiteral("https://www.bank.com/"), QStringLiteral("https://login.bank.com/"),
                                QStringLiteral("https://mail.example.org/")});
        ASSERT_EQ(uuids.size(), 3);
        store = std::make_unique<HelperStore>(folder);
        store->database->updateCache();
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLocked));
        defaults = std::make_unique<Defaults>(freshFolder(QStringLiteral("defaults")) + QStringLiteral("/helper.conf"));
        VHKelvaHelperAppDelegate::registerDefaults(*defaults);
        lock = std::make_unique<VHHelperLock>(
            VHHelperLock::Services {*store->database, *defaults, idle, notifier, &screenLock, 20});
        lock->setLink(&link);
        source = std::make_unique<VHStoreLoginSource>(*store->database, [l = lock.get()] { return l->lockState(); });
        // As the program does at its start, before any widget is named.
        VHWindowAccessible::install();
        window = std::make_unique<VHHelperWindow>(
            VHHelperWindow::Services {*source, *lock, *store->database, *defaults, opener, nullptr});
        handOff = std::make_unique<VHInteractionHandOff>(*source, *window, std::chrono::seconds(30));
        window->setSubmissionDecider(
            [this](VHInteraction &interaction) { return handOff->decideSubmission(interaction); });
    }

    void TearDown() override
    {
        // Whatever still waits is answered before the window goes.
        if (window->isVisible())
            window->cancel();
        if (pending.valid())
            pending.wait();
    }

    void unlock()
    {
        lock->loginFromMainProgram(password);
        ASSERT_TRUE(waitFor([&] { return lock->lockState() == VHHelperLockState::Unlocked; }));
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
    }

    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = TestEnvironment::GenerousWaitMs)
    {
        return TestEnvironment::waitUntil(condition, timeoutMs);
    }

    // Starts a request on a thread of its own, as the HTTP server would.
    void request(VHHelperWindowMode mode, const QString &host, const VHItemPtr &submitted = nullptr,
                 const std::shared_ptr<VHCancellation> &clientGone = nullptr)
    {
        pending = std::async(std::launch::async, [this, mode, host, submitted, clientGone] {
            return handOff->openWithMode(mode, host, submitted, clientGone);
        });
    }

    // The request's answer, serving the GUI thread meanwhile.
    std::optional<VHInteractionResult> answer(int timeoutMs = TestEnvironment::GenerousWaitMs)
    {
        if (!waitFor([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                     timeoutMs))
            return std::nullopt;
        return pending.get();
    }

    // Submits a login, answers "Never for This Site" from the keyboard and
    // checks what the window says and that the host is never offered again.
    void neverForThisSite(const QString &url, const QString &user, VHHelperWindow::Page page, const QString &host)
    {
        request(VHHelperWindowMode::SubmittedLogin, QString(), submitted(url, user, QStringLiteral("fresh")));
        ASSERT_TRUE(showsPage(page));
        QWidget *panel = page == VHHelperWindow::Page::Save ? static_cast<QWidget *>(window->savePasswordView())
                                                            : static_cast<QWidget *>(window->updatePasswordView());
        auto *never = panel->findChild<QPushButton *>(QStringLiteral("neverButton"));
        ASSERT_TRUE(never);
        never->setFocus();
        AccessibleEvents events;
        typeKey(Qt::Key_Space);
        ASSERT_TRUE(answer());
        ASSERT_TRUE(waitFor([&] { return !events.announced().isEmpty(); }));
        EXPECT_EQ(events.announced(), QStringList {QStringLiteral("Kelva will not offer to save logins for %1.").arg(host)});
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
        const std::optional<QList<VHHostItemPtr>> hosts = store->database->hostItems();
        ASSERT_TRUE(hosts);
        EXPECT_TRUE(std::any_of(hosts->begin(), hosts->end(), [&](const VHHostItemPtr &item) { return item->host() == host; }));
    }

    bool showsPage(VHHelperWindow::Page page)
    {
        return waitFor([&] { return window->isVisible() && window->page() == page; });
    }

    // The chooser shows its rows for the current query.
    bool chooserReady()
    {
        return showsPage(VHHelperWindow::Page::Chooser)
               && waitFor([&] { return !window->chooser()->isBuilding() && window->chooser()->model()->rowCount() > 0; });
    }

    QLineEdit *search() const { return window->chooserView()->searchField(); }

    // A key as the user types it: to whatever has the window's keyboard.
    void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = window->focusWidget();
        QTest::keyClick(target ? target : window.get(), key, modifiers);
    }

    VHItemPtr submitted(const QString &url, const QString &user, const QString &pw)
    {
        VHItemPtr item = makeWebLogin(url, user, pw);
        item->setTitle(VHUtils::hostNameFromString(url));
        return item;
    }

    VHItemPtr storedItem(const QString &uuid)
    {
        std::lock_guard locked(*store->database);
        return store->database->itemWithUID(uuid);
    }

    QString folder;
    QStringList uuids;
    std::unique_ptr<HelperStore> store;
    std::unique_ptr<Defaults> defaults;
    VHFakeIdleTimeSource idle;
    VHFakeNotifier notifier;
    VHFakeScreenLockMonitor screenLock;
    CountingLink link;
    VHFakeUrlOpener opener;
    std::unique_ptr<VHHelperLock> lock;
    std::unique_ptr<VHStoreLoginSource> source;
    std::unique_ptr<VHHelperWindow> window;
    std::unique_ptr<VHInteractionHandOff> handOff;
    std::future<VHInteractionResult> pending;
};

TEST_F(HelperWindowTest, ChooseByKeyboardEscapeAndEdit)
{
    unlock();

    // Arrows move over the site's logins (the separator is skipped), Return chooses.
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(chooserReady());
    const QList<VHChooserRow> rows = window->chooser()->model()->rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows.at(2).isSeparator());
    QTest::keyClick(search(), Qt::Key_Down);
    QTest::keyClick(search(), Qt::Key_Down); // over the line, to the other login
    QTest::keyClick(search(), Qt::Key_Up);
    QTest::keyClick(search(), Qt::Key_Return);
    std::optional<VHInteractionResult> result = answer();
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->item);
    EXPECT_EQ(result->item->uuid(), uuids.at(1));
    EXPECT_FALSE(window->isVisible());

    // The store changes while the chooser shows (a login for another site, as
    // a reload after another program's write announces it): the list is built
    // again, and the row the user moved to stays the one Return chooses.
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(chooserReady());
    QTest::keyClick(search(), Qt::Key_Down);
    VHItemPtr other = makeWebLogin(QStringLiteral("https://shop.example/"), QStringLiteral("ann"), QStringLiteral("s1"));
    other->setTitle(QStringLiteral("Another login"));
    other->setParentItem(folderOfType(*store->database, VHFolderTypeWebLogins));
    ASSERT_TRUE(store->database->saveItem(other));
    Q_EMIT store->database->updated();
    ASSERT_TRUE(waitFor([&] { return window->chooser()->model()->rowCount() == 5 && !window->chooser()->isBuilding(); }));
    EXPECT_EQ(window->chooserView()->currentRow(), 1);
    QTest::keyClick(search(), Qt::Key_Return);
    result = answer();
    ASSERT_TRUE(result && result->item);
    EXPECT_EQ(result->item->uuid(), uuids.at(1));

    // Escape with search text clears it and keeps the window, which lists
    // everything again; Escape in the empty field then cancels.
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(chooserReady());
    QTest::keyClicks(search(), QStringLiteral("mail"));
    ASSERT_TRUE(waitFor([&] { return window->chooser()->model()->rowCount() == 1 && !window->chooser()->isBuilding(); }));
    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_TRUE(search()->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return window->chooser()->model()->rowCount() == 5 && !window->chooser()->isBuilding(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    QTest::keyClick(search(), Qt::Key_Escape);
    result = answer();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->item);
    EXPECT_FALSE(window->isVisible());

    // The edit button asks the main program to open the item, and the chooser stays.
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(chooserReady());
    QToolButton *edit = window->chooserView()->editButton();
    ASSERT_TRUE(waitFor([&] { return edit->isVisible(); }));
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first().scheme(), QStringLiteral("kelvaedit"));
    EXPECT_EQ(opener.opened.first().host().toUpper(), uuids.at(0));
    EXPECT_TRUE(opener.opened.first().path().isEmpty());
    EXPECT_TRUE(window->isVisible());
    // A mouse click on a row chooses it.
    QListView *list = window->chooserView()->tableView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    result = answer();
    ASSERT_TRUE(result && result->item);
    EXPECT_EQ(result->item->uuid(), uuids.at(1));
}

TEST_F(HelperWindowTest, ChooserRowsChosenThroughTheAccessibilityBusAnswerAsTheKeysDo)
{
    unlock();
    // The rows as a screen reader lists them: the site's two logins, a
    // separator, the other login; each named by its title and info line.
    const auto rowsNode = [this] {
        return QAccessible::queryAccessibleInterface(window->chooserView()->tableView());
    };
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(chooserReady());
    QAccessibleInterface *list = rowsNode();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 4);
    const QList<VHChooserRow> rows = window->chooser()->model()->rows();
    for (int r = 0; r < 4; ++r) {
        QAccessibleInterface *row = list->child(r);
        ASSERT_TRUE(row);
        EXPECT_EQ(list->indexOfChild(row), r);
        EXPECT_EQ(row->parent(), list);
        if (rows.at(r).isSeparator()) {
            EXPECT_EQ(row->role(), QAccessible::Separator);
            EXPECT_TRUE(row->actionInterface()->actionNames().isEmpty());
            continue;
        }
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_TRUE(row->text(QAccessible::Name).startsWith(rows.at(r).title)) << r;
        EXPECT_EQ(row->state().selected, r == 0) << r;
    }

    // Focusing a row makes it the one Return chooses, as Down does, and answers
    // nothing yet; the focus event names the row.
    list->child(3)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(window->chooserView()->currentRow(), 3);
    EXPECT_TRUE(list->child(3)->state().selected);
    EXPECT_TRUE(list->child(3)->state().focused);
    EXPECT_EQ(list->focusChild(), list->child(3));
    QTest::qWait(50);
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // A separator takes nothing.
    list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(window->chooserView()->currentRow(), 3);
    QTest::keyClick(window->chooserView()->tableView(), Qt::Key_Return);
    std::optional<VHInteractionResult> result = answer();
    ASSERT_TRUE(result && result->item);
    EXPECT_EQ(result->item->uuid(), uuids.at(2));

    // Pressing or toggling a row chooses it and answers the request, the row
    // already selected (the first) included.
    const struct
    {
        QString action;
        int row;
        int uuid;
    } cases[] = {
        {QAccessibleActionInterface::toggleAction(), 0, 0},
        {QAccessibleActionInterface::pressAction(), 1, 1},
        {QAccessibleActionInterface::toggleAction(), 3, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
        ASSERT_TRUE(chooserReady());
        rowsNode()->child(c.row)->actionInterface()->doAction(c.action);
        result = answer();
        ASSERT_TRUE(result && result->item);
        EXPECT_EQ(result->item->uuid(), uuids.at(c.uuid));
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(HelperWindowTest, TheChooserKeepsTheScreenReaderInItsSearchFieldAndSaysWhatTheKeysReach)
{
    unlock();
    AccessibleEvents events;
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(chooserReady());
    ASSERT_EQ(window->focusWidget(), search());
    // The keyboard stays in the search field, where a screen reader hears
    // nothing of the list: the window says how many rows there are and which
    // one Return chooses, and then the row each Up or Down reaches and its
    // place, over the separator; past the last row, the last row again.
    QStringList expected = {QStringLiteral("3 items. Login 0, user0 selected.")};
    ASSERT_TRUE(waitFor([&] { return events.announced() == expected; })) << events.announced().join(u" | ").toStdString();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
        typeKey(key);
    expected << QStringLiteral("Login 1, user1, 2 of 3") << QStringLiteral("Login 2, user2, 3 of 3")
             << QStringLiteral("Login 2, user2, 3 of 3") << QStringLiteral("Login 1, user1, 2 of 3");
    EXPECT_TRUE(waitFor([&] { return events.announced() == expected; })) << events.announced().join(u" | ").toStdString();
    // A search says how many rows are left, once they are all there; Escape,
    // which clears it, says the whole list again.
    QTest::keyClicks(search(), QStringLiteral("mail"));
    expected << QStringLiteral("1 item. Login 2, user2 selected.");
    EXPECT_TRUE(waitFor([&] { return events.announced() == expected; })) << events.announced().join(u" | ").toStdString();
    QTest::keyClicks(search(), QStringLiteral("x"));
    expected << QStringLiteral("No items");
    EXPECT_TRUE(waitFor([&] { return events.announced() == expected; })) << events.announced().join(u" | ").toStdString();
    typeKey(Qt::Key_Escape);
    expected << QStringLiteral("3 items. Login 0, user0 selected.");
    EXPECT_TRUE(waitFor([&] { return events.announced() == expected; })) << events.announced().join(u" | ").toStdString();
    // None of it told the screen reader that a row had the focus: it would
    // have left the field for the row, as if the user had gone there.
    EXPECT_EQ(window->focusWidget(), search());
    EXPECT_TRUE(events.focused().filter(QStringLiteral("list item")).isEmpty()) << events.focused().join(u" | ").toStdString();

    // In the list itself a row that becomes current has the focus, as in any list.
    QListView *list = window->chooserView()->tableView();
    list->setFocus(Qt::TabFocusReason);
    events.clear();
    typeKey(Qt::Key_Down);
    EXPECT_TRUE(events.focused().contains(QStringLiteral("list item Login 1, user1")))
        << events.focused().join(u" | ").toStdString();

    // Return says what it chose, and the window stays while it is said.
    typeKey(Qt::Key_Return);
    const std::optional<VHInteractionResult> result = answer();
    ASSERT_TRUE(result && result->item);
    EXPECT_EQ(result->item->uuid(), uuids.at(1));
    EXPECT_EQ(events.announced(), QStringList {QStringLiteral("Login 1 chosen.")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
}

TEST_F(HelperWindowTest, EachPageIsADialogNamedForWhatItAsks)
{
    const auto check = [this](const QString &name) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(window.get());
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::Dialog);
        EXPECT_EQ(node->text(QAccessible::Name), name);
        const QStringList faults = AccessibleTree::faults(window.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u"\n").toStdString();
        // Nothing between the dialog and its controls that a screen reader
        // names on every page, such as a "layered pane".
        for (QAccessibleInterface *inside : AccessibleTree::nodes(window.get()))
            EXPECT_NE(inside->role(), QAccessible::LayeredPane) << AccessibleTree::describe(inside).toStdString();
    };

    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Lock));
    check(QStringLiteral("Sign in to Kelva"));
    window->lockView()->passwordField()->setText(password);
    QTest::keyClick(window->lockView()->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(chooserReady());
    check(QStringLiteral("Choose a login for bank.com"));
    QTest::keyClick(search(), Qt::Key_Escape);
    ASSERT_TRUE(answer());

    request(VHHelperWindowMode::SubmittedLogin, QString(),
            submitted(QStringLiteral("https://shop.example/login"), QStringLiteral("ann"), QStringLiteral("s1")));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Save));
    ASSERT_TRUE(waitFor([&] { return window->savePasswordView()->folderChoice()->count() > 0; }));
    check(QStringLiteral("Save this login in Kelva?"));
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(window.get());
    EXPECT_EQ(dialog->text(QAccessible::Description), QStringLiteral("ann on shop.example"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(answer());

    request(VHHelperWindowMode::SubmittedLogin, QString(),
            submitted(QStringLiteral("https://login.bank.com/signin"), QStringLiteral("user1"), QStringLiteral("fresh")));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Update));
    check(QStringLiteral("Update the password in Kelva?"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(answer());

    request(VHHelperWindowMode::ExtensionOutdated, QString());
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Error));
    check(QStringLiteral("Version mismatch"));
    EXPECT_TRUE(dialog->text(QAccessible::Description).startsWith(QStringLiteral("Extension version is out of date.")));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(answer());
}

TEST_F(HelperWindowTest, EveryEndingAnswersTheRequest)
{
    unlock();
    const std::function<void(VHHelperWindow &, const std::shared_ptr<VHCancellation> &)> endings[] = {
        [](VHHelperWindow &w, const auto &) { w.close(); },
        [](VHHelperWindow &w, const auto &) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](VHHelperWindow &, const auto &gone) { gone->cancel(); },
    };
    for (const auto &end : endings) {
        const auto gone = VHCancellation::create();
        request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"), nullptr, gone);
        ASSERT_TRUE(chooserReady());
        end(*window, gone);
        const std::optional<VHInteractionResult> result = answer();
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->item);
        ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
        EXPECT_FALSE(handOff->isBusy());
    }

    // The safety time-out, with a window nobody answers.
    handOff = std::make_unique<VHInteractionHandOff>(*source, *window, std::chrono::milliseconds(300));
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    const std::optional<VHInteractionResult> result = answer();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->item);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
}

TEST_F(HelperWindowTest, VersionMismatchAndDatabaseErrorTexts)
{
    struct Case
    {
        VHHelperWindowMode mode;
        QString title;
        QString text;
    };
    const QList<Case> cases = {
        {VHHelperWindowMode::ExtensionOutdated, QStringLiteral("Version mismatch"),
         QStringLiteral("Extension version is out of date. Please download the latest version from ")
             + VHHelperWindow::downloadAddress() + u'.'},
        {VHHelperWindowMode::ApplicationOutdated, QStringLiteral("Version mismatch"),
         QStringLiteral("Kelva version is out of date. Please download the latest version from ")
             + VHHelperWindow::downloadAddress()},
    };
    for (const Case &c : cases) {
        request(c.mode, QString());
        ASSERT_TRUE(showsPage(VHHelperWindow::Page::Error));
        EXPECT_EQ(window->errorView()->title(), c.title);
        EXPECT_EQ(window->errorView()->text(), c.text);
        // Shown whatever the lock; Return on its button dismisses it.
        QTest::keyClick(window->errorView()->findChild<QPushButton *>(QStringLiteral("errorOkButton")), Qt::Key_Return);
        ASSERT_TRUE(answer());
    }

    // A database that went away shows its error in every mode, the lock screen's included.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    store->database->updateCache();
    ASSERT_TRUE(waitFor([&] { return store->database->state() == VHDatabaseStateDeleted; }));
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Error));
    EXPECT_EQ(window->errorView()->title(), QStringLiteral("Database missing"));
    EXPECT_FALSE(window->errorView()->text().isEmpty());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    const std::optional<VHInteractionResult> result = answer();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->item);
}

// The user moves the database's folder away under the unlocked helper, and back.
// Nothing is served from memory meanwhile; a save says that the database is
// missing and where it was (not that another program replaced it); every request
// says so too. Once it is back the message goes by itself, the helper asks for
// the password, and serves again.
TEST_F(HelperWindowTest, ADatabaseMovedAwayIsMissingUntilItIsBack)
{
    unlock();
    const QString package = store->database->packageLocation();
    const QString missing = QStringLiteral("The database at %1 is missing. Logins are served again once it is back there.")
                                .arg(package);
    request(VHHelperWindowMode::SubmittedLogin, QString(),
            submitted(QStringLiteral("https://shop.example/login"), QStringLiteral("ann"), QStringLiteral("s1")));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Save));
    const QString away = folder + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(folder, away));

    // Saved at once, the store may not have looked yet: the save itself finds it
    // missing. Either way the window says where the database was.
    VHSavePasswordView *panel = window->savePasswordView();
    QTest::keyClick(panel->titleField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        return (window->page() == VHHelperWindow::Page::Save && !panel->failure().isEmpty())
               || window->page() == VHHelperWindow::Page::Error;
    }));
    if (window->page() == VHHelperWindow::Page::Save)
        EXPECT_EQ(panel->failure(), QStringLiteral("The login could not be saved. The database at %1 is missing").arg(package));
    ASSERT_TRUE(store->waitForState(VHDatabaseStateDeleted, 15000)); // told promptly, not by a later poll
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Error));
    EXPECT_EQ(window->errorView()->title(), QStringLiteral("Database missing"));
    EXPECT_EQ(window->errorView()->text(), missing);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(answer());

    // A look-up finds nothing and says why.
    request(VHHelperWindowMode::Query, QStringLiteral("bank.com"));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Error));
    EXPECT_EQ(window->errorView()->text(), missing);

    // Back while the message shows: it goes, and the sign-in takes its place.
    ASSERT_TRUE(QDir().rename(away, folder));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Lock));
    EXPECT_EQ(store->database->state(), VHDatabaseStateLocked);
    lock->loginFromMainProgram(password);
    std::optional<VHInteractionResult> result = answer();
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->items);
    EXPECT_EQ(result->items->size(), 2);
}

TEST_F(HelperWindowTest, SavePanelSavesInTheChosenFolderAndSaysWhenItCannot)
{
    unlock();
    // A second web-login folder; the panel remembers the one the user picks.
    const VHItemPtr work = VHItem::itemWithTitle(QStringLiteral("Work"), 1);
    ASSERT_TRUE(store->database->saveItem(work));

    const VHItemPtr first = submitted(QStringLiteral("https://shop.example/login"), QStringLiteral("ann"), QStringLiteral("s1"));
    request(VHHelperWindowMode::SubmittedLogin, QString(), first);
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Save));
    VHSavePasswordView *panel = window->savePasswordView();
    QComboBox *folders = panel->folderChoice();
    ASSERT_TRUE(waitFor([&] { return folders->count() == 2; }));
    EXPECT_EQ(panel->titleField()->text(), QStringLiteral("shop.example"));
    // A screen reader reads the combo box by its label, the folder as its value.
    QAccessibleInterface *folderChoice = QAccessible::queryAccessibleInterface(folders);
    ASSERT_TRUE(folderChoice);
    EXPECT_EQ(folderChoice->text(QAccessible::Name), QStringLiteral("Folder"));
    EXPECT_EQ(folderChoice->text(QAccessible::Value), folders->currentText());
    const int workIndex = folders->findData(work->uuid());
    ASSERT_GE(workIndex, 0);
    folders->setCurrentIndex(workIndex);
    Q_EMIT folders->activated(workIndex);
    EXPECT_EQ(defaults->stringValue(VHSettingsKeys::WebloginAutoSaveFolder), work->uuid());
    panel->titleField()->setText(QStringLiteral("My shop"));

    // A write that fails keeps the panel, says so (to a screen reader too),
    // and answers nothing yet.
    AccessibleEvents events;
    {
        NoRoomToWrite full;
        QTest::keyClick(panel->titleField(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !panel->failure().isEmpty(); }));
    }
    EXPECT_EQ(events.announced(), QStringList {panel->failure()});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_FALSE(storedItem(first->uuid()));

    // Once there is room, Return saves, and says where.
    QTest::keyClick(panel->titleField(), Qt::Key_Return);
    std::optional<VHInteractionResult> result = answer();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->item);
    ASSERT_FALSE(events.announced().isEmpty());
    EXPECT_EQ(events.announced().last(), QStringLiteral("Saved in Work."));
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    const VHItemPtr saved = storedItem(first->uuid());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), QStringLiteral("My shop"));
    EXPECT_EQ(saved->parentItem()->uuid(), work->uuid());

    // The next panel shows the remembered folder chosen.
    request(VHHelperWindowMode::SubmittedLogin, QString(),
            submitted(QStringLiteral("https://other.example/"), QStringLiteral("bob"), QStringLiteral("s2")));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Save));
    ASSERT_TRUE(waitFor([&] { return folders->count() == 2; }));
    EXPECT_EQ(panel->chosenFolder(), work->uuid());
    // Escape answers "not now": nothing is saved.
    QTest::keyClick(panel->titleField(), Qt::Key_Escape);
    ASSERT_TRUE(answer());
    EXPECT_EQ(VHLoginSaver::webLoginFolders(*store->database).size(), 2);
}

TEST_F(HelperWindowTest, SavePanelTabsInReadingOrderAndShowsTheFolderAsItsText)
{
    unlock();
    const VHItemPtr work = VHItem::itemWithTitle(QStringLiteral("Work"), 1);
    ASSERT_TRUE(store->database->saveItem(work));
    request(VHHelperWindowMode::SubmittedLogin, QString(),
            submitted(QStringLiteral("https://shop.example/login"), QStringLiteral("ann"), QStringLiteral("s1")));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Save));
    VHSavePasswordView *panel = window->savePasswordView();
    QComboBox *folders = panel->folderChoice();
    ASSERT_TRUE(waitFor([&] { return folders->count() == 2; }));
    ASSERT_EQ(window->focusWidget(), panel->titleField());
    // A screen reader reads the title whole: one run of text to its last character.
    QAccessibleTextInterface *title = QAccessible::queryAccessibleInterface(panel->titleField())->textInterface();
    ASSERT_TRUE(title);
    int titleStart = -1;
    int titleEnd = -1;
    title->attributes(title->characterCount() - 1, &titleStart, &titleEnd);
    EXPECT_EQ(title->text(titleStart, titleEnd), QStringLiteral("shop.example"));

    // Tab goes through the fields, then through the answers as they read, left
    // to right; Shift+Tab goes back the same way.
    const auto button = [panel](const char *name) { return panel->findChild<QPushButton *>(QLatin1String(name)); };
    const QList<QWidget *> order = {panel->titleField(), folders, button("neverButton"), button("notNowButton"),
                                    button("acceptButton"), panel->titleField()};
    EXPECT_LT(order.at(2)->mapTo(panel, QPoint()).x(), order.at(3)->mapTo(panel, QPoint()).x());
    EXPECT_LT(order.at(3)->mapTo(panel, QPoint()).x(), order.at(4)->mapTo(panel, QPoint()).x());
    for (qsizetype i = 1; i < order.size(); ++i) {
        typeKey(Qt::Key_Tab);
        EXPECT_EQ(window->focusWidget(), order.at(i)) << "Tab " << i;
    }
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(window->focusWidget(), order.at(i)) << "Shift+Tab " << i;
    }

    // A screen reader reads a combo box's value from its text: the folder
    // shown, whole, and the one Down goes to.
    QAccessibleInterface *choice = QAccessible::queryAccessibleInterface(folders);
    ASSERT_TRUE(choice);
    QAccessibleTextInterface *text = choice->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(0, text->characterCount()), folders->currentText());
    EXPECT_FALSE(folders->currentText().isEmpty());
    folders->setFocus();
    AccessibleEvents events;
    const int before = folders->currentIndex();
    typeKey(before == 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(folders->currentIndex(), before);
    EXPECT_EQ(text->text(0, text->characterCount()), folders->currentText());
    // The new folder comes once, as text inserted into the combo box, which a
    // screen reader says; the window says nothing of it besides.
    const auto inserted = [&events] {
        QStringList names;
        for (const AccessibleEvents::Event &event : events.events()) {
            if (event.type == QAccessible::TextInserted)
                names.append(event.name);
        }
        return names;
    };
    EXPECT_TRUE(waitFor([&] { return !inserted().isEmpty(); }));
    EXPECT_EQ(inserted(), QStringList {QStringLiteral("Folder")});
    EXPECT_EQ(events.takeAnnounced(), QString());
    int start = -1;
    int end = -1;
    text->attributes(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, text->characterCount());
    typeKey(Qt::Key_Escape);
    ASSERT_TRUE(answer());
}

TEST_F(HelperWindowTest, UpdatePanelUpdatesFromTheKeyboardAndKeepsTheOldPassword)
{
    unlock();
    // user1 at login.bank.com has "pw1"; the page sent another password.
    request(VHHelperWindowMode::SubmittedLogin, QString(),
            submitted(QStringLiteral("https://login.bank.com/signin"), QStringLiteral("user1"), QStringLiteral("fresh")));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Update));
    VHUpdatePasswordView *panel = window->updatePasswordView();
    ASSERT_EQ(window->focusWidget(), panel->acceptButton());

    // The disk is full: the update fails and says so, and the keyboard stays
    // on Update all along, so that Return tries again once there is room.
    {
        NoRoomToWrite full;
        typeKey(Qt::Key_Return);
        EXPECT_EQ(window->focusWidget(), panel->acceptButton());
        ASSERT_TRUE(waitFor([&] { return !panel->failure().isEmpty(); }));
    }
    EXPECT_EQ(window->focusWidget(), panel->acceptButton());
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    AccessibleEvents events;
    typeKey(Qt::Key_Return);
    ASSERT_TRUE(answer());
    EXPECT_TRUE(waitFor([&] { return events.announced() == QStringList {QStringLiteral("Password of “Login 1” updated.")}; }))
        << events.announced().join(u" | ").toStdString();
    const VHItemPtr updated = storedItem(uuids.at(1));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->field(QStringLiteral("password")).toString(), QStringLiteral("fresh"));
    const QJsonArray history
        = updated->dataValue(QStringLiteral("passwordHistory")).toObject().value(QStringLiteral("password")).toArray();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.at(0).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("pw1"));
}

// "Never for This Site" says what it did, as Save and Update do, and the
// window waits for a screen reader to say it: it went away without a word.
// One request for each panel, as the window is shown once in each test.
TEST_F(HelperWindowTest, NeverForThisSiteSaysSoOnTheSavePanel)
{
    unlock();
    ASSERT_NO_FATAL_FAILURE(neverForThisSite(QStringLiteral("https://shop.example/login"), QStringLiteral("ann"),
                                             VHHelperWindow::Page::Save, QStringLiteral("shop.example")));
}

TEST_F(HelperWindowTest, NeverForThisSiteSaysSoOnTheUpdatePanel)
{
    unlock();
    // user1 at login.bank.com is stored with another password.
    ASSERT_NO_FATAL_FAILURE(neverForThisSite(QStringLiteral("https://login.bank.com/signin"), QStringLiteral("user1"),
                                             VHHelperWindow::Page::Update, QStringLiteral("login.bank.com")));
}

TEST_F(HelperWindowTest, LockViewTransitionsAndWhatTheMainProgramIsTold)
{
    // Hard-locked: the chooser waits behind the lock screen.
    request(VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Lock));
    QLineEdit *field = window->lockView()->passwordField();
    QSignalSpy wrong(lock.get(), &VHHelperLock::wrongPassword);

    // A wrong password goes to the store, which refuses it: a shake, nothing sent.
    QTest::keyClicks(field, QStringLiteral("nope"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return wrong.count() == 1; }));
    EXPECT_EQ(window->page(), VHHelperWindow::Page::Lock);
    EXPECT_EQ(link.logins.load(), 0);
    EXPECT_EQ(link.logouts.load(), 0);

    // The right one unlocks: the main program hears doLogin once, the chooser follows.
    field->setText(password);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(chooserReady());
    EXPECT_EQ(link.logins.load(), 1);
    EXPECT_EQ(link.logouts.load(), 0);
    EXPECT_TRUE(field->text().isEmpty());

    // The main program locks: back to the lock screen, doLogout reported.
    lock->logout();
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Lock));
    EXPECT_EQ(link.logouts.load(), 1);

    // Soft-locked, a wrong password shakes at once; the right one unlocks without a store pass.
    QTest::keyClicks(field, QStringLiteral("still wrong"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return wrong.count() == 2; }));
    field->setText(password);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(chooserReady());
    EXPECT_EQ(link.logins.load(), 2);
    EXPECT_EQ(link.logouts.load(), 1);

    // A submitted login pending behind a lock is dropped with the main program's logout.
    QTest::keyClick(search(), Qt::Key_Escape);
    ASSERT_TRUE(answer());
    lock->logout();
    request(VHHelperWindowMode::SubmittedLogin, QString(),
            submitted(QStringLiteral("https://new.example/"), QStringLiteral("x"), QStringLiteral("y")));
    ASSERT_TRUE(showsPage(VHHelperWindow::Page::Lock));
    lock->logout();
    ASSERT_TRUE(answer());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(HelperWindowTest, WhatWaitedBehindTheLockFollowsTheUnlock)
{
    struct Case
    {
        const char *name;
        VHHelperWindowMode mode;
        QString host;
        VHItemPtr submitted;
        VHHelperWindow::Page after; // None: the window closed and answered
        qsizetype items;            // -1: no list handed back
    };
    const QList<Case> cases = {
        // Hard-locked at first: the checks can only run after the unlock.
        {"hard-locked, a login already stored: nothing to offer", VHHelperWindowMode::SubmittedLogin, QString(),
         submitted(QStringLiteral("https://www.bank.com/x"), QStringLiteral("user0"), QStringLiteral("pw0")),
         VHHelperWindow::Page::None, -1},
        // Soft-locked from here on.
        {"a query hands back the site's logins", VHHelperWindowMode::Query, QStringLiteral("bank.com"), nullptr,
         VHHelperWindow::Page::None, 2},
        {"a new login: the save panel after the unlock", VHHelperWindowMode::SubmittedLogin, QString(),
         submitted(QStringLiteral("https://new.example/"), QStringLiteral("zoe"), QStringLiteral("z")),
         VHHelperWindow::Page::Save, -1},
    };
    for (const Case &c : cases) {
        if (lock->lockState() == VHHelperLockState::Unlocked)
            lock->logout();
        request(c.mode, c.host, c.submitted);
        ASSERT_TRUE(showsPage(VHHelperWindow::Page::Lock)) << c.name;
        window->lockView()->passwordField()->setText(password);
        QTest::keyClick(window->lockView()->passwordField(), Qt::Key_Return);
        if (c.after != VHHelperWindow::Page::None) {
            ASSERT_TRUE(showsPage(c.after)) << c.name;
            window->cancel();
        }
        const std::optional<VHInteractionResult> result = answer();
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->items ? result->items->size() : -1, c.items) << c.name;
        EXPECT_TRUE(waitFor([&] { return !window->isVisible(); })) << c.name;
    }
}

TEST(HelperLockView, ShakeGoesThreeTimesEachWayAndEndsWhereItBegan)
{
    QWidget window;
    window.move(200, 100);
    QPropertyAnimation *shake = VHHelperLockView::shake(&window);
    EXPECT_EQ(shake->duration(), 400);
    int right = 0;
    int left = 0;
    for (const auto &[step, value] : shake->keyValues()) {
        const int dx = value.toPoint().x() - 200;
        right += dx == 15 ? 1 : 0;
        left += dx == -15 ? 1 : 0;
        EXPECT_EQ(value.toPoint().y(), 100);
    }
    EXPECT_EQ(right, 3);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(shake->endValue().toPoint(), QPoint(200, 100));
}

} // namespace
