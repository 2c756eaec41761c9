/*
 * Builds the error page once and refills it through setError(). Pressing OK only emits
 * dismissed(); the page does not hide itself, so its owner has to react.
 */
#include "VHHelperErrorView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VHHelperErrorView::VHHelperErrorView(QWidget *parent)
    : QWidget(parent)
    , m_errorTitleTextField(new QLabel(this))
    , m_errorTextField(new QLabel(this))
    , m_okButton(new QPushButton(tr("OK"), this))
{
    setObjectName(QStringLiteral("errorView"));
    m_errorTitleTextField->setObjectName(QStringLiteral("errorTitleTextField"));
    QFont bold = m_errorTitleTextField->font();
    bold.setBold(true);
    // Scaled from the label's own font, so the title follows the user's font size: 10 points
    // become 12.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_errorTitleTextField->setFont(bold);
    m_errorTextField->setObjectName(QStringLiteral("errorTextField"));
    m_errorTextField->setWordWrap(true);
    m_errorTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_okButton->setObjectName(QStringLiteral("errorOkButton"));
    m_okButton->setAccessibleName(tr("OK"));
    // Outside a QDialog this is off by default, and Return would not press the focused button;
    // with it, focusButton() lets the user acknowledge by Return.
    m_okButton->setAutoDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(m_errorTitleTextField);
    layout->addWidget(m_errorTextField);
    layout->addWidget(m_okButton, 0, Qt::AlignRight);
    connect(m_okButton, &QPushButton::clicked, this, &VHHelperErrorView::dismissed);
}

void VHHelperErrorView::setError(const QString &title, const QString &text)
{
    // Texts and accessible names are set together, on the labels and on the page itself, so that a
    // screen reader does not announce the previous error.
    m_errorTitleTextField->setText(title);
    m_errorTitleTextField->setAccessibleName(title);
    m_errorTextField->setText(text);
    m_errorTextField->setAccessibleName(text);
    setAccessibleName(title);
    setAccessibleDescription(text);
}

QString VHHelperErrorView::title() const
{
    return m_errorTitleTextField->text();
}

QString VHHelperErrorView::text() const
{
    return m_errorTextField->text();
}

void VHHelperErrorView::focusButton()
{
    m_okButton->setFocus(Qt::OtherFocusReason);
}
