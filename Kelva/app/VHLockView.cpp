#include "VHLockView.h"

#include "VHAnnouncer.h"
#include "VHAttributedString.h"
#include "VHBroadcasterWindow.h"
#include "VHDynamicTextField.h"
#include "VHMessageLabel.h"
#include "VHTiming.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

VHLockView::VHLockView(QWidget *parent)
    : QWidget(parent)
    , m_loginTitle(new QLabel(this))
    , m_passwordField(new VHDynamicSecureTextField(this))
    , m_loginButton(new QPushButton(tr("Sign In"), this))
    , m_progressIndicator(new QProgressBar(this))
    , m_loginMessageImage(new QLabel(this))
    , m_loginMessage(new QLabel(this))
    , m_loginStatus(new VHMessageLabel(this))
{
    setObjectName(QStringLiteral("lockView"));
    m_loginTitle->setObjectName(QStringLiteral("loginTitle"));
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_loginMessageImage->setObjectName(QStringLiteral("loginMessageImage"));
    m_loginMessage->setObjectName(QStringLiteral("loginMessage"));
    m_loginStatus->setObjectName(QStringLiteral("loginStatus"));

    m_loginTitle->setTextFormat(Qt::RichText);
    m_loginTitle->setAlignment(Qt::AlignCenter);
    m_loginTitle->setStyleSheet(QStringLiteral("color: white; font-size: 23px;"));
    m_passwordField->setAccessibleName(tr("Master password"));
    m_passwordField->setPlaceholderText(tr("Master password"));
    m_passwordField->setMinimumWidth(280);
    m_passwordField->setMinimumHeight(30);
    m_loginButton->setDefault(true);
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumHeight(6);
    m_progressIndicator->setAccessibleName(tr("Opening the database"));
    m_progressIndicator->hide();
    m_loginMessageImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    m_loginMessageImage->hide();
    m_loginMessage->setWordWrap(true);
    m_loginMessage->setAlignment(Qt::AlignCenter);
    m_loginMessage->setStyleSheet(QStringLiteral("color: #ffd0d0;"));
    m_loginStatus->setAlignment(Qt::AlignCenter);
    m_loginStatus->setStyleSheet(QStringLiteral("color: #e8ecf4;"));
    m_loginStatus->hide();
    m_wait.setInterval(VHTiming::ms(1.0));
    connect(&m_wait, &QTimer::timeout, this, &VHLockView::waitTick);

    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    column->addWidget(m_loginTitle);
    auto *entry = new QHBoxLayout;
    entry->addWidget(m_passwordField, 1);
    entry->addWidget(m_loginButton);
    column->addLayout(entry);
    column->addWidget(m_progressIndicator);
    column->addWidget(m_loginStatus);
    auto *message = new QHBoxLayout;
    message->addStretch();
    message->addWidget(m_loginMessageImage);
    message->addWidget(m_loginMessage);
    message->addStretch();
    column->addLayout(message);

    auto *outer = new QHBoxLayout(this);
    outer->addStretch();
    auto *middle = new QVBoxLayout;
    middle->addStretch(2);
    middle->addLayout(column);
    middle->addStretch(3);
    outer->addLayout(middle);
    outer->addStretch();

    connect(m_loginButton, &QPushButton::clicked, this, &VHLockView::signInRequested);
    connect(m_passwordField, &QLineEdit::returnPressed, this, &VHLockView::signInRequested);
    connect(m_passwordField, &QLineEdit::textEdited, this, &VHLockView::showSignInTitle);
    showSignInTitle();
}

QString VHLockView::password() const
{
    return m_passwordField->text();
}

void VHLockView::clearPassword()
{
    endWait();
    m_passwordField->clear();
    setStatus(QString());
}

void VHLockView::focusPassword(bool selectAll)
{
    if (auto *main = qobject_cast<VHBroadcasterWindow *>(window()))
        main->makeFirstResponder(m_passwordField);
    else
        m_passwordField->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        m_passwordField->selectAll();
}

void VHLockView::showSignInTitle()
{
    VHAttributedString text(tr("sign in to [Kelva]"));
    text.decorateWithBoldFont(VHAttributedString::titleFont(23));
    setTitle(text);
    if (!isWaiting())
        setStatus(QString());
}

