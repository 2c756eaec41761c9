// Changing the master password in the sheet while the real KelvaHelper program
// holds the old one: the helper goes on with the new one, and the main program
// stays unlocked.
#include "support/PrefsFixture.h"

#include "GenerousWait.h"
#include "HelperProbe.h"
#include "TestEnvironment.h"
#include "VHPasswordSheet.h"
#include "VHSettingsKeys.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const QString newPassword = QStringLiteral("new secret");

// The built KelvaHelper with a home and runtime folder of its own.
struct RealHelper
{
    explicit RealHelper(const QString &root)
        : home(root + QStringLiteral("/helper-home"))
        // Socket paths are short: the test's own folder may be too long for one.
        , runtime(QDir::tempPath() + QStringLiteral("/kp-") + QUuid::createUuid().toString(QUuid::Id128).left(10))
    {
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("KELVA_HELPER_PORT"), QString::number(port));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kelva.*=true"));
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(TestEnvironment::binary(QStringLiteral("KelvaHelper")), {});
    }
    ~RealHelper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
        }
        QDir(runtime).removeRecursively();
    }
    QString socket() const { return runtime + QStringLiteral("/kelva/Q7XK2MMM4R.com.varnhollow.KelvaHelper"); }

    // The password the helper hands a main program that asks for it; empty
    // while it is locked.
    QString passwordGiven() { return HelperProbe::passwordGiven(socket()); }

    QString home;
    QString runtime;
    QProcess process;
};

TEST(PasswordHelper, TheHelperGoesOnWithTheNewPassword)
{
    PrefsFixture p;
    ASSERT_TRUE(p.openDatabase());
    RealHelper helper(p.f.root);
    ASSERT_TRUE(helper.process.waitForStarted(10000));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo::exists(helper.socket()); },
                                           TestEnvironment::GenerousWaitMs))
        << helper.process.readAll().toStdString();

    // The main program's link to it, as at start: where the database is, then the password.
    VHHelperProxy link(*p.f.store, *p.f.defaults, std::make_unique<FakeLoginItem>(p.f.loginItem), helper.socket());
    link.changeStorageConfiguration();
    link.login(PrefsFixture::password);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return helper.passwordGiven() == PrefsFixture::password; }, 20000))
        << helper.process.readAll().toStdString();

    VHPreferencesServices services = p.services();
    VHPreferencesWindow window({services.store, services.defaults, link, services.urlOpener, {}, {}, 0}, nullptr);
    window.show();
    VHPasswordSheet &sheet = *window.passwordSheet();
    sheet.changeMasterPassword();
    sheet.currentPasswordField()->setText(PrefsFixture::password);
    sheet.newPasswordField()->setText(newPassword);
    sheet.confirmNewPasswordField()->setText(newPassword);
    sheet.changePasswordButton()->click();
    // The new wrapping is derived and written off the GUI thread first.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !sheet.isVisible(); }, TestEnvironment::GenerousWaitMs));

    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return helper.passwordGiven() == newPassword; }, 20000))
        << helper.process.readAll().toStdString();
    // Another store opens the database with the new password only.
    EXPECT_TRUE(p.opens(p.folder, newPassword));
    // The helper's reload of the changed config does not lock the main program.
    QTest::qWait(1500);
    EXPECT_TRUE(p.f.store->validatePassword(newPassword));
    EXPECT_EQ(p.f.store->state(), VHDatabaseStateLoaded) << helper.process.readAll().toStdString();
    link.shutdown();
}

} // namespace
