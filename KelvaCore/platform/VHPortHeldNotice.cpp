/*
 * Looks up the notice's words at each call, so they follow the translation installed at that
 * moment.
 */
#include "VHPortHeldNotice.h"

#include <QCoreApplication>

QString VHPortHeldNotice::title()
{
    return QCoreApplication::translate("VHPortHeldNotice", "Browser extension blocked");
}

QString VHPortHeldNotice::text(const QString &userName)
{
    // The name goes in after the lookup, since the literal with its %1 is the key the translation
    // is found by.
    return QCoreApplication::translate(
               "VHPortHeldNotice",
               "Another account on this computer (\"%1\") is using the connection your browser extension needs "
               "to reach Kelva. Until it lets go, the extension cannot fill in your logins, and what it sends, "
               "such as passwords you type into web pages, may go to that account. Don't use the browser "
               "extension for now, and ask whoever looks after this computer to stop that account's program.")
        .arg(userName);
}
