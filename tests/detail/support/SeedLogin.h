#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

struct ShellFixture;
class VHWindow;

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

// Opens the window of `f` on the database in `folder`, unlocks it with
// `password`, and selects `login` until the detail pane shows it loaded.
// Reports its failures as fatal ones of the calling test.
void openWindowOnLogin(ShellFixture &f, const QString &folder, const QString &password, const SeededLogin &login,
                       std::unique_ptr<VHWindow> &window);
