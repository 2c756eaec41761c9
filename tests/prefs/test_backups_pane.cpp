// The Backups pane against a real store and backups folder.
#include "support/PrefsFixture.h"
#include "FolderOfType.h"

#include "TestEnvironment.h"
#include "VHBackupListModel.h"
#include "VHBackupsPane.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHItem.h"
#include "VHPreferencesWindow.h"
#include "VHProgressSheet.h"
#include "VHTypes.h"

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The names read month-day-year-hour-minute-second, so sorting them as text would put 12-31-14
// first, though it is the oldest date here. Four of the nine names are real dates; the rest, among
// them a partial copy and a hidden name, must give no row.
TEST(BackupList, NamedByDateNewestFirstOthersLeftOut)
{
    const QString folder = QStringLiteral("/c/Backups/");
    const QStringList names = {
        QStringLiteral("12-31-14-23-59-59"), QStringLiteral("01-02-15-10-00-00"), QStringLiteral("old"),
        QStringLiteral("02-30-15-10-00-00"), // no such day
        QStringLiteral("13-01-15-10-00-00"), // no such month
        QStringLiteral("01-02-15-10-00-00.partial"), QStringLiteral(".01-03-15-10-00-00"),
        QStringLiteral("06-15-99-08-30-00"), // 2099, not 1999
        QStringLiteral("01-02-15-09-59-59"),
    };
    QStringList paths;
    for (const QString &name : names)
        paths.append(folder + name);
    const QList<VHBackupRow> rows = VHBackupListModel::rowsFromPaths(paths);
    QStringList order;
    for (const VHBackupRow &row : rows)
        order.append(row.path.mid(folder.size()));
    EXPECT_EQ(order, (QStringList{QStringLiteral("06-15-99-08-30-00"), QStringLiteral("01-02-15-10-00-00"),
                                  QStringLiteral("01-02-15-09-59-59"), QStringLiteral("12-31-14-23-59-59")}));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.at(0).date, QDateTime(QDate(2099, 6, 15), QTime(8, 30), Qt::LocalTime));
    EXPECT_FALSE(rows.at(0).title.isEmpty());
}

// A backup is titled with the medium date and the short time of the user's
// locale, joined as the locale joins them: no weekday, no seconds, and the
// month abbreviated only where the locale's medium date names it.
TEST(BackupList, TitledWithMediumDateAndShortTime)
{
    struct Case
    {
        const char *locale;
        QString title;
    };
    const Case cases[] = {
        {"C", QStringLiteral("Dec 13, 2026, 8:45 AM")}, // Qt's C locale has seconds in its short time
        {"en_US", QStringLiteral("Dec 13, 2026, 8:45 AM")},
        {"en_GB", QStringLiteral("13 Dec 2026, 08:45")},
        {"de_DE", QStringLiteral("13.12.2026, 08:45")}, // not "13. Dez. 2026": the long date cut short
        {"fr_FR", QStringLiteral("13 déc. 2026, 08:45")},
        {"ja_JP", QStringLiteral("2026/12/13 8:45")},
        {"hu_HU", QStringLiteral("2026. dec. 13. 8:45")},
    };
    // A default-constructed QLocale takes the default of this moment. The default is shared by the
    // whole process, so it is put back after the loop.
    const QLocale saved;
    for (const Case &c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // The 49 seconds in the name must not show: 08-45-49 becomes 8:45 or 08:45.
        const QList<VHBackupRow> rows = VHBackupListModel::rowsFromPaths({QStringLiteral("/b/12-13-26-08-45-49")});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.at(0).title, c.title) << c.locale;
    }
    QLocale::setDefault(saved);
}

// The uuids of the store's items (not folders).
QStringList itemUuids(VHDatabase &store)
{
    // Held for the whole walk, so that folders and their children come from one state of the
    // store.
    std::lock_guard locked(store);
    QStringList uuids;
    for (const VHItemPtr &folder : store.folderItems()) {
        for (const VHItemPtr &item : folder->childItems())
            uuids.append(item->uuid());
    }
    return uuids;
}

// Puts a new item in the Notes folder. The lock covers finding the folder as well as the save, so
// the parent can't be replaced between the two.
VHItemPtr saveItem(VHDatabase &store, const QString &title)
{
    std::lock_guard locked(store);
    VHItemPtr item = VHItem::itemWithTitle(title, 5001);
    item->setParentItem(folderOfType(store, VHFolderTypeNotes));
    EXPECT_TRUE(store.saveItem(item));
    return item;
}

