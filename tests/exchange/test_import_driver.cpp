// The import and export driver: dialogs, the work off the GUI thread, one
// summary at the end, one job at a time, nothing while locked.
#include "ExchangeTestSupport.h"
#include "Defaults.h"
#include "TestEnvironment.h"
#include "VHFaultPoint.h"
#include "VHLeftovers.h"
#include "VHSettingsKeys.h"
#include "VHTreeCopy.h"
#include "VHImporter.h"
#include "VHKelvaExporter.h"
#include "VHKelvaImporter.h"
#include "VH1PasswordImporter.h"
#include "VHLastPassImporter.h"
#include "VHTypes.h"

#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs VHImporter against real stores and its own dialogs, and judges it by what a user would see:
// the progress dialog, the summary box and the files left on disk. Driver ties a window, a
// settings file and an importer together and records the importer's finished signal. A test starts
// a job, waits for that signal with waitDone, then compares the recorded result with the box found
// under the window. Dialogs are looked up by object name, so a renamed dialog breaks these tests.
// The last test also photographs the export folder in the middle of a job and starts a second
// importer on the picture.
struct Driver
{
    explicit Driver(ExchangeStore &store)
        : settings(freshExchangeFolder(QStringLiteral("driver-settings")) + QStringLiteral("/Kelva.conf")),
          importer(store.db(), settings, &window)
    {
        // The lambda keeps a pointer to this Driver, which is sound because importer is a member
        // and the connection ends with it.
        QObject::connect(&importer, &VHImporter::finished, [this](bool ok, const QString &text) {
            done = true;
            succeeded = ok;
            summary = text;
        });
    }

    // Without a box the result is an empty string, so a text comparison fails instead of crashing.
    // With several boxes open it reads just one of them, so close the earlier ones before looking
    // for a new summary.
    QString summaryShown()
    {
        QMessageBox *box = window.findChild<QMessageBox *>(QStringLiteral("exchangeSummary"));
        return box ? box->text() : QString();
    }
    void closeSummaries()
    {
        // findChildren returns a list of its own, so boxes that close during the loop do not
        // disturb it.
        for (QMessageBox *box : window.findChildren<QMessageBox *>(QStringLiteral("exchangeSummary")))
            box->close();
        // A widget that deletes itself on close does so through a posted event. Delivering those
        // events here means a later findChild cannot come upon the old box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Nothing sets done back to false, so this waits for the first job to finish. After that the
    // condition is already met, and a second job needs a new Driver or its own reset of done.
    bool waitDone()
    {
        return TestEnvironment::waitUntil([this] { return done; }, 30000);
    }

    // The order of these members matters: importer is built from settings and the address of
    // window, so both must be declared before it. Destruction runs the other way and takes
    // importer down first.
    QMainWindow window;
    Defaults settings;
    VHImporter importer;
    bool done = false;
    bool succeeded = false;
    QString summary;
};

} // namespace

TEST(ImportDriver, AnImportRunsOffTheGuiThreadAndEndsWithItsSummary)
{
    // Two separate stores, so that an item found in the target can have come there only through
    // the archive.
    ExchangeStore source(QStringLiteral("driver-source"));
    const VHItemPtr login = source.addItem(source.folder(VHFolderTypeWebLogins), QStringLiteral("x"), VHItemTypeWebLogin);
    const QString archive = freshExchangeFolder(QStringLiteral("driver")) + QStringLiteral("/db.klvexp");
    ASSERT_TRUE(VHKelvaExporter(source.db()).exportArchive(archive));

    ExchangeStore target(QStringLiteral("driver-target"));
    Driver driver(target);
    driver.window.show();
    driver.importer.importFile(std::make_shared<VHKelvaImporter>(), archive);
    // No event loop has run since importFile returned, so both the busy state and the progress
    // dialog must be in place by the time the call comes back.
    EXPECT_TRUE(driver.importer.isBusy());
    QProgressDialog *progress = driver.window.findChild<QProgressDialog *>(QStringLiteral("exchangeProgress"));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);

    // A second job while one runs is refused in words.
    driver.importer.exportArchiveTo(archive + QStringLiteral(".2"));
    EXPECT_TRUE(driver.summaryShown().contains(QStringLiteral("Another import or export")));
    // The refusal uses the same object name as the final summary. If it stayed open, the
    // comparison below could read the refusal instead of the result.
    driver.closeSummaries();

    ASSERT_TRUE(driver.waitDone());
    EXPECT_TRUE(driver.succeeded);
    EXPECT_TRUE(driver.summary.contains(QStringLiteral("Imported 1 item")));
    EXPECT_EQ(driver.summaryShown(), driver.summary);
    EXPECT_FALSE(driver.importer.isBusy());
    // The imported login keeps the uuid it had in the source store.
    EXPECT_TRUE(target.items().contains(login->uuid()));
    // The second job was refused outright, not put in a queue: its file is still missing after the
    // first job has ended.
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".2")));
}

