#include "VHPreferencesWindow.h"

#include "Defaults.h"
#include "VHBackupsPane.h"
#include "VHExtensionsPane.h"
#include "VHGeneralPane.h"
#include "VHPasswordSheet.h"
#include "VHPreferencesForwarder.h"
#include "VHPreferencesJobs.h"
#include "VHProgressSheet.h"
#include "VHSettingsKeys.h"
#include "VHUpdatesPane.h"
#include "VHWindowAccessible.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<VHPreferencesWindow> &VHPreferencesWindow::instance()
{
    static QPointer<VHPreferencesWindow> window;
    return window;
}

VHPreferencesWindow::VHPreferencesWindow(const VHPreferencesServices &services, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , m_services(services)
    , m_jobs(new VHPreferencesJobs(services.locked, this))
    , m_forwarder(new VHPreferencesForwarder(services.defaults, services.helper, this))
    , m_progress(new VHProgressSheet(this))
    , m_toolBar(new QWidget(this))
    , m_general(new VHGeneralPane(m_services, *m_jobs, *m_progress, this))
    , m_extensions(new VHExtensionsPane(m_services, *m_jobs, this))
    , m_backups(new VHBackupsPane(m_services, *m_jobs, *m_progress, this))
    , m_updates(new VHUpdatesPane(services.defaults, this))
    , m_passwordSheet(new VHPasswordSheet(m_services, *m_jobs, this))
    , m_resize(new QPropertyAnimation(this, "geometry", this))
{
    m_resize->setDuration(150);
    m_resize->setEasingCurve(QEasingCurve::OutCubic);
    // Before anything names the window: Qt looks its interface up for the first
    // change and keeps what it found.
    VHWindowAccessible::install();
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(tr("Preferences"));
    setAccessibleName(tr("Preferences"));

    m_toolBar->setObjectName(QStringLiteral("preferencesToolbar"));
    m_toolBar->setAccessibleName(tr("Preference panes"));
    // A row of pane buttons rather than a tool bar: a tool bar moves buttons it
    // finds no room for into a menu, where Tab no longer reaches them.
    auto *bar = new QHBoxLayout(m_toolBar);
    bar->setContentsMargins(8, 4, 8, 4);
    const struct
    {
        Pane pane;
        const char *identifier;
        QString title;
        const char *icon;
    } panes[] = {
        {General, "General", tr("General"), "preferences-system"},
        {Extensions, "Extensions", tr("Extensions"), "applications-internet"},
        {Backups, "Backups", tr("Backups"), "document-save"},
        {Updates, "Updates", tr("Updates"), "system-software-update"},
    };
    for (const auto &p : panes) {
        auto *button = new QToolButton(m_toolBar);
        const QString id = QString::fromLatin1(p.identifier);
        button->setObjectName(id.at(0).toLower() + id.mid(1) + QStringLiteral("ToolbarItem"));
        button->setText(p.title);
        button->setAccessibleName(p.title);
        button->setIcon(QIcon::fromTheme(QString::fromLatin1(p.icon)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        // Tab reaches the pane buttons like any other control; Ctrl+1 to Ctrl+4
        // choose a pane from anywhere in the window.
        button->setFocusPolicy(Qt::StrongFocus);
        button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(int(Qt::Key_1) + int(p.pane))));
        button->setToolTip(tr("%1 (%2)").arg(p.title, button->shortcut().toString(QKeySequence::NativeText)));
        // A pane is chosen whenever its button becomes checked: by a click, by
        // its shortcut, or by the accessibility bus's Toggle, which checks a
        // button without clicking it.
        connect(button, &QAbstractButton::toggled, this, [this, pane = p.pane](bool checked) {
            if (!checked || pane == m_pane)
                return;
            changePreferenceByTag(pane);
            m_backups->updateBackupTableView();
        });
        button->setAutoRaise(true);
        bar->addWidget(button);
        m_paneButtons.at(p.pane) = button;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    bar->addStretch(1);
    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("preferencesToolbarRule"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    for (QWidget *pane : {static_cast<QWidget *>(m_general), static_cast<QWidget *>(m_extensions),
                          static_cast<QWidget *>(m_backups), static_cast<QWidget *>(m_updates)}) {
        pane->setContentsMargins(12, 12, 12, 12);
        pane->hide();
        layout->addWidget(pane);
    }
    setMinimumWidth(560);

    connect(m_general, &VHGeneralPane::changeMasterPasswordRequested, m_passwordSheet,
            &VHPasswordSheet::changeMasterPassword);
    // Ctrl+W closes the window from any of its controls, as the title bar's
    // close button does.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // Quitting while a move or a restore runs lets it end first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &VHPreferencesWindow::waitForWork);

    changePreferenceByTag(services.defaults.integerValue(VHSettingsKeys::SelectedPreference));
}

VHPreferencesWindow::~VHPreferencesWindow()
{
    waitForWork();
}

void VHPreferencesWindow::displayPreferences(const VHPreferencesServices &services, QWidget *mainWindow)
{
    if (!instance()) {
        instance() = new VHPreferencesWindow(services, mainWindow);
        // First shown over the middle of the main window, where the user looks.
        if (mainWindow)
            instance()->move(mainWindow->frameGeometry().center() - instance()->rect().center());
    }
    instance()->show();
    instance()->raise();
    instance()->activateWindow();
}

void VHPreferencesWindow::hidePreferences()
{
    if (instance())
        instance()->close();
}

VHPreferencesWindow *VHPreferencesWindow::current()
{
    return instance();
}

VHPreferencesWindow::Pane VHPreferencesWindow::paneForTag(qint64 tag)
{
    switch (tag) {
    case Extensions:
    case Backups:
    case Updates:
        return static_cast<Pane>(tag);
    default:
        return General;
    }
}

QWidget *VHPreferencesWindow::paneWidget(Pane pane) const
{
    switch (pane) {
    case Extensions:
        return m_extensions;
    case Backups:
        return m_backups;
    case Updates:
        return m_updates;
    case General:
        break;
    }
    return m_general;
}

void VHPreferencesWindow::changePreferenceByTag(qint64 tag)
{
    m_services.defaults.setValue(VHSettingsKeys::SelectedPreference, tag);
    const Pane pane = paneForTag(tag);
    for (Pane p : {General, Extensions, Backups, Updates})
        paneWidget(p)->setVisible(p == pane);
    m_pane = pane;
    m_paneButtons.at(pane)->setChecked(true);
    setWindowTitle(m_paneButtons.at(pane)->text());
    // The window takes the height of its pane; its top edge stays where it is.
    // Only the first pane appears at once; later changes slide to the new height.
    layout()->activate();
    const QRect target(geometry().topLeft(), QSize(width(), sizeHint().height()));
    m_resize->stop();
    if (m_animate && isVisible() && target != geometry()) {
        m_resize->setStartValue(geometry());
        m_resize->setEndValue(target);
        m_resize->start();
    } else {
        setGeometry(target);
    }
}

void VHPreferencesWindow::refresh()
{
    m_general->selectStoredStorageType();
    m_backups->updateBackupTableView();
    m_updates->updateUpdateButton();
    m_extensions->updateBlacklistTableView();
}

void VHPreferencesWindow::waitForWork()
{
    m_jobs->waitForDone();
}

bool VHPreferencesWindow::isResizing() const
{
    return m_resize->state() == QAbstractAnimation::Running;
}

bool VHPreferencesWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Show && !m_animate) {
        // The pane chosen before the window was ever shown is its first.
        m_animate = true;
    }
    if (event->type() == QEvent::WindowActivate)
        refresh();
    if (event->type() == QEvent::LayoutRequest) {
        const bool handled = QWidget::event(event);
        // A row that appears while the pane shows (the database's folder under
        // its location, after a move) would squeeze the others to fit the old
        // height: the window grows to the pane's height, its top edge staying.
        if (isVisible() && !isResizing() && height() < sizeHint().height())
            setGeometry(QRect(geometry().topLeft(), QSize(width(), sizeHint().height())));
        return handled;
    }
    return QWidget::event(event);
}

void VHPreferencesWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window, as in a dialog, when the control with the
    // keyboard has no use for it: an open list closes itself, a field being
    // edited gives up its edit, the shortcut recorder keeps what it records.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