// Follows one backup through its life: made, restore declined, restore confirmed, deleted. "kept"
// is saved before the backup and "later" after it, so a true restore brings back the first and
// loses the second.
TEST(BackupsPane, BackUpRestoreAndDeleteThroughThePane)
{
    PrefsFixture p;
    ASSERT_TRUE(p.openDatabase());
    const VHItemPtr kept = saveItem(*p.f.store, QStringLiteral("kept"));
    VHPreferencesWindow &window = p.makeWindow();
    window.show();
    VHBackupsPane &pane = *window.backupsPane();
    // Opening the window may start work of its own; the empty list counts only once that has
    // ended.
    ASSERT_TRUE(p.waitForWork());
    EXPECT_EQ(pane.model()->rowCount(), 0);

    QStringList progressTexts;
    // The text is read as the sheet closes. The list also serves as a counter below: one entry
    // after the backup, two after the restore, three after the delete.
    QObject::connect(window.progressSheet(), &QDialog::finished, [&] { progressTexts.append(window.progressSheet()->text()); });
    window.findChild<QPushButton *>(QStringLiteral("backupNowButton"))->click();
    ASSERT_TRUE(p.waitForWork());
    ASSERT_EQ(pane.model()->rowCount(), 1);
    EXPECT_TRUE(p.alerts.isEmpty());
    EXPECT_EQ(progressTexts, QStringList{QStringLiteral("Backing up database…")});

    const VHItemPtr later = saveItem(*p.f.store, QStringLiteral("later"));
    ASSERT_TRUE(itemUuids(*p.f.store).contains(later->uuid()));
    // A list reached by keyboard has a current row before anything is selected:
    // that row is the one the commands act on.
    auto *restore = window.findChild<QPushButton *>(QStringLiteral("restoreBackupButton"));
    EXPECT_FALSE(restore->isEnabled());
    // NoUpdate moves the current row without selecting it, which is the state the keyboard leaves.
    pane.tableView()->selectionModel()->setCurrentIndex(pane.model()->index(0), QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(restore->isEnabled());

    // Cancel is the default answer: nothing happens.
    p.answers = {VHAlertRole::Cancel};
    pane.restoreBackup();
    ASSERT_TRUE(p.waitForWork());
    // Gives a restore started by mistake time to show itself before the checks.
    QTest::qWait(50);
    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_TRUE(p.alerts.at(0).message.startsWith(QStringLiteral("Restore Backup ")));
    EXPECT_TRUE(p.f.store->validatePassword(PrefsFixture::password));

    p.answers = {VHAlertRole::Destroy};
    pane.restoreBackup();
    // No running jobs alone could also be true before the restore has begun; the second finished
    // sheet proves that it ran.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return progressTexts.size() == 2 && window.jobs()->running() == 0; }));
    EXPECT_EQ(progressTexts.last(), QStringLiteral("Restoring backup…"));
    // One question for the declined restore and one for the confirmed one: a third alert would be
    // a report of failure.
    EXPECT_EQ(p.alerts.size(), 2);
    // The restored database waits for its password; then it holds what the backup held.
    p.f.store->setPassword(PrefsFixture::password);
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return p.f.store->state() == VHDatabaseStateLoaded && !p.f.store->busy(); }, 10000));
    const QStringList uuids = itemUuids(*p.f.store);
    EXPECT_TRUE(uuids.contains(kept->uuid()));
    EXPECT_FALSE(uuids.contains(later->uuid()));
    // Restoring neither uses up the backup nor adds another.
    ASSERT_EQ(pane.model()->rowCount(), 1);

    // Taken now, because the row that holds the path is gone after the delete.
    const QString backup = pane.model()->rows().at(0).path;
    pane.tableView()->setCurrentIndex(pane.model()->index(0));
    p.answers = {VHAlertRole::Destroy};
    pane.deleteBackup();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return progressTexts.size() == 3 && window.jobs()->running() == 0; }));
    // Looking at the last alert also shows that no error message followed the question.
    EXPECT_TRUE(p.alerts.last().message.startsWith(QStringLiteral("Are you sure you want to delete Backup \"")));
    EXPECT_EQ(pane.model()->rowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(backup));

    // Without a selection, Restore and Delete ask nothing.
    const qsizetype asked = p.alerts.size();
    pane.restoreBackup();
    pane.deleteBackup();
    EXPECT_EQ(p.alerts.size(), asked);
    EXPECT_FALSE(window.findChild<QPushButton *>(QStringLiteral("restoreBackupButton"))->isEnabled());
}

