#include "VHTitleBarView.h"

#include <QAction>
#include <QIcon>
#include <QSizePolicy>
#include <QToolButton>

VHTitleBarView::VHTitleBarView(QWidget *parent)
    : QToolBar(parent)
    , m_lockButton(new QToolButton(this))
    , m_lockButtonAction(nullptr)
{
    setObjectName(QStringLiteral("titleBarView"));
    setAccessibleName(tr("Window tools"));
    setWindowTitle(tr("Window tools"));
    setMovable(false);
    setFloatable(false);
    // Always there: the main window's context menu must not offer to hide it.
    toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto *spacer = new QWidget(this);
    spacer->setObjectName(QStringLiteral("titleBarSpacer"));
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    m_lockButton->setObjectName(QStringLiteral("lockButton"));
    m_lockButton->setText(tr("Lock"));
    m_lockButton->setAccessibleName(tr("Lock"));
    m_lockButton->setAccessibleDescription(tr("Lock Kelva"));
    m_lockButton->setToolTip(
        tr("Lock Kelva (%1)").arg(QKeySequence(Qt::CTRL | Qt::Key_L).toString(QKeySequence::NativeText)));
    m_lockButton->setIcon(QIcon::fromTheme(QStringLiteral("system-lock-screen")));
    m_lockButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_lockButton->setAutoRaise(true);
    // Reachable with Tab like any other control, not only with the mouse.
    m_lockButton->setFocusPolicy(Qt::StrongFocus);
    m_lockButtonAction = addWidget(m_lockButton);
    connect(m_lockButton, &QToolButton::clicked, this, &VHTitleBarView::lock);
}

void VHTitleBarView::setLockAvailable(bool available)
{
    m_lockButtonAction->setVisible(available);
    m_lockButton->setEnabled(available);
}
