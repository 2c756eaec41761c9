// A terminate signal (SIGTERM, SIGHUP, SIGINT: the session ending, kill, Ctrl+C
// in a terminal) ends Kelva as Quit does and loses nothing: the edit in the
// detail pane is saved without a question, a save already running is waited
// for, the helper is stopped or logged out as the preference says, and a
// password Kelva copied leaves the clipboard. The program under test is this
// test program started again as Kelva: its application delegate and window,
// with the real KelvaHelper, in a process of their own that gets the signal.
#include "SeedLogin.h"
#include "ShellFixture.h"
#include "StoreTestSupport.h"

#include "Defaults.h"
#include "FolderOfType.h"
#include "GenerousWait.h"
#include "HelperProbe.h"
#include "ProcessProbe.h"
#include "TestEnvironment.h"
#include "VHAppDelegate.h"
#include "VHBrowseState.h"
#include "VHDatabase.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailView.h"
#include "VHIpcServer.h"
#include "VHItemDetailView.h"
#include "VHItemView.h"
#include "VHLoginItem.h"
#include "VHPackageLock.h"
#include "VHSettingsKeys.h"
#include "VHSidebarView.h"
#include "VHStoreLocations.h"
#include "VHTypes.h"
#include "VHWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString password = s("signal password");
const QString copiedPassword = s("copied secret");
// The folders of the test that started this process as Kelva.
const char *const sharedFolders[]
    = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" };

struct SignalCase
{
    const char *what;
    QList<int> signalNumbers; // sent one after the other
    bool newItem; // a new item is edited, else the stored "Bank"
    bool helperEnabled; // "EnableKelvaHelper": logged out at the end, else stopped
    bool saveRunning; // the signals come while a save of the edit waits for the package
};

void PrintTo(const SignalCase &c, std::ostream *out)
{
    *out << c.what;
}

class TerminateSignal : public ::testing::TestWithParam<SignalCase>
{
};

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// ---- This process as Kelva ----

// What Kelva's main() does, on the folders of the test: the delegate's start,
// the event loop, the quit steps. The edit is made as the user makes it, and
// the test hears when it may send its signal.
void runAsKelva(const SignalCase &c)
{
    for (const char *name : sharedFolders)
        qputenv(name, qgetenv(QByteArray(QByteArray("KELVA_SIGNAL_") + name).constData()));
    Defaults::setSettingsFile(qEnvironmentVariable("KELVA_SIGNAL_SETTINGS"));
    const QString bankUuid = qEnvironmentVariable("KELVA_SIGNAL_ITEM");
    const QString loginsUuid = qEnvironmentVariable("KELVA_SIGNAL_FOLDER");

    VHAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    VHWindow &window = *delegate.window();
    VHDatabase &store = VHDatabase::sharedInstance();
    ASSERT_TRUE(waitFor([&] { return store.state() == VHDatabaseStateLocked; }));
    lockPassword(window)->setText(password);
    window.login();
    ASSERT_TRUE(waitFor([&] { return !window.isLocked(); }));
    window.finishAnimation();

    VHDetailView *detail = window.detailView();
    window.sidebarView()->selectItemWithUID(loginsUuid);
    ASSERT_TRUE(waitFor([&] {
        window.itemView()->selectItemWithUID(bankUuid);
        return detail->presenter()->uuid() == bankUuid && !detail->presenter()->isLoading();
    }));
    if (c.newItem) {
        QAction *newItem = window.action(s("newItemAction"));
        ASSERT_TRUE(waitFor([&] { return newItem->isEnabled(); }));
        newItem->trigger();
        ASSERT_TRUE(waitFor([&] {
            const VHItemPtr shown = detail->item();
            return shown && shown->isNewItem() && window.browseState().editing()
                && !detail->presenter()->isLoading();
        }));
        detail->presenter()->setTitle(s("Shop"));
        say(s("new ") + detail->item()->uuid());
    } else {
        detail->edit();
        ASSERT_TRUE(waitFor([&] { return window.browseState().editing(); }));
        const int row = detail->itemDetailView()->model()->rowOfKey(s("username"));
        ASSERT_TRUE(detail->presenter()->setRowValue(row, s("typed")));
    }
    ASSERT_TRUE(window.browseState().unsavedChanges());
    window.doCopyPasswordToClipboard(copiedPassword);
    ASSERT_EQ(QApplication::clipboard()->text(), copiedPassword);

    if (c.saveRunning) {
        // Saved once the test holds the package: the save waits for it.
        say(s("ready to save"));
        const QString held = qEnvironmentVariable("KELVA_SIGNAL_HELD");
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(held); }));
        detail->save();
        ASSERT_TRUE(detail->presenter()->isSaving());
    }
    say(s("ready"));
    const int result = QApplication::exec();
    delegate.applicationWillTerminate();
    say(s("clipboard [%1]").arg(QApplication::clipboard()->text()));
    EXPECT_EQ(result, 0);
}

