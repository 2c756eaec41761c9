/*
 * Builds the sign-in page and hands the typed password on as a signal, without checking it. The
 * button and Return both end in requestLogin, which stays silent while loading. The busy bar's own
 * visibility is the loading state: setLoading swaps it with the button and isLoading reads it
 * back, so there is no separate flag to keep in step.
 */
#include "VHHelperLockView.h"

#include "VHAccessibilityEvents.h"
#include "VHHelperText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

VHHelperLockView::VHHelperLockView(QWidget *parent)
    : QWidget(parent)
    , m_loginTitle(new QLabel(this))
    , m_passwordField(new QLineEdit(this))
    , m_loginButton(new QPushButton(tr("Sign In"), this))
    , m_progressIndicator(new QProgressBar(this))
{
    VHAccessibilityEvents::install();
    setObjectName(QStringLiteral("helperLockView"));
    // What the lock screen asks for, as its title line says it.
    setAccessibleName(VHHelperText::plain(tr("Sign in to [Kelva]")));

    m_loginTitle->setObjectName(QStringLiteral("loginTitle"));
    m_loginTitle->setTextFormat(Qt::RichText);
    m_loginTitle->setText(VHHelperText::decorated(tr("sign in to [Kelva]")));
    m_loginTitle->setAlignment(Qt::AlignCenter);
    // The label's text now holds markup, so assistive technology is given the plain wording
    // instead.
    m_loginTitle->setAccessibleName(VHHelperText::plain(tr("sign in to [Kelva]")));

    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setAccessibleName(tr("Master password"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setPlaceholderText(tr("Master password"));
    // The field keeps no history of what was typed, and offers no copy of it.
    m_passwordField->setContextMenuPolicy(Qt::NoContextMenu);
    m_passwordField->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #666666; padding: 3px; }"));

    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setAccessibleName(tr("Sign In"));
    m_loginButton->setAutoDefault(true);

    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setAccessibleName(tr("Opening the database"));
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumHeight(8);
    // Hidden from the start: a shown bar reads as loading, and requestLogin would drop the
    // attempt.
    m_progressIndicator->hide();

    auto *row = new QHBoxLayout;
    row->addWidget(m_passwordField, 1);
    row->addWidget(m_loginButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    layout->addWidget(m_loginTitle);
    layout->addLayout(row);
    layout->addWidget(m_progressIndicator);

    connect(m_passwordField, &QLineEdit::returnPressed, this, &VHHelperLockView::requestLogin);
    connect(m_loginButton, &QPushButton::clicked, this, &VHHelperLockView::requestLogin);
}

void VHHelperLockView::requestLogin()
{
    // setLoading hides the button only, so Return in the field can still come here while loading;
    // this check keeps it from sending a second request.
    if (isLoading())
        return;
    Q_EMIT loginRequested(m_passwordField->text());
}

void VHHelperLockView::reset()
{
    m_passwordField->clear();
}

void VHHelperLockView::focusPassword()
{
    m_passwordField->setFocus(Qt::OtherFocusReason);
}

void VHHelperLockView::selectPassword()
{
    m_passwordField->selectAll();
    focusPassword();
}

void VHHelperLockView::setLoading(bool loading)
{
    m_loginButton->setVisible(!loading);
    m_progressIndicator->setVisible(loading);
}

bool VHHelperLockView::isLoading() const
{
    // Asks whether the bar is shown relative to this page; isVisible() would be false whenever the
    // page or its window is hidden, even during loading.
    return m_progressIndicator->isVisibleTo(const_cast<VHHelperLockView *>(this));
}

QPropertyAnimation *VHHelperLockView::shake(QWidget *window)
{
    auto *animation = new QPropertyAnimation(window, "pos", window);
    const QPoint origin = window->pos();
    const QPoint right = origin + QPoint(ShakeWidth / 2, 0);
    const QPoint left = origin - QPoint(ShakeWidth / 2, 0);
    animation->setDuration(ShakeDurationMs);
    animation->setStartValue(origin);
    const int steps = 2 * ShakeCount;
    // With ShakeCount 3 there are 6 steps, at sevenths of the run: 1/7 is 15 pixels right, 2/7 is
    // 15 left, and so on to 6/7 left, before the end value brings the window back.
    for (int step = 1; step <= steps; ++step)
        animation->setKeyValueAt(double(step) / double(steps + 1), step % 2 ? right : left);
    animation->setEndValue(origin);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}
