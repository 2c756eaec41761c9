/*
 * Drives the shortcut recorder with synthesized clicks and keys and checks its text, value, beeps,
 * alerts and what a screen reader gets from it. The first fixture puts two recorders and a menu in
 * an active window, because recording has to compete with menu shortcuts and with the other
 * recorder. It replaces the beep and the alert with handlers that note each call. The second
 * fixture keeps settings in a temporary directory, and its tests bind bare views to a key to check
 * that values flow both ways, between view and settings, as soon as either changes.
 */
#include "Defaults.h"
#include "MASShortcutView.h"

#include <QAccessible>
#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Ctrl is recorded as this modifier: pressing Ctrl+Return gives MASShortcut(36, kCmd), which is
// shown as Ctrl+Return.
constexpr quint64 kCmd = MASShortcut::Command;

// A main window with a menu and a recorder in it, as the preferences show one.
class Recorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The menu supplies two kinds of conflict: Ctrl+S, which the recorder must refuse, and
        // Ctrl+Q, which it must let through.
        auto *file = window.menuBar()->addMenu(u"File"_s);
        save = file->addAction(u"Save"_s);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        quit = file->addAction(u"Quit"_s);
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        view = new MASShortcutView;
        other = new MASShortcutView;
        layout->addWidget(view);
        layout->addWidget(other);
        // The window now owns the central widget and, through it, both recorders, so the fixture
        // deletes nothing itself.
        window.setCentralWidget(central);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        // Focus and menu shortcuts depend on the window being active, so the test stops here if it
        // never becomes so.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        MASShortcutView::setBeepHandlerForTesting([this] { ++beeps; });
        MASShortcutView::setAlertHandlerForTesting([this](const QString &title, const QString &message) {
            // The key sent below is a valid combination. If it got through to the recorder,
            // recording would end with Ctrl+Return as the value, and a test that expects recording
            // to go on after the alert would fail.
            alerts.append({title, message});
            // The alert is up: keys do not reach the recorder meanwhile.
            QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
        });
    }
    void TearDown() override
    {
        // Both handlers are set for the whole class and hold this fixture's address. Left in
        // place, they would be called on a destroyed fixture by a recorder in a later test.
        MASShortcutView::setBeepHandlerForTesting({});
        MASShortcutView::setAlertHandlerForTesting({});
    }

    QPoint inShortcutRect() const { return {10, view->height() / 2}; }
    // The hint area lies along the right edge and is at least 23 pixels wide in the appearances
    // tested below, so a point 5 pixels in falls inside it.
    QPoint inHintRect() const { return {view->width() - 5, view->height() / 2}; }

    QMainWindow window;
    MASShortcutView *view = nullptr;
    MASShortcutView *other = nullptr;
    QAction *save = nullptr;
    QAction *quit = nullptr;
    int beeps = 0;
    // Title and message of each alert, in the order shown.
    QList<std::pair<QString, QString>> alerts;
};

} // namespace

TEST_F(Recorder, RecordsAValidCombination)
{
    EXPECT_EQ(view->displayText(), u"Record Shortcut"_s);
    QTest::mouseClick(view, Qt::LeftButton, {}, inShortcutRect());
    ASSERT_TRUE(view->isRecording());
    EXPECT_EQ(view->displayText(), u"Type Shortcut"_s);

    // Held modifiers show as the placeholder; releasing them brings the prompt back.
    QTest::keyPress(view, Qt::Key_Control, Qt::NoModifier);
    // The press arrived with no modifier set, and the release below arrives with Control still
    // set. The view therefore has to take the key itself into account, not just the modifiers of
    // the event.
    EXPECT_EQ(view->displayText(), u"Ctrl+"_s);
    QTest::keyRelease(view, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(view->displayText(), u"Type Shortcut"_s);

    QTest::keyClick(view, Qt::Key_A, Qt::ShiftModifier); // not valid: beeps and records on
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(view->isRecording());
    EXPECT_FALSE(view->shortcutValue());

    // Created after the refused key, so the count of one below belongs to the accepted
    // combination.
    QSignalSpy changed(view, &MASShortcutView::shortcutValueChanged);
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(view->isRecording());
    ASSERT_TRUE(view->shortcutValue());
    EXPECT_EQ(*view->shortcutValue(), MASShortcut(36, kCmd));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(view->displayText(), u"Ctrl+Return"_s);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(Recorder, MenuShortcutsDoNotFireWhileRecording)
{
    QSignalSpy saved(save, &QAction::triggered);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier); // not recording: the menu gets it
    ASSERT_EQ(saved.count(), 1);

    view->setRecording(true);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    // Still the one trigger from before recording: the recorder got the key ahead of the menu,
    // then refused it because Save uses it.
    EXPECT_EQ(saved.count(), 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].first, u"The key combination Ctrl+S cannot be used"_s);
    EXPECT_EQ(alerts[0].second,
              u"This shortcut cannot be used because it is already used by the menu item \u2018Save\u2019."_s);
    EXPECT_TRUE(view->isRecording()); // after OK it still records
    EXPECT_FALSE(view->shortcutValue());
    EXPECT_EQ(view->displayText(), u"Type Shortcut"_s);

    // Recording was not started again here, so storing this key shows that the alert left the
    // recorder fully working.
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(*view->shortcutValue(), MASShortcut(40, kCmd));
}

