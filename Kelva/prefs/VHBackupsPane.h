#pragma once

#include "VHPreferencesServices.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QListView;
class QPushButton;
class VHBackupListModel;
class VHPreferencesJobs;
class VHProgressSheet;
struct VHJobResult;

// The Backups pane: the dated backups, newest first; back up now, restore a
// backup, delete one; and the automatic-backups switch, which the helper acts on.
// All store work runs off the GUI thread behind the progress sheet.
class VHBackupsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHBackupsPane)

public:
    VHBackupsPane(const VHPreferencesServices &services, VHPreferencesJobs &jobs, VHProgressSheet &progress,
                  QWidget *parent = nullptr);

    // Rebuilds the list off the GUI thread; a result older than the newest
    // request is dropped.
    void updateBackupTableView();
    void backupNow();
    // Ask first, then act on the selected backup; nothing without a selection.
    void restoreBackup();
    void deleteBackup();

    VHBackupListModel *model() const { return m_model; }
    QListView *tableView() const { return m_table; }

Q_SIGNALS:
    // The list shows a fresh listing.
    void listUpdated();
    // A backup now, a restore or a deletion has ended (successful or not).
    void operationFinished(bool ok);

private:
    QString selectedPath() const;
    QString selectedTitle() const;
    void validateButtons();
    // Asks `message` (filled with the selected backup's title) and hands the
    // backup to `action` when the user chose the button `act`.
    void askAboutSelection(const QString &message, const QString &informativeText, const QString &act,
                           std::function<void(const QString &path)> action);
    // Runs `work` off the GUI thread behind the progress sheet, then rebuilds
    // the list and reports a failure under `failureMessage`.
    void operate(const QString &progressText, const QString &failureMessage,
                 std::function<void(VHBackups &, VHJobResult &)> work);
    void finish(bool ok, const QString &failureMessage, const VHError &error);

    const VHPreferencesServices &m_services;
    VHPreferencesJobs &m_jobs;
    VHProgressSheet &m_progress;
    VHBackupListModel *m_model;
    QListView *m_table;
    QCheckBox *m_automaticBackups;
    QPushButton *m_backupNowButton;
    QPushButton *m_restoreButton;
    QPushButton *m_deleteButton;
    quint64 m_generation = 0;
    bool m_busy = false;
};
