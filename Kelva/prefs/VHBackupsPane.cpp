/*
 * Lists the dated backups and runs backup, restore and delete on them. A command passes through
 * operate, which sets m_busy, runs its work on a VHBackups object behind the progress sheet and
 * returns through finish, where the flag is cleared and the list is rebuilt. Restore and delete
 * first go through askAboutSelection, which fixes the path before the question is shown. The list
 * itself is read by a job without the progress sheet, and m_generation makes sure that only the
 * latest request reaches the model.
 */
#include "VHBackupsPane.h"

#include "Defaults.h"
#include "VHAlert.h"
#include "VHBackupListModel.h"
#include "VHPreferencesJobs.h"
#include "VHProgressSheet.h"
#include "VHSettingsKeys.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

VHBackupsPane::VHBackupsPane(const VHPreferencesServices &services, VHPreferencesJobs &jobs,
                             VHProgressSheet &progress, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_jobs(jobs)
    , m_progress(progress)
    , m_model(new VHBackupListModel(this))
    , m_table(new QListView(this))
    , m_automaticBackups(new QCheckBox(tr("Back up the database &automatically every day"), this))
    , m_backupNowButton(new QPushButton(tr("Back &Up Now"), this))
    , m_restoreButton(new QPushButton(tr("&Restore…"), this))
    , m_deleteButton(new QPushButton(tr("&Delete…"), this))
{
    setObjectName(QStringLiteral("backupView"));
    setAccessibleName(tr("Backups"));

    m_automaticBackups->setObjectName(QStringLiteral("automaticBackupsCheckbox"));
    m_automaticBackups->setAccessibleName(tr("Back up the database automatically every day"));
    m_automaticBackups->setChecked(services.defaults.boolValue(VHSettingsKeys::AutomaticBackups));
    connect(m_automaticBackups, &QCheckBox::toggled, this,
            [this](bool on) {
                // Showing a value changed elsewhere is no change of our own.
                if (m_services.defaults.boolValue(VHSettingsKeys::AutomaticBackups) != on)
                    m_services.defaults.setValue(VHSettingsKeys::AutomaticBackups, on);
            });
    // The check box follows changes made elsewhere. setChecked emits toggled only when the state
    // really changes, and the handler above then finds the setting already equal, so the two
    // connections cannot chase each other.
    connect(&services.defaults, &Defaults::valueChanged, this, [this](const QString &key) {
        if (key == VHSettingsKeys::AutomaticBackups)
            m_automaticBackups->setChecked(m_services.defaults.boolValue(VHSettingsKeys::AutomaticBackups));
    });

    auto *label = new QLabel(tr("&Backups:"), this);
    label->setObjectName(QStringLiteral("backupsLabel"));
    label->setBuddy(m_table);
    m_table->setObjectName(QStringLiteral("backupTableView"));
    m_table->setAccessibleName(tr("Backups"));
    // The model must be set before the connections below: setModel gives the view a new selection
    // model, and a connection made earlier would stay with the old one.
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The row the keyboard is on is the selected one: a list reached with Tab
    // shows a current row, and the commands act on what is shown.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid() && !m_table->selectionModel()->hasSelection())
            m_table->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    });
    m_table->setMinimumHeight(180);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VHBackupsPane::validateButtons);
    // A model reset clears the selection without emitting selectionChanged, so the buttons have to
    // be checked on this signal too. Otherwise they could stay enabled with nothing selected.
    connect(m_model, &QAbstractItemModel::modelReset, this, &VHBackupsPane::validateButtons);

    m_backupNowButton->setObjectName(QStringLiteral("backupNowButton"));
    m_backupNowButton->setAccessibleName(tr("Back Up Now"));
    m_restoreButton->setObjectName(QStringLiteral("restoreBackupButton"));
    m_restoreButton->setAccessibleName(tr("Restore Backup"));
    m_deleteButton->setObjectName(QStringLiteral("deleteBackupButton"));
    m_deleteButton->setAccessibleName(tr("Delete Backup"));
    connect(m_backupNowButton, &QPushButton::clicked, this, &VHBackupsPane::backupNow);
    connect(m_restoreButton, &QPushButton::clicked, this, &VHBackupsPane::restoreBackup);
    connect(m_deleteButton, &QPushButton::clicked, this, &VHBackupsPane::deleteBackup);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_backupNowButton);
    buttons->addStretch(1);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_deleteButton);
    // Tab goes in reading order.
    const QList<QWidget *> order{m_automaticBackups, m_table, m_backupNowButton, m_restoreButton, m_deleteButton};
    // Each step links a widget to the one before it, so the loop starts at 1: five widgets give
    // four links.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_automaticBackups);
    layout->addWidget(label);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    validateButtons();
}

// Reads the backups folder in a job, then swaps the rows in and selects the same backup again if
// it is still listed.
void VHBackupsPane::updateBackupTableView()
{
    // Each request takes a new number. If request 1 finishes after request 2 was made, it compares
    // 1 with 2 and is dropped, so a slow old listing cannot overwrite a newer one.
    const quint64 generation = ++m_generation;
    // The job gets the store by reference and the options as a copy, and does not touch the pane.
    // The store must therefore outlive the job.
    VHDatabase &store = m_services.store;
    const VHBackups::Options options = m_services.backupOptions;
    m_jobs.run(
        [&store, options] {
            // A folder that cannot be listed gives an empty list here, not an error: the job
            // reports success either way.
            const VHBackups backups(store, options);
            return VHJobResult{true, {}, QVariant::fromValue(VHBackupListModel::rowsFromPaths(
                                              backups.backupURLs().value_or(QStringList())))};
        },
        [this, generation](const VHJobResult &result) {
            if (generation != m_generation)
                return;
            // The selection has to be read before setRows, because the reset clears it. It is kept
            // as a path, since a new backup at the top moves the other rows down by one.
            const QString selected = selectedPath();
            m_model->setRows(result.value.value<QList<VHBackupRow>>());
            for (int row = 0; row < m_model->rowCount(); ++row) {
                if (m_model->rows().at(row).path == selected)
                    m_table->setCurrentIndex(m_model->index(row));
            }
            Q_EMIT listUpdated();
        });
}

