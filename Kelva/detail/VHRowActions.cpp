/*
 * Decides which actions a row offers and prepares the text or address they work on. The list
 * depends on the row's type and on two flags from the caller. An address is trimmed, given its
 * optional login fragment, searched for a scheme and finally checked by VHUrlOpener.
 */
#include "VHRowActions.h"

#include "VHItemData.h"
#include "VHTypes.h"
#include "VHUrlOpener.h"

#include <QRegularExpression>

QList<VHRowActions::Action> VHRowActions::actionsForRow(const VHRowItem &row, bool concealPasswords, bool canEdit)
{
    QList<Action> actions;
    actions.append({ Kind::Copy, tr("Copy"), QStringLiteral("copyAction") });
    const qint64 type = row.type();
    if (concealPasswords && (type == VHRowTypePassword || type == VHRowTypeConcealed || type == VHRowTypeCode)) {
        if (row.isReveal())
            actions.append({ Kind::Hide, tr("Hide"), QStringLiteral("hideAction") });
        else
            actions.append({ Kind::Reveal, tr("Reveal"), QStringLiteral("revealAction") });
    }
    if (type == VHRowTypePassword)
        actions.append({ Kind::ShowHistory, tr("Show history"), QStringLiteral("historyAction") });
    if (type == VHRowTypeURL)
        actions.append({ Kind::Open, tr("Open"), QStringLiteral("openAction") });
    if (canEdit)
        actions.append({ Kind::Edit, tr("Edit"), QStringLiteral("editRowAction") });
    return actions;
}

QString VHRowActions::copyText(const VHRowItem &row)
{
    return VHItemData::valueText(row.objectValue());
}

QUrl VHRowActions::addressToOpen(const QString &text, const QString &autoLoginUuid)
{
    QString address = text.trimmed();
    if (address.isEmpty())
        return QUrl();
    // Added before the scheme is looked for, which is why the port pattern also accepts "#" after
    // the digits.
    if (!autoLoginUuid.isEmpty())
        address += QStringLiteral("#KelvaAutoLogin=") + autoLoginUuid;
    // A scheme is letters, digits, "+", "-" and "." before the first colon; but
    // "example.com:8443/login" and "localhost:3000" are a host with a port.
    static const QRegularExpression schemed(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression port(QStringLiteral("^[0-9]+([/?#].*)?$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = schemed.match(address);
    const bool hasScheme = match.hasMatch() && !port.match(match.captured(2)).hasMatch();
    const QUrl url(hasScheme ? address : QStringLiteral("http://") + address, QUrl::StrictMode);
    return VHUrlOpener::isOpenable(url) ? url : QUrl();
}
