/*
 * Runs database imports and exports started from the menus. A file dialog supplies the path,
 * begin() admits one job at a time, and run() hands the work to a one-thread pool while a modal
 * progress dialog is up. A future watcher brings the result back to this object's thread, where
 * the journal entry is closed, the database cache refreshed, the busy flag released and the
 * summary shown. The work runs off the UI thread, so it captures copies and plain pointers rather
 * than touching widgets; m_stop is the flag it shares with the Stop button.
 */
#include "VHImporter.h"

#include "VHDatabase.h"
#include "VHExchangeTree.h"
#include "VHExportJournal.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

VHImporter::VHImporter(VHDatabase &database, Defaults &settings, QWidget *window, QObject *parent)
    : QObject(parent), m_database(database), m_settings(settings), m_window(window)
{
    // A single thread means that two pieces of work can never overlap in this pool.
    m_pool.setMaxThreadCount(1);
    // What exports of an earlier run that was killed left half-written.
    VHExportJournal(m_settings).sweep();
}

VHImporter::~VHImporter()
{
    // The flag must be raised before the wait, so that a folder export can end early. Imports and
    // archive exports are not given the flag and run to their end here. Without the wait, the work
    // could go on using pointers to the database and to m_stop after this object is gone.
    m_stop = true;
    m_pool.waitForDone();
}

void VHImporter::populateImportMenu(QMenu *menu)
{
    // Clearing first lets the menu be filled again without doubling its entries. Each action's
    // lambda holds a shared_ptr, which keeps its importer alive as long as the connection exists.
    menu->clear();
    for (const std::shared_ptr<VHDatabaseImporter> &importer : VHDatabaseImporter::importers()) {
        QAction *action = menu->addAction(tr("%1…").arg(importer->name()));
        connect(action, &QAction::triggered, this, [this, importer] { importDatabase(importer); });
    }
}

void VHImporter::addExportActions(QMenu *menu)
{
    QAction *archive = menu->addAction(tr("Export…"));
    archive->setObjectName(QStringLiteral("exportDatabase"));
    connect(archive, &QAction::triggered, this, &VHImporter::exportDatabase);
    QAction *folder = menu->addAction(tr("Export as Folder…"));
    folder->setObjectName(QStringLiteral("databaseExport"));
    connect(folder, &QAction::triggered, this, &VHImporter::databaseExport);
}

