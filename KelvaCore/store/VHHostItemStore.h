#pragma once

#include "VHError.h"
#include "VHHostItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class VHPresenterProxy;

// The host items of the open package: one plain JSON file per record in
// package/hosts, named "{uuid}.item", and the table of them in memory. The
// table is absent until a load listed the folder. Not thread-safe: the store's
// lock guards it (read() touches no member and runs without it).
class VHHostItemStore final
{
public:
    // What read() found in package/hosts.
    struct Listing
    {
        enum class Outcome { NoFolder, Unreadable, Read } outcome = Outcome::NoFolder;
        QHash<QString, VHHostItemPtr> table;
    };
    // Reads every file of package/hosts. Files that do not parse are logged and skipped.
    static Listing read(const QString &package);
    // A reload lists the folder from now on: saves and removals from now on are
    // kept by apply().
    void beginPass();
    // Enters a read begun at beginPass(): the records read become the table,
    // except those saved or removed since, which stay as those writes left them.
    // Without a "hosts" folder the table stays as it was; when the folder cannot
    // be listed it becomes absent.
    void apply(const Listing &listing);
    // read() and apply() at once.
    void load(const QString &package);
    static VHHostItemPtr loadHostItemAtURL(const QString &path);

    // Every record, in no particular order; none while the table is absent.
    std::optional<QList<VHHostItemPtr>> hostItems() const;

    // Writes the record's file (package/hosts is made when missing) and enters
    // it. Runs inside a coordinated write on the package.
    [[nodiscard]] bool save(VHPresenterProxy &presenter, const QString &package, const VHHostItemPtr &item,
                            VHError *error);
    // Removes the record's file and drops it from the table.
    [[nodiscard]] bool remove(VHPresenterProxy &presenter, const QString &package, const VHHostItemPtr &item,
                              VHError *error);

private:
    std::optional<QHash<QString, VHHostItemPtr>> m_table;
    bool m_passOpen = false;
    QSet<QString> m_writtenDuringPass;
};
