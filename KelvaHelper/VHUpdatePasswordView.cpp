/*
 * Fills the login panel with a question naming the stored login and, if there is one, the
 * submitted user name.
 */
#include "VHUpdatePasswordView.h"

#include "VHItemData.h"

#include <QPushButton>

VHUpdatePasswordView::VHUpdatePasswordView(QWidget *parent)
    : VHLoginPanel(QStringLiteral("updatePasswordView"), tr("Update"), parent)
{
}

// Either item may be null: a missing user name leaves the title alone, a missing stored login an
// empty title.
void VHUpdatePasswordView::present(const VHItemPtr &stored, const VHItemPtr &submitted)
{
    setBusy(false);
    clearFailure();
    const QString user = submitted ? submitted->field(VHItemData::Username).toString() : QString();
    const QString title = stored ? stored->title() : QString();
    setHeading(tr("Update the password in Kelva?"),
               user.isEmpty() ? title : tr("“%1” for %2").arg(title, user));
}

void VHUpdatePasswordView::focusAccept()
{
    acceptButton()->setFocus(Qt::OtherFocusReason);
}