// Every reload pass shows the store as loading while it runs, and a pass
// comes with each write of another program: a job begun then, or running
// through passes, is neither refused as locked nor stopped halfway.
TEST(ImportDriver, ReloadPassesNeitherRefuseNorStopAJob)
{
    ExchangeStore source(QStringLiteral("driver-passes-source"));
    const VHItemPtr logins = source.folder(VHFolderTypeWebLogins);
    for (int n = 0; n < 150; ++n)
        source.addItem(logins, QStringLiteral("login %1").arg(n), VHItemTypeWebLogin);
    const QString archive = freshExchangeFolder(QStringLiteral("driver-passes")) + QStringLiteral("/db.klvexp");
    ASSERT_TRUE(VHKelvaExporter(source.db()).exportArchive(archive));

    ExchangeStore target(QStringLiteral("driver-passes-target"));
    Driver driver(target);
    QTimer passes;
    passes.setInterval(2);
    // The timer fires whenever the event loop runs, so passes keep coming while the test waits for
    // the import.
    QObject::connect(&passes, &QTimer::timeout, [&target] { target.db().updateCache(); });
    passes.start();
    // Waits for the moment the store shows itself as loading, so that importFile starts in exactly
    // the state that must not be mistaken for a locked store.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return target.db().state() == VHDatabaseStateLoading; }, 20000));
    driver.importer.importFile(std::make_shared<VHKelvaImporter>(), archive);
    ASSERT_TRUE(driver.waitDone());
    passes.stop();
    EXPECT_TRUE(driver.succeeded) << driver.summary.toStdString();
    EXPECT_TRUE(driver.summary.contains(QStringLiteral("Imported 150 items"))) << driver.summary.toStdString();
    // Equal sizes show that the passes made the import neither lose nor double an item.
    EXPECT_EQ(target.items().size(), source.items().size());
}

TEST(ImportDriver, AFileThatCannotBeReadIsReportedAsAFailure)
{
    ExchangeStore store(QStringLiteral("driver-broken"));
    Driver driver(store);
    const QString path = freshExchangeFolder(QStringLiteral("driver-broken")) + QStringLiteral("/broken.klvexp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a zip");
    file.close();
    driver.importer.importFile(std::make_shared<VHKelvaImporter>(), path);
    ASSERT_TRUE(driver.waitDone());
    EXPECT_FALSE(driver.succeeded);
    EXPECT_TRUE(driver.summary.startsWith(QStringLiteral("The import failed: ")));
    EXPECT_TRUE(driver.summary.contains(QStringLiteral("not a Kelva export")));
}

// The alert says why a file gave nothing, and what a partly broken one left out.
TEST(ImportDriver, TheSummaryNamesWhyRecordsWereNotImported)
{
    const QString folder = freshExchangeFolder(QStringLiteral("driver-reasons"));
    // Writes a file and returns its path. Opening for writing truncates, so cases may reuse a
    // name, and the QFile is destroyed on return, which flushes the bytes before an importer opens
    // the path. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QByteArray header = "url,username,password,totp,extra,name,grouping,fav\n";
    const QByteArray sep = "***5642bee8-a5ff-11dc-8314-0800200c9a66***\n";
    const auto login = [&sep](const char *json) -> QByteArray {
        return QByteArray(R"({"typeName":"webforms.WebForm",)") + json + "}\n" + sep;
    };
    // The last case shows the three outcomes side by side. B has a bad title but a good password,
    // and C has a good title but bad fields, so both come in as partly read. D has neither and is
    // skipped. With the intact A that makes 3 imported, 2 partial and 1 skipped.
    const struct
    {
        // Holds the file's text in either format; onePif decides which importer reads it.
        QByteArray csv;
        bool succeeded;
        const char *summary;
        bool onePif = false;
    } cases[] = {
        { "url,username,pass", false,
            "The import failed: This is not a LastPass export: the header line lacks “password”, “extra”, "
            "“name”, “fav”; it may be cut short." },
        { header + "https://a.example,anna,pw,,,A,,0\nhttps://b.example,anna,\"pw", true,
            "Imported 1 item. Skipped 1 record: the file ends inside the record on line 3 (a quoted field "
            "that starts on line 3 is never closed)." },
        { login(R"("title":"A","secureContents":{"fields":[{"designation":"password","value":"pw"}]})")
                + login(R"("title":["B"],"secureContents":{"fields":[{"designation":"password","value":"pw"}]})")
                + login(R"("title":"C","secureContents":{"fields":"pw"})")
                + login(R"("title":{"t":"D"},"secureContents":{"fields":"pw"})"),
            true,
            "Imported 3 items. Parts of 2 items could not be read: on line 3, “title” is a list where text "
            "belongs; on line 5, “fields” is text where a list belongs. Skipped 1 record: the record on line 7 "
            "holds nothing that could be read: “title” is an object where text belongs and “fields” is text "
            "where a list belongs.",
            true },
    };
    for (const auto &c : cases) {
        // A store each: an import ends with an update pass, during which the next would be refused.
        ExchangeStore store(QStringLiteral("driver-reasons"));
        Driver driver(store);
        if (c.onePif)
            driver.importer.importFile(std::make_shared<VH1PasswordImporter>(), write(QStringLiteral("in.1pif"), c.csv));
        else
            driver.importer.importFile(std::make_shared<VHLastPassImporter>(), write(QStringLiteral("in.csv"), c.csv));
        ASSERT_TRUE(driver.waitDone());
        EXPECT_EQ(driver.succeeded, c.succeeded);
        EXPECT_EQ(driver.summaryShown(), QString::fromUtf8(c.summary));
        // Leaving out a record does not make a failure: the second case skips one and still gets
        // the information icon. The warning icon belongs to the file that gave nothing.
        EXPECT_EQ(driver.window.findChild<QMessageBox *>(QStringLiteral("exchangeSummary"))->icon(),
                  c.succeeded ? QMessageBox::Information : QMessageBox::Warning);
    }
}

