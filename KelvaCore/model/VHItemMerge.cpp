/*
 * Merges an item edited by the user with a stored version that may have changed since the edit
 * began, using the version both started from as the base. merge() splits the data into other keys,
 * fields, custom fields, form fields and history. Objects go key by key through pick(), and lists
 * are first matched by entry identity. One conflict flag is handed through all steps and is only
 * ever set, while the user's side wins a clash.
 */
#include "VHItemMerge.h"

#include "VHItem.h"
#include "VHItemData.h"
#include "VHItemDescriptor.h"
#include "VHPasswordHistory.h"
#include "VHTypes.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace {

// One value, three ways; Undefined stands for "absent".
QJsonValue pick(const QJsonValue &base, const QJsonValue &theirs, const QJsonValue &ours, bool *conflict)
{
    // An unchanged value on our side takes theirs, even if that is absent, which carries a removal
    // over. With base "a", theirs "b" and ours "c" the result is "c" with a conflict; if both
    // sides wrote "b" there is none.
    if (ours == base)
        return theirs;
    if (theirs != base && theirs != ours)
        *conflict = true;
    return ours;
}

QJsonObject mergeObjects(const QJsonObject &base, const QJsonObject &theirs, const QJsonObject &ours, bool *conflict)
{
    QStringList keys = base.keys() + theirs.keys() + ours.keys();
    keys.removeDuplicates();
    QJsonObject merged;
    for (const QString &key : keys) {
        const QJsonValue value = pick(base.value(key), theirs.value(key), ours.value(key), conflict);
        // Undefined means the key was removed or never there, so it is left out. A JSON null is a
        // value and is kept.
        if (!value.isUndefined())
            merged.insert(key, value);
    }
    return merged;
}

// The top-level keys that are neither structural nor, in the oldest layout
// (no "fields"), fields.
QJsonObject otherKeys(const QJsonObject &data)
{
    if (!data.contains(VHItemData::Fields))
        return {};
    QJsonObject others = data;
    for (auto it = others.begin(); it != others.end();) {
        if (VHItemData::isStructuralKey(it.key()))
            it = others.erase(it);
        else
            ++it;
    }
    return others;
}

// A list of entries by their identity; entries without one are kept aside.
struct Keyed
{
    // Each id in order has its entry in the hash; the hash itself has no order, so the list is
    // needed to rebuild one.
    QStringList order;
    QHash<QString, QJsonObject> entries;
    QJsonArray unreadable;
};

using Identity = std::function<std::optional<QString>(const QJsonValue &)>;

Keyed index(const QJsonArray &list, const Identity &identity)
{
    Keyed keyed;
    // Counts from 0 per identity: two entries with the key "a" get "a" plus the separator plus "0"
    // and "1", so the second does not overwrite the first.
    QHash<QString, int> seen;
    for (const QJsonValue &entry : list) {
        const std::optional<QString> id = identity(entry);
        if (!id) {
            keyed.unreadable.append(entry);
            continue;
        }
        // Equal identities are told apart by their order.
        const QString unique = *id + QChar(0x1f) + QString::number(seen[*id]++);
        keyed.order.append(unique);
        keyed.entries.insert(unique, entry.toObject());
    }
    return keyed;
}

// Matches entries by identity and decides for each whether it stays, then lays the kept ones out
// in order. An entry removed on one side and untouched on the other goes quietly. If the other
// side changed it, that is a conflict and the user's choice holds: our changed entry stays, and
// our removal stands.
QJsonArray mergeLists(const QJsonArray &baseList, const QJsonArray &theirList, const QJsonArray &ourList,
                      const Identity &identity, bool *conflict)
{
    const Keyed base = index(baseList, identity);
    const Keyed theirs = index(theirList, identity);
    const Keyed ours = index(ourList, identity);

    QHash<QString, QJsonObject> merged;
    QStringList ids = base.order + theirs.order + ours.order;
    ids.removeDuplicates();
    for (const QString &id : ids) {
        const auto b = base.entries.constFind(id);
        const auto t = theirs.entries.constFind(id);
        const auto o = ours.entries.constFind(id);
        const bool inBase = b != base.entries.cend();
        const bool inTheirs = t != theirs.entries.cend();
        const bool inOurs = o != ours.entries.cend();
        if (inTheirs && inOurs) {
            // An entry both sides added has no base, so an empty object stands in: equal members
            // pass, and differing ones are a conflict that ours wins.
            merged.insert(id, mergeObjects(inBase ? *b : QJsonObject(), *t, *o, conflict));
        } else if (inOurs) {
            // Gone from theirs: removed there, or never there (added by the user).
            if (!inBase) {
                merged.insert(id, *o);
            } else if (*o != *b) {
                *conflict = true;
                merged.insert(id, *o);
            }
        } else if (inTheirs) {
            // Gone from ours: removed by the user, or added by the other side.
            if (!inBase)
                merged.insert(id, *t);
            else if (*t != *b)
                *conflict = true;
        }
    }

    // The order the user gave, if the user reordered; else the stored one.
    // What only the other list holds follows.
    const QStringList &first = ours.order == base.order ? theirs.order : ours.order;
    // With base a, b, ours b, a and theirs a, b, c, our order leads and the result is b, a, c. An
    // entry the user added or removed also makes the orders differ.
    const QStringList &second = ours.order == base.order ? ours.order : theirs.order;
    QJsonArray result;
    QSet<QString> placed;
    for (const QStringList *order : {&first, &second}) {
        for (const QString &id : *order) {
            // The orders still name removed entries, which merged lacks, and ids found in both
            // lists, which placed keeps from being added twice.
            if (merged.contains(id) && !placed.contains(id)) {
                result.append(merged.value(id));
                placed.insert(id);
            }
        }
    }
    // Entries nobody can show belong to whoever wrote them last: the store.
    for (const QJsonValue &entry : theirs.unreadable)
        result.append(entry);
    return result;
}

