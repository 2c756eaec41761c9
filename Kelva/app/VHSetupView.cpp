/*
 * Builds the assistant's five screens once, in the constructor, and shows one at a time in the
 * single grid cell of m_placeholderView, where displayView swaps them behind an overlay that
 * slides pictures of the old and the new. The storage step leaves its answers in m_storageType,
 * m_storageURL and m_replaceExisting, and setupDatabase reads them. Creation runs on a worker
 * thread and reports to creationFinished on the main thread, while opening an existing database
 * stays on the main thread; both ways meet in showHelperView and end in finishSetup. Navigation
 * waits while animating() holds, and the password screen also while m_creating is set. Sheets and
 * the worker answer later, so their callbacks check a QPointer to the view first.
 */
#include "VHSetupView.h"

#include "Defaults.h"
#include "VHAlert.h"
#include "VHAnnouncer.h"
#include "VHAssert.h"
#include "VHAttributedString.h"
#include "VHBroadcasterWindow.h"
#include "VHDatabase.h"
#include "VHDynamicTextField.h"
#include "VHHelperProxy.h"
#include "VHLevelIndicatorCell.h"
#include "VHNewsletter.h"
#include "VHPasswordStrength.h"
#include "VHRadioButtonCell.h"
#include "VHSettingsKeys.h"
#include "VHSetupButton.h"
#include "VHSidebarView.h"
#include "VHStorageSettings.h"
#include "VHStoreLocations.h"
#include "VHTiming.h"
#include "VHTransitionOverlay.h"
#include "VHWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace {

// Below this length the password is questioned, not refused: passwordViewNext goes on once the
// user chooses Continue.
constexpr int MinimumPasswordLength = 10;
constexpr double SlideSeconds = 0.3;

using VHSettingsKeys::EnableKelvaHelper;
using VHSettingsKeys::NewsletterSubscribed;

// Adds a radio button to both the screen's layout and its group. The group makes the rows
// exclusive and gives each the number by which the actions recognise it.
QRadioButton *addRow(QWidget *screen, QButtonGroup *group, const QString &name, const QString &text)
{
    auto *row = new VHRadioButtonCell(text, screen);
    row->setObjectName(name);
    QFont font = row->font();
    font.setPixelSize(15);
    row->setFont(font);
    // The id is the group's size before the row joins, so the first row gets 0 and the second 1.
    // initialNext, storageChange and recordHelperChoice test these numbers, so changing the order
    // of the addRow calls changes what a choice does.
    group->addButton(row, static_cast<int>(group->buttons().size()));
    screen->layout()->addWidget(row);
    return row;
}

// A placeholder is no name for a screen reader: it is read, if at all, as a
// description. The field's accessible name says what it is for.
QLineEdit *styled(QLineEdit *field, const QString &name, const QString &accessibleName, const QString &placeholder)
{
    field->setObjectName(name);
    field->setAccessibleName(accessibleName);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(30);
    field->setMaximumWidth(360);
    return field;
}

// Shared by paintEvent and the bottom layer of a slide, so the background does not change when the
// overlay comes or goes.
void paintBackground(QPainter &painter, const QRect &rect)
{
    QLinearGradient gradient(0, 0, rect.width(), rect.height());
    gradient.setColorAt(0.0, QColor(0x1d, 0x4e, 0x6e));
    gradient.setColorAt(1.0, QColor(0x16, 0x24, 0x3a));
    painter.fillRect(rect, gradient);
}

} // namespace

