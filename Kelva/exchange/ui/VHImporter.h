#pragma once

#include "VHDatabaseImporter.h"
#include "VHKelvaExporter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class Defaults;
class QMenu;
class QProgressDialog;
class QWidget;
class VHDatabase;

// The import and export driver of the main window. Each action asks for a file
// or folder, shows a window-modal progress dialog (opened with open(), so no
// event loop runs inside it), does the work on a thread of its own, asks the
// store for one update pass, and ends with one short summary: what was
// imported or exported, what was skipped, or the error in words.
//
// An export records the folder it writes into in the settings while it runs
// (VHExportJournal); the driver of the next start sweeps what a killed export
// left there.
//
// One import or export runs at a time, and only while the database is
// unlocked. The store's lock is never held on the GUI thread: the importers
// and the exporter take it themselves, briefly, on the work thread.
class VHImporter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHImporter)

public:
    VHImporter(VHDatabase &database, Defaults &settings, QWidget *window, QObject *parent = nullptr);
    ~VHImporter() override;

    // Fills `menu` with one entry per registered importer ("Name…"), in
    // registry order; the shell calls it each time the import menu opens.
    void populateImportMenu(QMenu *menu);
    // Adds "Export…" (the archive) and "Export as Folder…" (the folder package).
    void addExportActions(QMenu *menu);

    // The menu actions: they ask for the file or folder first.
    void importDatabase(const std::shared_ptr<VHDatabaseImporter> &importer);
    void exportDatabase();
    void databaseExport();

    // The work once the file or folder is chosen.
    void importFile(const std::shared_ptr<VHDatabaseImporter> &importer, const QString &path);
    void exportArchiveTo(const QString &destination);
    void exportFolderInto(const QString &folder);

    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // After the summary is shown.
    void finished(bool succeeded, const QString &summary);

private:
    struct Result
    {
        bool succeeded = false;
        QString summary;
    };
    // Refuses with a summary when busy or locked; else marks the driver busy.
    bool begin(const QString &title);
    // `writesInto`: the folder an export writes into, recorded while it runs.
    void run(const QString &title, const QString &progressText, bool stoppable, std::function<Result()> work,
             const QString &writesInto = {});
    void showSummary(const QString &title, bool succeeded, const QString &text);

    static QString importSummary(const std::optional<VHImportOutcome> &outcome, const VHImportOutcome &partial,
                                 const VHError &error);
    static QString exportSummary(const std::optional<VHExportOutcome> &outcome, const VHError &error);

    VHDatabase &m_database;
    Defaults &m_settings;
    QPointer<QWidget> m_window;
    QPointer<QProgressDialog> m_progress;
    QThreadPool m_pool;
    std::atomic<bool> m_stop{false};
    bool m_busy = false;
};
