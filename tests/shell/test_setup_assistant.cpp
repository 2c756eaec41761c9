// The set-up assistant's flows against a real store in a temporary folder.
#include "support/ShellFixture.h"
#include "TestEnvironment.h"
#include "VHAlert.h"
#include "VHBroadcasterWindow.h"
#include "VHLevelIndicatorCell.h"
#include "VHPackagePaths.h"
#include "VHRadioButtonCell.h"
#include "VHSetupView.h"
#include "VHSidebarView.h"
#include "VHStoreLocations.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// At 21 characters it passes the strength check without an alert and falls in the top band of the
// strength bar.
const QString strongPassword = QStringLiteral("correct horse battery");

// Drives one run of the assistant in a fixture of its own: finds controls by object name, records
// each alert's message and answers it from a queue. The window is declared after the fixture and
// so is destroyed before it.
struct Assistant
{
    ShellFixture f;
    std::unique_ptr<VHWindow> window;
    QStringList alerts;
    QList<VHAlertRole> answers; // given in order; the default button's when none is left

    // The answerer is set before the window exists, so an alert raised while it is being made is
    // recorded too. It captures this, so an Assistant must stay where it was built. EXPECT is used
    // because ASSERT returns from its function, which a constructor does not allow.
    Assistant()
    {
        VHAlert::setAnswerer([this](const VHAlertRequest &request) {
            alerts.append(request.message);
            return answers.isEmpty() ? VHAlert::defaultAnswer(request) : answers.takeFirst();
        });
        window = f.makeWindow();
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return screen() == QStringLiteral("initialView"); }));
    }
    VHSetupView *setup() const { return window->setupView(); }
    // Gives a null string while there is no set-up view or no current screen, so it can be polled
    // at any time.
    QString screen() const
    {
        return setup() && setup()->currentView() ? setup()->currentView()->objectName() : QString();
    }
    // Searches the whole tree below the set-up view, which must exist. The result is null when no
    // child has both the name and the type, so a wrong type looks like a missing control.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return setup()->findChild<T *>(name);
    }
    // Works without an active window, and does nothing when the button is disabled.
    void click(const QString &name) { find<QAbstractButton>(name)->click(); }
    // Also serves to show that a screen does not come: it then returns false after the full time
    // limit.
    bool reach(const QString &name)
    {
        return TestEnvironment::waitUntil([&] { return screen() == name; });
    }
    // Must be called on the welcome screen. Without a chosen folder the storage choice keeps its
    // default, the local one. An ASSERT that fails here leaves this function only, not the test
    // that called it.
    void toPasswordScreen(bool chosenFolder, const QString &folder = {})
    {
        click(QStringLiteral("initialNextButton"));
        ASSERT_TRUE(reach(QStringLiteral("storageView")));
        if (chosenFolder) {
            // Set before both clicks, so the folder is ready whichever of them asks for it.
            VHAlert::setFolderAnswerer([folder] { return folder; });
            find<QRadioButton>(QStringLiteral("storageFolder"))->click();
        }
        click(QStringLiteral("storageNextButton"));
        ASSERT_TRUE(reach(QStringLiteral("passwordView")));
    }
    // Sets the texts without key events and presses Next. The outcome is left to the caller, since
    // some tests expect an alert and others the next screen.
    void typePasswords(const QString &password, const QString &verify)
    {
        find<QLineEdit>(QStringLiteral("passwordField"))->setText(password);
        find<QLineEdit>(QStringLiteral("verifyField"))->setText(verify);
        click(QStringLiteral("passwordNextButton"));
    }
};

} // namespace