TEST_F(Recorder, AScreenReaderReadsTheShortcutAndCanStartRecording)
{
    view->setAccessibleName(u"Auto-login shortcut"_s);
    view->setShortcutValue(MASShortcut(36, kCmd));
    // Qt's accessibility cache owns the interface, so the test must not delete it. The same node
    // serves the whole test and has to follow the view's changes.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::HotkeyField);
    EXPECT_EQ(node->text(QAccessible::Name), u"Auto-login shortcut"_s);
    EXPECT_EQ(node->text(QAccessible::Value), u"Ctrl+Return"_s);
    QAccessibleTextInterface *text = node->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(0, text->characterCount()), u"Ctrl+Return"_s);
    // A screen reader reads the text run by run: one run covers all of it,
    // wherever it asks (an empty run cost the last character).
    for (const int offset : {0, 5, 10}) {
        // Starting from -1 makes the checks fail if the call leaves either output untouched.
        int start = -1;
        int end = -1;
        text->attributes(offset, &start, &end);
        EXPECT_EQ(start, 0) << offset;
        // The end is exclusive: "Ctrl+Return" has 11 characters, the last at offset 10, so one run
        // goes from 0 to 11.
        EXPECT_EQ(end, 11) << offset;
    }
    EXPECT_FALSE(node->text(QAccessible::Description).isEmpty());

    // Its press action starts recording, as Space does: the prompt is its text
    // while its value stays the old shortcut until a new one is typed.
    ASSERT_TRUE(node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(view->isRecording());
    EXPECT_TRUE(node->state().pressed);
    EXPECT_EQ(text->text(0, text->characterCount()), u"Type New Shortcut"_s);
    EXPECT_EQ(node->text(QAccessible::Value), u"Ctrl+Return"_s);
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(view->isRecording());
    EXPECT_EQ(node->text(QAccessible::Value), u"Ctrl+Shift+K"_s);
    EXPECT_EQ(text->text(0, text->characterCount()), u"Ctrl+Shift+K"_s);

    // Cleared, it has no value, and its text says what a press would do.
    view->setShortcutValue(std::nullopt);
    EXPECT_TRUE(node->text(QAccessible::Value).isEmpty());
    EXPECT_EQ(text->text(0, text->characterCount()), u"Record Shortcut"_s);
}

TEST_F(Recorder, EscapeDeleteAndQuitEndRecording)
{
    view->setShortcutValue(MASShortcut(36, kCmd));
    view->setRecording(true);
    // The prompt says "New" because a shortcut is already set; without one it is "Type Shortcut".
    EXPECT_EQ(view->displayText(), u"Type New Shortcut"_s);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->isRecording());
    // Escape gives up recording and keeps the old value, while Backspace below ends recording and
    // clears it.
    EXPECT_EQ(*view->shortcutValue(), MASShortcut(36, kCmd));

    view->setRecording(true);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_FALSE(view->isRecording());
    EXPECT_FALSE(view->shortcutValue());

    // Command-Q stops recording and goes on to the application's Quit.
    QSignalSpy quitting(quit, &QAction::triggered);
    view->setRecording(true);
    QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(view->isRecording());
    EXPECT_EQ(quitting.count(), 1);
    // Ctrl+Q was passed on and not recorded, so the value is still empty from the Backspace above.
    EXPECT_FALSE(view->shortcutValue());
}

TEST_F(Recorder, OneRecorderAtATimeAndDisabledViewsDoNotRecord)
{
    view->setRecording(true);
    // Starting one recorder ends recording in the other without storing anything in it.
    other->setRecording(true);
    EXPECT_FALSE(view->isRecording());
    EXPECT_TRUE(other->isRecording());

    // Disabling a view ends a recording in progress, and from then on neither a call nor a click
    // can start one.
    other->setEnabled(false);
    EXPECT_FALSE(other->isRecording());
    other->setRecording(true);
    EXPECT_FALSE(other->isRecording());
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_FALSE(other->isRecording());
}

