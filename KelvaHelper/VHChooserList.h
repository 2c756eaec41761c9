#pragma once

#include "VHChooserRow.h"

#include <QCoreApplication>
#include <QList>

class VHLoginSource;

// What the login chooser lists. Without search text: the logins of the page's
// site first, sorted by title without regard to case, then (when both parts
// have rows) a separator, then the other untrashed items of the chosen kind,
// sorted the same way; a login of the site is not listed twice. With search
// text: every web login, trashed ones too, whose title, address or note holds
// the text (case-insensitively), in the store's order, whatever the kind.
class VHChooserList final
{
    Q_DECLARE_TR_FUNCTIONS(VHChooserList)

public:
    VHChooserList() = delete;

    // The kinds the chooser offers (folder type codes).
    enum Kind : qint64 {
        WebLogins = 1, // web logins, the site's first
        Wallet = 3,    // credit cards only
        Favorites = 502, // web logins marked as favourites
    };

    struct Query
    {
        QString hostName; // the page's host; empty: no site part
        qint64 kind = WebLogins;
        QString search;
    };

    // Walks the source (under its lock, copying only); sorting and the info
    // texts are worked out after. Any thread.
    static QList<VHChooserRow> build(const VHLoginSource &source, const Query &query);

    // The row of one item: its info line is the value of the first info row of
    // its type that has one, replaced by its note when it has one, else the
    // type's name.
    static VHChooserRow rowForItem(const VHItemPtr &record);
};
