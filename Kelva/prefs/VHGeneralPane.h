#pragma once

#include "VHPreferencesServices.h"

#include <QWidget>

#include <functional>

class MASShortcutView;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QPushButton;
class QLabel;
class QSpinBox;
class VHPreferencesJobs;
struct VHJobResult;
class VHProgressSheet;

// The General pane: locking, the auto-login shortcut, the storage location and
// the master password. The settings controls write the user defaults directly
// and follow them when they change elsewhere. Choosing another storage location
// asks what has to be asked and moves the database behind the progress sheet
// (VHStorageMoves); the pop-up always comes back to where the settings say the
// database is.
class VHGeneralPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHGeneralPane)

public:
    VHGeneralPane(const VHPreferencesServices &services, VHPreferencesJobs &jobs, VHProgressSheet &progress,
                  QWidget *parent = nullptr);

    // The user chose the location with this tag in the pop-up.
    void changeStorageType(int tag);
    // Selects the pop-up item of the stored location.
    void selectStoredStorageType();
    void nameTimeoutUnit();
    // Shows the database in the file manager.
    void openDatabaseInFileManager();

    MASShortcutView *shortcutView() const { return m_shortcutView; }
    QPushButton *changePasswordButton() const { return m_changePassword; }
    QSpinBox *autoLockTimeoutField() const { return m_autoLockTimeout; }
    QComboBox *storageButton() const { return m_storageButton; }

Q_SIGNALS:
    void changeMasterPasswordRequested();
    // A move has ended, successful or not.
    void storageMoveFinished(bool ok);

private:
    void load(const QString &key);
    void askToReplace(std::function<void()> replace);
    void doMoveToLocal();
    void doMoveToFolder(const QString &folder);
    void moveFinished(const VHJobResult &result, const QString &failureMessage);

    const VHPreferencesServices &m_services;
    Defaults &m_defaults;
    VHPreferencesJobs &m_jobs;
    VHProgressSheet &m_progress;
    QFormLayout *m_form;
    QCheckBox *m_autoLock;
    QSpinBox *m_autoLockTimeout;
    QCheckBox *m_lockOnScreenSaver;
    MASShortcutView *m_shortcutView;
    QComboBox *m_storageButton;
    QLabel *m_storageFolder;
    QPushButton *m_showDatabase;
    QPushButton *m_changePassword;
};