TEST_F(Recorder, TabReachesTheRecorderAndSpaceOrReturnStartsRecording)
{
    // SetUp gave this view the focus. Moving it to the other one first makes the check below prove
    // that Backtab brought it here.
    view->clearFocus();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(view->hasFocus());
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyClick(view, key);
        EXPECT_TRUE(view->isRecording());
        // Recording has to end before the next round, or Return would be taken as input for the
        // recording and not as the key that starts it.
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_FALSE(view->isRecording());
    }
    view->setEnabled(false);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(view->isRecording());
}

TEST_F(Recorder, MouseAndHintTable)
{
    int calls = 0;
    bool sawEmpty = false;
    // Counts the changes of value and remembers whether the latest one left the view empty.
    view->setShortcutValueChange([&](MASShortcutView *v) {
        ++calls;
        sawEmpty = !v->shortcutValue();
    });
    view->setShortcutValue(MASShortcut(36, kCmd));
    // What the right-hand area offers depends on the state: with a value and no recording, a click
    // there deletes the shortcut; during recording it cancels.
    EXPECT_EQ(view->stringForToolTip(inHintRect()), u"Delete shortcut"_s);
    EXPECT_EQ(view->stringForToolTip(inShortcutRect()), u"Click to record new shortcut"_s);

    // Hinting is the state in which the text tells what a click on the hint area would do, so
    // during recording it replaces the usual prompt.
    view->setHinting(true);
    QTest::mouseClick(view, Qt::LeftButton, {}, inShortcutRect());
    ASSERT_TRUE(view->isRecording());
    EXPECT_EQ(view->displayText(), u"Use Old Shortcut"_s);
    EXPECT_TRUE(view->stringForToolTip(inHintRect()).isNull());
    QTest::mouseClick(view, Qt::LeftButton, {}, inShortcutRect()); // nothing
    EXPECT_TRUE(view->isRecording());
    QTest::mouseClick(view, Qt::LeftButton, {}, inHintRect()); // cancels
    EXPECT_FALSE(view->isRecording());

    QTest::mouseClick(view, Qt::LeftButton, {}, inHintRect()); // clears
    EXPECT_FALSE(view->shortcutValue());
    // One call for setting the value and one for clearing it. The cancelled recording changed
    // nothing and made no call.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(sawEmpty);

    view->setRecording(true);
    view->setHinting(true);
    // The value was cleared above, so there is no old shortcut to go back to and the text differs
    // from the earlier "Use Old Shortcut".
    EXPECT_EQ(view->displayText(), u"Cancel"_s);

    QRect shortcutRect, hintRect;
    // Pairs of appearance and expected hint width; 7 gets the same 23 pixels as 0.
    for (const auto &[appearance, width] : {std::pair{0, 23}, {1, 25}, {2, 26}, {7, 23}}) {
        view->setAppearance(appearance);
        view->getShortcutRect(&shortcutRect, &hintRect);
        EXPECT_EQ(hintRect.width(), width);
        EXPECT_EQ(hintRect.right(), view->rect().right());
        // The two areas fill the view with no gap or overlap: a view 280 pixels wide in appearance
        // 0 would split into 257 and 23.
        EXPECT_EQ(shortcutRect.width() + hintRect.width(), view->width());
    }
}