TEST(SetupAssistant, NewLocalDatabaseEndsUnlockedWithTheFirstFolderSelected)
{
    Assistant a;
    a.toPasswordScreen(false);
    a.typePasswords(strongPassword, strongPassword);
    // Reaching this screen means the database has been created, so the settings and the file can
    // be checked without waiting.
    ASSERT_TRUE(a.reach(QStringLiteral("kelvaHelperView")));
    EXPECT_TRUE(a.alerts.isEmpty());
    // Local storage is stored as 1 and needs no URL; a chosen folder is stored as 3 with its path,
    // as the test for existing databases shows.
    EXPECT_EQ(a.f.defaults->integerValue(QStringLiteral("StorageType")), 1);
    EXPECT_FALSE(a.f.defaults->isStored(QStringLiteral("StorageURL")));
    EXPECT_TRUE(QFileInfo::exists(a.f.root + QStringLiteral("/container/Kelva.klvdb")));
    // Polled, since the helper may hear of the new configuration after the screen has changed.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return a.f.fakeHelper->count(QStringLiteral("doChangeConfiguration")) == 1; }));

    a.find<QRadioButton>(QStringLiteral("helperDisabled"))->click();
    a.click(QStringLiteral("helperNextButton"));
    ASSERT_TRUE(a.reach(QStringLiteral("subscribeView")));
    a.click(QStringLiteral("subscribeNextButton")); // no address: no request
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !a.window->isSetupViewShown(); }));
    // The password just typed has unlocked the window; an existing database ends on the lock
    // screen instead.
    EXPECT_FALSE(a.window->isLocked());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return a.f.fakeHelper->count(QStringLiteral("doLogin")) == 1; }));
    EXPECT_TRUE(a.window->lockController()->isAutoLockTimerActive());
    EXPECT_FALSE(a.f.defaults->boolValue(QStringLiteral("EnableKelvaHelper")));
    // Asks whether a value is stored rather than for the value, because an unset key and a stored
    // false would both read as false.
    EXPECT_FALSE(a.f.defaults->isStored(QStringLiteral("NewsletterSubscribed")));
    // The folder rows are built off the GUI thread and arrive a little later.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return a.window->sidebarView()->selectedItem().has_value(); }));
    EXPECT_EQ(a.window->sidebarView()->selectedItem()->sortIndex(), 1);
}

// A mismatch comes before weakness: "short" against "other" fails both checks but gives only the
// mismatch alert. The rows "abcdefghi" and "abcdefghij" mark the limit, as nine characters raise
// the weak password alert and ten do not.
TEST(SetupAssistant, PasswordChecksComeInTheirOrder)
{
    struct Case
    {
        const char *password;
        const char *verify;
        // Answers for the alerts in turn. The mismatch rows leave it empty, so their alert gets
        // its default answer.
        QList<VHAlertRole> answers;
        const char *alert; // "" = none
        bool created;
    };
    const Case cases[] = {
        {"short", "other", {}, "Password and Verify don't match.", false},
        {"abcdefghij", "", {}, "Password and Verify don't match.", false},
        {"abcdefghi", "abcdefghi", {VHAlertRole::Cancel}, "Weak password", false}, // "Change"
        {"abcdefghi", "abcdefghi", {VHAlertRole::Accept}, "Weak password", true}, // "Continue"
        {"abcdefghij", "abcdefghij", {}, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        // A new assistant for each row, so alerts and stored settings from one row cannot reach
        // the next.
        Assistant a;
        a.answers = c.answers;
        a.toPasswordScreen(false);
        a.typePasswords(QString::fromLatin1(c.password), QString::fromLatin1(c.verify));
        // For the rows that must not create a database this waits out the whole time limit before
        // it counts as not moved.
        const bool moved = a.reach(QStringLiteral("kelvaHelperView"));
        EXPECT_EQ(moved, c.created);
        // Comparing the whole list also rules out a second alert, such as a weak password alert
        // after the mismatch.
        if (*c.alert) {
            EXPECT_EQ(a.alerts, QStringList{QString::fromLatin1(c.alert)});
        } else {
            EXPECT_TRUE(a.alerts.isEmpty());
        }
        // A refused password stays in its field to be corrected, and no storage choice has been
        // written.
        if (!c.created) {
            EXPECT_EQ(a.find<QLineEdit>(QStringLiteral("passwordField"))->text(), QString::fromLatin1(c.password));
            EXPECT_FALSE(a.f.defaults->isStored(QStringLiteral("StorageType")));
        }
    }
}

TEST(SetupAssistant, EscapeOnThePasswordScreenReturnsToTheWelcomeScreenAndForgetsThePasswords)
{
    Assistant a;
    a.toPasswordScreen(false);
    a.find<QLineEdit>(QStringLiteral("passwordField"))->setText(strongPassword);
    a.find<QLineEdit>(QStringLiteral("verifyField"))->setText(strongPassword);
    // Calls the cancel method directly instead of sending a key, so the window need not be active.
    // The screen and both fields must have changed by the time it returns.
    a.setup()->passwordViewCancel();
    EXPECT_EQ(a.screen(), QStringLiteral("initialView"));
    EXPECT_TRUE(a.find<QLineEdit>(QStringLiteral("passwordField"))->text().isEmpty());
    EXPECT_TRUE(a.find<QLineEdit>(QStringLiteral("verifyField"))->text().isEmpty());
    EXPECT_FALSE(a.f.defaults->isStored(QStringLiteral("StorageType")));
    // The flow goes on from there as from the start.
    a.toPasswordScreen(false);
    // Getting here again shows that cancelling left nothing behind that blocks a second run.
    a.typePasswords(strongPassword, strongPassword);
    EXPECT_TRUE(a.reach(QStringLiteral("kelvaHelperView")));
}

TEST(SetupAssistant, ReturnGoesOnAndAMismatchPutsTheFocusBackInThePasswordField)
{
    Assistant a;
    a.window->showWindow();
    if (!QTest::qWaitForWindowActive(a.window->window()))
        GTEST_SKIP() << "the platform does not activate windows";
    QTest::keyClick(a.window->window(), Qt::Key_Return);
    ASSERT_TRUE(a.reach(QStringLiteral("storageView")));
    // The next key waits for the end of the animation, so it meets a settled screen.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !a.setup()->animating(); }));
    QTest::keyClick(a.window->window(), Qt::Key_Enter);
    ASSERT_TRUE(a.reach(QStringLiteral("passwordView")));
    auto *field = a.find<QLineEdit>(QStringLiteral("passwordField"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return field->hasFocus(); }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !a.setup()->animating(); }));

    // The focus is moved away first; otherwise the check after the alert would pass even if
    // nothing had put it back. The keys below are sent to the password field itself, so the verify
    // field stays empty and the two don't match.
    a.find<QLineEdit>(QStringLiteral("verifyField"))->setFocus();
    QTest::keyClicks(field, strongPassword);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return a.alerts.size() == 1; }));
    EXPECT_EQ(a.alerts.first(), QStringLiteral("Password and Verify don't match."));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(a.screen(), QStringLiteral("passwordView"));
}