// ---- The test ----

// The helper's socket, as Kelva and the helper find it in the shared runtime folder.
QString helperSocket()
{
    return VHIpcServer::socketPath(s("Q7XK2MMM4R.com.varnhollow.KelvaHelper"));
}

// The password the helper hands a main program that asks for it; empty while
// it is locked or not there.
QString passwordGiven()
{
    return HelperProbe::passwordGiven(helperSocket());
}

// This test program started again as Kelva, in the test's folders.
struct KelvaProcess
{
    KelvaProcess(const QString &settings, const SeededLogin &bank, const QString &held)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : sharedFolders)
            env.insert(s("KELVA_SIGNAL_") + QString::fromLatin1(name), qEnvironmentVariable(name));
        env.insert(s("KELVA_SIGNAL_SETTINGS"), settings);
        env.insert(s("KELVA_SIGNAL_ITEM"), bank.itemUuid);
        env.insert(s("KELVA_SIGNAL_FOLDER"), bank.folderUuid);
        env.insert(s("KELVA_SIGNAL_HELD"), held);
        // The helper listens for browsers on a port of its own, and stays off the
        // shared X server (no key grabs there).
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        env.insert(s("KELVA_HELPER_PORT"), QString::number(probe.serverPort()));
        probe.close();
        env.insert(s("QT_QPA_PLATFORM"), s("offscreen"));
        env.remove(s("DISPLAY"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        process.start(QCoreApplication::applicationFilePath(),
            { s("--gtest_filter=%1.%2")
                    .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name())) });
    }
    ~KelvaProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // The next line Kelva says (gtest's own lines left out); empty when it ended.
    QString line(int timeoutMs = TestEnvironment::GenerousWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            buffer += QString::fromUtf8(process.readAllStandardOutput());
            const qsizetype end = buffer.indexOf(u'\n');
            if (end >= 0) {
                const QString said = buffer.left(end).trimmed();
                buffer.remove(0, end + 1);
                if (said.isEmpty() || said.startsWith(u'[') || said.startsWith(s("Note:")))
                    continue;
                lines.append(said);
                return said;
            }
            if (process.state() == QProcess::NotRunning)
                return {};
            process.waitForReadyRead(50);
        }
        return {};
    }

    QProcess process;
    QString buffer;
    QStringList lines;
};

