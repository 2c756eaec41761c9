#pragma once

#include "VHShellServices.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class VHLevelIndicatorCell;
class VHSetupButton;
class VHTransitionOverlay;
class VHWindow;

// The set-up assistant, shown by the main window in place of its panes when no
// database location is known. It creates a new database (on this computer or in
// a chosen folder) or opens an existing one in a folder, asks whether the helper
// stays enabled, offers the newsletter, and hands the window back.
//
// Screens: welcome → storage → password → helper → newsletter, or welcome →
// (folder chooser) → helper → newsletter. Every question is a window-modal sheet.
class VHSetupView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSetupView)

public:
    VHSetupView(const VHShellServices &services, VHWindow *window, bool migrationMode, QWidget *parent = nullptr);
    ~VHSetupView() override;

    bool migrationMode() const { return m_migrationMode; }
    // Says that the database of the location chosen earlier, at `place`, is
    // missing: the welcome screen tells so and offers first to open it from
    // another folder; setting up a new one stays the other choice. Call before
    // the assistant is shown.
    void setMissingDatabase(const QString &place);
    QString missingDatabase() const { return m_missingDatabase; }
    // The welcome screen of a missing database shows and nothing is under way
    // (no question open, no other location chosen meanwhile): the window may
    // open the database in its place once it is back.
    bool isWaitingForDatabase() const;
    bool animating() const;
    QWidget *currentView() const { return m_currentView; }
    int storageType() const { return m_storageType; }
    QString storageURL() const { return m_storageURL; }

    // Actions of the screens' buttons.
    void initialNext();
    void storageChange();
    void storageViewNext();
    void storageViewBack();
    void passwordViewNext();
    void passwordViewBack();
    // Escape on the password screen: straight back to the welcome screen.
    void passwordViewCancel();
    void helperNext();
    void subscribeNext();

    // Shows `view`, sliding it in from the right when a screen is showing. Takes
    // effect after the current event.
    void displayView(QWidget *view, bool backwards);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildScreen(const QString &name, QLabel *title, const QString &titleText);
    QPushButton *addButton(QWidget *screen, const QString &name, const QString &text);
    void checkIfDatabaseAlreadyExists();
    void displayPasswordView();
    void openDropboxDatabase();
    void setupDatabase(const QString &password);
    void creationFinished(bool ok, const QString &errorText);
    void showHelperView();
    void recordHelperChoice();
    void finishSetup();
    void controlTextDidChange();
    void setPasswordControlsEnabled(bool enabled);
    void slideFinished();
    // The control Tab would reach first on `screen`, and giving it the focus
    // on the screen shown.
    static QWidget *firstControl(QWidget *screen);
    void focusFirstControl();
    void announceHeading();

    VHShellServices m_services;
    QPointer<VHWindow> m_window;
    bool m_migrationMode;
    QString m_missingDatabase;

    QWidget *m_placeholderView;
    QWidget *m_initialView;
    QWidget *m_storageView;
    QWidget *m_passwordView;
    QWidget *m_kelvaHelperView;
    QWidget *m_subscribeView;
    QLabel *m_dropboxMigrationTitle;
    QButtonGroup *m_initialMatrix;
    QButtonGroup *m_storageMatrix;
    QButtonGroup *m_helperMatrix;
    QLineEdit *m_passwordField;
    QLineEdit *m_verifyField;
    VHLevelIndicatorCell *m_strengthIndicator;
    QPushButton *m_passwordNextButton;
    QProgressBar *m_progressIndicator;
    QLineEdit *m_emailTextfield;

    QPointer<QWidget> m_currentView;
    QPointer<VHTransitionOverlay> m_overlay;
    int m_storageType = 1;
    QString m_storageURL;
    bool m_replaceExisting = false;
    bool m_creating = false;
    bool m_helperViewDisplayed = false;
};
