/*
 * Offers three update policies as radio buttons and keeps the choice as two booleans in the
 * settings. The button ids are the Policy values, so a clicked id passes unchanged through
 * changeUpdatePolicy to applyPolicy; updateUpdateButton goes the other way, turning the stored
 * booleans into a row with policy(). The pane holds no copy of the choice. It keeps a reference to
 * the defaults, which must outlive it.
 */
#include "VHUpdatesPane.h"

#include "Defaults.h"
#include "VHSettingsKeys.h"
#include "VHSoftwareUpdater.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

VHUpdatesPane::VHUpdatesPane(Defaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_group(new QButtonGroup(this))
    , m_checkNow(new QPushButton(tr("Check Now"), this))
{
    setObjectName(QStringLiteral("updatesView"));
    setAccessibleName(tr("Updates"));
    m_group->setObjectName(QStringLiteral("updateButton"));

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("When a new version of Kelva is available:"), this);
    label->setObjectName(QStringLiteral("updatePolicyLabel"));
    layout->addWidget(label);
    const struct
    {
        Policy row;
        const char *name;
        QString text;
    } rows[] = {
        {InstallAutomatically, "installAutomaticallyButton", tr("Check for updates and install them automatically")},
        {AskBeforeInstalling, "askBeforeInstallingButton", tr("Check for updates and ask before installing")},
        {NeverCheck, "neverCheckButton", tr("Never check for updates")},
    };
    for (const auto &r : rows) {
        auto *button = new QRadioButton(r.text, this);
        button->setObjectName(QString::fromLatin1(r.name));
        button->setAccessibleName(r.text);
        m_group->addButton(button, r.row);
        layout->addWidget(button);
    }
    // Tab goes in reading order: the chosen policy, then Check Now.
    setTabOrder(m_group->button(NeverCheck), m_checkNow);
    m_checkNow->setObjectName(QStringLiteral("checkForUpdatesButton"));
    m_checkNow->setAccessibleName(tr("Check for Updates Now"));
    layout->addWidget(m_checkNow, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // Checking a button in code does not emit idClicked, so neither this first selection nor a
    // later call writes anything back to the settings.
    updateUpdateButton();
    connect(m_group, &QButtonGroup::idClicked, this, &VHUpdatesPane::changeUpdatePolicy);
    connect(m_checkNow, &QPushButton::clicked, this, &VHUpdatesPane::checkForUpdates);
}

// Automatic installing counts only together with automatic checks: true and true give row 0, true
// and false row 1, and false gives row 2 whatever the second value is.
VHUpdatesPane::Policy VHUpdatesPane::policy(bool automaticChecks, bool automaticUpdates)
{
    if (automaticChecks && automaticUpdates)
        return InstallAutomatically;
    return automaticChecks ? AskBeforeInstalling : NeverCheck;
}

// The inverse of policy(): row 1 stores true and false, which read back as row 1. A row such as 7
// stores false twice and reads back as NeverCheck. Both keys are written each time, so no value of
// the former policy stays behind.
void VHUpdatesPane::applyPolicy(int row, Defaults &defaults)
{
    defaults.setValue(VHSettingsKeys::SUEnableAutomaticChecks, row == InstallAutomatically || row == AskBeforeInstalling);
    defaults.setValue(VHSettingsKeys::SUAutomaticallyUpdate, row == InstallAutomatically);
    defaults.sync();
}

void VHUpdatesPane::updateUpdateButton()
{
    const Policy row = policy(m_defaults.boolValue(VHSettingsKeys::SUEnableAutomaticChecks), m_defaults.boolValue(VHSettingsKeys::SUAutomaticallyUpdate));
    // The group is exclusive, as button groups are by default, so checking this button unchecks
    // the one before it.
    if (QAbstractButton *button = m_group->button(row))
        button->setChecked(true);
}

void VHUpdatesPane::changeUpdatePolicy(int row)
{
    applyPolicy(row, m_defaults);
}

void VHUpdatesPane::checkForUpdates()
{
    VHSoftwareUpdater updater;
    updater.checkForUpdates(window());
}
