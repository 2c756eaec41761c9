#include "MASShortcutView.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 kCmd = MASShortcut::Command;
constexpr quint64 kOpt = MASShortcut::Option;

// The recorder fed by the X server: key events carry the server's key codes, so
// what is stored is the key's position, whatever character it types.
class X11Recorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        save = window.menuBar()->addMenu(u"File"_s)->addAction(u"Save"_s);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        view = new MASShortcutView;
        layout->addWidget(view);
        window.setCentralWidget(central);
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        MASShortcutView::setBeepHandlerForTesting([this] { ++beeps; });
        MASShortcutView::setAlertHandlerForTesting([this](const QString &, const QString &message) {
            alerts.append(message);
        });
    }
    void TearDown() override
    {
        MASShortcutView::setBeepHandlerForTesting({});
        MASShortcutView::setAlertHandlerForTesting({});
    }

    // Presses keys through the X server while recording, until `done` holds (or a while).
    void press(const QString &keys, const std::function<bool()> &done)
    {
        view->setRecording(true);
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"key"_s, keys}), 0);
        std::ignore = QTest::qWaitFor(done, 2000); // the callers check what came of it
        QTest::qWait(100); // let the key releases arrive too
    }
    std::optional<MASShortcut> record(const QString &keys)
    {
        press(keys, [this] { return !view->isRecording(); });
        return view->isRecording() ? std::nullopt : view->shortcutValue();
    }

    QMainWindow window;
    MASShortcutView *view = nullptr;
    QAction *save = nullptr;
    int beeps = 0;
    QStringList alerts;
};

} // namespace

TEST_F(X11Recorder, StoresTheKeyPositionOfRealKeyPresses)
{
    EXPECT_EQ(record(u"ctrl+alt+k"_s), MASShortcut(40, kCmd | kOpt));
    // The keypad's 1 key without NumLock types End, but it is still keypad 1.
    EXPECT_EQ(record(u"ctrl+KP_End"_s), MASShortcut(83, kCmd));
    EXPECT_EQ(view->displayText(), u"Ctrl+Num+1"_s);
    EXPECT_EQ(record(u"F7"_s), MASShortcut(98, 0));
    EXPECT_EQ(beeps, 0);
}

TEST_F(X11Recorder, InvalidAndClashingPressesKeepRecording)
{
    QSignalSpy saved(save, &QAction::triggered);
    press(u"shift+a"_s, [this] { return beeps > 0; });
    EXPECT_EQ(beeps, 1);
    press(u"ctrl+s"_s, [this] { return !alerts.isEmpty(); });
    EXPECT_EQ(saved.count(), 0); // the menu's shortcut did not fire
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(u"\u2018Save\u2019"_s));
    EXPECT_TRUE(view->isRecording());
    EXPECT_FALSE(view->shortcutValue());
}

