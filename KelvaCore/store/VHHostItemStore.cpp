/*
 * Keeps the table of host items in step with their files. A reload has three parts: beginPass()
 * starts noting the uuids written, read() lists the folder without touching any member, and
 * apply() merges the result with those writes. save() and remove() change the disk first and the
 * table after, so a failed write leaves the table as it was.
 */
#include "VHHostItemStore.h"

#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"

#include <QFile>
#include <QFileInfo>

VHHostItemStore::Listing VHHostItemStore::read(const QString &package)
{
    Listing listing;
    const QString folder = VHPackagePaths::hostsFolder(package);
    // The listing still has its default outcome, NoFolder, which makes apply() keep the present
    // table.
    if (!QFileInfo(folder).isDir())
        return listing;
    QList<VHPresenterProxy::Entry> entries;
    VHError error;
    if (!VHPresenterProxy::listFolder(folder, &entries, &error)) {
        qCWarning(vhStoreLog).noquote() << "loadHostItems:" << error.toString();
        listing.outcome = Listing::Outcome::Unreadable;
        return listing;
    }
    listing.outcome = Listing::Outcome::Read;
    for (const auto &entry : std::as_const(entries)) {
        if (entry.directory)
            continue;
        // Keyed by the uuid inside the record, not by the file name; if two files hold the same
        // uuid, the one read later wins.
        if (const VHHostItemPtr item = loadHostItemAtURL(folder + u'/' + entry.name))
            listing.table.insert(item->uuid(), item);
    }
    return listing;
}

void VHHostItemStore::beginPass()
{
    m_writtenDuringPass.clear();
    m_passOpen = true;
}

void VHHostItemStore::apply(const Listing &listing)
{
    // The pass is closed before the outcome is looked at, so it ends for a missing or unreadable
    // folder as well.
    const QSet<QString> written = std::exchange(m_writtenDuringPass, {});
    m_passOpen = false;
    switch (listing.outcome) {
    case Listing::Outcome::NoFolder:
        return;
    case Listing::Outcome::Unreadable:
        m_table.reset();
        return;
    case Listing::Outcome::Read:
        break;
    }
    QHash<QString, VHHostItemPtr> table = listing.table;
    for (const QString &uuid : written) {
        // The listing may predate these writes, so memory decides. If A was saved and B removed
        // during the pass, an old A in the listing is replaced by the one in memory, and B, no
        // longer in memory, is taken out.
        const VHHostItemPtr mine = m_table ? m_table->value(uuid) : nullptr;
        if (mine)
            table.insert(uuid, mine);
        else
            table.remove(uuid);
    }
    m_table = std::move(table);
}

void VHHostItemStore::load(const QString &package)
{
    // Starting the pass here clears any uuids noted earlier, so they cannot override what is read
    // now.
    beginPass();
    apply(read(package));
}

VHHostItemPtr VHHostItemStore::loadHostItemAtURL(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(vhStoreLog).noquote() << "loadHostItemAtURL:" << path << file.errorString();
        return nullptr;
    }
    // A host record is a few hundred bytes; a huge file is not one.
    const QByteArray bytes = file.read(1 << 20);
    VHError error;
    VHHostItemPtr item = VHHostItem::fromJSON(bytes, &error);
    if (!item)
        qCWarning(vhStoreLog).noquote() << "loadHostItemAtURL:" << path << error.toString();
    return item;
}

std::optional<QList<VHHostItemPtr>> VHHostItemStore::hostItems() const
{
    if (!m_table)
        return std::nullopt;
    return m_table->values();
}

bool VHHostItemStore::save(VHPresenterProxy &presenter, const QString &package, const VHHostItemPtr &item,
                           VHError *error)
{
    VHError failure;
    const auto fail = [&] {
        vhSetError(error, failure);
        return false;
    };
    // Rejected before anything is created on disk.
    if (!item || item->host().isEmpty()) {
        failure = {QStringLiteral("VHDatabase"), 2, QStringLiteral("The host item has no host")};
        return fail();
    }
    // The path comes before the folder, so a uuid that yields no path does not leave a new hosts
    // folder behind.
    const std::optional<QString> path = VHPackagePaths::hostItemFile(package, item->uuid(), &failure);
    if (!path)
        return fail();
    if (!presenter.createDirectoryAtURL(VHPackagePaths::hostsFolder(package), &failure)) {
        qCWarning(vhStoreLog).noquote() << "saveHostItem: can't create directory:" << failure.toString();
        return fail();
    }
    const QByteArray json = item->toJSON(&failure);
    // Empty JSON counts as a failure, so an existing record file is never overwritten with
    // nothing.
    if (json.isEmpty() || !presenter.saveData(json, *path, &failure)) {
        qCWarning(vhStoreLog).noquote() << "doSaveHostItem:" << failure.toString();
        return fail();
    }
    if (!m_table)
        m_table.emplace();
    m_table->insert(item->uuid(), item);
    // Only the uuid is noted; apply() takes the record itself from the table, so the latest of
    // several saves counts.
    if (m_passOpen)
        m_writtenDuringPass.insert(item->uuid());
    return true;
}

bool VHHostItemStore::remove(VHPresenterProxy &presenter, const QString &package, const VHHostItemPtr &item,
                             VHError *error)
{
    VHError failure;
    const std::optional<QString> path = VHPackagePaths::hostItemFile(package, item->uuid(), &failure);
    if (!path || !presenter.removeItemAtURL(*path, &failure)) {
        qCWarning(vhStoreLog).noquote() << "deleteHostItems:" << item->description() << failure.toString();
        vhSetError(error, failure);
        return false;
    }
    if (m_table)
        m_table->remove(item->uuid());
    // Noted even when there is no table, since a listing taken before the removal may still hold
    // the record and apply() has to drop it.
    if (m_passOpen)
        m_writtenDuringPass.insert(item->uuid());
    return true;
}