TEST_P(TerminateSignal, SavesTheEditAndSettlesTheHelper)
{
    const SignalCase &c = GetParam();
    if (qEnvironmentVariableIsSet("KELVA_SIGNAL_SETTINGS")) {
        runAsKelva(c);
        return;
    }

    const QString folder = freshFolder(s("signal"));
    createDatabase(folder, password);
    SeededLogin bank;
    ASSERT_NO_FATAL_FAILURE(
        seedLogin(folder, password, s("Bank"), QJsonObject { { s("username"), s("me") } }, bank));
    const QString settings = TestEnvironment::root() + s("/kelva-signal.conf");
    {
        Defaults defaults(settings);
        defaults.setValue(VHSettingsKeys::StorageType, 3);
        defaults.setValue(VHSettingsKeys::StorageURL, folder);
        defaults.setValue(VHSettingsKeys::EnableKelvaHelper, c.helperEnabled);
        defaults.sync();
    }
    const QString held = folder + s("-held");
    qint64 helper = -1;
    // The helper outlives Kelva (and holds the test's output open): it goes
    // with the test, whatever the test found.
    const auto stopHelper = qScopeGuard([&] {
        if (helper <= 0)
            helper = ProcessProbe::socketPeer(helperSocket());
        if (helper > 0 && ProcessProbe::isRunning(helper))
            ::kill(static_cast<pid_t>(helper), SIGKILL);
    });

    KelvaProcess kelva(settings, bank, held);
    const auto said = [&kelva] { return kelva.lines.join(u'\n').toStdString(); };
    QString newUuid;
    QString line = kelva.line();
    for (; line != s("ready") && line != s("ready to save"); line = kelva.line()) {
        ASSERT_FALSE(line.isEmpty()) << "Kelva ended before its edit was made:\n" << said();
        if (line.startsWith(s("new ")))
            newUuid = line.mid(4);
    }
    // Kelva linked its helper and handed it the password: it serves logins.
    ASSERT_TRUE(
        TestEnvironment::waitUntil([&] { return (helper = ProcessProbe::socketPeer(helperSocket())) > 0; },
            TestEnvironment::GenerousWaitMs));
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return passwordGiven() == password; }, TestEnvironment::GenerousWaitMs));
    VHPackageLock package(VHStoreLocations::packageInFolder(folder));
    if (c.saveRunning) {
        ASSERT_TRUE(package.lock(VHPackageLock::Exclusive, TestEnvironment::GenerousWaitMs));
        QFile(held).open(QIODevice::WriteOnly);
        ASSERT_EQ(kelva.line(), s("ready")) << said();
    }

    for (const int number : c.signalNumbers)
        ::kill(static_cast<pid_t>(kelva.process.processId()), number);
    if (c.saveRunning) {
        // However many signals came, the save that runs is waited for.
        EXPECT_FALSE(kelva.process.waitForFinished(1000));
        package.unlock();
    }
    ASSERT_TRUE(kelva.process.waitForFinished(TestEnvironment::GenerousWaitMs));
    while (!kelva.line(1000).isEmpty()) { }
    EXPECT_EQ(kelva.process.exitStatus(), QProcess::NormalExit) << said();
    EXPECT_EQ(kelva.process.exitCode(), 0) << said();
    // A password Kelva copied is not left behind on the clipboard.
    EXPECT_TRUE(kelva.lines.contains(s("clipboard []"))) << said();

    TestStore reader(folder);
    reader.database->setPassword(password);
    ASSERT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
    {
        std::lock_guard locked(*reader.database);
        if (c.newItem) {
            const VHItemPtr made = reader.database->itemWithUID(newUuid);
            ASSERT_TRUE(made) << "the new item was not saved";
            EXPECT_EQ(made->title(), s("Shop"));
            EXPECT_EQ(made->parentItem() ? made->parentItem()->uuid() : QString(), bank.folderUuid);
        } else {
            const VHItemPtr read = reader.database->itemWithUID(bank.itemUuid);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->field(s("username")).toString(), s("typed"));
        }
    }

    if (c.helperEnabled) {
        // Kept running for the browser, and locked.
        EXPECT_TRUE(ProcessProbe::isRunning(helper));
        EXPECT_TRUE(passwordGiven().isEmpty());
    } else {
        EXPECT_TRUE(TestEnvironment::waitUntil(
            [&] { return !ProcessProbe::isRunning(helper); }, TestEnvironment::GenerousWaitMs));
        EXPECT_FALSE(QFileInfo::exists(VHXdgLoginItem::autostartFile()));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminateSignal,
    ::testing::Values(SignalCase { "TermEditHelperOff", { SIGTERM }, false, false, false },
        SignalCase { "HupNewItemHelperOn", { SIGHUP }, true, true, false },
        SignalCase { "IntEditHelperOn", { SIGINT }, false, true, false },
        SignalCase { "TermNewItemHelperOff", { SIGTERM }, true, false, false },
        SignalCase { "TermThenIntWhileSaving", { SIGTERM, SIGINT }, false, true, true }),
    [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.what); });

} // namespace