// The fields, the strength bar and the progress bar are made without a parent here; they get one
// when the password and newsletter screens add them to their layouts.
VHSetupView::VHSetupView(const VHShellServices &services, VHWindow *window, bool migrationMode, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_window(window)
    , m_migrationMode(migrationMode)
    , m_placeholderView(new QWidget(this))
    , m_dropboxMigrationTitle(new QLabel)
    , m_initialMatrix(new QButtonGroup(this))
    , m_storageMatrix(new QButtonGroup(this))
    , m_helperMatrix(new QButtonGroup(this))
    , m_passwordField(new VHDynamicSecureTextField)
    , m_verifyField(new VHDynamicSecureTextField)
    , m_strengthIndicator(new VHLevelIndicatorCell)
    , m_progressIndicator(new QProgressBar)
    , m_emailTextfield(new QLineEdit)
{
    setObjectName(QStringLiteral("setupView"));
    m_placeholderView->setObjectName(QStringLiteral("placeholderView"));
    auto *rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(m_placeholderView);
    // One cell, (0, 0), holds the screen on show. displayView and passwordViewCancel cast this
    // layout back to QGridLayout, so it must stay one.
    new QGridLayout(m_placeholderView);
    m_placeholderView->layout()->setContentsMargins(0, 0, 0, 0);

    // Welcome
    m_initialView = buildScreen(QStringLiteral("initialView"), new QLabel, tr("welcome to [Kelva]"));
    m_dropboxMigrationTitle->setObjectName(QStringLiteral("dropboxMigrationTitle"));
    m_dropboxMigrationTitle->setParent(m_initialView);
    m_dropboxMigrationTitle->setWordWrap(true);
    m_dropboxMigrationTitle->setAlignment(Qt::AlignCenter);
    m_dropboxMigrationTitle->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    m_dropboxMigrationTitle->setText(
        tr("Kelva no longer finds the folder that holds your database. Choose the folder again to go on."));
    m_initialView->layout()->addWidget(m_dropboxMigrationTitle);
    addRow(m_initialView, m_initialMatrix, QStringLiteral("initialNewDatabase"), tr("Create a new database"));
    addRow(m_initialView, m_initialMatrix, QStringLiteral("initialExistingDatabase"),
           tr("Open an existing database in a folder"));
    m_initialMatrix->button(0)->setChecked(true);
    // In migration mode the message takes the place of the two choices, and Next goes straight to
    // the folder chooser.
    m_dropboxMigrationTitle->setVisible(m_migrationMode);
    for (QAbstractButton *row : m_initialMatrix->buttons())
        row->setVisible(!m_migrationMode);
    connect(addButton(m_initialView, QStringLiteral("initialNextButton"), tr("Next")), &QPushButton::clicked, this,
            &VHSetupView::initialNext);

    // Storage
    m_storageView = buildScreen(QStringLiteral("storageView"), new QLabel, tr("[cloud] synchronization"));
    addRow(m_storageView, m_storageMatrix, QStringLiteral("storageLocal"), tr("Keep the database on this computer"));
    addRow(m_storageView, m_storageMatrix, QStringLiteral("storageFolder"),
           tr("Keep the database in a folder I choose (one a sync client keeps)"));
    m_storageMatrix->button(0)->setChecked(true);
    // idClicked comes from clicks, not from setChecked, so the row checked above does not reach
    // storageChange; the constructor sets the matching m_storageType itself at its end.
    connect(m_storageMatrix, &QButtonGroup::idClicked, this, &VHSetupView::storageChange);
    connect(addButton(m_storageView, QStringLiteral("storageBackButton"), tr("Back")), &QPushButton::clicked, this,
            &VHSetupView::storageViewBack);
    connect(addButton(m_storageView, QStringLiteral("storageNextButton"), tr("Next")), &QPushButton::clicked, this,
            &VHSetupView::storageViewNext);

    // Password
    m_passwordView = buildScreen(QStringLiteral("passwordView"), new QLabel, tr("[set up] the master [password]"));
    styled(m_passwordField, QStringLiteral("passwordField"), tr("Master password"), tr("Master password"));
    styled(m_verifyField, QStringLiteral("verifyField"), tr("Verify master password"), tr("Verify"));
    m_passwordView->layout()->addWidget(m_passwordField);
    // How strong the master password is, by the rule the detail pane's dot and
    // the generator's slider follow: red below 6 characters, amber to 11, green
    // from 12; the bar is full at twice that.
    m_strengthIndicator->setObjectName(QStringLiteral("passwordStrength"));
    m_strengthIndicator->setAccessibleName(tr("Password strength"));
    m_strengthIndicator->setCriticalValue(5);
    m_strengthIndicator->setWarningValue(11);
    m_strengthIndicator->setMaxValue(24);
    m_strengthIndicator->setFixedWidth(360);
    m_passwordView->layout()->addWidget(m_strengthIndicator);
    m_passwordView->layout()->setAlignment(m_strengthIndicator, Qt::AlignLeft);
    m_passwordView->layout()->addWidget(m_verifyField);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setRange(0, 1);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumSize(360, 6);
    m_progressIndicator->hide();
    m_passwordView->layout()->addWidget(m_progressIndicator);
    connect(addButton(m_passwordView, QStringLiteral("passwordBackButton"), tr("Back")), &QPushButton::clicked,
            this, &VHSetupView::passwordViewBack);
    // Must be assigned before the first controlTextDidChange below, which enables or disables this
    // button.
    m_passwordNextButton = addButton(m_passwordView, QStringLiteral("passwordNextButton"), tr("Next"));
    connect(m_passwordNextButton, &QPushButton::clicked, this, &VHSetupView::passwordViewNext);
    connect(m_passwordField, &QLineEdit::textChanged, this, &VHSetupView::controlTextDidChange);
    controlTextDidChange(); // an empty password's strength, before anything is typed
    auto *cancel = new QShortcut(QKeySequence(Qt::Key_Escape), m_passwordView);
    // Escape counts only while the focus is in the password screen, so it does not act on the
    // other screens.
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, &VHSetupView::passwordViewCancel);

    // Helper
    m_kelvaHelperView = buildScreen(QStringLiteral("kelvaHelperView"), new QLabel, tr("enable [browser] extensions"));
    addRow(m_kelvaHelperView, m_helperMatrix, QStringLiteral("helperEnabled"),
           tr("Keep KelvaHelper running for browser extensions"));
    addRow(m_kelvaHelperView, m_helperMatrix, QStringLiteral("helperDisabled"),
           tr("Stop KelvaHelper when Kelva quits"));
    m_helperMatrix->button(0)->setChecked(true);
    connect(addButton(m_kelvaHelperView, QStringLiteral("helperNextButton"), tr("Next")), &QPushButton::clicked, this,
            &VHSetupView::helperNext);

    // Newsletter
    m_subscribeView = buildScreen(QStringLiteral("subscribeView"), new QLabel, tr("subscribe to our [newsletter]"));
    styled(m_emailTextfield, QStringLiteral("emailTextfield"), tr("E-mail address for the newsletter"),
           tr("E-mail address (optional)"));
    m_subscribeView->layout()->addWidget(m_emailTextfield);
    connect(addButton(m_subscribeView, QStringLiteral("subscribeNextButton"), tr("Done")), &QPushButton::clicked,
            this, &VHSetupView::subscribeNext);

    // Return and keypad Enter press the screen's button that has the focus (Back
    // or Next), and from anywhere else on the screen its last button, Next.
    for (QWidget *screen :
        { m_initialView, m_storageView, m_passwordView, m_kelvaHelperView, m_subscribeView }) {
        // Relies on each screen adding its forward button last: the buttons are direct children of
        // the screen and are found in the order they were made.
        auto *next = screen->findChildren<VHSetupButton *>().constLast();
        for (const QKeySequence &keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
            // Every screen registers the same two keys. Qt passes over a shortcut whose parent
            // widget is hidden, so they do not compete: just the screen on show answers.
            auto *shortcut = new QShortcut(keys, screen);
            connect(shortcut, &QShortcut::activated, next, [screen, next] {
                // With the focus in a text field or on a radio button the cast gives null and the
                // forward button is pressed. click() does nothing on a disabled button, so Return
                // cannot carry an empty password on.
                auto *focused = qobject_cast<VHSetupButton *>(QApplication::focusWidget());
                (focused && screen->isAncestorOf(focused) ? focused : next)->click();
            });
        }
        screen->hide();
    }
    // Matches row 0, which was checked above.
    m_storageType = VHDatabaseStorageTypeLocal;
    // The screen appears only when the event loop runs again, so a setMissingDatabase call made
    // right after construction is already in place when the heading is announced.
    displayView(m_initialView, false);
}

