#pragma once

#include <QJsonObject>
#include <QString>

// Where seedLogin put its web login.
struct SeededLogin
{
    QString folderUuid; // the Web Logins folder
    QString itemUuid;
};

// Saves a web login titled `title`, with these fields, into the Web Logins
// folder of the database in `folder`, through a store of its own that is closed
// again, as the other program would have left it before the window opens it.
// Reports its failures as fatal ones of the calling test.
void seedLogin(const QString &folder, const QString &password, const QString &title, const QJsonObject &fields,
               SeededLogin &seeded);
