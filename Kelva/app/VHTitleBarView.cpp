#include "VHTitleBarView.h"

#include "VHLockButtonCell.h"
#include "VHMessageLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QSizePolicy>
#include <QToolButton>

VHTitleBarView::VHTitleBarView(QWidget *parent)
    : QToolBar(parent)
    , m_lockButton(new VHLockButtonCell)
    , m_notice(new VHMessageLabel)
{
    setObjectName(QStringLiteral("titleBarView"));
    setAccessibleName(tr("Window tools"));
    setWindowTitle(tr("Window tools"));
    setMovable(false);
    setFloatable(false);
    // Always there: the main window's context menu must not offer to hide it.
    toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::PreventContextMenu);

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
    // One row in the bar that holds the button at its right end. The row, not
    // the bar, shows and hides the button: it keeps its height meanwhile, so a
    // lock does not move the window's content.
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("titleBarRow"));
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(6, 0, 6, 0);
    m_notice->hide();
    layout->addWidget(m_notice, 1);
    layout->addStretch();
    layout->addWidget(m_lockButton);
    row->setMinimumHeight(m_lockButton->sizeHint().height());
    addWidget(row);
    connect(m_lockButton, &QToolButton::clicked, this, &VHTitleBarView::lock);
}

void VHTitleBarView::setLockAvailable(bool available)
{
    m_lockButton->setVisible(available);
    m_lockButton->setEnabled(available);
}

void VHTitleBarView::setNotice(const QString &text)
{
    m_notice->setMessage(text);
    m_notice->setVisible(!text.isEmpty());
}
