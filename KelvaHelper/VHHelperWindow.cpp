#include "VHHelperWindow.h"

#include "Defaults.h"
#include "VHAnnouncer.h"
#include "VHChooserListModel.h"
#include "VHChooserPresenter.h"
#include "VHChooserView.h"
#include "VHDatabase.h"
#include "VHHelperErrorView.h"
#include "VHHelperLock.h"
#include "VHHelperLockView.h"
#include "VHHostMatcher.h"
#include "VHItemData.h"
#include "VHLoginSaver.h"
#include "VHLoginSource.h"
#include "VHSavePasswordView.h"
#include "VHSettingsKeys.h"
#include "VHUpdatePasswordView.h"
#include "VHUtils.h"
#include "VHWindowAccessible.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

Q_LOGGING_CATEGORY(vhHelperWindowLog, "kelva.helper.window")

namespace {

QString failureText(const QString &what, const VHError &error)
{
    return error.description.isEmpty() ? what : QStringLiteral("%1 %2").arg(what, error.description);
}

} // namespace

VHHelperWindow::VHHelperWindow(const Services &services, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_services(services)
    , m_chooser(std::make_unique<VHChooserPresenter>(services.source, services.urlOpener, services.icons))
    , m_placeholderView(new QWidget)
    , m_pages(new QStackedLayout(m_placeholderView))
    // The pages are made inside the window: a page named while it was a window
    // of its own was a window to assistive technology for good, whose name a
    // screen reader said again on the way to each of its controls.
    , m_lockView(new VHHelperLockView(m_placeholderView))
    , m_chooserView(new VHChooserView(*m_chooser, m_placeholderView))
    , m_savePasswordView(new VHSavePasswordView(m_placeholderView))
    , m_updatePasswordView(new VHUpdatePasswordView(m_placeholderView))
    , m_errorView(new VHHelperErrorView(m_placeholderView))
    , m_emptyView(new QWidget(m_placeholderView))
{
    // To assistive technology the window is a dialog named after what it asks
    // (see showPage), not a nameless pane. Installed before anything names the
    // window: Qt looks its interface up for the first change and keeps it.
    VHWindowAccessible::install();
    setObjectName(QStringLiteral("helperWindow"));
    setWindowTitle(QStringLiteral("Kelva"));
    setAccessibleName(QStringLiteral("Kelva"));
    // Store work runs here, one task at a time and in order.
    m_worker.setMaxThreadCount(1);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("helperFrame"));
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet(QStringLiteral("#helperFrame { border: 1px solid #9a9a9a; background: palette(window); }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->addWidget(m_placeholderView);

    m_lingerTimer.setSingleShot(true);
    connect(&m_lingerTimer, &QTimer::timeout, this, &VHHelperWindow::hideWindow);

    // A plain container, not a stacked widget: a screen reader said "layered
    // pane" for that on every page.
    m_placeholderView->setObjectName(QStringLiteral("placeholderView"));
    m_emptyView->setObjectName(QStringLiteral("emptyView"));
    for (QWidget *view : {static_cast<QWidget *>(m_emptyView), static_cast<QWidget *>(m_lockView),
                          static_cast<QWidget *>(m_chooserView), static_cast<QWidget *>(m_savePasswordView),
                          static_cast<QWidget *>(m_updatePasswordView), static_cast<QWidget *>(m_errorView)})
        m_pages->addWidget(view);

    connect(m_lockView, &VHHelperLockView::loginRequested, this, &VHHelperWindow::login);
    connect(m_chooserView, &VHChooserView::chosen, this, [this](int row) {
        qCDebug(vhHelperWindowLog) << "chooser chose row" << row;
        if (const VHItemPtr item = m_chooser->itemAt(row))
            finishWithItem(item);
    });
    connect(m_chooserView, &VHChooserView::cancelRequested, this, &VHHelperWindow::cancel);
    connect(m_chooserView, &VHChooserView::announcement, this, &VHHelperWindow::announce);
    connect(m_chooser.get(), &VHChooserPresenter::listReady, this, [this] {
        if (std::exchange(m_showWhenListed, false) && m_current && m_page == Page::Chooser)
            showAtPointer();
        // What a key typed now acts on (the end-to-end tests wait for this line).
        if (m_page == Page::Chooser && isVisible())
            qCDebug(vhHelperWindowLog).nospace() << "chooser listed: " << m_chooser->model()->rowCount()
                                                 << " rows, current row " << m_chooserView->currentRow();
        Q_EMIT workFinished();
    });
    connect(m_errorView, &VHHelperErrorView::dismissed, this, &VHHelperWindow::cancel);
    connect(m_savePasswordView, &VHLoginPanel::accepted, this, &VHHelperWindow::save);
    connect(m_savePasswordView, &VHLoginPanel::notNowRequested, this, &VHHelperWindow::cancel);
    connect(m_savePasswordView, &VHLoginPanel::neverRequested, this, [this] {
        if (const VHInteraction *interaction = m_current.get(); interaction && interaction->savableItem())
            neverSave(interaction->savableItem()->field(VHItemData::Url).toString());
    });
    connect(m_savePasswordView, &VHSavePasswordView::folderChosen, this,
            [this](const QString &uuid) { m_services.defaults.setValue(VHSettingsKeys::WebloginAutoSaveFolder, uuid); });
    connect(m_updatePasswordView, &VHLoginPanel::accepted, this, &VHHelperWindow::update);
    connect(m_updatePasswordView, &VHLoginPanel::notNowRequested, this, &VHHelperWindow::cancel);
    connect(m_updatePasswordView, &VHLoginPanel::neverRequested, this, [this] {
        if (const VHInteraction *interaction = m_current.get(); interaction && interaction->updateableItem())
            neverSave(interaction->updateableItem()->field(VHItemData::Url).toString());
    });

    // The lock reports from whichever thread set it.
    VHHelperLock &lock = m_services.lock;
    connect(&lock, &VHHelperLock::lockStateChanged, this, &VHHelperWindow::lockStateChanged, Qt::QueuedConnection);
    connect(&lock, &VHHelperLock::wrongPassword, this, &VHHelperWindow::wrongPassword, Qt::QueuedConnection);
    connect(&lock, &VHHelperLock::passwordAccepted, m_lockView, &VHHelperLockView::reset, Qt::QueuedConnection);
    connect(&lock, &VHHelperLock::loadingChanged, m_lockView, &VHHelperLockView::setLoading, Qt::QueuedConnection);
    connect(&lock, &VHHelperLock::databaseError, this, &VHHelperWindow::updateView, Qt::QueuedConnection);
    // A database back, or readable again, takes the error away while it shows.
    connect(&m_services.store, &VHDatabase::stateChanged, this, [this](int state) {
        if (m_page == Page::Error && state != VHDatabaseStateError && state != VHDatabaseStateDeleted)
            updateView();
    }, Qt::QueuedConnection);
    connect(&lock, &VHHelperLock::itemsUpdated, this, [this] {
        if (m_page == Page::Chooser)
            m_chooser->refresh();
    }, Qt::QueuedConnection);
    connect(&lock, &VHHelperLock::savableItemDropped, this, [this] {
        if (!m_current)
            return;
        const VHHelperWindowMode mode = m_current->mode();
        if (mode == VHHelperWindowMode::SubmittedLogin || mode == VHHelperWindowMode::SaveLogin
            || mode == VHHelperWindowMode::UpdateLogin)
            cancel();
    }, Qt::QueuedConnection);
}

VHHelperWindow::~VHHelperWindow()
{
    m_worker.waitForDone();
    if (m_current)
        m_current->finish();
    // The views show the chooser's model: they go before the presenter does.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void VHHelperWindow::setSubmissionDecider(std::function<bool(VHInteraction &)> decider)
{
    m_decider = std::move(decider);
}

QString VHHelperWindow::downloadAddress()
{
    return QStringLiteral("https://www.varnhollow.com/kelva");
}

void VHHelperWindow::open(const std::shared_ptr<VHInteraction> &interaction)
{
    QMetaObject::invokeMethod(this, [this, interaction] { begin(interaction); }, Qt::QueuedConnection);
}

void VHHelperWindow::close(const std::shared_ptr<VHInteraction> &interaction)
{
    QMetaObject::invokeMethod(this, [this, interaction] {
        if (m_current == interaction)
            hideWindow();
    }, Qt::QueuedConnection);
}

void VHHelperWindow::begin(const std::shared_ptr<VHInteraction> &interaction)
{
    // The hand-off runs one interaction at a time; one left over here has ended.
    if (m_current && m_current != interaction)
        m_current->finish();
    // It may have ended (its browser went away) before it reached this thread.
    if (interaction->isFinished()) {
        if (m_current == interaction)
            hideWindow();
        return;
    }
    m_lingerTimer.stop();
    if (!isVisible())
        m_focusReturn.remember();
    // Each request looks at the database again when the store last found it
    // gone or unreadable: a database back at its place, or readable again,
    // is served once that pass has read it, and the error goes.
    const VHDatabaseState state = m_services.store.state();
    if (state == VHDatabaseStateError
        || (state == VHDatabaseStateDeleted && !m_services.store.isPackageMissing()))
        m_services.store.updateCache();
    m_current = interaction;
    m_page = Page::None;
    m_deciding = false;
    m_wasActive = false;
    m_showWhenListed = false;
    updateView();
    if (m_current == interaction && !m_showWhenListed)
        showAtPointer();
}

void VHHelperWindow::updateView()
{
    if (!m_current)
        return;
    const VHHelperWindowMode mode = m_current->mode();
    const VHDatabaseState state = m_services.store.state();
    // Also before the store has told (it is told by now, or looks at once):
    // a database it had found and that is gone from its place is missing.
    if (state == VHDatabaseStateDeleted
        || (state != VHDatabaseStateNone && m_services.store.isPackageMissing())) {
        showError(tr("Database missing"),
                  tr("The database at %1 is missing. Logins are served again once it is back there.")
                      .arg(QDir::toNativeSeparators(m_services.store.packageLocation())));
        return;
    }
    if (state == VHDatabaseStateError) {
        const VHError error = m_services.store.lastError();
        showError(tr("Database error"),
                  error.description.isEmpty() ? tr("The database cannot be read.") : error.description);
        return;
    }
    if (mode == VHHelperWindowMode::ExtensionOutdated) {
        showError(tr("Version mismatch"),
                  tr("Extension version is out of date. Please download the latest version from") + u' '
                      + downloadAddress() + u'.');
        return;
    }
    if (mode == VHHelperWindowMode::ApplicationOutdated) {
        showError(tr("Version mismatch"),
                  tr("Kelva version is out of date. Please download the latest version from") + u' '
                      + downloadAddress());
        return;
    }
    if (m_services.source.lockState() != VHHelperLockState::Unlocked) {
        if (m_page != Page::Lock) {
            m_lockView->reset();
            showPage(Page::Lock, m_lockView);
        }
        m_lockView->focusPassword();
        return;
    }
    switch (mode) {
    case VHHelperWindowMode::SubmittedLogin:
        decideSubmission();
        break;
    case VHHelperWindowMode::Query:
        runQuery();
        break;
    case VHHelperWindowMode::SaveLogin:
        if (m_page != Page::Save) {
            m_savePasswordView->present(m_current->savableItem());
            showPage(Page::Save, m_savePasswordView);
            loadFolders();
        }
        m_savePasswordView->focusTitle();
        break;
    case VHHelperWindowMode::UpdateLogin:
        if (m_page != Page::Update) {
            m_updatePasswordView->present(m_current->updateableItem(), m_current->savableItem());
            showPage(Page::Update, m_updatePasswordView);
        }
        m_updatePasswordView->focusAccept();
        break;
    case VHHelperWindowMode::ChooseLogin:
        if (m_page != Page::Chooser) {
            // The window shows the list once it is built, so the first key the
            // user types finds the rows there.
            m_showWhenListed = !isVisible();
            m_chooserView->prepare(m_current->hostName());
            showPage(Page::Chooser, m_chooserView);
        }
        m_chooserView->focusSearch();
        break;
    default:
        cancel();
        break;
    }
}

void VHHelperWindow::showPage(Page page, QWidget *view)
{
    // A typed password stays in the field no longer than the lock screen shows.
    if (page != Page::Lock)
        m_lockView->reset();
    m_page = page;
    m_pages->setCurrentWidget(view);
    qCDebug(vhHelperWindowLog).noquote() << "page:" << view->objectName();
    // To assistive technology the window takes the name of its page: the
    // question, the chooser for the site, the sign-in, or the error; its
    // description is the page's detail line. (Its X title stays "Kelva".)
    setAccessibleName(view->accessibleName());
    setAccessibleDescription(view->accessibleDescription());
    const int height = page == Page::Chooser ? ChooserHeight : view->sizeHint().height() + 2;
    setFixedSize(WindowWidth, std::max(height, 60));
}

void VHHelperWindow::showError(const QString &title, const QString &text)
{
    if (m_page != Page::Error || m_errorView->title() != title || m_errorView->text() != text) {
        m_errorView->setError(title, text);
        m_errorView->setFixedWidth(WindowWidth - 2);
        showPage(Page::Error, m_errorView);
    }
    m_errorView->focusButton();
}

void VHHelperWindow::showAtPointer()
{
    // Top-left corner at the pointer, kept on the screen.
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPoint topLeft = pointer;
    if (screen) {
        const QRect available = screen->availableGeometry();
        topLeft.setX(std::clamp(pointer.x(), available.left(), std::max(available.left(), available.right() - width())));
        topLeft.setY(std::clamp(pointer.y(), available.top(), std::max(available.top(), available.bottom() - height())));
    }
    if (!isVisible())
        move(topLeft);
    show();
    raise();
    activateWindow();
}

void VHHelperWindow::runForCurrent(std::function<void()> work, std::function<void()> done)
{
    const std::shared_ptr<VHInteraction> interaction = m_current;
    m_worker.start([this, interaction, work = std::move(work), done = std::move(done)] {
        work();
        QMetaObject::invokeMethod(this, [this, interaction, done] {
            if (interaction && m_current == interaction && !interaction->isFinished())
                done();
            Q_EMIT workFinished();
        }, Qt::QueuedConnection);
    });
}

void VHHelperWindow::decideSubmission()
{
    if (m_deciding)
        return;
    m_deciding = true;
    const std::shared_ptr<VHInteraction> interaction = m_current;
    auto decided = std::make_shared<bool>(false);
    runForCurrent([decider = m_decider, interaction, decided] { *decided = decider && decider(*interaction); },
                  [this, decided] {
                      m_deciding = false;
                      // Nothing new and nothing changed: nothing to ask.
                      if (*decided)
                          updateView();
                      else
                          cancel();
                  });
}

void VHHelperWindow::runQuery()
{
    if (m_deciding)
        return;
    m_deciding = true;
    const std::shared_ptr<VHInteraction> interaction = m_current;
    auto items = std::make_shared<VHItemList>();
    const VHLoginSource *source = &m_services.source;
    runForCurrent([source, interaction, items] { *items = VHHostMatcher::matchingItems(*source, interaction->hostName()); },
                  [this, items] {
                      m_deciding = false;
                      m_current->finishWithItems(*items);
                      hideWindow();
                  });
}

void VHHelperWindow::loadFolders()
{
    auto folders = std::make_shared<QList<VHLoginSaver::Folder>>();
    VHDatabase *store = &m_services.store;
    runForCurrent([store, folders] { *folders = VHLoginSaver::webLoginFolders(*store); },
                  [this, folders] {
                      if (m_page == Page::Save)
                          m_savePasswordView->setFolders(*folders,
                                                         m_services.defaults.stringValue(VHSettingsKeys::WebloginAutoSaveFolder));
                  });
}

void VHHelperWindow::save()
{
    if (!m_current || m_savePasswordView->isBusy())
        return;
    const VHItemPtr submitted = m_current->savableItem();
    if (!submitted)
        return;
    m_savePasswordView->setBusy(true);
    const QString title = m_savePasswordView->title();
    const QString folder = m_savePasswordView->chosenFolder();
    const QString saved = tr("Saved in %1.").arg(m_savePasswordView->chosenFolderTitle());
    const std::shared_ptr<VHInteraction> interaction = m_current;
    auto error = std::make_shared<VHError>();
    auto ok = std::make_shared<bool>(false);
    VHDatabase *store = &m_services.store;
    runForCurrent([store, submitted, title, folder, error, ok] {
        *ok = VHLoginSaver::saveNew(*store, submitted, title, folder, error.get());
    }, [this, interaction, error, ok, saved] {
        answerWork(interaction, *ok, failureText(tr("The login could not be saved."), *error), saved);
    });
}

void VHHelperWindow::update()
{
    if (!m_current || m_updatePasswordView->isBusy())
        return;
    const VHItemPtr submitted = m_current->savableItem();
    const VHItemPtr stored = m_current->updateableItem();
    if (!submitted || !stored)
        return;
    m_updatePasswordView->setBusy(true);
    const std::shared_ptr<VHInteraction> interaction = m_current;
    const QString uuid = stored->uuid();
    const QString updated = tr("Password of “%1” updated.").arg(stored->title());
    auto error = std::make_shared<VHError>();
    auto ok = std::make_shared<bool>(false);
    VHDatabase *store = &m_services.store;
    runForCurrent([store, uuid, submitted, error, ok] {
        *ok = VHLoginSaver::update(*store, uuid, submitted, error.get());
    }, [this, interaction, error, ok, updated] {
        answerWork(interaction, *ok, failureText(tr("The password could not be updated."), *error), updated);
    });
}

void VHHelperWindow::neverSave(const QString &url)
{
    VHLoginPanel *panel = m_page == Page::Update ? static_cast<VHLoginPanel *>(m_updatePasswordView)
                                                 : static_cast<VHLoginPanel *>(m_savePasswordView);
    if (!m_current || panel->isBusy())
        return;
    panel->setBusy(true);
    const std::shared_ptr<VHInteraction> interaction = m_current;
    // Said as Save and Update say what they did: without it the window went
    // away without a word, and a screen reader's user could not tell the
    // answer from a window closed.
    const QString never = tr("Kelva will not offer to save logins for %1.").arg(VHUtils::hostNameFromString(url));
    auto error = std::make_shared<VHError>();
    auto ok = std::make_shared<bool>(false);
    VHDatabase *store = &m_services.store;
    runForCurrent([store, url, error, ok] { *ok = VHLoginSaver::neverSave(*store, url, error.get()); },
                  [this, interaction, error, ok, never] {
                      answerWork(interaction, *ok, failureText(tr("The site could not be added to the never-save list."), *error),
                                 never);
                  });
}

void VHHelperWindow::answerWork(const std::shared_ptr<VHInteraction> &interaction, bool ok, const QString &failure,
                                const QString &confirmation)
{
    if (m_current != interaction)
        return;
    if (ok) {
        m_current->finish();
        if (confirmation.isEmpty())
            hideWindow();
        else
            hideAfterConfirming(confirmation);
        return;
    }
    qCWarning(vhHelperWindowLog).noquote() << failure;
    VHLoginPanel *panel = m_page == Page::Update ? static_cast<VHLoginPanel *>(m_updatePasswordView)
                                                 : static_cast<VHLoginPanel *>(m_savePasswordView);
    panel->setBusy(false);
    panel->showFailure(failure);
    setFixedSize(WindowWidth, panel->sizeHint().height() + 2);
    announce(failure);
}

void VHHelperWindow::announce(const QString &text)
{
    if (text.isEmpty())
        return;
    // A screen reader hears the window's own words only once it is the active
    // window: said before, they would come ahead of the window's name, or be lost.
    if (!isVisible() || !isActiveWindow()) {
        m_pendingAnnouncement = text;
        return;
    }
    showAnnouncement(text);
}

void VHHelperWindow::showAnnouncement(const QString &text)
{
    m_pendingAnnouncement.clear();
    VHAnnouncer::announce(this, text);
}

void VHHelperWindow::hideAfterConfirming(const QString &text)
{
    // The interaction has its answer; the window stays only for a screen reader
    // to say what was done: going away at once would cut that short (a screen
    // reader stops speaking when the window it speaks for goes).
    m_current.reset();
    announce(text);
    if (QAccessible::isActive())
        m_lingerTimer.start(ConfirmationMs);
    else
        hideWindow();
}

void VHHelperWindow::login(const QString &password)
{
    m_services.lock.login(password);
}

void VHHelperWindow::wrongPassword()
{
    if (!isVisible() || m_page != Page::Lock)
        return;
    VHHelperLockView::shake(this);
    m_lockView->selectPassword();
}

void VHHelperWindow::lockStateChanged()
{
    updateView();
}

void VHHelperWindow::finishWithItem(const VHItemPtr &item)
{
    if (!m_current)
        return;
    m_current->finishWithItem(item);
    hideAfterConfirming(tr("%1 chosen.").arg(item->title()));
}

void VHHelperWindow::cancel()
{
    if (m_current)
        m_current->finish();
    hideWindow();
}

void VHHelperWindow::hideWindow()
{
    m_lingerTimer.stop();
    m_pendingAnnouncement.clear();
    // What was said is not found again in the next showing, for another request.
    while (VHAnnouncer *said = VHAnnouncer::latest(this))
        delete said;
    m_current.reset();
    m_deciding = false;
    m_showWhenListed = false;
    m_page = Page::None;
    m_lockView->reset();
    if (!isVisible())
        return;
    m_focusReturn.giveBack(winId());
    hide();
}

void VHHelperWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VHHelperWindow::closeEvent(QCloseEvent *event)
{
    // The window manager's close answers the request like any other ending.
    event->ignore();
    cancel();
}

void VHHelperWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isVisible())
        return;
    if (isActiveWindow()) {
        m_wasActive = true;
        // After the keyboard has come in, so that the window and its field are said first.
        if (!m_pendingAnnouncement.isEmpty())
            QTimer::singleShot(0, this, [this] {
                if (!m_pendingAnnouncement.isEmpty() && isVisible() && isActiveWindow())
                    showAnnouncement(std::exchange(m_pendingAnnouncement, QString()));
            });
    }
    else if (m_wasActive)
        // A moment later: a menu of our own, such as the combo box's list, takes
        // the activation only for as long as it is open.
        QTimer::singleShot(0, this, &VHHelperWindow::clickedElsewhere);
}

void VHHelperWindow::clickedElsewhere()
{
    if (!isVisible() || isActiveWindow() || QApplication::activePopupWidget())
        return;
    // A write under way is not given up halfway; its answer closes the window.
    if (m_savePasswordView->isBusy() || m_updatePasswordView->isBusy())
        return;
    cancel();
}