// Each screen gives the keyboard to its first control as it appears, and Return
// or keypad Enter presses the button that has the focus: Back is Back, and Next
// on the password screen goes on as Space does.
TEST(SetupAssistant, EachScreenFocusesItsFirstControlAndReturnPressesTheFocusedButton)
{
    Assistant a;
    a.window->showWindow();
    if (!QTest::qWaitForWindowActive(a.window->window()))
        GTEST_SKIP() << "the platform does not activate windows";
    // True once the animation is over and the named control has the focus. The null check covers
    // moments when no widget has it.
    const auto focusOn = [&](const char *name) {
        return TestEnvironment::waitUntil([&] {
            const QWidget *focus = QApplication::focusWidget();
            return !a.setup()->animating() && focus && focus->objectName() == QLatin1String(name);
        });
    };
    // Sends the key to whatever has the focus, so some widget must have it; hence the focus checks
    // before the presses.
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    EXPECT_TRUE(focusOn("initialNewDatabase"));
    press(Qt::Key_Return);
    ASSERT_TRUE(a.reach(QStringLiteral("storageView")));
    EXPECT_TRUE(focusOn("storageLocal"));
    // The focus is put on Back to show that Return presses the focused button and not the screen's
    // default one, which would go forward.
    a.find(QStringLiteral("storageBackButton"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(a.reach(QStringLiteral("initialView")));
    EXPECT_TRUE(focusOn("initialNewDatabase"));
    press(Qt::Key_Enter);
    ASSERT_TRUE(a.reach(QStringLiteral("storageView")));
    ASSERT_TRUE(focusOn("storageLocal"));
    press(Qt::Key_Return);
    ASSERT_TRUE(a.reach(QStringLiteral("passwordView")));
    EXPECT_TRUE(focusOn("passwordField"));
    QTest::keyClicks(QApplication::focusWidget(), strongPassword);
    // Presses Tab until the named control has the focus, at most five times, so a control outside
    // the tab order gives false instead of an endless loop.
    const auto tabTo = [&](const QString &name) {
        for (int i = 0; i < 5 && QApplication::focusWidget()->objectName() != name; ++i)
            press(Qt::Key_Tab);
        return QApplication::focusWidget()->objectName() == name;
    };
    ASSERT_TRUE(tabTo(QStringLiteral("verifyField")));
    QTest::keyClicks(QApplication::focusWidget(), strongPassword);
    ASSERT_TRUE(tabTo(QStringLiteral("passwordNextButton"))); // past Back
    press(Qt::Key_Return);
    ASSERT_TRUE(a.reach(QStringLiteral("kelvaHelperView")));
    // The passwords were typed by key into whatever had the focus, so no alert also shows that
    // each landed in its own field.
    EXPECT_TRUE(a.alerts.isEmpty());
    EXPECT_TRUE(focusOn("helperEnabled"));
    press(Qt::Key_Enter);
    ASSERT_TRUE(a.reach(QStringLiteral("subscribeView")));
    EXPECT_TRUE(focusOn("emailTextfield"));
}

TEST(SetupAssistant, OpeningAnExistingDatabaseEndsOnTheLockScreen)
{
    Assistant a;
    const QString folder = freshShellFolder(QStringLiteral("existing"));
    a.f.createDatabase(folder, strongPassword);
    const QString empty = freshShellFolder(QStringLiteral("empty"));

    // A folder without a database first.
    VHAlert::setFolderAnswerer([empty] { return empty; });
    // The choice stays set after the failed attempt, so the second try below needs only a new
    // folder and Next.
    a.find<QRadioButton>(QStringLiteral("initialExistingDatabase"))->click();
    a.click(QStringLiteral("initialNextButton"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return a.alerts.size() == 1; }));
    EXPECT_EQ(a.alerts.first(), QStringLiteral("No database found"));
    EXPECT_EQ(a.screen(), QStringLiteral("initialView"));
    EXPECT_FALSE(a.f.defaults->isStored(QStringLiteral("StorageType")));

    // A password the store still holds from an earlier database does not open this one.
    a.f.store->setPassword(QStringLiteral("left over"));
    VHAlert::setFolderAnswerer([folder] { return folder; });
    a.click(QStringLiteral("initialNextButton"));
    ASSERT_TRUE(a.reach(QStringLiteral("kelvaHelperView")));
    // Opening an existing database has to clear the old password, as this flow does not ask for
    // one and the lock screen will.
    EXPECT_TRUE(a.f.store->getPassword().isNull());
    EXPECT_EQ(a.f.defaults->integerValue(QStringLiteral("StorageType")), 3);
    EXPECT_EQ(a.f.defaults->stringValue(QStringLiteral("StorageURL")), folder);
    // With the newsletter already marked as subscribed, Next on the helper screen ends the
    // assistant.
    a.f.defaults->setValue(QStringLiteral("NewsletterSubscribed"), true);
    a.click(QStringLiteral("helperNextButton")); // newsletter skipped
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !a.window->isSetupViewShown(); }));
    EXPECT_TRUE(a.window->isLocked());
    EXPECT_TRUE(a.f.defaults->isStored(QStringLiteral("EnableKelvaHelper")));
    // Unlocking shows that the store now points at the database in the chosen folder.
    ASSERT_TRUE(a.f.unlock(*a.window, strongPassword));
}

