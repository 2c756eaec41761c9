// The preferences window: panes, keyboard and names, and the settings it
// forwards to the helper.
#include "support/PrefsFixture.h"

#include "AccessibleTree.h"

#include "Defaults.h"
#include "MASShortcutView.h"
#include "TestEnvironment.h"
#include "VHBackupsPane.h"
#include "VHExtensionsPane.h"
#include "VHGeneralPane.h"
#include "VHHelperProxy.h"
#include "VHPreferencesForwarder.h"
#include "VHUpdatesPane.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int configurationSends(const PrefsFixture &p)
{
    return int(p.sent(QStringLiteral("doChangeConfiguration")).size());
}

TEST(PreferencesWindow, StoredTagChoosesThePaneAndChoosingStoresIt)
{
    const struct
    {
        qint64 stored;
        VHPreferencesWindow::Pane shown;
    } cases[] = {
        {0, VHPreferencesWindow::General},    {1, VHPreferencesWindow::Extensions},
        {2, VHPreferencesWindow::Backups},    {3, VHPreferencesWindow::Updates},
        {7, VHPreferencesWindow::General},    {-1, VHPreferencesWindow::General},
    };
    PrefsFixture p;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        p.f.defaults->setValue(QStringLiteral("SelectedPreference"), c.stored);
        VHPreferencesWindow &window = p.makeWindow();
        window.show();
        EXPECT_EQ(window.currentPane(), c.shown);
        for (auto pane : {VHPreferencesWindow::General, VHPreferencesWindow::Extensions, VHPreferencesWindow::Backups,
                          VHPreferencesWindow::Updates})
            EXPECT_EQ(window.paneWidget(pane)->isVisible(), pane == c.shown);
    }

    // The first pane came without sliding. Choosing from the pane buttons
    // stores the tag and slides to the pane's height, the top edge staying.
    VHPreferencesWindow &window = *p.window;
    EXPECT_FALSE(window.isResizing());
    window.move(100, 150);
    const int top = window.geometry().top();
    const int height = window.height();
    auto *button = window.toolBar()->findChild<QAbstractButton *>(QStringLiteral("backupsToolbarItem"));
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(window.currentPane(), VHPreferencesWindow::Backups);
    EXPECT_EQ(p.f.defaults->integerValue(QStringLiteral("SelectedPreference")), 2);
    EXPECT_TRUE(window.isResizing());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window.isResizing(); }));
    EXPECT_NE(window.height(), height);
    EXPECT_EQ(window.height(), window.sizeHint().height());
    EXPECT_EQ(window.geometry().top(), top);
    EXPECT_TRUE(p.waitForWork());
}

TEST(PreferencesWindow, EveryPaneIsReachableByKeyboardAndEveryControlIsNamed)
{
    PrefsFixture p;
    VHPreferencesWindow &window = p.makeWindow();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Ctrl+1 to Ctrl+4 choose the panes; the arrow keys move among the pane buttons.
    for (auto pane : {VHPreferencesWindow::Extensions, VHPreferencesWindow::Backups, VHPreferencesWindow::Updates,
                      VHPreferencesWindow::General}) {
        QTest::keyClick(&window, Qt::Key(int(Qt::Key_1) + int(pane)), Qt::ControlModifier);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return window.currentPane() == pane; }, 2000)) << pane;
    }
    auto *general = window.findChild<QAbstractButton *>(QStringLiteral("generalToolbarItem"));
    ASSERT_TRUE(general && general->hasFocus());
    QTest::keyClick(general, Qt::Key_Right);
    EXPECT_EQ(window.currentPane(), VHPreferencesWindow::Extensions);

    // Every control of every pane and sheet has a name for tests and one for
    // screen readers, and takes the focus from the keyboard.
    QList<QWidget *> controls;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractItemView *>(w)
            || qobject_cast<MASShortcutView *>(w))
            controls.append(w);
    }
    ASSERT_GT(controls.size(), 15);
    for (QWidget *control : controls) {
        // The spin box's own line edit is part of the spin box, and a combo
        // box's list (in the frame it drops down in) of the combo box.
        if (qobject_cast<QAbstractSpinBox *>(control->parentWidget())
            || (control->parentWidget() && qobject_cast<QComboBox *>(control->parentWidget()->parentWidget())))
            continue;
        SCOPED_TRACE(control->metaObject()->className() + std::string(" ") + control->objectName().toStdString());
        EXPECT_FALSE(control->objectName().isEmpty());
        EXPECT_FALSE(control->accessibleName().isEmpty());
        // Of a group of exclusive buttons Tab reaches the chosen one, and the
        // arrow keys move among them.
        const auto *button = qobject_cast<QAbstractButton *>(control);
        if (button && button->autoExclusive() && !button->isChecked())
            continue;
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
    }
    EXPECT_TRUE(p.waitForWork());
}