TEST(ImportDriver, NothingRunsWhileLocked)
{
    ExchangeStore store(QStringLiteral("driver-locked"));
    store.db().setPassword(QString());
    // The test goes on once the store has left the loaded state, without assuming that setPassword
    // has done this by the time it returns.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return store.db().state() != VHDatabaseStateLoaded; }));
    Driver driver(store);
    const QString folder = freshExchangeFolder(QStringLiteral("driver-locked-out"));
    driver.importer.exportFolderInto(folder);
    // There is no waitDone here: the refusal and its message must be there as soon as the call
    // returns.
    EXPECT_FALSE(driver.importer.isBusy());
    EXPECT_TRUE(driver.summaryShown().contains(QStringLiteral("Unlock")));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(ImportDriver, TheOpenDialogTakesTheImportersExtensionAndShowsItsHint)
{
    ExchangeStore store(QStringLiteral("driver-dialog"));
    Driver driver(store);
    driver.importer.importDatabase(std::make_shared<VHLastPassImporter>());
    QFileDialog *dialog = driver.window.findChild<QFileDialog *>(QStringLiteral("importFileDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->nameFilters().join(u' ').contains(QStringLiteral("*.csv")));
    QLabel *hint = dialog->findChild<QLabel *>(QStringLiteral("importHint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), VHLastPassImporter().infoText());

    // Choosing a file runs the import.
    dialog->selectFile(TestEnvironment::dataFile(QStringLiteral("exchange/lastpass.csv")));
    // QFileDialog declares accept as protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(driver.waitDone());
    EXPECT_TRUE(driver.succeeded) << driver.summary.toStdString();

    driver.importer.importDatabase(std::make_shared<VHKelvaImporter>());
    QFileDialog *own = nullptr;
    // The dialog of the first import may still exist as a hidden child with the same object name,
    // so the visible one is taken.
    for (QFileDialog *candidate : driver.window.findChildren<QFileDialog *>(QStringLiteral("importFileDialog"))) {
        if (candidate->isVisible())
            own = candidate;
    }
    ASSERT_TRUE(own);
    // The Kelva importer has an empty infoText, and then the dialog gets no hint label at all
    // instead of an empty one.
    EXPECT_FALSE(own->findChild<QLabel *>(QStringLiteral("importHint")));
}

TEST(ImportDriver, TheStopButtonEndsAFolderExportWithAPartialPackage)
{
    ExchangeStore store(QStringLiteral("driver-stop"));
    const VHItemPtr album = store.addItem(store.folder(VHFolderTypePictures), QStringLiteral("a"), VHItemTypeImages);
    // Twenty attachments of 1 MiB, 20 MiB in all, give the export enough work to be stopped in the
    // middle.
    for (int n = 0; n < 20; ++n)
        store.addAttachment(album, QStringLiteral("p%1.bin").arg(n), QByteArray(1 << 20, char(n)));
    Driver driver(store);
    const QString folder = freshExchangeFolder(QStringLiteral("driver-stop-out"));
    driver.importer.exportFolderInto(folder);
    QProgressDialog *progress = driver.window.findChild<QProgressDialog *>(QStringLiteral("exchangeProgress"));
    ASSERT_TRUE(progress);
    QPushButton *stop = progress->findChild<QPushButton *>(QStringLiteral("stopButton"));
    ASSERT_TRUE(stop);
    // The click is delivered directly, before the event loop has run again, so the request reaches
    // the job early.
    stop->click();
    ASSERT_TRUE(driver.waitDone());
    // Stopping is a choice of the user and not an error: the job ends as a success, and its
    // summary says that it was stopped.
    EXPECT_TRUE(driver.succeeded);
    EXPECT_TRUE(driver.summary.contains(QStringLiteral("stopped"))) << driver.summary.toStdString();
}

// An export killed just before its archive or folder gets its name leaves a
// hidden partial beside the destination; the driver of the next start sweeps
// it from the folder the settings recorded, and nothing of the user's there.
TEST(ImportDriver, TheNextStartSweepsWhatAKilledExportLeftBesideItsDestination)
{
    ExchangeStore store(QStringLiteral("export-kill"));
    store.addItem(store.folder(VHFolderTypeWebLogins), QStringLiteral("x"), VHItemTypeWebLogin);
    const QString deadTag = QStringLiteral("p4194305s1"); // no process has this id
    for (const bool archive : {true, false}) {
        SCOPED_TRACE(archive ? "archive" : "folder");
        const QString out = freshExchangeFolder(QStringLiteral("export-kill-out"));
        const QString snap = freshExchangeFolder(QStringLiteral("export-kill-snap"));
        // Just the path is wanted here. The folder comes back when the handler below copies the
        // export folder to it.
        QDir().rmdir(snap);
        // The last name looks like a partial but carries no maker tag. It must survive, so the
        // sweep cannot go by the look of a name alone.
        const QStringList users = {QStringLiteral("notes.txt"), QStringLiteral(".hidden-of-the-user"),
                                   QStringLiteral(".db.klvexp.partial-1")};
        for (const QString &name : users) {
            QFile file(out + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's");
        }
        Driver driver(store);
        // What a kill at that instant leaves: the folder, its partial made by a
        // program that is gone, and the settings as they were on disk.
        const char *point = archive ? "exportArchive.beforeRename" : "exportFolder.beforeRename";
        bool taken = false;
        const VHFaultPoint::Scope fault([&](const char *hit) {
            if (std::strcmp(hit, point) != 0 || taken)
                return;
            // Set before the copy, so that a second hit on the same point cannot overwrite the
            // picture. An ASSERT in this handler leaves the handler alone and the export runs on,
            // so the checks after the job are what notice an incomplete picture.
            taken = true;
            ASSERT_TRUE(VHTreeCopy::copy(out, snap, nullptr));
            const QString own = VHLeftovers::makerTag();
            for (const QString &name : QDir(snap).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (name.contains(own)) {
                    // The export runs in this live process, so its partial bears a living maker's
                    // tag. Renaming it in the picture makes it look like the work of a program
                    // that is gone.
                    ASSERT_TRUE(QDir(snap).rename(name, QString(name).replace(own, deadTag)));
                }
            }
            QFile settings(driver.settings.fileName());
            ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
            // Lies beside the picture and not in it, so it does not turn up in the listings of the
            // folder.
            QFile copied(snap + QStringLiteral(".conf"));
            ASSERT_TRUE(copied.open(QIODevice::WriteOnly));
            // The settings recorded the real export folder. Swapping its path for that of the
            // picture makes the next start look there. Both paths are encoded as file names, to
            // match the raw bytes of the file.
            copied.write(settings.readAll().replace(QFile::encodeName(out), QFile::encodeName(snap)));
        });
        if (archive)
            driver.importer.exportArchiveTo(out + QStringLiteral("/db.klvexp"));
        else
            driver.importer.exportFolderInto(out);
        ASSERT_TRUE(driver.waitDone());
        EXPECT_TRUE(driver.succeeded) << driver.summary.toStdString();
        ASSERT_TRUE(taken);
        // The real export was not killed, so it has finished and cleared its own record. Just the
        // copied settings still hold one.
        EXPECT_FALSE(driver.settings.isStored(VHSettingsKeys::PendingExports));
        const QStringList left = QDir(snap).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Proves that there is something to sweep: exactly one partial was present at that instant
        // and was renamed.
        ASSERT_EQ(left.filter(deadTag).size(), 1) << left.join(u' ').toStdString();

        Defaults next(snap + QStringLiteral(".conf"));
        QMainWindow window;
        // Constructing the importer is all it takes. The folder is read right afterwards with no
        // event loop in between, so the sweep must be complete when the constructor returns.
        VHImporter restarted(store.db(), next, &window);
        QStringList kept = QDir(snap).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QStringList expected = users;
        kept.sort();
        expected.sort();
        EXPECT_EQ(kept, expected);
        // The record goes together with the partial, so a later start has nothing left to look
        // for.
        EXPECT_FALSE(next.isStored(VHSettingsKeys::PendingExports));
    }
}