TEST(SetupAssistant, ReplaceMovesTheOldDatabaseAsideAndDontReplaceKeepsIt)
{
    Assistant a;
    const QString folder = freshShellFolder(QStringLiteral("replace"));
    a.f.createDatabase(folder, QStringLiteral("the old password"));
    const QString package = VHStoreLocations::packageInFolder(folder);

    // The queue holds one answer, used up by the alert for the existing database; the second
    // attempt gets a new one.
    a.answers = {VHAlertRole::Cancel}; // "Don't replace"
    a.click(QStringLiteral("initialNextButton"));
    ASSERT_TRUE(a.reach(QStringLiteral("storageView")));
    VHAlert::setFolderAnswerer([folder] { return folder; });
    a.find<QRadioButton>(QStringLiteral("storageFolder"))->click();
    a.click(QStringLiteral("storageNextButton"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return a.alerts.size() == 1; }));
    EXPECT_EQ(a.alerts.first(), QStringLiteral("A database already exist at the location you specified."));
    // A predicate that stays false lets 50 ms pass, so a late change of screen would show before
    // the next check.
    TestEnvironment::waitUntil([] { return false; }, 50);
    EXPECT_EQ(a.screen(), QStringLiteral("storageView"));

    a.answers = {VHAlertRole::Destroy}; // "Replace"
    // The folder is not chosen again: the storage screen has kept it.
    a.click(QStringLiteral("storageNextButton"));
    ASSERT_TRUE(a.reach(QStringLiteral("passwordView")));
    a.typePasswords(strongPassword, strongPassword);
    ASSERT_TRUE(a.reach(QStringLiteral("kelvaHelperView")));
    // Only the new database is left: no mix of old and new files, no leftovers.
    EXPECT_TRUE(VHDatabase::checkDatabaseAtURL(package));
    // Hidden entries are listed too, so an old package put aside under a dotted name would be
    // found.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Kelva.klvdb")});
    // A second fixture opens the folder from disk, so the new password is tested against the
    // written files and not against what the first store holds in memory.
    ShellFixture g;
    g.useFolder(folder);
    auto window = g.makeWindow();
    ASSERT_TRUE(g.unlock(*window, strongPassword));
}