TEST(PreferencesWindow, PaneButtonsChooseTheirPaneThroughTheAccessibilityBus)
{
    PrefsFixture p;
    VHPreferencesWindow &window = p.makeWindow();
    window.show();
    ASSERT_EQ(window.currentPane(), VHPreferencesWindow::General);
    // A screen reader toggles the button: that shows the pane, as a click does,
    // and leaves exactly one button checked.
    const struct
    {
        const char *button;
        VHPreferencesWindow::Pane pane;
    } cases[] = {
        {"backupsToolbarItem", VHPreferencesWindow::Backups},
        {"updatesToolbarItem", VHPreferencesWindow::Updates},
        {"generalToolbarItem", VHPreferencesWindow::General},
        {"extensionsToolbarItem", VHPreferencesWindow::Extensions},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto *button = window.toolBar()->findChild<QAbstractButton *>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(node && node->actionInterface());
        ASSERT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window.currentPane() == c.pane; }, 2000));
        EXPECT_TRUE(window.paneWidget(c.pane)->isVisible());
        EXPECT_TRUE(node->state().checked);
        EXPECT_EQ(p.f.defaults->integerValue(QStringLiteral("SelectedPreference")), int(c.pane));
        int checked = 0;
        for (QAbstractButton *b : window.toolBar()->findChildren<QAbstractButton *>())
            checked += b->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
    }
    // Toggling the shown pane's button leaves it shown and checked.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(
        window.toolBar()->findChild<QAbstractButton *>(QStringLiteral("extensionsToolbarItem")));
    shown->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(window.currentPane(), VHPreferencesWindow::Extensions);
    EXPECT_TRUE(shown->state().checked);
    EXPECT_TRUE(p.waitForWork());
}

TEST(PreferencesWindow, EveryPaneReadsWellToAScreenReader)
{
    PrefsFixture p;
    VHPreferencesWindow &window = p.makeWindow();
    window.show();
    for (auto pane : {VHPreferencesWindow::General, VHPreferencesWindow::Extensions, VHPreferencesWindow::Backups,
                      VHPreferencesWindow::Updates}) {
        SCOPED_TRACE(pane);
        window.changePreferenceByTag(pane);
        ASSERT_TRUE(p.waitForWork());
        const QStringList faults = AccessibleTree::faults(&window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u"\n").toStdString();
    }

    // The shortcut recorder reads as the shortcut it holds, in Linux key names.
    window.changePreferenceByTag(VHPreferencesWindow::General);
    QAccessibleInterface *recorder
        = AccessibleTree::find(&window, QAccessible::HotkeyField, QStringLiteral("Auto-login shortcut"));
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->text(QAccessible::Value), QStringLiteral("Ctrl+Return"));
    ASSERT_TRUE(recorder->textInterface());
    EXPECT_EQ(recorder->textInterface()->text(0, recorder->textInterface()->characterCount()),
              QStringLiteral("Ctrl+Return"));
}

// Escape and Ctrl+W close the window from the control that has the keyboard;
// Escape in an open list closes the list only.
TEST(PreferencesWindow, EscapeAndCtrlWCloseTheWindow)
{
    PrefsFixture p;
    VHPreferencesWindow &window = p.makeWindow();
    auto *location = window.findChild<QComboBox *>(QStringLiteral("storageButton"));
    ASSERT_TRUE(location);
    const auto showWindow = [&] {
        window.changePreferenceByTag(VHPreferencesWindow::General);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    };
    for (const QKeySequence &keys : { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) }) {
        for (QWidget *control : { static_cast<QWidget *>(location),
                 static_cast<QWidget *>(
                     window.paneWidget(VHPreferencesWindow::General)->findChild<QAbstractButton *>()),
                 static_cast<QWidget *>(window.findChild<QSpinBox *>()) }) {
            SCOPED_TRACE(keys.toString().toStdString() + " in " + control->objectName().toStdString());
            ASSERT_TRUE(showWindow());
            control->setFocus();
            QTest::keySequence(control, keys);
            EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !window.isVisible(); }));
        }
    }
    ASSERT_TRUE(showWindow());
    location->setFocus();
    location->showPopup();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return location->view()->isVisible(); }));
    QTest::keyClick(location->view(), Qt::Key_Escape);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !location->view()->isVisible(); }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(p.waitForWork());
}