std::optional<QString> customFieldIdentity(const QJsonValue &entry)
{
    if (!VHItemData::isReadableCustomField(entry))
        return std::nullopt;
    // Only the key identifies an entry, so a new label is an edit, while a new key counts as a
    // removal and an addition.
    return entry.toObject().value(VHItemData::Key).toString();
}

std::optional<QString> formFieldIdentity(const QJsonValue &entry)
{
    if (!VHItemData::isReadableFormField(entry))
        return std::nullopt;
    return entry.toObject().value(VHItemData::Name).toString();
}

// Gives the keys of the password-type rows, such as "password" and "smtpPassword" for an email
// account. A type the catalogue lacks gives none, so no history is recorded for it.
QStringList passwordKeys(qint64 type)
{
    QStringList keys;
    if (const VHItemDescriptor *descriptor = VHItemDescriptor::itemDescriptorForType(type)) {
        for (const VHRowDescriptor &row : descriptor->rows()) {
            if (row.type() == VHRowTypePassword && !keys.contains(row.key()))
                keys.append(row.key());
        }
    }
    return keys;
}

} // namespace

VHItemMerge::Result VHItemMerge::merge(const VHItem &base, const VHItem &theirs, const VHItem &ours, double now)
{
    Result result;
    const QJsonObject baseData = base.data();
    const QJsonObject theirData = theirs.data();
    const QJsonObject ourData = ours.data();
    // Compares the whole data, so a change in the history alone counts too.
    result.changedUnderneath = theirs.title() != base.title() || theirData != baseData;

    bool conflict = false;
    const QString baseTitle = base.title();
    const QString theirTitle = theirs.title();
    const QString ourTitle = ours.title();
    // The same rule as pick(), written out for the title.
    if (ourTitle == baseTitle) {
        result.title = theirTitle;
    } else {
        conflict = conflict || (theirTitle != baseTitle && theirTitle != ourTitle);
        result.title = ourTitle;
    }

    QJsonObject data = mergeObjects(otherKeys(baseData), otherKeys(theirData), otherKeys(ourData), &conflict);
    const QJsonObject baseFields = VHItemData::storedFields(baseData);
    const QJsonObject theirFields = VHItemData::storedFields(theirData);
    const QJsonObject fields = mergeObjects(baseFields, theirFields, VHItemData::storedFields(ourData), &conflict);
    // Inserted even when empty: without "fields" the result would be read as the oldest layout,
    // and its other keys would be taken for row values.
    data.insert(VHItemData::Fields, fields);

    const QJsonArray custom = mergeLists(VHItemData::storedCustomFields(baseData),
                                         VHItemData::storedCustomFields(theirData),
                                         VHItemData::storedCustomFields(ourData), customFieldIdentity, &conflict);
    if (!custom.isEmpty())
        data.insert(VHItemData::CustomFields, custom);
    const QJsonArray form
        = mergeLists(VHItemData::storedFormFields(baseData), VHItemData::storedFormFields(theirData),
                     VHItemData::storedFormFields(ourData), formFieldIdentity, &conflict);
    if (!form.isEmpty())
        data.insert(VHItemData::FormFields, form);

    // The history is taken from the stored side alone and goes in before the loop, so record() is
    // given data that already holds it.
    const QJsonObject history = VHItemData::storedPasswordHistory(theirData);
    if (!history.isEmpty())
        data.insert(VHItemData::PasswordHistory, history);
    for (const QString &key : passwordKeys(theirs.type())) {
        const QJsonValue stored = theirFields.value(key);
        // A password the other side wrote during the edit was stored when it
        // wrote the item.
        std::optional<double> storedSince;
        // Set only if the stored password differs from the base and the item has a modification
        // date; otherwise storedSince stays empty.
        if (stored != baseFields.value(key) && theirs.dateModified() > 0)
            storedSince = double(theirs.dateModified());
        VHPasswordHistory::record(data, key, stored, fields.value(key), now, storedSince);
    }

    result.data = data;
    result.conflict = conflict;
    return result;
}
