/*
 * Connects the locking, shortcut and database location controls to the settings and moves the
 * database when another location is chosen. Stored values enter through load, both at construction
 * and on later changes, while the control handlers write back only values that differ. A move runs
 * from changeStorageType through a check of the target and, if needed, a question, to a job behind
 * the progress sheet, and ends in moveFinished. The location shown is always read from the
 * settings, so the controls never run ahead of a move.
 */
#include "VHGeneralPane.h"

#include "Defaults.h"
#include "MASShortcutView.h"
#include "VHAlert.h"
#include "VHDatabase.h"
#include "VHPreferencesJobs.h"
#include "VHProgressSheet.h"
#include "VHSettingsKeys.h"
#include "VHStorageMoves.h"
#include "VHStorageSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QUrl>

#include <algorithm>

VHGeneralPane::VHGeneralPane(const VHPreferencesServices &services, VHPreferencesJobs &jobs,
                             VHProgressSheet &progress, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_defaults(services.defaults)
    , m_jobs(jobs)
    , m_progress(progress)
    , m_form(new QFormLayout(this))
    , m_autoLock(new QCheckBox(tr("&Lock Kelva after"), this))
    , m_autoLockTimeout(new QSpinBox(this))
    , m_lockOnScreenSaver(new QCheckBox(tr("Lock Kelva when the screen saver starts or the screen locks"), this))
    , m_shortcutView(new MASShortcutView(this))
    , m_storageButton(new QComboBox(this))
    , m_storageFolder(new QLabel(this))
    , m_showDatabase(new QPushButton(tr("&Show Database"), this))
    , m_changePassword(new QPushButton(tr("&Change Master Password…"), this))
{
    Defaults &defaults = services.defaults;
    setObjectName(QStringLiteral("generalView"));
    setAccessibleName(tr("General"));

    m_autoLock->setObjectName(QStringLiteral("autoLockCheckbox"));
    m_autoLock->setAccessibleName(tr("Lock Kelva after a time without use"));
    m_autoLockTimeout->setObjectName(QStringLiteral("autoLockTimeoutField"));
    m_autoLockTimeout->setAccessibleName(tr("Minutes without use before Kelva locks"));
    // From one minute to a full day, 1440 minutes. load clamps the stored value to the same range,
    // so the two places must change together.
    m_autoLockTimeout->setRange(1, 24 * 60);
    // A typed number is one change, not one per digit.
    m_autoLockTimeout->setKeyboardTracking(false);
    m_lockOnScreenSaver->setObjectName(QStringLiteral("lockOnScreenSaverCheckbox"));
    m_lockOnScreenSaver->setAccessibleName(m_lockOnScreenSaver->text());
    auto *autoLockRow = new QHBoxLayout;
    autoLockRow->addWidget(m_autoLock);
    autoLockRow->addWidget(m_autoLockTimeout);
    autoLockRow->addStretch(1);
    m_form->addRow(tr("Security:"), autoLockRow);
    m_form->addRow(QString(), m_lockOnScreenSaver);

    m_shortcutView->setObjectName(QStringLiteral("shortcutView"));
    m_shortcutView->setAccessibleName(tr("Auto-login shortcut"));
    m_shortcutView->setAppearance(1);
    // The view is given the settings and the key directly; load has no case for this key.
    m_shortcutView->setAssociatedUserDefaultsKey(VHSettingsKeys::ShortcutKeyAutoLogin, &defaults);
    auto *shortcutLabel = new QLabel(tr("&Auto-login shortcut:"), this);
    shortcutLabel->setBuddy(m_shortcutView);
    m_form->addRow(shortcutLabel, m_shortcutView);

    m_storageButton->setObjectName(QStringLiteral("storageButton"));
    m_storageButton->setAccessibleName(tr("Database location"));
    // Each entry carries its storage type as item data, and lookups go by that data. The code that
    // disables iCloud goes by position instead: it expects that entry at index 1, so the order of
    // these three calls matters.
    m_storageButton->addItem(tr("On This Computer"), int(VHDatabaseStorageTypeLocal));
    m_storageButton->addItem(tr("iCloud (not available on this system)"), int(VHDatabaseStorageTypeCloud));
    m_storageButton->addItem(tr("In a Folder You Choose…"), int(VHDatabaseStorageTypeDropbox));
    // iCloud cannot exist here: shown, so that a database kept there elsewhere
    // is named, but never offered.
    if (auto *items = qobject_cast<QStandardItemModel *>(m_storageButton->model()))
        items->item(1)->setEnabled(false);
    m_storageFolder->setObjectName(QStringLiteral("storageFolderLabel"));
    m_storageFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_storageFolder->setWordWrap(true);
    m_showDatabase->setObjectName(QStringLiteral("showDatabaseButton"));
    m_showDatabase->setAccessibleName(tr("Show Database in File Manager"));
    auto *storageRow = new QHBoxLayout;
    storageRow->addWidget(m_storageButton, 1);
    storageRow->addWidget(m_showDatabase);
    auto *storageLabel = new QLabel(tr("&Database location:"), this);
    storageLabel->setBuddy(m_storageButton);
    m_form->addRow(storageLabel, storageRow);
    m_form->addRow(QString(), m_storageFolder);
    selectStoredStorageType();
    // activated comes only from a choice by the user. Setting the index in selectStoredStorageType
    // does not emit it, so showing the stored location cannot start a move.
    connect(m_storageButton, &QComboBox::activated, this,
            [this](int index) { changeStorageType(m_storageButton->itemData(index).toInt()); });
    connect(m_showDatabase, &QPushButton::clicked, this, &VHGeneralPane::openDatabaseInFileManager);

    m_changePassword->setObjectName(QStringLiteral("changeMasterPasswordButton"));
    m_changePassword->setAccessibleName(tr("Change Master Password"));
    m_form->addRow(tr("Master password:"), m_changePassword);
    connect(m_changePassword, &QPushButton::clicked, this, &VHGeneralPane::changeMasterPasswordRequested);

    // The stored values are loaded before the handlers below are connected, so that filling the
    // controls writes nothing back to the settings.
    for (const QString &key : {VHSettingsKeys::AutoLockEnabled, VHSettingsKeys::AutoLockTimeout, VHSettingsKeys::LockWhenScreenSaverActivated})
        load(key);
    connect(m_autoLock, &QCheckBox::toggled, this, [this](bool on) {
        if (m_defaults.boolValue(VHSettingsKeys::AutoLockEnabled) != on)
            m_defaults.setValue(VHSettingsKeys::AutoLockEnabled, on);
        // The minutes can be edited only while automatic locking is on.
        m_autoLockTimeout->setEnabled(on);
    });
    connect(m_autoLockTimeout, &QSpinBox::valueChanged, this, [this](int minutes) {
        nameTimeoutUnit();
        if (m_defaults.integerValue(VHSettingsKeys::AutoLockTimeout) != minutes)
            m_defaults.setValue(VHSettingsKeys::AutoLockTimeout, minutes);
    });
    connect(m_lockOnScreenSaver, &QCheckBox::toggled, this, [this](bool on) {
        if (m_defaults.boolValue(VHSettingsKeys::LockWhenScreenSaverActivated) != on)
            m_defaults.setValue(VHSettingsKeys::LockWhenScreenSaverActivated, on);
    });
    // From here on, changes made elsewhere, and the pane's own writes, come back through load. The
    // comparisons in the handlers above stop that from going round in circles.
    connect(&defaults, &Defaults::valueChanged, this, &VHGeneralPane::load);
}

// Shows the stored value of one key in its control. Keys that this pane does not show are ignored,
// which matters because the settings report every changed key here.
void VHGeneralPane::load(const QString &key)
{
    // Type and folder are shown together, so a change of either one refreshes both.
    if (key == VHSettingsKeys::StorageType || key == VHSettingsKeys::StorageURL) {
        selectStoredStorageType();
        return;
    }
    if (key == VHSettingsKeys::AutoLockEnabled) {
        m_autoLock->setChecked(m_defaults.boolValue(VHSettingsKeys::AutoLockEnabled));
        // Set here as well as in the toggled handler: setChecked emits nothing when the box
        // already has that state, and during construction the handler is not connected yet.
        m_autoLockTimeout->setEnabled(m_autoLock->isChecked());
    } else if (key == VHSettingsKeys::AutoLockTimeout) {
        // Clamped as a 64-bit number before the cast. A stored 4294967301 becomes 1440 this way,
        // while casting first would cut it down to 5. Once the field is connected, a clamped value
        // that changes the field is also written back: 5000 stored elsewhere shows as 1440 and is
        // then saved as 1440.
        m_autoLockTimeout->setValue(int(std::clamp<qint64>(m_defaults.integerValue(VHSettingsKeys::AutoLockTimeout), 1, 24 * 60)));
        // Also when the stored value is loaded before anything listens to the field.
        nameTimeoutUnit();
    } else if (key == VHSettingsKeys::LockWhenScreenSaverActivated) {
        m_lockOnScreenSaver->setChecked(m_defaults.boolValue(VHSettingsKeys::LockWhenScreenSaverActivated));
    }
}

void VHGeneralPane::nameTimeoutUnit()
{
    // The number passed to tr selects the singular or plural form in the translation, so the
    // suffix has to be set again whenever the value changes.
    m_autoLockTimeout->setSuffix(tr(" minute(s)", nullptr, m_autoLockTimeout->value()));
}

void VHGeneralPane::selectStoredStorageType()
{
    const VHStorageSettings settings(m_defaults);
    // findData gives -1 for a type without an entry, and the box then shows no selection instead
    // of a wrong one.
    const int index = m_storageButton->findData(int(settings.type()));
    m_storageButton->setCurrentIndex(index);
    const QString folder = settings.folder();
    m_storageFolder->setText(folder.isEmpty() ? QString() : tr("In %1").arg(QDir::toNativeSeparators(folder)));
    m_storageFolder->setAccessibleName(m_storageFolder->text());
    // Without a folder the label is hidden, so it takes no empty line in the form.
    m_storageFolder->setVisible(!folder.isEmpty());
}

void VHGeneralPane::changeStorageType(int tag)
{
    // The pop-up shows where the database is until a move has succeeded.
    selectStoredStorageType();
    // Running jobs alone do not block a move, since quiet ones such as a list refresh may be under
    // way. Only jobs together with a visible progress sheet mean that a larger operation is
    // running.
    if ((m_jobs.running() > 0 && m_progress.isVisible()) || m_jobs.refuseWhileLocked())
        return;
    // The starting point is the type the open store reports, and the tag is the type chosen in the
    // box. Together they decide whether there is anything to move, and where to.
    switch (VHStorageMoves::actionFor(m_services.store.storageType(), tag)) {
    case VHStorageMoves::Action::None:
        return;
    case VHStorageMoves::Action::ToCloud:
        VHAlert::show(window(), {tr("iCloud is not available."),
                                 tr("iCloud storage does not exist on this system. Keep the database on this "
                                    "computer, or in a folder that your sync client keeps."),
                                 {}});
        return;
    case VHStorageMoves::Action::ToLocal:
        // The question is asked only if a database already lies at the local place; otherwise the
        // move starts at once.
        if (VHStorageMoves::localHoldsDatabase(m_services))
            askToReplace([this] { doMoveToLocal(); });
        else
            doMoveToLocal();
        return;
    case VHStorageMoves::Action::ToFolder:
        // The choice arrives in a callback, so the folder is examined there, and nothing has been
        // moved or checked before.
        VHAlert::chooseFolder(window(), tr("Choose a Folder for the Database"), [this](const QString &folder) {
            switch (VHStorageMoves::checkFolder(m_services, folder)) {
            case VHStorageMoves::FolderCheck::NotAFolder:
                return;
            case VHStorageMoves::FolderCheck::IsCurrentLocation:
                VHAlert::show(window(), {tr("Database cannot be moved to this computer."),
                                         tr("The database is already in this folder."),
                                         {}});
                return;
            case VHStorageMoves::FolderCheck::HoldsDatabase:
                askToReplace([this, folder] { doMoveToFolder(folder); });
                return;
            case VHStorageMoves::FolderCheck::Free:
                doMoveToFolder(folder);
                return;
            }
        });
        return;
    }
}

// Runs the given step only when the user picks Replace. Any other answer leaves both databases as
// they are, and no signal is emitted.
void VHGeneralPane::askToReplace(std::function<void()> replace)
{
    VHAlert::show(window(),
                  {tr("A database already exist at the location you specified."),
                   tr("Do you want to replace it with the your current database?"),
                   {{tr("Replace"), VHAlertRole::Destroy}, {tr("Don't replace"), VHAlertRole::Cancel}}},
                  [replace = std::move(replace)](VHAlertRole answer) {
                      if (answer == VHAlertRole::Destroy)
                          replace();
                  });
}

void VHGeneralPane::doMoveToLocal()
{
    // Checked again because a question or folder dialog may have stayed open for a while, and the
    // database may have locked since changeStorageType looked.
    if (m_jobs.refuseWhileLocked())
        return;
    const VHPreferencesServices &services = m_services;
    m_progress.run(m_jobs, tr("Moving database to the new location…"), services.minimumProgressMs,
                   [&services] { return VHStorageMoves::moveToLocal(services); },
                   [this](const VHJobResult &result) {
                       moveFinished(result, tr("Database can't be moved to this computer."));
                   });
}

void VHGeneralPane::doMoveToFolder(const QString &folder)
{
    if (m_jobs.refuseWhileLocked())
        return;
    const VHPreferencesServices &services = m_services;
    // The folder is copied into the job, because the caller's string may be gone before the work
    // runs.
    m_progress.run(m_jobs, tr("Moving database to the new location…"), services.minimumProgressMs,
                   [&services, folder] { return VHStorageMoves::moveToFolder(services, folder); },
                   [this](const VHJobResult &result) {
                       moveFinished(result, tr("Database cannot be moved to this computer."));
                   });
}

void VHGeneralPane::moveFinished(const VHJobResult &result, const QString &failureMessage)
{
    // Read again after success and failure alike: a completed move shows its new place, and a
    // failed one shows what the settings still hold.
    selectStoredStorageType();
    if (!result.ok)
        VHAlert::show(window(), {failureMessage, result.error.description, {}});
    Q_EMIT storageMoveFinished(result.ok);
}

// Asks the desktop's file manager over D-Bus to highlight the database, with opening the enclosing
// folder as the fallback.
void VHGeneralPane::openDatabaseInFileManager()
{
    const QString package = VHStorageMoves::livePackage(m_services);
    // With no package path, or nothing on disk at that path, there is nothing to show, and a beep
    // is the only answer.
    if (package.isEmpty() || !QFileInfo::exists(package)) {
        QApplication::beep();
        return;
    }
    // The file manager selects the package in its folder; without one that
    // answers, the folder opens.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(package).toString()} << QString();
    // The call is asynchronous, so a file manager that is slow to start does not freeze the
    // window. The pane owns the watcher, so closing the pane early also drops the pending reply.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, package] {
        // The watcher is still emitting its signal here and must not be deleted directly.
        // deleteLater waits for the event loop, so isError can still be asked below.
        watcher->deleteLater();
        if (watcher->isError())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(package).absolutePath()));
    });
}