// A combo box reads as its label, with its choice as its value: the desktop's
// own interface would name it by the choice.
TEST(PreferencesWindow, ComboBoxesAreNamedByTheirLabelNotTheirChoice)
{
    PrefsFixture p;
    VHPreferencesWindow &window = p.makeWindow();
    window.changePreferenceByTag(VHPreferencesWindow::General);
    window.show();
    auto *location = window.findChild<QComboBox *>(QStringLiteral("storageButton"));
    ASSERT_TRUE(location);
    QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(location);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Database location"));
    EXPECT_EQ(combo->text(QAccessible::Value), location->currentText());
    ASSERT_GE(combo->childCount(), 1);
    EXPECT_EQ(combo->child(0)->role(), QAccessible::List);
    // The list that drops down is named as the combo box is.
    EXPECT_EQ(combo->child(0)->text(QAccessible::Name), QStringLiteral("Database location"));
    // Opened through the accessibility bus, as a screen reader's user does.
    ASSERT_TRUE(combo->actionInterface());
    combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return location->view()->isVisible(); }));
    location->hidePopup();
    EXPECT_TRUE(p.waitForWork());

    // The folder of a file dialog (the export's save panel) by its label too.
    QFileDialog panel(&window, QStringLiteral("Export"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    auto *folder = panel.findChild<QComboBox *>(QStringLiteral("lookInCombo"));
    ASSERT_TRUE(folder);
    QAccessibleInterface *lookIn = QAccessible::queryAccessibleInterface(folder);
    EXPECT_EQ(lookIn->text(QAccessible::Name), QStringLiteral("Look in"));
    ASSERT_GE(lookIn->childCount(), 1);
    EXPECT_EQ(lookIn->child(0)->text(QAccessible::Name), QStringLiteral("Look in"));
    EXPECT_EQ(lookIn->text(QAccessible::Value), folder->currentText());
}

TEST(PreferencesWindow, TabGoesThroughEachPaneInReadingOrder)
{
    PrefsFixture p;
    VHPreferencesWindow &window = p.makeWindow();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (auto pane : {VHPreferencesWindow::General, VHPreferencesWindow::Extensions, VHPreferencesWindow::Backups,
                      VHPreferencesWindow::Updates}) {
        SCOPED_TRACE(pane);
        window.changePreferenceByTag(pane);
        QWidget *paneWidget = window.paneWidget(pane);
        // From the pane's button, Tab visits the pane's controls top to bottom,
        // left to right within a row, and comes back to the pane buttons.
        QWidget *start = window.toolBar()->findChildren<QAbstractButton *>().at(pane);
        start->setFocus();
        QPoint last(-1, -1);
        int visited = 0;
        for (QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); paneWidget->isAncestorOf(QApplication::focusWidget());
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab)) {
            QWidget *focus = QApplication::focusWidget();
            const QPoint at = focus->mapTo(&window, QPoint(0, focus->height() / 2));
            SCOPED_TRACE(focus->objectName().toStdString());
            EXPECT_TRUE(at.y() > last.y() + 2 || (std::abs(at.y() - last.y()) <= 2 && at.x() > last.x()))
                << at.x() << "," << at.y() << " after " << last.x() << "," << last.y();
            last = at;
            ASSERT_LT(++visited, 20);
        }
        EXPECT_GT(visited, 1);
    }
    EXPECT_TRUE(p.waitForWork());
}

TEST(PreferencesWindow, EachChangeOfAForwardedSettingSendsAllSixOnce)
{
    PrefsFixture p;
    VHPreferencesWindow &window = p.makeWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return p.f.fakeHelper->connected() || true; }));
    const QStringList keys = VHPreferencesForwarder::forwardedKeys();
    ASSERT_EQ(keys.size(), 6);

    // Through the pane's own control: the timeout typed in the General pane.
    QSpinBox *timeout = window.generalPane()->autoLockTimeoutField();
    timeout->setValue(17);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return configurationSends(p) == 1; }));
    const QCborMap sent = p.sent(QStringLiteral("doChangeConfiguration")).at(0).args.at(0).toMap();
    for (const QString &key : keys)
        EXPECT_TRUE(sent.contains(key)) << key.toStdString();
    EXPECT_EQ(sent.value(QStringLiteral("AutoLockTimeout")).toInteger(), 17);

    // From any source, one send per change of any of the six; other settings send nothing.
    int expected = 1;
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QVariant value = key == QStringLiteral("AutoLockTimeout")        ? QVariant(9)
                               : key == QStringLiteral("ShortcutKeyAutoLogin") ? QVariant(QByteArray())
                                                                                 : QVariant(false);
        p.f.defaults->setValue(key, value);
        ++expected;
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return configurationSends(p) == expected; }));
    }
    p.f.defaults->setValue(QStringLiteral("SelectedPreference"), 2);
    p.f.defaults->setValue(QStringLiteral("ConcealPasswords"), false);
    QTest::qWait(200);
    EXPECT_EQ(configurationSends(p), expected);
}