VHSetupView::~VHSetupView() = default;

void VHSetupView::setMissingDatabase(const QString &place)
{
    // Kept to be compared with the store's own package location in isWaitingForDatabase.
    m_missingDatabase = place;
    m_dropboxMigrationTitle->setText(
        tr("The database at %1 is missing. Kelva opens it as soon as it is back there. If it is somewhere else "
           "now, open it from there; or set up a new one.")
            .arg(QDir::toNativeSeparators(place)));
    m_dropboxMigrationTitle->setVisible(true);
    for (QAbstractButton *row : m_initialMatrix->buttons())
        row->setVisible(true);
    // Finding the database comes first: a new one would be empty.
    m_initialMatrix->button(1)->setChecked(true);
    // On the screen already: the words that came with it are no longer all.
    if (m_currentView == m_initialView && isVisible())
        VHAnnouncer::announce(this, m_dropboxMigrationTitle->text());
}

// No current screen counts as the welcome screen, because the constructor has only queued it at
// that point. The last test fails as soon as the store points anywhere else, so a location chosen
// meanwhile is not overridden.
bool VHSetupView::isWaitingForDatabase() const
{
    return !m_missingDatabase.isEmpty() && (!m_currentView || m_currentView == m_initialView) && !m_creating
           && !animating() && !QApplication::activeModalWidget()
           && m_services.store.packageLocation() == m_missingDatabase;
}