TEST(SetupAssistant, FailedCreationStaysOnThePasswordScreenAndLeavesTheStoreReset)
{
    Assistant a;
    const QString folder = freshShellFolder(QStringLiteral("readonly"));
    // Mode 0500 leaves the owner reading and searching but no writing, so the package cannot be
    // created in the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    // Root writes into read-only folders: a zero file-size limit makes its writes fail too.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const bool root = ::geteuid() == 0;
    sighandler_t oldHandler = SIG_DFL;
    if (root) {
        // By default SIGXFSZ ends the process. Ignored, it lets a write over the limit fail with
        // an error that the store can report.
        oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = old;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // afterwards.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    a.toPasswordScreen(true, folder);
    a.typePasswords(strongPassword, strongPassword);
    // The result is kept and asserted later: an ASSERT here could return with the limit, the
    // signal handler and the folder's mode still changed. The limit holds for the whole process,
    // so it is lifted before anything else is checked.
    const bool alerted = TestEnvironment::waitUntil([&] { return !a.alerts.isEmpty(); }, 10000);
    if (root) {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ASSERT_TRUE(alerted);
    EXPECT_EQ(a.alerts.first(), QStringLiteral("Database can't be created"));
    TestEnvironment::waitUntil([] { return false; }, 100);
    EXPECT_EQ(a.screen(), QStringLiteral("passwordView"));
    EXPECT_FALSE(a.f.defaults->isStored(QStringLiteral("StorageType")));
    // The store must be as if no creation had been tried, with neither a storage type nor a
    // password left from the attempt.
    EXPECT_EQ(a.f.store->storageType(), VHDatabaseStorageTypeUndefined);
    EXPECT_TRUE(a.f.store->getPassword().isNull());
    // The controls must be usable again, so that the user can try once more.
    EXPECT_TRUE(a.find<QLineEdit>(QStringLiteral("passwordField"))->isEnabled());
    EXPECT_TRUE(a.find<QAbstractButton>(QStringLiteral("passwordNextButton"))->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(VHStoreLocations::packageInFolder(folder)));
}

TEST(SetupAssistant, NewsletterRefusesBadAddressesAndSendsGoodOnes)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        // A request can arrive in pieces, so they are collected and the answer is sent only once
        // the blank line that ends the headers is there.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
            request += socket->readAll();
            if (request.contains("\r\n\r\n"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        });
    });
    Assistant a;
    // The endpoint is replaced before the flow starts, so the request goes to the server above.
    a.f.newsletter.setEndpoint(
        QUrl(QStringLiteral("http://127.0.0.1:%1/newsletter_signup.php").arg(server.serverPort())));
    a.toPasswordScreen(false);
    a.typePasswords(strongPassword, strongPassword);
    ASSERT_TRUE(a.reach(QStringLiteral("kelvaHelperView")));
    a.click(QStringLiteral("helperNextButton"));
    ASSERT_TRUE(a.reach(QStringLiteral("subscribeView")));
    a.find<QLineEdit>(QStringLiteral("emailTextfield"))->setText(QStringLiteral("no-at-sign.example.com"));
    a.click(QStringLiteral("subscribeNextButton"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return a.alerts == QStringList{QStringLiteral("Invalid email address")}; }));
    EXPECT_TRUE(a.window->isSetupViewShown());
    // The helper screen is already behind, yet its choice is not stored: it is written when the
    // assistant ends, which the bad address has prevented.
    EXPECT_FALSE(a.f.defaults->isStored(QStringLiteral("EnableKelvaHelper")));

    a.find<QLineEdit>(QStringLiteral("emailTextfield"))->setText(QStringLiteral("jo+kelva@example.com"));
    a.click(QStringLiteral("subscribeNextButton"));
    EXPECT_FALSE(a.window->isSetupViewShown()); // nothing waits for the request
    // Stored before the test has waited for the server to see a request, so it does not depend on
    // an answer.
    EXPECT_TRUE(a.f.defaults->boolValue(QStringLiteral("NewsletterSubscribed")));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return request.contains("\r\n\r\n"); }));
    // The plus sign must be sent as %2B, because a bare one in a query is commonly read as a
    // space, and the at sign as %40. Only the start is compared, so the headers may vary.
    EXPECT_TRUE(request.startsWith("GET /newsletter_signup.php?verificationString=5820617394&email=jo%2Bkelva%40example.com&newsletter=KelvaDemo HTTP/1.1"))
        << request.constData();
}