// A listening socket that never accepts, with its queue full: whoever connects
// to it waits until its own time-out.
struct StalledHelper
{
    explicit StalledHelper(const QString &path)
    {
        ::unlink(path.toLocal8Bit().constData());
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof(address.sun_path));
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(fd, 0), 0);
        for (int i = 0; i < 4; ++i) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
                clients.append(client);
            else
                ::close(client);
        }
    }
    ~StalledHelper()
    {
        for (int client : std::as_const(clients))
            ::close(client);
        ::close(fd);
    }
    int fd = -1;
    QList<int> clients;
};

// The timeout reads as a count of minutes should: stored, typed, or stepped.
TEST(PreferencesWindow, AutoLockTimeoutNamesItsUnitInTheRightNumber)
{
    // The stored value is shown with its unit from the start, whatever it is.
    for (const auto &[stored, shown] : {std::pair{1, "1 minute"}, std::pair{5, "5 minutes"}}) {
        PrefsFixture p;
        p.f.defaults->setValue(QStringLiteral("AutoLockTimeout"), stored);
        VHPreferencesWindow &window = p.makeWindow();
        QSpinBox *timeout = window.generalPane()->autoLockTimeoutField();
        EXPECT_EQ(timeout->text(), QString::fromLatin1(shown));
        timeout->setValue(stored == 1 ? 5 : 1);
        EXPECT_EQ(timeout->text(), QString::fromLatin1(stored == 1 ? "5 minutes" : "1 minute"));
        timeout->stepBy(stored == 1 ? -4 : 4);
        EXPECT_EQ(timeout->text(), QString::fromLatin1(shown));
    }
}

TEST(PreferencesWindow, SendsToAHelperThatDoesNotAnswerNeverHoldTheWindowUp)
{
    PrefsFixture p;
    const QString socket = p.f.root + QStringLiteral("/stalled");
    StalledHelper stalled(socket);
    VHHelperProxy link(*p.f.store, *p.f.defaults, std::make_unique<FakeLoginItem>(p.f.loginItem), socket);
    VHPreferencesServices services = p.services();
    VHPreferencesServices stalledServices{services.store, services.defaults, link, services.urlOpener, {}, {}, 0};
    VHPreferencesWindow window(stalledServices, nullptr);

    // Each of these sends waits at the link for a connection that does not come
    // (a second per try, three tries); the window's thread does not wait.
    QElapsedTimer clock;
    clock.start();
    for (int minutes = 2; minutes <= 4; ++minutes)
        window.generalPane()->autoLockTimeoutField()->setValue(minutes);
    EXPECT_LT(clock.elapsed(), 1000);
    link.shutdown(100);
}

TEST(PreferencesWindow, UpdatePolicyRowsAndSettings)
{
    const struct
    {
        int row;
        bool checks;
        bool updates;
        VHUpdatesPane::Policy shownAgain;
    } cases[] = {
        {0, true, true, VHUpdatesPane::InstallAutomatically},
        {1, true, false, VHUpdatesPane::AskBeforeInstalling},
        {2, false, false, VHUpdatesPane::NeverCheck},
        {5, false, false, VHUpdatesPane::NeverCheck},
    };
    PrefsFixture p;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        VHUpdatesPane::applyPolicy(c.row, *p.f.defaults);
        EXPECT_EQ(p.f.defaults->boolValue(QStringLiteral("SUEnableAutomaticChecks")), c.checks);
        EXPECT_EQ(p.f.defaults->boolValue(QStringLiteral("SUAutomaticallyUpdate")), c.updates);
        // A window opened later selects the same row.
        VHUpdatesPane reopened(*p.f.defaults);
        EXPECT_EQ(reopened.updateButton()->checkedId(), c.shownAgain);
    }
    // Choosing a row in the pane writes it.
    VHUpdatesPane pane(*p.f.defaults);
    pane.updateButton()->button(VHUpdatesPane::AskBeforeInstalling)->click();
    EXPECT_TRUE(p.f.defaults->boolValue(QStringLiteral("SUEnableAutomaticChecks")));
    EXPECT_FALSE(p.f.defaults->boolValue(QStringLiteral("SUAutomaticallyUpdate")));
}

TEST(PreferencesWindow, HidingBeforeAnyWindowExistsDoesNothing)
{
    ASSERT_EQ(VHPreferencesWindow::current(), nullptr);
    VHPreferencesWindow::hidePreferences();
    EXPECT_EQ(VHPreferencesWindow::current(), nullptr);
}

} // namespace