// Empty when no row is selected; validateButtons and askAboutSelection both rely on that to tell
// whether there is anything to act on.
QString VHBackupsPane::selectedPath() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? QString() : rows.first().data(VHBackupListModel::PathRole).toString();
}

QString VHBackupsPane::selectedTitle() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? QString() : rows.first().data(Qt::DisplayRole).toString();
}

void VHBackupsPane::validateButtons()
{
    // The progress sheet keeps the pane from input while work runs; the buttons
    // stay as they are, so that the keyboard focus comes back where it was.
    const bool selected = !selectedPath().isEmpty();
    m_restoreButton->setEnabled(selected);
    m_deleteButton->setEnabled(selected);
}

void VHBackupsPane::backupNow()
{
    // backupDatabase tells failure by an empty result, with the reason in the error passed to it.
    operate(tr("Backing up database…"), tr("Can't backup Database"), [](VHBackups &backups, VHJobResult &result) {
        result.ok = !backups.backupDatabase(&result.error).isEmpty();
    });
}

void VHBackupsPane::restoreBackup()
{
    // The %1 is filled with the selected title by askAboutSelection. The path is copied into the
    // work, which runs long after this method has returned.
    askAboutSelection(tr("Restore Backup %1"),
                      tr("This will replace your current data with the selected backup on all your devices."),
                      tr("Restore"), [this](const QString &path) {
                          operate(tr("Restoring backup…"), tr("Backup can't be restored"),
                                  [path](VHBackups &backups, VHJobResult &result) {
                                      result.ok = backups.restoreDatabaseFromURL(path, &result.error);
                                  });
                      });
}

void VHBackupsPane::deleteBackup()
{
    askAboutSelection(tr("Are you sure you want to delete Backup \"%1\"?"), tr("This operation cannot be undone."),
                      tr("Delete"), [this](const QString &path) {
                          operate(tr("Deleting backup…"), {}, [path](VHBackups &backups, VHJobResult &) {
                              // Only a dated backup in the backups folder is ever removed. A
                              // backup that stays is shown again by the rebuilt list.
                              const QFileInfo entry(path);
                              // The parent folder must be the backups folder itself, so an entry
                              // deeper down is refused. cleanPath makes "/b/" and "/b" compare
                              // equal. The name must still parse as a date, and a symbolic link is
                              // left alone, so that the recursive removal works on a real folder.
                              if (QDir::cleanPath(entry.absolutePath()) == QDir::cleanPath(backups.backupsFolder())
                                  && VHBackups::dateOfBackup(entry.fileName()).isValid() && !entry.isSymLink())
                                  QDir(path).removeRecursively();
                          });
                      });
}

void VHBackupsPane::askAboutSelection(const QString &message, const QString &informativeText, const QString &act,
                                      std::function<void(const QString &path)> action)
{
    // The path is taken now and handed to the action later, so the answer applies to the backup
    // named in the question even if the list changes meanwhile.
    const QString path = selectedPath();
    if (path.isEmpty() || m_busy || m_jobs.refuseWhileLocked())
        return;
    // Restoring and deleting both destroy data: Cancel is the default, and only
    // the act's own button goes ahead.
    VHAlert::show(window(),
                  {message.arg(selectedTitle()), informativeText,
                   {{tr("Cancel"), VHAlertRole::Cancel}, {act, VHAlertRole::Destroy}}},
                  [path, action = std::move(action)](VHAlertRole answer) {
                      if (answer == VHAlertRole::Destroy)
                          action(path);
                  });
}

void VHBackupsPane::operate(const QString &progressText, const QString &failureMessage,
                            std::function<void(VHBackups &, VHJobResult &)> work)
{
    // Asked again here although askAboutSelection has asked already: the database may have locked,
    // or other work begun, while the question was open. backupNow comes here directly and has no
    // other check.
    if (m_busy || m_jobs.refuseWhileLocked())
        return;
    // Stays set until finish clears it, so a second operation started in between returns without
    // doing anything.
    m_busy = true;
    validateButtons();
    VHDatabase &store = m_services.store;
    const VHBackups::Options options = m_services.backupOptions;
    m_progress.run(m_jobs, progressText, m_services.minimumProgressMs,
                   [&store, options, work = std::move(work)] {
                       // The VHBackups object lives only for this one job, on the thread that runs
                       // it. The work gets it by reference and must not keep it.
                       VHBackups backups(store, options);
                       VHJobResult result;
                       work(backups, result);
                       return result;
                   },
                   [this, failureMessage](const VHJobResult &result) {
                       finish(result.ok, failureMessage, result.error);
                   });
}

void VHBackupsPane::finish(bool ok, const QString &failureMessage, const VHError &error)
{
    // Cleared before the signal below, so that a receiver of operationFinished can start the next
    // operation at once.
    m_busy = false;
    validateButtons();
    // The list is rebuilt after a failure as well, since the folder may have changed before the
    // work stopped. The rebuild is a job of its own, which announces itself with listUpdated.
    updateBackupTableView();
    if (!ok) {
        // The description is shown as it is: it is text, never a format.
        VHAlert::show(window(), {failureMessage, error.description, {}});
    }
    Q_EMIT operationFinished(ok);
}