TEST_F(Recorder, DestroyedRecorderStopsListening)
{
    QSignalSpy saved(save, &QAction::triggered);
    view->setRecording(true);
    // Deleted in the middle of recording, when it is holding keys back from the menu. Ctrl+S must
    // trigger Save again afterwards and raise no alert. Qt also takes the view out of its parent,
    // so the window will not delete it twice.
    delete view;
    view = nullptr;
    QTest::keyClick(other, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_TRUE(alerts.isEmpty());
}

// The recorder bound to a settings key.
class Binding : public ::testing::Test
{
protected:
    Binding()
        : defaults(dir.filePath(u"Kelva.conf"_s))
    {
        // A registered default is not stored: it answers for the key as long as no value has been
        // set.
        defaults.registerDefaults({{kKey, MASShortcut(36, kCmd).data()}});
    }

    const QString kKey = u"ShortcutKeyAutoLogin"_s;
    // Declared before defaults, whose file lies inside it. Members are destroyed in reverse order,
    // so the settings are closed before the directory is removed.
    QTemporaryDir dir;
    Defaults defaults;
};

TEST_F(Binding, ShowsTheStoredValueOrTheRegisteredDefault)
{
    MASShortcutView view;
    // This key has neither a stored value nor a registered default, so the view stays empty.
    view.setAssociatedUserDefaultsKey(u"Unset"_s, &defaults);
    EXPECT_FALSE(view.shortcutValue());
    view.setAssociatedUserDefaultsKey(kKey, &defaults);
    EXPECT_EQ(view.associatedUserDefaultsKey(), kKey);
    ASSERT_TRUE(view.shortcutValue());
    EXPECT_EQ(*view.shortcutValue(), MASShortcut(36, kCmd));

    // Settings changed elsewhere show at once; malformed data shows as no shortcut.
    defaults.setValue(kKey, MASShortcut(49, kCmd).data());
    EXPECT_EQ(*view.shortcutValue(), MASShortcut(49, kCmd));
    // Bytes that do not decode, then a string and a number in place of bytes. Each of them still
    // counts as a stored value, so the view shows nothing and does not fall back to the registered
    // default.
    for (const QVariant &bad : {QVariant(QByteArray("\xa1\x61", 2)), QVariant(u"text"_s), QVariant(42)}) {
        defaults.setValue(kKey, bad);
        EXPECT_FALSE(view.shortcutValue());
    }
    // With the stored value gone, the registered default applies again and the view follows at
    // once.
    defaults.remove(kKey);
    EXPECT_EQ(*view.shortcutValue(), MASShortcut(36, kCmd));
}

TEST_F(Binding, RecordingAndClearingAreStoredAtOnce)
{
    MASShortcutView view;
    view.setAssociatedUserDefaultsKey(kKey, &defaults);
    QSignalSpy changed(&view, &MASShortcutView::shortcutValueChanged);
    view.setShortcutValue(MASShortcut(0, kCmd | MASShortcut::Option));
    EXPECT_EQ(changed.count(), 1); // the settings' own notice does not set it again
    EXPECT_EQ(defaults.dataValue(kKey), MASShortcut(0, kCmd | MASShortcut::Option).data());
    // Reads the value back through a separate QSettings object on the same file, not through
    // Defaults.
    QSettings onDisk(defaults.fileName(), QSettings::IniFormat);
    EXPECT_EQ(onDisk.value(kKey).toByteArray(), MASShortcut(0, kCmd | MASShortcut::Option).data());

    view.setShortcutValue(std::nullopt);
    EXPECT_TRUE(defaults.isStored(kKey)); // hides the registered default
    // Having no shortcut is stored as data of its own. Removing the key would bring the registered
    // default back, and the user's clearing would be lost.
    EXPECT_EQ(defaults.dataValue(kKey), MASShortcut::dataForNoShortcut());
    EXPECT_FALSE(MASShortcut::shortcutWithData(defaults.dataValue(kKey)));
}

TEST_F(Binding, RebindingPutsBackTheOriginalValueFirst)
{
    defaults.setValue(u"Second"_s, MASShortcut(49, kCmd).data());
    MASShortcutView view;
    // Set before any binding, this is the original value that the view must return to whenever a
    // binding ends.
    view.setShortcutValue(MASShortcut(122, 0));
    QList<std::optional<MASShortcut>> seen;
    view.setShortcutValueChange([&](MASShortcutView *v) { seen.append(v->shortcutValue()); });
    view.setAssociatedUserDefaultsKey(kKey, &defaults);
    view.setAssociatedUserDefaultsKey(u"Second"_s, &defaults);
    // The first binding shows 36, rebinding goes back to the original 122, and the new key then
    // brings 49. The callback was attached after the original value was set, so that change is not
    // in the list.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], MASShortcut(36, kCmd));
    EXPECT_EQ(seen[1], MASShortcut(122, 0));
    EXPECT_EQ(seen[2], MASShortcut(49, kCmd));
    // A null key unbinds. The view returns to 122, the value from before the first binding, not to
    // one shown in between.
    view.setAssociatedUserDefaultsKey(QString(), &defaults);
    EXPECT_EQ(*view.shortcutValue(), MASShortcut(122, 0));
    EXPECT_TRUE(view.associatedUserDefaultsKey().isNull());
    EXPECT_EQ(defaults.dataValue(u"Second"_s), MASShortcut(49, kCmd).data()); // unbinding writes nothing
}

TEST_F(Binding, ADestroyedViewIsNeverCalledBack)
{
    auto *view = new MASShortcutView;
    view->setAssociatedUserDefaultsKey(kKey, &defaults);
    // Writes through the binding, so the view is known to be connected to the settings when it is
    // deleted.
    view->setShortcutValue(MASShortcut(49, kCmd));
    delete view;
    defaults.setValue(kKey, MASShortcut(0, kCmd).data()); // no view to tell: must not crash
    EXPECT_EQ(defaults.dataValue(kKey), MASShortcut(0, kCmd).data());
}