// True from the start of an overlay until slideFinished clears the pointer. As a QPointer it also
// turns null if the overlay is deleted first, so the buttons cannot stay blocked by a slide that
// no longer exists.
bool VHSetupView::animating() const
{
    return !m_overlay.isNull();
}

// Lays out the title, a gap and an empty button row; callers then append their own widgets. The
// object names matter: announceHeading finds the title as name + "Title", and addButton finds the
// row as name + "Buttons".
QWidget *VHSetupView::buildScreen(const QString &name, QLabel *title, const QString &titleText)
{
    auto *screen = new QWidget(m_placeholderView);
    screen->setObjectName(name);
    auto *layout = new QVBoxLayout(screen);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(12);
    // A column of fixed width, centred in the assistant.
    screen->setFixedWidth(640);
    title->setParent(screen);
    title->setObjectName(name + QStringLiteral("Title"));
    title->setTextFormat(Qt::RichText);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 27px;"));
    VHAttributedString text(titleText);
    text.decorateWithBoldFont(VHAttributedString::titleFont(27));
    title->setText(text.toHtml());
    // The words without the markup: what a screen reader hears as the screen comes.
    title->setAccessibleName(text.text());
    layout->addWidget(title);
    layout->addSpacing(18);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(name + QStringLiteral("Buttons"));
    // The leading stretch pushes the buttons to the right end of the column.
    buttons->addStretch();
    layout->addSpacing(6);
    layout->addLayout(buttons);
    return screen;
}

// Appends a button to the right of those already in the row. Because the row is moved to the end
// at each call, a widget added to the screen after its last addButton would land below the
// buttons.
QPushButton *VHSetupView::addButton(QWidget *screen, const QString &name, const QString &text)
{
    auto *button = new VHSetupButton(text, screen);
    button->setObjectName(name);
    // The row has no widget of its own; it is a child of the screen's layout, which findChild
    // reaches by searching recursively.
    auto *buttons = screen->findChild<QHBoxLayout *>(screen->objectName() + QStringLiteral("Buttons"));
    // The button row stays the last row of the screen.
    auto *layout = static_cast<QVBoxLayout *>(screen->layout());
    // Taking the row out also clears its parent, and addLayout accepts only a layout without one.
    layout->removeItem(buttons);
    layout->addLayout(buttons);
    buttons->addWidget(button);
    return button;
}

void VHSetupView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBackground(painter, rect());
}

// ---------------------------------------------------------------------------
// Screens

void VHSetupView::displayView(QWidget *view, bool backwards)
{
    VH_ASSERT(view, "displayView: view can't be null");
    // The timer's context object drops the call if the assistant is destroyed first, and the
    // QPointer covers the target screen being gone by then.
    QTimer::singleShot(0, this, [this, view = QPointer<QWidget>(view), backwards] {
        if (!view)
            return;
        auto *grid = static_cast<QGridLayout *>(m_placeholderView->layout());
        // The first screen has nothing to replace, so it is put in place without a slide.
        if (!m_currentView) {
            grid->addWidget(view, 0, 0, Qt::AlignCenter);
            view->show();
            m_currentView = view;
            focusFirstControl();
            announceHeading();
            slideFinished();
            return;
        }
        if (m_currentView == view)
            return;
        const int w = width();
        // The bottom layer is the bare gradient; the pictures of the two screens move over it.
        QPixmap background(size());
        {
            QPainter painter(&background);
            paintBackground(painter, rect());
        }
        VHTransitionOverlay::Layer base;
        base.image = background;
        VHTransitionOverlay::Layer leaving;
        // The picture has to be taken before the old screen is hidden and leaves the grid.
        leaving.image = VHTransitionOverlay::imageLayer(m_currentView);
        // In an assistant 800 wide, the old screen fades out while it drifts 200 to the left, or
        // 200 to the right when going back; the new one travels the full 800.
        leaving.toOffset = QPointF(backwards ? w / 4.0 : -w / 4.0, 0);
        leaving.toOpacity = 0.0;
        leaving.easeIn = true;
        grid->removeWidget(m_currentView);
        m_currentView->hide();
        grid->addWidget(view, 0, 0, Qt::AlignCenter);
        view->show();
        // The layout has not run yet for a screen just added, so it gets its size by hand before
        // its picture is taken.
        view->resize(view->sizeHint());
        VHTransitionOverlay::Layer coming;
        coming.image = VHTransitionOverlay::imageLayer(view);
        // The new screen always comes in from the right.
        coming.fromOffset = QPointF(w, 0);
        // Set before the slide begins, because focusFirstControl and announceHeading read it.
        // During the slide it already names the new screen, and animating() is what tells that the
        // move is unfinished.
        m_currentView = view;
        // The keyboard moves with the screen at once: the hidden screen's
        // button must not keep it, nor a screen reader name it.
        focusFirstControl();
        announceHeading();
        // displayView does not test animating() itself, so an earlier slide may still be running
        // here.
        if (m_overlay)
            m_overlay->cancel();
        // While the assistant is hidden nobody would see a slide, so the change is completed at
        // once.
        if (!isVisible()) {
            slideFinished();
            return;
        }
        m_overlay = new VHTransitionOverlay(this, {base, leaving, coming}, VHTiming::ms(SlideSeconds));
        m_overlay->start([this] { slideFinished(); });
    });
}

