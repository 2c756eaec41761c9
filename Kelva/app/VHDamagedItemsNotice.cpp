/*
 * Builds a warning strip that stays hidden until it is given a positive count, then shows how many
 * items could not be read and where the backups are. The constructor lays out the icon, message
 * and close button once; after that showCount() sets both the text and the stored count. The close
 * button hides the strip and leaves the count alone, so count() can still be positive while
 * message() returns an empty string.
 */
#include "VHDamagedItemsNotice.h"

#include "VHMessageLabel.h"

#include <QAccessible>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

VHDamagedItemsNotice::VHDamagedItemsNotice(QWidget *parent)
    : QFrame(parent)
    , m_message(new VHMessageLabel(this))
    , m_closeButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("damagedItemsNotice"));
    m_message->setObjectName(QStringLiteral("damagedItemsMessage"));
    m_closeButton->setObjectName(QStringLiteral("damagedItemsCloseButton"));
    // A child widget does not fill its own background by default, so the Window colour set below
    // would not show without this.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xce));
    palette.setColor(QPalette::WindowText, QColor(0x3a, 0x2c, 0x00));
    setPalette(palette);
    setFrameShape(QFrame::StyledPanel);
    // One line (two when the window is narrow): the panes keep the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    // The icon says nothing the message does not.
    icon->setAccessibleName(QString());
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setAccessibleName(tr("Close the damaged items message"));
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::hide);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->addWidget(icon);
    row->addWidget(m_message, 1);
    row->addWidget(m_closeButton);
    // A child that was not hidden explicitly would appear together with its parent, before there
    // is a count to report.
    hide();
}

void VHDamagedItemsNotice::showCount(int count, const QString &backupsFolder)
{
    // Stored before the early return, so count() also follows a change to 0.
    m_count = count;
    if (count <= 0) {
        hide();
        return;
    }
    m_message->setMessage(
        tr("%n item(s) could not be read: their files are damaged and were left as they are. "
           "Backups are in Preferences ▸ Backups (%1).",
            nullptr, count)
            .arg(QDir::toNativeSeparators(backupsFolder)));
    setAccessibleName(m_message->text());
    show();
    // Nothing takes the keyboard for it: a screen reader hears it as an alert.
    QAccessibleEvent alert(m_message, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString VHDamagedItemsNotice::message() const
{
    // Asks whether the strip itself is hidden, not whether it is on screen: the text is still
    // returned while the parent window is not shown.
    return isVisibleTo(parentWidget()) ? m_message->text() : QString();
}
