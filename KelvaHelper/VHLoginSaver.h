#pragma once

#include "VHError.h"
#include "VHItem.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

class VHDatabase;

// What the save and update panels write, through the store. Each call takes the
// store's lock and writes; none may run on the GUI thread. Every failure is
// answered with the error, never reported as success.
class VHLoginSaver final
{
    Q_DECLARE_TR_FUNCTIONS(VHLoginSaver)

public:
    VHLoginSaver() = delete;

    struct Folder
    {
        QString uuid;
        QString title;
        bool operator==(const Folder &) const = default;
    };

    // The web-login folders, in the store's order.
    static QList<Folder> webLoginFolders(VHDatabase &store);

    // The folder a new login goes to: the remembered one while it is a web-login
    // folder of the store, else the first web-login folder, else a new folder
    // "Web Logins" (written first). Null, with the error, when that write fails.
    // The caller holds the store's lock.
    static VHItemPtr targetFolder(VHDatabase &store, const QString &rememberedFolder, VHError *error);

    // Saves the submitted login under `title` in the target folder. The submitted
    // item itself is not changed: a copy is written.
    [[nodiscard]] static bool saveNew(VHDatabase &store, const VHItemPtr &submitted, const QString &title,
                                      const QString &rememberedFolder, VHError *error);

    // Gives the stored login `storedUuid` the submitted password and form fields,
    // its history recording the change by VHPasswordHistory's rule.
    [[nodiscard]] static bool update(VHDatabase &store, const QString &storedUuid, const VHItemPtr &submitted,
                                     VHError *error);

    // The change update() makes, on a record the caller owns. `now` is seconds
    // since the reference date, with fraction.
    static void applyUpdate(VHItem &stored, const VHItem &submitted, double now);

    // Never offer to save a login on the host of `url`.
    [[nodiscard]] static bool neverSave(VHDatabase &store, const QString &url, VHError *error);
};