// The sheet is on screen its minimum time, counted from when it was drawn:
// work begun before the window system showed it does not shorten it.
TEST(BackupsPane, TheProgressSheetStaysOnScreenItsMinimumTime)
{
    PrefsFixture p;
    ASSERT_TRUE(p.openDatabase());
    VHPreferencesServices services = p.services();
    // The fixture's services ask for 0 ms, so the test changes its own copy and builds the window
    // from that.
    services.minimumProgressMs = 400;
    VHPreferencesWindow window(services, nullptr);
    window.show();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window.jobs()->running() == 0; }));
    bool finished = false;
    // Stays at -1 unless the sheet finishes, a value that can't pass the check below.
    qint64 shown = -1;
    // Connected before the click so that the end can't be missed. The time is read inside the
    // handler, at the moment the sheet finishes.
    QObject::connect(window.progressSheet(), &QDialog::finished, [&] {
        finished = true;
        shown = window.progressSheet()->msSinceDrawn();
    });
    window.findChild<QPushButton *>(QStringLiteral("backupNowButton"))->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished; }, 10000));
    EXPECT_GE(shown, 400);
    // The sheet may be gone before the list has its new row, so the row is waited for separately.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window.backupsPane()->model()->rowCount() == 1; }));
}

// Makes a restore and then a backup fail, and checks what the user is told. The error text
// contains the container's path, so a message passed through a formatter once more would change
// %1, %2 or %@ and no longer match.
TEST(BackupsPane, FailuresAreReportedWithTheErrorTextAsItIs)
{
    PrefsFixture p;
    // A container whose path holds what a format would replace.
    VHCrypto crypto;
    VHDatabase::Environment environment;
    environment.sharedContainer = p.f.root + QStringLiteral("/con%1tainer %2 %@");
    environment.crypto = &crypto;
    environment.passPauseMs = 20;
    VHDatabase store(environment);
    // The name is a valid backup date, so the folder gets a row, but it is empty and can't be
    // restored.
    const QString notABackup = environment.sharedContainer + QStringLiteral("/Backups/01-02-15-10-00-00");
    ASSERT_TRUE(QDir().mkpath(notABackup));

    // A beforeStep that returns false makes the backup fail partway, without needing a broken
    // disk.
    const VHPreferencesServices services{store, *p.f.defaults, *p.f.helper, p.f.urlOpener, {},
                                         {.backupLimit = {}, .beforeStep = [](const QString &) { return false; }}, 0};
    VHPreferencesWindow window(services, nullptr);
    window.show();
    VHBackupsPane &pane = *window.backupsPane();
    // This window is not the fixture's, whose waitForWork() would return at once; the waits here
    // ask this window's own jobs.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return pane.model()->rowCount() == 1; }));

    pane.tableView()->setCurrentIndex(pane.model()->index(0));
    // Destroy confirms the restore and Cancel closes the error that follows. That leaves alert 0
    // as the question and alert 1 as the error.
    p.answers = {VHAlertRole::Destroy, VHAlertRole::Cancel};
    pane.restoreBackup();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return p.alerts.size() == 2 && window.jobs()->running() == 0; }));
    EXPECT_EQ(p.alerts.at(1).message, QStringLiteral("Backup can't be restored"));
    EXPECT_EQ(p.alerts.at(1).informativeText, notABackup + QStringLiteral(" is no backup of a database."));

    // The prepared answers are used up, so this third alert gets its default answer.
    window.findChild<QPushButton *>(QStringLiteral("backupNowButton"))->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return p.alerts.size() == 3 && window.jobs()->running() == 0; }));
    EXPECT_EQ(p.alerts.at(2).message, QStringLiteral("Can't backup Database"));
    EXPECT_FALSE(p.alerts.at(2).informativeText.isEmpty());
    // The one row is still the folder made above: the failed backup added none.
    EXPECT_EQ(pane.model()->rowCount(), 1);
    // The store, its crypto and the window are locals of this test, so work must have ended before
    // they are destroyed.
    window.waitForWork();
}

} // namespace
