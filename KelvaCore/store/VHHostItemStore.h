#pragma once

#include "VHError.h"
#include "VHHostItem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class VHPresenterProxy;

// The host items of the open package: one plain JSON file per record in
// package/hosts, named "{uuid}.item", and the table of them in memory. The
// table is absent until a load listed the folder. Not thread-safe: the store's
// lock guards it.
class VHHostItemStore final
{
public:
    // Reads every file of package/hosts into a fresh table. Without a "hosts"
    // folder the table stays as it was; when the folder cannot be listed it
    // becomes absent. Files that do not parse are logged and skipped.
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
};
