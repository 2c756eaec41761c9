/*
 * Writes submitted web logins to the store, as a new item in a web-login folder or as a new
 * password and form fields on a stored one. Both paths hold the store's lock from look-up to
 * write, so the folder or record found can't change in between. Both also edit a copy and hand it
 * to saveItem. saveNew gets its folder from targetFolder, which may itself write one first, and
 * update makes its change through applyUpdate.
 */
#include "VHLoginSaver.h"

#include "VHClock.h"
#include "VHDatabase.h"
#include "VHItemData.h"
#include "VHPasswordHistory.h"
#include "VHTypes.h"

#include <mutex>

namespace {

// Only a top-level folder passes. Null is refused too, so the result of a look-up can be passed in
// unchecked.
bool isWebLoginFolder(const VHItemPtr &item)
{
    return item && item->type() == VHFolderTypeWebLogins && !item->parentItem();
}

} // namespace

QList<VHLoginSaver::Folder> VHLoginSaver::webLoginFolders(VHDatabase &store)
{
    QList<Folder> folders;
    std::lock_guard locked(store);
    for (const VHItemPtr &folder : store.folderItems()) {
        if (isWebLoginFolder(folder))
            folders.append({folder->uuid(), folder->title()});
    }
    return folders;
}

VHItemPtr VHLoginSaver::targetFolder(VHDatabase &store, const QString &rememberedFolder, VHError *error)
{
    // saveNew holds this lock already when it calls, so the store's lock must be one that the same
    // thread can take twice.
    std::lock_guard locked(store);
    if (!rememberedFolder.isEmpty()) {
        // Only a web-login folder: a remembered uuid that now names an item would
        // put the login inside another item's record.
        if (VHItemPtr folder = store.itemWithUID(rememberedFolder); isWebLoginFolder(folder))
            return folder;
    }
    for (const VHItemPtr &folder : store.folderItems()) {
        if (isWebLoginFolder(folder))
            return folder;
    }
    VHItemPtr folder = VHItem::itemWithTitle(tr("Web Logins"), VHFolderTypeWebLogins);
    if (!store.saveItem(folder, error))
        return nullptr;
    return folder;
}

bool VHLoginSaver::saveNew(VHDatabase &store, const VHItemPtr &submitted, const QString &title,
                           const QString &rememberedFolder, VHError *error)
{
    std::lock_guard locked(store);
    const VHItemPtr folder = targetFolder(store, rememberedFolder, error);
    if (!folder)
        return false;
    const VHItemPtr item = submitted->copy();
    item->setTitle(title);
    item->setParentItem(folder);
    // The page sends no dates: the login is new now.
    const qint64 now = VHItem::now();
    // A creation date that came with the item is kept; only 0 is filled in. The modification date
    // is set either way.
    if (item->dateCreated() == 0)
        item->setDateCreated(now);
    item->setDateModified(now);
    return store.saveItem(item, error);
}

// The steps depend on their order. The form fields change first because `data` is a snapshot:
// setData() writes it back whole and would undo a change made to `stored` in between. The history
// is recorded before setField() replaces the password it has to remember.
void VHLoginSaver::applyUpdate(VHItem &stored, const VHItem &submitted, double now)
{
    const QJsonValue submittedPassword = submitted.field(VHItemData::Password);
    const QString newPassword = submittedPassword.isString() ? submittedPassword.toString() : QString();

    const QJsonValue formFields = submitted.dataValue(VHItemData::FormFields);
    // A submission without form fields removes the stored ones, so those of an earlier form don't
    // stay beside the new password.
    if (formFields.isUndefined())
        stored.removeDataValue(VHItemData::FormFields);
    else
        stored.setDataValue(VHItemData::FormFields, formFields);
    stored.removeDataValue(VHItemData::OldFormFields);

    QJsonObject data = stored.data();
    const QJsonValue oldPassword = VHItemData::storedFields(data).value(VHItemData::Password);
    VHPasswordHistory::record(data, VHItemData::Password, oldPassword, newPassword, now);
    stored.setData(data);
    stored.setField(VHItemData::Password, newPassword);
    // The history gets the time with its fraction, the item whole seconds: 1000.75 is stored as
    // 1000.
    stored.setDateModified(qint64(now));
}

bool VHLoginSaver::update(VHDatabase &store, const QString &storedUuid, const VHItemPtr &submitted, VHError *error)
{
    std::lock_guard locked(store);
    const VHItemPtr stored = storedUuid.isEmpty() ? nullptr : store.itemWithUID(storedUuid);
    // A uuid that is empty, unknown or names another type of item ends in the same error, before
    // anything is written.
    if (!stored || stored->type() != VHItemTypeWebLogin) {
        if (error)
            *error = {VHDatabase::errorDomain(), 0, tr("The login is no longer in the database.")};
        return false;
    }
    // The store's record changes only once the write succeeded.
    const VHItemPtr copy = stored->copy();
    applyUpdate(*copy, *submitted, VHClock::secondsSinceReferenceDate());
    return store.saveItem(copy, error);
}

bool VHLoginSaver::neverSave(VHDatabase &store, const QString &url, VHError *error)
{
    return store.addToBlacklist(url, error);
}