void VHLockView::showWrongPasswordTitle()
{
    VHAttributedString text(tr("wrong [password]"));
    text.setForegroundColor(QColor::fromRgbF(0.7f, 0.2f, 0.3f));
    text.decorateWithBoldFont(VHAttributedString::titleFont(23));
    setTitle(text);
    setStatus(tr("Wrong password. Try again."));
}

void VHLockView::showWait(int seconds)
{
    m_waitLeft = qMax(1, seconds);
    // Keys typed now would pile up behind the text that the waiting try sends.
    m_passwordField->setReadOnly(true);
    setStatus(tr("Wrong password several times: the next try waits %n second(s).", nullptr, m_waitLeft));
    m_wait.setInterval(VHTiming::ms(1.0));
    m_wait.start();
}

void VHLockView::waitTick()
{
    if (--m_waitLeft <= 0) {
        m_wait.stop();
        return;
    }
    // Counting down is not news: the line changes without a word to the screen reader.
    m_loginStatus->setText(
        tr("Wrong password several times: the next try waits %n second(s).", nullptr, m_waitLeft));
}

void VHLockView::endWait()
{
    m_wait.stop();
    m_waitLeft = 0;
    m_passwordField->setReadOnly(false);
}

QString VHLockView::status() const
{
    return m_loginStatus->isVisibleTo(this) ? m_loginStatus->text() : QString();
}

void VHLockView::setStatus(const QString &status)
{
    // The try has ended, or another password is being typed.
    m_openingSaid = false;
    m_loginStatus->setMessage(status);
    m_loginStatus->setVisible(!status.isEmpty());
    // The field that has the keyboard describes what went wrong, for a screen
    // reader that reads the field again; every key typed clears the status, so
    // the description changes only when the status does.
    if (m_passwordField->accessibleDescription() != status)
        m_passwordField->setAccessibleDescription(status);
    // A screen reader says a new status once, as a sighted user sees it come.
    VHAnnouncer::announce(this, status);
}

QString VHLockView::title() const
{
    return m_loginTitle->text();
}

void VHLockView::setTitle(const VHAttributedString &title)
{
    m_loginTitle->setText(title.toHtml());
}

void VHLockView::showError(const QString &message)
{
    m_loginMessage->setText(message);
    m_loginMessageImage->show();
    setSignInEnabled(false);
}

void VHLockView::clearError()
{
    m_loginMessage->clear();
    m_loginMessageImage->hide();
    setSignInEnabled(true);
}

QString VHLockView::errorMessage() const
{
    return m_loginMessage->text();
}

bool VHLockView::isErrorShown() const
{
    return m_loginMessageImage->isVisibleTo(this);
}

void VHLockView::setSignInEnabled(bool enabled)
{
    m_signInEnabled = enabled;
    m_passwordField->setEnabled(enabled);
    m_loginButton->setEnabled(enabled && !m_busy);
}

void VHLockView::setBusy(bool busy)
{
    // Said once for each try: the store is busy more than once while it
    // opens. A password being tried is in the field; the store is busy
    // without one too (closing at a lock), which opens nothing.
    if (busy && !m_openingSaid && !m_passwordField->text().isEmpty()) {
        m_openingSaid = true;
        VHAnnouncer::announce(this, m_progressIndicator->accessibleName());
    }
    m_busy = busy;
    m_progressIndicator->setVisible(busy);
    m_loginButton->setVisible(!busy);
    // The end of a run does not undo a state that forbids signing in.
    m_loginButton->setEnabled(!busy && m_signInEnabled);
}

void VHLockView::paintEvent(QPaintEvent *event)
{
    // The gradient runs from top to bottom, so every line is one plain colour,
    // and filled line by line it is drawn on the GUI thread. As one gradient
    // fill, Qt's painting hands it to its global thread pool and waits; on a
    // busy machine the unlock's snapshot of this view waited there for over a
    // tenth of a second.
    QPainter painter(this);
    const QRect area = event->rect() & rect();
    const QColor top(0x2b, 0x3a, 0x55);
    const QColor bottom(0x14, 0x1c, 0x2b);
    const double span = qMax(1, height());
    const auto mix = [](int from, int to, double k) { return qRound(from + (to - from) * k); };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const double k = (y + 0.5) / span;
        painter.fillRect(QRect(area.left(), y, area.width(), 1),
                         QColor(mix(top.red(), bottom.red(), k), mix(top.green(), bottom.green(), k),
                                mix(top.blue(), bottom.blue(), k)));
    }
}
