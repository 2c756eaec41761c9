#include "VHLoginPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VHLoginPanel::VHLoginPanel(const QString &objectName, const QString &acceptText, QWidget *parent)
    : QWidget(parent)
    , m_heading(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_fields(new QVBoxLayout)
    , m_failure(new QLabel(this))
    , m_acceptButton(new QPushButton(acceptText, this))
    , m_notNowButton(new QPushButton(tr("Not Now"), this))
    , m_neverButton(new QPushButton(tr("Never for This Site"), this))
{
    setObjectName(objectName);
    m_heading->setObjectName(QStringLiteral("panelHeading"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_heading->setWordWrap(true);
    m_detail->setObjectName(QStringLiteral("panelDetail"));
    m_detail->setWordWrap(true);
    m_detail->setStyleSheet(QStringLiteral("color: #666666;"));
    m_failure->setObjectName(QStringLiteral("panelFailure"));
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_failure->hide();

    const struct
    {
        QPushButton *button;
        const char *name;
    } buttons[] = {{m_acceptButton, "acceptButton"}, {m_notNowButton, "notNowButton"}, {m_neverButton, "neverButton"}};
    for (const auto &b : buttons) {
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setAccessibleName(b.button->text());
        // Return presses the button that has the keyboard focus.
        b.button->setAutoDefault(true);
    }
    m_acceptButton->setDefault(true);

    // Tab goes through the answers as they read, left to right.
    setTabOrder(m_neverButton, m_notNowButton);
    setTabOrder(m_notNowButton, m_acceptButton);

    auto *answers = new QHBoxLayout;
    answers->addWidget(m_neverButton);
    answers->addStretch(1);
    answers->addWidget(m_notNowButton);
    answers->addWidget(m_acceptButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(8);
    layout->addWidget(m_heading);
    layout->addWidget(m_detail);
    layout->addLayout(m_fields);
    layout->addWidget(m_failure);
    layout->addSpacing(4);
    layout->addLayout(answers);

    connect(m_acceptButton, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT accepted();
    });
    connect(m_notNowButton, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT notNowRequested();
    });
    connect(m_neverButton, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT neverRequested();
    });
}

VHLoginPanel::~VHLoginPanel() = default;

void VHLoginPanel::setHeading(const QString &heading, const QString &detail)
{
    m_heading->setText(heading);
    m_heading->setAccessibleName(heading);
    m_detail->setText(detail);
    m_detail->setAccessibleName(detail);
    m_detail->setVisible(!detail.isEmpty());
    setAccessibleName(heading);
    setAccessibleDescription(detail);
}

void VHLoginPanel::setFieldsTabOrder(const QList<QWidget *> &fields)
{
    QList<QWidget *> chain = fields;
    chain << m_neverButton << m_notNowButton << m_acceptButton;
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

void VHLoginPanel::setBusy(bool busy)
{
    // The answers stay enabled: disabling the one with the keyboard would send
    // the focus on through the others (a screen reader saying each of them, the
    // last as "grayed") and leave it nowhere, so that after a failed write Return
    // did nothing. The answers' handlers ignore presses while busy instead.
    m_busy = busy;
    if (busy) {
        setCursor(Qt::BusyCursor);
        clearFailure();
    } else {
        unsetCursor();
    }
}

void VHLoginPanel::showFailure(const QString &message)
{
    m_failure->setText(message);
    m_failure->setAccessibleName(message);
    m_failure->show();
}

QString VHLoginPanel::failure() const
{
    return m_failure->isVisibleTo(const_cast<VHLoginPanel *>(this)) ? m_failure->text() : QString();
}

void VHLoginPanel::clearFailure()
{
    m_failure->clear();
    m_failure->hide();
}

void VHLoginPanel::keyPressEvent(QKeyEvent *event)
{
    // Return in a field (a focused button takes it first) gives the panel's answer.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!m_busy)
            Q_EMIT accepted();
        return;
    }
    QWidget::keyPressEvent(event);
}