// Ends every change made through displayView, slid or not. Clearing m_overlay lets the buttons act
// again, and the password screen gets its strength bar and Next button brought up to date.
void VHSetupView::slideFinished()
{
    m_overlay = nullptr;
    if (m_currentView == m_passwordView)
        controlTextDidChange();
}

// Returns null when the screen has no control to reach. In migration mode, for instance, the
// hidden radio rows of the welcome screen are skipped and its Next button is found.
QWidget *VHSetupView::firstControl(QWidget *screen)
{
    // The focus chain in the order the screen was built; of a group of radio
    // buttons, Tab reaches the chosen one.
    for (QWidget *w = screen->nextInFocusChain(); w != screen; w = w->nextInFocusChain()) {
        // The chain is a ring through the whole window, so widgets outside this screen turn up too
        // and are passed over. isVisibleTo asks whether a widget would show along with the screen,
        // which works even while the assistant itself is hidden.
        if (!screen->isAncestorOf(w) || !w->isVisibleTo(screen) || !w->isEnabled()
            || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (auto *radio = qobject_cast<QRadioButton *>(w);
            radio && radio->group() && radio->group()->checkedButton())
            return radio->group()->checkedButton();
        return w;
    }
    return nullptr;
}

void VHSetupView::announceHeading()
{
    // The heading is no control: a screen reader hears it as the screen comes,
    // and then why the first screen is shown when it says (a database missing
    // at its place, a move to finish), which no control carries either.
    if (auto *title = m_currentView ? m_currentView->findChild<QLabel *>(m_currentView->objectName()
                                                                         + QStringLiteral("Title"))
                                    : nullptr)
        VHAnnouncer::announce(this, title->accessibleName());
    // Spoken after the heading, and only if the message is shown, as in migration mode or with a
    // missing database.
    if (m_currentView == m_initialView && m_dropboxMigrationTitle->isVisibleTo(m_initialView))
        VHAnnouncer::announce(this, m_dropboxMigrationTitle->text());
}

// Asks the main window to move the focus, and sets it directly when there is no window or the
// window declines. With no control to reach, the focus stays where it is.
void VHSetupView::focusFirstControl()
{
    QWidget *control = m_currentView ? firstControl(m_currentView) : nullptr;
    if (!control)
        return;
    if (auto *main = m_window ? m_window->window() : nullptr; main && main->makeFirstResponder(control))
        return;
    control->setFocus(Qt::OtherFocusReason);
}

// Only row 0 outside migration mode leads to the storage screen; every other case opens the folder
// chooser.
void VHSetupView::initialNext()
{
    if (animating())
        return;
    if (m_migrationMode || m_initialMatrix->checkedId() != 0)
        openDropboxDatabase();
    else
        displayView(m_storageView, false);
}

// Despite the enumerator's name, row 1 stands for any folder the user picks.
void VHSetupView::storageChange()
{
    m_storageType = m_storageMatrix->checkedId() == 1 ? VHDatabaseStorageTypeDropbox : VHDatabaseStorageTypeLocal;
}

void VHSetupView::storageViewNext()
{
    if (animating())
        return;
    // Read again here so that the type agrees with the checked row, even if no click ever reported
    // it.
    storageChange();
    if (m_storageMatrix->checkedId() == 1) {
        VHAlert::chooseFolder(m_window ? m_window->window() : nullptr, tr("Choose the folder for the database"),
                              [this, self = QPointer<VHSetupView>(this)](const QString &folder) {
                                  if (!self)
                                      return;
                                  m_storageURL = folder;
                                  checkIfDatabaseAlreadyExists();
                              });
        return;
    }
    // Drops a folder chosen on an earlier visit to this screen; otherwise a user who went back and
    // switched to local storage would still carry it into setupDatabase.
    m_storageURL.clear();
    checkIfDatabaseAlreadyExists();
}

void VHSetupView::storageViewBack()
{
    if (!animating())
        displayView(m_initialView, true);
}

// Asks before an existing database in the chosen folder is replaced. For local storage there is no
// question, and the flag stays false, so creation is told to refuse an existing database.
void VHSetupView::checkIfDatabaseAlreadyExists()
{
    // Cleared first, so that a Replace given for one folder does not carry over to the next one
    // chosen.
    m_replaceExisting = false;
    if (m_storageType == VHDatabaseStorageTypeDropbox
        && QFileInfo::exists(VHStoreLocations::packageInFolder(m_storageURL))) {
        VHAlert::show(m_window ? m_window->window() : nullptr,
                      {tr("A database already exist at the location you specified."),
                       tr("Do you want to replace it with a brand new empty database?"),
                       {{tr("Replace"), VHAlertRole::Destroy}, {tr("Don't replace"), VHAlertRole::Cancel}}},
                      [this, self = QPointer<VHSetupView>(this)](VHAlertRole answer) {
                          // Any answer but Replace leaves the storage screen up, where another
                          // folder can be chosen.
                          if (!self || answer != VHAlertRole::Destroy)
                              return;
                          m_replaceExisting = true;
                          displayPasswordView();
                      });
        return;
    }
    displayPasswordView();
}

// Each arrival from the storage screen starts with empty fields, so passwords typed before going
// back do not return.
void VHSetupView::displayPasswordView()
{
    m_passwordField->clear();
    m_verifyField->clear();
    displayView(m_passwordView, false);
}

// Blocked while the database is being made, because creationFinished goes on to the helper screen
// or hands the password fields back.
void VHSetupView::passwordViewBack()
{
    if (!animating() && !m_creating)
        displayView(m_storageView, true);
}

void VHSetupView::passwordViewCancel()
{
    if (animating() || m_creating || m_currentView != m_passwordView)
        return;
    // No slide: the welcome screen takes the password screen's place at once, and
    // the typed passwords go with the screen.
    m_passwordField->clear();
    m_verifyField->clear();
    auto *grid = static_cast<QGridLayout *>(m_placeholderView->layout());
    // Does by hand what displayView does, but within the current event and without an overlay. The
    // old screen leaves the cell before the welcome screen takes it.
    grid->removeWidget(m_currentView);
    m_currentView->hide();
    grid->addWidget(m_initialView, 0, 0, Qt::AlignCenter);
    m_initialView->show();
    m_currentView = m_initialView;
    focusFirstControl();
    controlTextDidChange();
}

// The one place that decides whether Next can be pressed after an edit. It is also called
// directly, because a change of m_creating alters the answer without any textChanged signal.
void VHSetupView::controlTextDidChange()
{
    const qsizetype length = VHPasswordStrength::characterCount(m_passwordField->text());
    m_strengthIndicator->setValue(double(length));
    m_strengthIndicator->setAccessibleDescription(
        VHPasswordStrength::description(VHPasswordStrength::levelForLength(length)));
    m_passwordNextButton->setEnabled(!m_creating && !m_passwordField->text().isEmpty());
}

// Checks in turn for an empty password, a mismatch and a short one, and each check ends the call.
// Only a password that passes, or a short one the user confirms, reaches setupDatabase.
void VHSetupView::passwordViewNext()
{
    if (animating() || m_creating)
        return;
    const QString password = m_passwordField->text();
    const QString verify = m_verifyField->text();
    QWidget *main = m_window ? m_window->window() : nullptr;
    if (password.isEmpty())
        return;
    if (password != verify) {
        VHAlert::show(main, {tr("Password and Verify don't match."), tr("Please enter the Password again."), {}},
                      [this, self = QPointer<VHSetupView>(this)](VHAlertRole) {
                          if (!self)
                              return;
                          controlTextDidChange();
                          if (m_window)
                              m_window->window()->makeFirstResponder(m_passwordField);
                      });
        return;
    }
    // With 9 characters such as "abcdefghi" the question appears; with 10 creation starts at once.
    if (password.size() < MinimumPasswordLength) {
        // Continue uses the password captured when the question was raised, which is the one
        // already compared with the Verify field.
        VHAlert::show(main, {tr("Weak password"), tr("We strongly recommend to choose a more secure password."),
                             {{tr("Continue"), VHAlertRole::Accept}, {tr("Change"), VHAlertRole::Cancel}}},
                      [this, self = QPointer<VHSetupView>(this), password](VHAlertRole answer) {
                          if (!self)
                              return;
                          if (answer == VHAlertRole::Accept) {
                              setupDatabase(password);
                          } else if (m_window) {
                              m_window->window()->makeFirstResponder(m_passwordField);
                          }
                      });
        return;
    }
    setupDatabase(password);
}

void VHSetupView::setPasswordControlsEnabled(bool enabled)
{
    // A field disabled with the keyboard in it hands it to the next control,
    // the Back button, which a screen reader then named while the database
    // was made. The keyboard waits instead for the next screen, or for the
    // password field again when the database could not be made.
    if (QWidget *focused = QApplication::focusWidget();
        !enabled && (focused == m_passwordField || focused == m_verifyField))
        focused->clearFocus();
    m_passwordField->setEnabled(enabled);
    m_verifyField->setEnabled(enabled);
    // Next follows m_creating rather than the argument, so callers must set that flag before they
    // call this.
    controlTextDidChange();
}

// Takes everything the worker needs from the view here, on the main thread, then starts the
// worker. The result always returns through creationFinished, unless the view has been destroyed
// by then.
void VHSetupView::setupDatabase(const QString &password)
{
    if (m_creating)
        return;
    m_creating = true;
    setPasswordControlsEnabled(false);
    // A range of 0 to 0 makes QProgressBar show a busy indicator, as the creation reports no
    // progress.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->show();

    // The worker holds a plain pointer, so the store has to outlive the run even when the
    // assistant does not.
    VHDatabase *store = &m_services.store;
    // Copies, so that the worker does not read the view's members from its own thread.
    const QString folder = m_storageURL;
    const auto type = static_cast<VHDatabaseStorageType>(m_storageType);
    const auto creation = m_replaceExisting ? VHDatabase::Creation::ReplaceExisting
                                            : VHDatabase::Creation::RefuseExisting;
    QPointer<VHSetupView> self(this);
    // Creation takes the store's lock for its whole length: never on this thread.
    (void)QtConcurrent::run([store, folder, type, creation, password, self] {
        VHError error;
        // The store has to know its place before the database is created there.
        VHStorageSettings::point(*store, type, folder);
        const bool ok = store->setupDefaultDatabaseWithPassword(password, &error, creation);
        if (!ok) {
            // A failed creation leaves no location behind.
            store->resetState();
        }
        const QString text = error.description;
        // Queued to the application object, the lambda runs on the main thread. Only there is self
        // tested and used, since the view may have been destroyed while the worker ran.
        QMetaObject::invokeMethod(qApp, [self, ok, text] {
            if (self)
                self->creationFinished(ok, text);
        }, Qt::QueuedConnection);
    });
}

// On failure the user gets the password screen back with the reason; on success the location is
// saved and the assistant moves on.
void VHSetupView::creationFinished(bool ok, const QString &errorText)
{
    // Cleared before the controls are enabled again, or controlTextDidChange would keep Next
    // disabled.
    m_creating = false;
    if (!ok) {
        m_progressIndicator->hide();
        setPasswordControlsEnabled(true);
        VHAlert::show(m_window ? m_window->window() : nullptr,
                      {tr("Database can't be created"), errorText, {}},
                      [this, self = QPointer<VHSetupView>(this)](VHAlertRole) {
                          if (!self)
                              return;
                          controlTextDidChange();
                          if (m_window)
                              m_window->window()->makeFirstResponder(m_passwordField);
                      });
        return;
    }
    // The location goes into the settings only now, after a successful creation, so a failed
    // attempt leaves none stored.
    VHStorageSettings(m_services.defaults)
        .write(static_cast<VHDatabaseStorageType>(m_storageType), m_storageURL, m_services.store.cloudToken());
    m_progressIndicator->setRange(0, 1);
    m_progressIndicator->setValue(1);
    // m_creating is already false, so the controls are held off directly until the helper screen
    // takes their place.
    m_passwordNextButton->setEnabled(false);
    m_passwordField->setEnabled(false);
    m_verifyField->setEnabled(false);
    m_services.helper.changeStorageConfiguration();
    m_services.store.updateCache();
    showHelperView();
}

// Opens a database that already exists, so no password is asked for here and no worker is needed.
void VHSetupView::openDropboxDatabase()
{
    VHAlert::chooseFolder(
        m_window ? m_window->window() : nullptr, tr("Choose the folder that holds your database"),
        [this, self = QPointer<VHSetupView>(this)](const QString &folder) {
            if (!self)
                return;
            // Checked before anything is changed: a folder without a valid database leaves the
            // settings and the store as they were, and the welcome screen stays up.
            if (!VHDatabase::checkDatabaseAtURL(VHStoreLocations::packageInFolder(folder))) {
                VHAlert::show(m_window ? m_window->window() : nullptr,
                              {tr("No database found"),
                               tr("Kelva can't find a valid database at the location you specified."),
                               {}});
                return;
            }
            VHStorageSettings storage(m_services.defaults);
            storage.write(VHDatabaseStorageTypeDropbox, folder);
            VHDatabase &store = m_services.store;
            {
                // One lock spans the reset, the password and the new location, so that no other
                // holder of the lock meets the store halfway between two databases. It is released
                // before updateCache.
                std::lock_guard locked(store);
                store.resetState();
                // A password left from an earlier database (one that was deleted
                // under us) must not open this one: it waits for the lock screen.
                store.setPassword(QString());
                storage.applyTo(store);
            }
            store.updateCache();
            m_services.helper.changeStorageConfiguration();
            showHelperView();
        });
}

// Both the created and the opened database arrive here. The flag is never cleared, so a second
// arrival does not bring the helper screen back.
void VHSetupView::showHelperView()
{
    if (m_helperViewDisplayed)
        return;
    m_helperViewDisplayed = true;
    displayView(m_kelvaHelperView, false);
}

// Skips the newsletter screen for someone already subscribed. Otherwise the helper choice is
// recorded later, by subscribeNext, so it is saved only as the assistant finishes.
void VHSetupView::helperNext()
{
    if (animating())
        return;
    if (!m_services.defaults.boolValue(NewsletterSubscribed)) {
        displayView(m_subscribeView, false);
        return;
    }
    recordHelperChoice();
    finishSetup();
}

void VHSetupView::subscribeNext()
{
    if (animating())
        return;
    // An address of blanks only trims to nothing and counts as no subscription.
    const QString email = m_emailTextfield->text().trimmed();
    if (!email.isEmpty()) {
        // An invalid address keeps the screen up; clearing the field is the way on without
        // subscribing.
        if (!VHNewsletter::isValidEmail(email)) {
            VHAlert::show(m_window ? m_window->window() : nullptr,
                          {tr("Invalid email address"), tr("Please enter a valid email address."), {}});
            return;
        }
        m_services.defaults.setValue(NewsletterSubscribed, true);
        // Written out before the subscription is started.
        m_services.defaults.sync();
        m_services.newsletter.subscribe(email);
    }
    recordHelperChoice();
    finishSetup();
}

void VHSetupView::recordHelperChoice()
{
    // Row 0 keeps the helper, so it stores true; row 1 stores false.
    m_services.defaults.setValue(EnableKelvaHelper, m_helperMatrix->checkedId() == 0);
}

// Selects a folder in the sidebar and gives the window back. Does nothing if the window has gone.
void VHSetupView::finishSetup()
{
    if (!m_window)
        return;
    VHDatabase &store = m_services.store;
    QString first;
    {
        // Held only while the folders are read, and released before the sidebar and the window are
        // called.
        std::lock_guard locked(store);
        for (const VHItemPtr &folder : store.folderItems()) {
            // The folder whose sort index is 1 becomes the selection; without one, the sidebar is
            // given a null identifier.
            if (folder->sortIndex() == 1) {
                first = folder->uuid();
                break;
            }
        }
    }
    m_window->sidebarView()->update();
    m_window->sidebarView()->selectItemWithUID(first);
    // The argument is true when the store holds no password, which is how openDropboxDatabase
    // leaves it. The test is for a null string, not an empty one.
    m_window->hideSetupView(store.getPassword().isNull());
}
