#pragma once

#include "VHRowItem.h"

#include <QCoreApplication>
#include <QList>
#include <QUrl>

// What the user can do with one row of the detail pane in view mode, and the
// texts those actions work on. Pure: no widgets, no services.
class VHRowActions final
{
    Q_DECLARE_TR_FUNCTIONS(VHRowActions)

public:
    enum class Kind { Copy, Reveal, Hide, ShowHistory, Open, Edit };

    struct Action
    {
        Kind kind;
        QString title; // as the action list shows it
        QString objectName; // for robots and tests
        friend bool operator==(const Action &, const Action &) = default;
    };

    // The action list of a row: Copy; Reveal or Hide for a password, concealed or
    // code row while passwords are concealed; Show history for a password row;
    // Open for an address; Edit when the item can be edited.
    static QList<Action> actionsForRow(const VHRowItem &row, bool concealPasswords, bool canEdit);

    // The text a copy puts on the clipboard: a string as it is, a number as its
    // shortest decimal text, true as "1"; empty when the row holds nothing.
    static QString copyText(const VHRowItem &row);

    // The address to open for `text`; an empty QUrl when it must be refused.
    // `autoLoginUuid` (the item of a login's own "url" row) adds the fragment the
    // browser extension logs in on. Text without a scheme is taken as a web
    // address; "host:port" is a host and port, not a scheme. Only http and https
    // addresses with a host are opened: file:, javascript:, mailto: and every
    // other scheme are refused.
    static QUrl addressToOpen(const QString &text, const QString &autoLoginUuid = QString());
};