TEST(SetupAssistant, ChoicesAreDrawnRadioButtonsAndAStrengthBarFollowsThePassword)
{
    Assistant a;
    a.window->window()->show();
    a.click(QStringLiteral("initialNextButton"));
    ASSERT_TRUE(a.reach(QStringLiteral("storageView")));
    // The cast gives null for a plain QRadioButton, so it checks that the choices use the cell
    // class.
    auto *local = qobject_cast<VHRadioButtonCell *>(a.find<QRadioButton>(QStringLiteral("storageLocal")));
    auto *folder = qobject_cast<VHRadioButtonCell *>(a.find<QRadioButton>(QStringLiteral("storageFolder")));
    ASSERT_TRUE(local && folder);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return folder->isVisible() && !a.setup()->animating(); }));
    // A click on the end of the title chooses too, not only one on the ring.
    QTest::mouseClick(folder, Qt::LeftButton, {}, QPoint(folder->width() - 3, folder->height() / 2));
    EXPECT_TRUE(folder->isChecked());
    EXPECT_FALSE(local->isChecked());
    // The arrows move the choice, as with the platform's radio buttons.
    folder->setFocus();
    QTest::keyClick(folder, Qt::Key_Up);
    EXPECT_TRUE(local->isChecked());
    EXPECT_TRUE(local->hasFocus());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(local)->role(), QAccessible::RadioButton);

    a.click(QStringLiteral("storageNextButton"));
    ASSERT_TRUE(a.reach(QStringLiteral("passwordView")));
    auto *bar = a.find<VHLevelIndicatorCell>(QStringLiteral("passwordStrength"));
    ASSERT_TRUE(bar);
    QAccessibleInterface *gauge = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(gauge && gauge->valueInterface());
    EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
    EXPECT_EQ(gauge->text(QAccessible::Name), QStringLiteral("Password strength"));
    struct Case
    {
        const char *password;
        QColor color; // none: only the track
        const char *description;
    };
    // Every component is a whole number of 256ths, 0.80859375 being 207/256, so the colours can be
    // compared without a tolerance.
    const QColor red = QColor::fromRgbF(0.80859375f, 0.1640625f, 0.078125f);
    const QColor amber = QColor::fromRgbF(0.9609375f, 0.59765625f, 0.06640625f);
    const QColor green = QColor::fromRgbF(0.4921875f, 0.82421875f, 0.15625f);
    // The rows sit on both sides of the first limit: five characters are red and six amber. Eleven
    // are still amber and 21 are green. The bar's limits are not those of the alert, which still
    // comes at nine characters.
    const Case cases[] = {
        {"", QColor(), "Weak password"},
        {"abcde", red, "Weak password"},
        {"abcdef", amber, "Fair password"},
        {"abcdefghijk", amber, "Fair password"},
        {"correct horse battery", green, "Strong password"},
    };
    auto *field = a.find<QLineEdit>(QStringLiteral("passwordField"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        // Clearing and then typing by key makes the bar follow real edits. In the empty row the
        // clearing alone has to leave it at zero.
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(c.password));
        // The passwords are plain ASCII, so their length in bytes is also the number of characters
        // the bar counts.
        const double length = double(qstrlen(c.password));
        EXPECT_EQ(bar->value(), length);
        EXPECT_EQ(gauge->valueInterface()->currentValue().toDouble(), length);
        EXPECT_EQ(gauge->text(QAccessible::Description), QString::fromLatin1(c.description));
        // The filled part must be empty exactly when the row has no colour, which is the empty
        // password; the colour is compared only where something is drawn.
        const QRectF drawn = bar->barRect(QRectF(bar->rect()));
        EXPECT_EQ(drawn.isEmpty(), !c.color.isValid());
        if (c.color.isValid())
            EXPECT_EQ(bar->barColor(), c.color);
    }
}
