#include "VHTitleBarView.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

VHTitleBarView::VHTitleBarView(QWidget *parent)
    : QWidget(parent)
    , m_lockButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("titleBarView"));
    m_lockButton->setObjectName(QStringLiteral("lockButton"));
    m_lockButton->setText(tr("Lock"));
    m_lockButton->setToolTip(tr("Lock Kelva"));
    m_lockButton->setIcon(QIcon::fromTheme(QStringLiteral("system-lock-screen")));
    m_lockButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_lockButton->setAutoRaise(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->addWidget(m_lockButton);
    connect(m_lockButton, &QToolButton::clicked, this, &VHTitleBarView::lock);
}
