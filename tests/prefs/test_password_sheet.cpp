// The master-password sheet against a real store in a temporary folder.
#include "support/PrefsFixture.h"

#include "TestEnvironment.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHGeneralPane.h"
#include "VHPasswordSheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The replacement password the tests below ask for. It must differ from PrefsFixture::password,
// because they check that one of the two opens the folder and the other does not.
const QString newPassword = QStringLiteral("new secret");

// setText emits textChanged but not textEdited, so whatever updates the button has to follow every
// change of text, not only typing.
void fill(VHPasswordSheet &sheet, const QString &current, const QString &replacement, const QString &confirm)
{
    sheet.currentPasswordField()->setText(current);
    sheet.newPasswordField()->setText(replacement);
    sheet.confirmNewPasswordField()->setText(confirm);
}

// The sheet open over the window of an open database.
VHPasswordSheet &openSheet(PrefsFixture &p)
{
    // An ASSERT macro returns without a value and cannot stand in a function that returns a
    // reference, so a failure here is recorded and the test goes on.
    EXPECT_TRUE(p.openDatabase());
    VHPreferencesWindow &window = p.makeWindow();
    window.show();
    window.passwordSheet()->changeMasterPassword();
    return *window.passwordSheet();
}

TEST(PasswordSheet, ChangeButtonIsEnabledOnlyForThreeFilledFieldsThatAgree)
{
    const struct
    {
        const char *current, *replacement, *confirm;
        bool enabled;
    } cases[] = {
        {"", "", "", false},          {"old", "", "", false},        {"", "new", "new", false},
        {"old", "new", "", false},    {"old", "new", "New", false},  {"old", "new", "new ", false},
        {"old", "new", "new", true},  {"old", "x", "x", true}, // one character is enough
    };
    PrefsFixture p;
    // No database is opened in this test: whether the button is enabled depends on the three texts
    // alone.
    VHPreferencesWindow &window = p.makeWindow();
    VHPasswordSheet &sheet = *window.passwordSheet();
    window.show();
    window.generalPane()->changePasswordButton()->click();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.changePasswordButton()->isEnabled());
    // The rows share one sheet, so each starts from the texts of the row before. From old|new|new
    // to old|x|x the fields disagree for a moment (x against new); only the state after the third
    // setText counts.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.current) + "|" + c.replacement + "|" + c.confirm);
        fill(sheet, QString::fromUtf8(c.current), QString::fromUtf8(c.replacement), QString::fromUtf8(c.confirm));
        EXPECT_EQ(sheet.changePasswordButton()->isEnabled(), c.enabled);
        // The button and the static rule are held to the same table, so neither can change without
        // the other.
        EXPECT_EQ(VHPasswordSheet::canChange(QString::fromUtf8(c.current), QString::fromUtf8(c.replacement),
                                             QString::fromUtf8(c.confirm)),
                  c.enabled);
    }
}

TEST(PasswordSheet, TheNewPasswordOpensTheDatabaseEverywhereAndReachesTheHelper)
{
    PrefsFixture p;
    VHPasswordSheet &sheet = openSheet(p);
    fill(sheet, PrefsFixture::password, newPassword, newPassword);
    QTest::keyClick(sheet.confirmNewPasswordField(), Qt::Key_Return);
    ASSERT_TRUE(p.waitForWork());

    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(p.alerts.isEmpty()) << p.alertMessages().join(u'|').toStdString();
    // Nothing typed stays behind in the closed sheet.
    for (QLineEdit *field : {sheet.currentPasswordField(), sheet.newPasswordField(), sheet.confirmNewPasswordField()})
        EXPECT_TRUE(field->text().isEmpty());
    // First the store that made the change is asked, then the folder is opened with each password:
    // the new one must work and the old one must not.
    EXPECT_TRUE(p.f.store->validatePassword(newPassword));
    EXPECT_TRUE(p.opens(p.folder, newPassword));
    EXPECT_FALSE(p.opens(p.folder, PrefsFixture::password));
    // The login reaches the helper separately from the work awaited above, so it gets its own
    // wait. That also keeps last() from being called on an empty list.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !p.sent(QStringLiteral("doLogin")).isEmpty(); }));
    EXPECT_EQ(p.sent(QStringLiteral("doLogin")).last().args.at(0).toString(), newPassword);
}

TEST(PasswordSheet, AWrongCurrentPasswordKeepsTheSheetAndTheDatabase)
{
    PrefsFixture p;
    VHPasswordSheet &sheet = openSheet(p);
    fill(sheet, QStringLiteral("not it"), newPassword, newPassword);
    sheet.changePasswordButton()->click();
    ASSERT_TRUE(p.waitForWork());

    EXPECT_EQ(p.alertMessages(), QStringList{QStringLiteral("Wrong Password.")});
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.currentPasswordField()->text(), QStringLiteral("not it"));
    EXPECT_TRUE(p.f.store->validatePassword(PrefsFixture::password));
    EXPECT_TRUE(p.opens(p.folder, PrefsFixture::password));
    EXPECT_TRUE(p.sent(QStringLiteral("doLogin")).isEmpty());

    // Cancelling, like any other way of closing, empties the fields.
    sheet.cancelChangePassword();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(sheet.currentPasswordField()->text().isEmpty());
    sheet.changeMasterPassword();
    // The fields are filled again because the cancel above already emptied them; without this the
    // last check would pass even if Escape cleared nothing.
    fill(sheet, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(sheet.newPasswordField()->text().isEmpty());
}

// Files may grow to no more than this while it lives: writes beyond fail.
struct FileSizeLimit
{
    // The limit holds for the whole process. SIGXFSZ would by default end it at the first write
    // beyond the limit; with the signal ignored, the write fails with an error the program can
    // report.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The copied hard limit stays, so the destructor can raise
        // the soft one again without special rights.
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    rlimit saved{};
};

TEST(PasswordSheet, AFailedWriteIsReportedAndTheOldPasswordStays)
{
    PrefsFixture p;
    VHPasswordSheet &sheet = openSheet(p);
    fill(sheet, PrefsFixture::password, newPassword, newPassword);
    {
        // No file can grow past 16 bytes. The limit has to last until the work is done, not just
        // for the click, and the block ends it before the checks below open the database again.
        FileSizeLimit full(16);
        sheet.changePasswordButton()->click();
        ASSERT_TRUE(p.waitForWork());
    }

    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_EQ(p.alerts.at(0).message, QStringLiteral("The master password could not be changed."));
    EXPECT_FALSE(p.alerts.at(0).informativeText.isEmpty());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(p.f.store->validatePassword(PrefsFixture::password));
    // A package left half written would fail here, even if the store in memory still accepted the
    // old password.
    EXPECT_TRUE(p.opens(p.folder, PrefsFixture::password));
    EXPECT_FALSE(p.opens(p.folder, newPassword));
    EXPECT_TRUE(p.sent(QStringLiteral("doLogin")).isEmpty());
}

} // namespace