void VHImporter::importDatabase(const std::shared_ptr<VHDatabaseImporter> &importer)
{
    auto *dialog = new QFileDialog(m_window, tr("Import from %1").arg(importer->name()));
    dialog->setObjectName(QStringLiteral("importFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(tr("%1 files (*.%2)").arg(importer->name(), importer->extensions()));
    if (!importer->infoText().isEmpty()) {
        // The hint goes below the dialog's own controls, which only the
        // dialog of our own toolkit lets us add to.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // If the dialog's layout is not a grid, the cast gives null and the dialog opens without
        // the hint. Otherwise the label takes a new row below the last one, and the column span of
        // -1 stretches it to the right edge.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
            auto *hint = new QLabel(importer->infoText(), dialog);
            hint->setObjectName(QStringLiteral("importHint"));
            hint->setWordWrap(true);
            grid->addWidget(hint, grid->rowCount(), 0, 1, -1);
        }
    }
    dialog->setWindowModality(Qt::WindowModal);
    // Emitted only when the user accepts a file; cancelling starts nothing, and the dialog deletes
    // itself on closing.
    connect(dialog, &QFileDialog::fileSelected, this, [this, importer](const QString &path) {
        importFile(importer, path);
    });
    dialog->open();
}

void VHImporter::exportDatabase()
{
    auto *dialog = new QFileDialog(m_window, tr("Export"));
    dialog->setObjectName(QStringLiteral("exportFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(tr("Kelva export (*.%1)").arg(VHExchangeTree::extension()));
    // Added by the dialog when the typed name has no suffix.
    dialog->setDefaultSuffix(VHExchangeTree::extension());
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &VHImporter::exportArchiveTo);
    dialog->open();
}

void VHImporter::databaseExport()
{
    auto *dialog = new QFileDialog(m_window, tr("Export as Folder"));
    dialog->setObjectName(QStringLiteral("exportFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &VHImporter::exportFolderInto);
    dialog->open();
}

// Either shows why the job cannot start and returns false, or takes the busy flag. After true the
// caller must go on to run(), because its finished handler is the one place that releases the
// flag; returning in between would block every later job.
bool VHImporter::begin(const QString &title)
{
    if (m_busy) {
        showSummary(title, false, tr("Another import or export is running. Try again when it has finished."));
        return false;
    }
    // A reload pass running now (another program wrote) is no lock.
    const VHDatabaseState state = m_database.state();
    if (state != VHDatabaseStateLoaded && state != VHDatabaseStateLoading) {
        showSummary(title, false, tr("Unlock the database first."));
        return false;
    }
    m_busy = true;
    // A stopped export leaves the flag raised; without this reset the next folder export would
    // begin with a stop request already pending.
    m_stop = false;
    return true;
}

void VHImporter::importFile(const std::shared_ptr<VHDatabaseImporter> &importer, const QString &path)
{
    const QString title = tr("Import");
    if (!begin(title))
        return;
    VHDatabase *database = &m_database;
    // The lambda runs on the pool thread and does not capture `this`. The shared_ptr copy keeps
    // the importer alive until the work has ended. No folder is passed to run(), so an import
    // makes no journal entry.
    run(title, tr("Importing database…"), false, [importer, path, database] {
        VHError error;
        // Lets a failed import still say how many items went in before the error; importSummary()
        // reads it only when there is no outcome.
        VHImportOutcome partial;
        const std::optional<VHImportOutcome> outcome = importer->importFile(*database, path, &error, &partial);
        return Result{outcome.has_value(), importSummary(outcome, partial, error)};
    });
}

void VHImporter::exportArchiveTo(const QString &destination)
{
    const QString title = tr("Export");
    if (!begin(title))
        return;
    VHDatabase *database = &m_database;
    // The journal gets the folder that holds the archive: for /data/out/vault it records
    // /data/out. exportFolderInto() records the chosen folder itself.
    run(
        title, tr("Exporting data…"), false,
        [destination, database] {
            VHError error;
            const std::optional<VHExportOutcome> outcome
                = VHKelvaExporter(*database).exportArchive(destination, &error);
            return Result{outcome.has_value(), exportSummary(outcome, error)};
        },
        QFileInfo(destination).absolutePath());
}

void VHImporter::exportFolderInto(const QString &folder)
{
    const QString title = tr("Export");
    if (!begin(title))
        return;
    VHDatabase *database = &m_database;
    // The pointer stays valid for the whole job because the destructor waits for the pool before
    // m_stop goes away.
    std::atomic<bool> *stop = &m_stop;
    run(
        title, tr("Exporting data…"), true,
        [folder, database, stop] {
            VHError error;
            const std::optional<VHExportOutcome> outcome
                = VHKelvaExporter(*database).exportFolder(folder, stop, &error);
            return Result{outcome.has_value(), exportSummary(outcome, error)};
        },
        QFileInfo(folder).absoluteFilePath());
}

void VHImporter::run(const QString &title, const QString &progressText, bool stoppable, std::function<Result()> work,
                     const QString &writesInto)
{
    // Recorded before the work starts, so that if the process is killed midway, the entry is still
    // there for the sweep() in the next run's constructor.
    if (!writesInto.isEmpty())
        VHExportJournal(m_settings).begin(writesInto);
    // The empty button text leaves out the cancel button, and the range 0 to 0 shows a busy
    // indicator instead of a percentage. Automatic closing and resetting are switched off below
    // because the finished handler closes the dialog itself.
    m_progress = new QProgressDialog(progressText, QString(), 0, 0, m_window);
    m_progress->setObjectName(QStringLiteral("exchangeProgress"));
    m_progress->setWindowTitle(title);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    if (stoppable) {
        auto *stopButton = new QPushButton(tr("Stop"));
        stopButton->setObjectName(QStringLiteral("stopButton"));
        m_progress->setCancelButton(stopButton);
        // Stop asks the work to end after the file in hand; the dialog stays
        // until the work has ended.
        disconnect(m_progress, &QProgressDialog::canceled, m_progress, &QProgressDialog::cancel);
        connect(m_progress, &QProgressDialog::canceled, this, [this] {
            m_stop = true;
            if (m_progress)
                m_progress->setLabelText(tr("Stopping…"));
        });
    }
    m_progress->open();

    auto *watcher = new QFutureWatcher<Result>(this);
    // Connected before setFuture(), so even work that ends at once cannot finish unnoticed. With
    // `this` as context, the handler runs in this object's thread, where widgets may be used.
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, title, writesInto] {
        const Result result = watcher->result();
        // The watcher is still emitting its signal here, so it must not be deleted directly.
        watcher->deleteLater();
        if (!writesInto.isEmpty())
            VHExportJournal(m_settings).end(writesInto);
        // One pass reloads what the work changed; an export changes nothing,
        // but a pass is cheap and keeps the two actions alike.
        m_database.updateCache();
        if (m_progress) {
            m_progress->close();
            m_progress->deleteLater();
        }
        // Released before the summary and the signal, so that a slot connected to finished() can
        // start the next job straight away.
        m_busy = false;
        showSummary(title, result.succeeded, result.summary);
        Q_EMIT finished(result.succeeded, result.summary);
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, std::move(work)));
}

// open() returns at once instead of running a nested event loop, so the caller carries on while
// the box is up; the box deletes itself when closed.
void VHImporter::showSummary(const QString &title, bool succeeded, const QString &text)
{
    auto *box = new QMessageBox(succeeded ? QMessageBox::Information : QMessageBox::Warning, title, text,
                                QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("exchangeSummary"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

QString VHImporter::importSummary(const std::optional<VHImportOutcome> &outcome, const VHImportOutcome &partial,
                                  const VHError &error)
{
    // Without an outcome the summary is built from the error, plus the partial count when it is
    // above zero.
    if (!outcome) {
        QString text = tr("The import failed: %1").arg(error.description);
        if (partial.imported > 0)
            text += u' ' + tr("%n item(s) had been imported before.", nullptr, partial.imported);
        return text;
    }
    // Sentences are added only for counts above zero. With 12 imported, 3 skipped without reasons
    // and the rest 0, the untranslated text reads "Imported 12 item(s). Skipped 3 record(s) that
    // could not be imported or were already there."
    QString text = tr("Imported %n item(s).", nullptr, outcome->imported);
    if (outcome->attachments > 0)
        text += u' ' + tr("Imported %n attachment(s).", nullptr, outcome->attachments);
    if (outcome->incomplete > 0) {
        text += u' '
            + tr("Parts of %n item(s) could not be read: %1.", nullptr, outcome->incomplete)
                  .arg(VHDatabaseImporter::reasonsText(outcome->incompleteReasons, outcome->incomplete));
    }
    if (outcome->skipped > 0 && !outcome->skipReasons.isEmpty()) {
        text += u' '
            + tr("Skipped %n record(s): %1.", nullptr, outcome->skipped)
                  .arg(VHDatabaseImporter::reasonsText(outcome->skipReasons, outcome->skipped));
    } else if (outcome->skipped > 0) {
        text += u' ' + tr("Skipped %n record(s) that could not be imported or were already there.", nullptr,
                          outcome->skipped);
    }
    return text;
}

QString VHImporter::exportSummary(const std::optional<VHExportOutcome> &outcome, const VHError &error)
{
    if (!outcome)
        return tr("The export failed: %1").arg(error.description);
    // A stopped export still has an outcome, so it counts as succeeded and is shown as
    // information, not as a warning. Its text names the path but gives no item or attachment
    // counts.
    QString text = outcome->stopped ? tr("The export was stopped. “%1” holds what was written until then.")
                                          .arg(outcome->path)
                                    : tr("Exported %n item(s)", nullptr, outcome->items) + u' '
                                          + tr("and %n attachment(s) to “%1”.", nullptr, outcome->attachments)
                                                .arg(outcome->path);
    if (outcome->failedAttachments > 0)
        text += u' ' + tr("%n attachment(s) could not be read and were left out.", nullptr,
                          outcome->failedAttachments);
    return text;
}
