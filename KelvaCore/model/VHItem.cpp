/*
 * Holds a record's values in memory and converts them to and from JSON, a CBOR archive and
 * clipboard data. The integers are atomics, while uuid, title, data, parent and preview URL sit
 * behind m_lock; the setters here store under that lock, release it and then raise the change
 * count. Children travel in the archive only, so the JSON and dictionary forms describe a single
 * record. The clipboard methods are built on the archive, and decoding funnels into one recursive
 * helper that gives a whole tree or null.
 */
#include "VHItem.h"

#include "VHArchive.h"
#include "VHClock.h"
#include "VHItemData.h"
#include "VHJson.h"
#include "VHUtils.h"

#include <QCborArray>
#include <QJsonDocument>
#include <QMimeData>

namespace {

// Children nest two CBOR levels each (map, array), so the archive's own depth
// bound already keeps this far lower for decoded bytes; this guards in-memory values.
constexpr int maxChildDepth = 64;

// The JSON and archive forms share these keys. Renaming one makes that member of an already
// written record read as absent.
const QString kType = QStringLiteral("type");
const QString kSortIndex = QStringLiteral("sortIndex");
const QString kDateCreated = QStringLiteral("dateCreated");
const QString kDateModified = QStringLiteral("dateModified");
const QString kDateTrashed = QStringLiteral("dateTrashed");
const QString kDateFavorited = QStringLiteral("dateFavorited");
const QString kDateLastUsed = QStringLiteral("dateLastUsed");
const QString kUuid = QStringLiteral("uuid");
const QString kTitle = QStringLiteral("title");
const QString kData = QStringLiteral("data");
const QString kChildItems = QStringLiteral("childItems");

QJsonObject freshData()
{
    return QJsonObject{{VHItemData::Fields, QJsonObject()}};
}

// Rebuilds a record and, by recursion, its children. The root has depth 0, so a child at depth 64
// is still decoded and one at 65 gives null, which discards the whole tree.
VHItemPtr itemFromArchive(const QCborValue &archive, int depth)
{
    if (!archive.isMap() || depth > maxChildDepth)
        return nullptr;
    const QCborMap map = archive.toMap();
    auto item = VHItem::create();
    item->setType(VHArchive::integer(map, kType));
    item->setSortIndex(VHArchive::integer(map, kSortIndex));
    item->setDateCreated(VHArchive::integer(map, kDateCreated));
    item->setDateModified(VHArchive::integer(map, kDateModified));
    item->setDateTrashed(VHArchive::integer(map, kDateTrashed));
    item->setDateFavorited(VHArchive::integer(map, kDateFavorited));
    item->setDateLastUsed(VHArchive::integer(map, kDateLastUsed));
    // Replaces the random uuid that create() gave, so the decoded record keeps the archived
    // identity.
    item->setUuid(VHArchive::string(map, kUuid));
    item->setTitle(VHArchive::string(map, kTitle));
    const QCborValue data = map.value(kData);
    // A new item starts with {"fields": {}}, so a record archived without data has to be cleared
    // explicitly or it would come back with an empty "fields" object.
    if (data.isMap())
        item->setData(data.toMap().toJsonObject());
    else
        item->clearData();
    const QCborValue children = map.value(kChildItems);
    if (children.isArray()) {
        const QCborArray array = children.toArray();
        VHItemList list;
        list.reserve(array.size());
        for (const QCborValue &child : array) {
            // A single bad child fails the parent as well, so a caller never receives a tree with
            // silently dropped branches.
            VHItemPtr decoded = itemFromArchive(child, depth + 1);
            if (!decoded)
                return nullptr;
            list.append(std::move(decoded));
        }
        item->setChildItems(list);
    }
    return item;
}

// Gives nullopt both when the type is not offered and when the bytes do not decode; callers treat
// the two alike.
std::optional<QCborValue> pasteboardValue(const QMimeData *mime, const QString &type)
{
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return VHArchive::decode(mime->data(type));
}

} // namespace

VHItem::VHItem() : m_uuid(VHUtils::generateUUID()), m_data(freshData()) {}

VHItemPtr VHItem::create()
{
    return std::make_shared<VHItem>();
}

VHItemPtr VHItem::itemWithTitle(const QString &title, qint64 type, qint64 sortIndex)
{
    auto item = create();
    item->setTitle(title);
    item->setType(type);
    item->setSortIndex(sortIndex);
    // The clock is read once, so both dates are equal even if a second passes in between.
    const qint64 date = now();
    item->setDateCreated(date);
    item->setDateModified(date);
    return item;
}

QString VHItem::uuid() const
{
    std::lock_guard guard(m_lock);
    return m_uuid;
}

void VHItem::setUuid(const QString &uuid)
{
    {
        std::lock_guard guard(m_lock);
        m_uuid = uuid;
    }
    // Counted after the new value is stored. A reader that caches something should take
    // changeCount() before reading the values: a change in between then leaves it with an old
    // count and costs a rebuild, while the reverse order could pair old values with the new count.
    changed();
}

QString VHItem::title() const
{
    std::lock_guard guard(m_lock);
    return m_title;
}

void VHItem::setTitle(const QString &title)
{
    {
        std::lock_guard guard(m_lock);
        m_title = title;
    }
    changed();
}

VHItemPtr VHItem::parentItem() const
{
    std::lock_guard guard(m_lock);
    // The returned shared pointer keeps the parent alive while the caller uses it, even if the
    // tree is released meanwhile.
    return m_parentItem.lock();
}

void VHItem::setParentItem(const VHItemPtr &parent)
{
    {
        std::lock_guard guard(m_lock);
        m_parentItem = parent;
    }
    changed();
}

bool VHItem::hasData() const
{
    std::lock_guard guard(m_lock);
    return m_data.has_value();
}

QJsonObject VHItem::data() const
{
    std::lock_guard guard(m_lock);
    return m_data.value_or(QJsonObject());
}

void VHItem::setData(const QJsonObject &data)
{
    {
        std::lock_guard guard(m_lock);
        m_data = data;
    }
    changed();
}

void VHItem::clearData()
{
    {
        std::lock_guard guard(m_lock);
        m_data.reset();
    }
    changed();
}

QJsonValue VHItem::dataValue(const QString &key) const
{
    std::lock_guard guard(m_lock);
    return m_data ? m_data->value(key) : QJsonValue(QJsonValue::Undefined);
}

void VHItem::setDataValue(const QString &key, const QJsonValue &value)
{
    {
        std::lock_guard guard(m_lock);
        // Starts from an empty object, not from freshData(), so an item that had no data gets just
        // this key and no "fields".
        if (!m_data)
            m_data = QJsonObject();
        m_data->insert(key, value);
    }
    changed();
}

void VHItem::removeDataValue(const QString &key)
{
    {
        std::lock_guard guard(m_lock);
        if (m_data)
            m_data->remove(key);
    }
    changed();
}

QJsonObject VHItem::fields() const
{
    std::lock_guard guard(m_lock);
    return m_data ? m_data->value(VHItemData::Fields).toObject() : QJsonObject();
}

// Works on the copy that fields() takes under the lock, so it must not lock again itself: m_lock
// is not recursive.
QJsonValue VHItem::field(const QString &key) const
{
    return fields().value(key);
}

// Reading, editing and writing back "fields" happen under one lock, so two threads setting
// different keys cannot lose each other's entry. A "fields" value that is not an object reads as
// empty here and is replaced by {key: value}.
void VHItem::setField(const QString &key, const QJsonValue &value)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_data)
            m_data = QJsonObject();
        QJsonObject fields = m_data->value(VHItemData::Fields).toObject();
        fields.insert(key, value);
        // The local object is a separate value, so the edit reaches the record only through this
        // insert.
        m_data->insert(VHItemData::Fields, fields);
    }
    changed();
}

void VHItem::removeField(const QString &key)
{
    {
        std::lock_guard guard(m_lock);
        // With no "fields" object there is nothing to remove, and the early return leaves the
        // change count alone. Removing an absent key from an existing object still counts as a
        // change.
        if (!m_data || !m_data->value(VHItemData::Fields).isObject())
            return;
        QJsonObject fields = m_data->value(VHItemData::Fields).toObject();
        fields.remove(key);
        m_data->insert(VHItemData::Fields, fields);
    }
    changed();
}

QUrl VHItem::previewItemURL() const
{
    std::lock_guard guard(m_lock);
    return m_previewItemURL;
}

void VHItem::setPreviewItemURL(const QUrl &url)
{
    {
        std::lock_guard guard(m_lock);
        m_previewItemURL = url;
    }
    changed();
}

QByteArray VHItem::toJSON(VHError *) const
{
    // A QJsonObject holds JSON values only, so writing cannot fail.
    return QJsonDocument(toDictionary()).toJson(QJsonDocument::Indented);
}

VHItemPtr VHItem::fromJSON(const QByteArray &json, VHError *error)
{
    const std::optional<QJsonObject> object = VHJson::parseObject(json, error);
    if (!object)
        return nullptr;
    // The setters below overwrite what create() filled in, including its random uuid, so a file
    // without one does not gain an invented identity.
    auto item = create();
    item->setType(VHJson::integer(*object, kType));
    item->setSortIndex(VHJson::integer(*object, kSortIndex));
    item->setUuid(VHJson::string(*object, kUuid));
    item->setTitle(VHJson::string(*object, kTitle));
    const std::optional<QJsonObject> data = VHJson::object(*object, kData);
    if (data)
        item->setData(*data);
    else
        item->clearData();
    item->setDateCreated(VHJson::integer(*object, kDateCreated));
    item->setDateModified(VHJson::integer(*object, kDateModified));
    item->setDateTrashed(VHJson::integer(*object, kDateTrashed));
    item->setDateFavorited(VHJson::integer(*object, kDateFavorited));
    item->setDateLastUsed(VHJson::integer(*object, kDateLastUsed));
    return item;
}

QJsonObject VHItem::toDictionary() const
{
    // The integers are read through their atomics before the lock is taken. Below it the members
    // are used directly, since calling title() or data() there would lock m_lock twice. uuid,
    // title and data thus come from one moment, while the integers may be slightly older.
    QJsonObject dictionary{
        {kType, type()},
        {kSortIndex, sortIndex()},
        {kDateCreated, dateCreated()},
        {kDateModified, dateModified()},
        {kDateTrashed, dateTrashed()},
        {kDateFavorited, dateFavorited()},
        {kDateLastUsed, dateLastUsed()},
    };
    std::lock_guard guard(m_lock);
    if (!m_uuid.isNull())
        dictionary.insert(kUuid, m_uuid);
    if (!m_title.isNull())
        dictionary.insert(kTitle, m_title);
    if (m_data)
        dictionary.insert(kData, *m_data);
    return dictionary;
}

// Replaces values instead of merging them: a dictionary without "dateTrashed" sets that date to 0.
// Nine setters run one after another, so the change count rises by 9 and another thread may see
// some new values beside old ones.
void VHItem::updateFromDictionary(const QJsonObject &dictionary)
{
    setType(VHJson::integer(dictionary, kType));
    setSortIndex(VHJson::integer(dictionary, kSortIndex));
    const QString title = VHJson::string(dictionary, kTitle);
    setTitle(title.isNull() ? QStringLiteral("") : title);
    const std::optional<QJsonObject> data = VHJson::object(dictionary, kData);
    if (data)
        setData(*data);
    else
        clearData();
    setDateCreated(VHJson::integer(dictionary, kDateCreated));
    setDateModified(VHJson::integer(dictionary, kDateModified));
    setDateTrashed(VHJson::integer(dictionary, kDateTrashed));
    setDateFavorited(VHJson::integer(dictionary, kDateFavorited));
    setDateLastUsed(VHJson::integer(dictionary, kDateLastUsed));
}

QCborMap VHItem::toArchive() const
{
    QCborMap archive;
    archive.insert(kType, type());
    archive.insert(kSortIndex, sortIndex());
    archive.insert(kDateCreated, dateCreated());
    archive.insert(kDateModified, dateModified());
    archive.insert(kDateTrashed, dateTrashed());
    archive.insert(kDateFavorited, dateFavorited());
    archive.insert(kDateLastUsed, dateLastUsed());
    {
        std::lock_guard guard(m_lock);
        if (!m_uuid.isNull())
            archive.insert(kUuid, m_uuid);
        if (!m_title.isNull())
            archive.insert(kTitle, m_title);
        if (m_data)
            archive.insert(kData, QCborMap::fromJsonObject(*m_data));
    }
    // The lock is released before the children are visited: it does not guard the child list, and
    // no item's lock is held while a child takes its own. Null entries are skipped, and an item
    // without children still writes an empty array.
    QCborArray children;
    for (const VHItemPtr &child : m_childItems) {
        if (child)
            children.append(child->toArchive());
    }
    archive.insert(kChildItems, children);
    return archive;
}

VHItemPtr VHItem::fromArchive(const QCborValue &archive)
{
    return itemFromArchive(archive, 0);
}

QByteArray VHItem::archiveData() const
{
    return VHArchive::encode(toArchive());
}

VHItemPtr VHItem::fromArchiveData(const QByteArray &bytes)
{
    const std::optional<QCborValue> archive = VHArchive::decode(bytes);
    return archive ? fromArchive(*archive) : nullptr;
}

QString VHItem::pasteboardType()
{
    return QStringLiteral("com.varnhollow.VHItem");
}

QMimeData *VHItem::mimeData() const
{
    auto *mime = new QMimeData;
    mime->setData(pasteboardType(), archiveData());
    return mime;
}

// Writes an array even for one item, and an empty list becomes an empty array. listFromMimeData
// accepts both this form and the bare map from the single-item overload.
QMimeData *VHItem::mimeData(const VHItemList &items)
{
    QCborArray archives;
    for (const VHItemPtr &item : items) {
        if (item)
            archives.append(item->toArchive());
    }
    auto *mime = new QMimeData;
    mime->setData(pasteboardType(), VHArchive::encode(archives));
    return mime;
}

VHItemPtr VHItem::fromMimeData(const QMimeData *mime)
{
    const VHItemList items = listFromMimeData(mime);
    // The whole list is decoded first, so a damaged later entry makes this null even when the
    // first item is sound.
    return items.isEmpty() ? nullptr : items.first();
}

VHItemList VHItem::listFromMimeData(const QMimeData *mime)
{
    const std::optional<QCborValue> value = pasteboardValue(mime, pasteboardType());
    if (!value)
        return {};
    if (value->isMap()) {
        VHItemPtr item = fromArchive(*value);
        return item ? VHItemList{item} : VHItemList();
    }
    if (!value->isArray())
        return {};
    VHItemList items;
    for (const QCborValue &archive : value->toArray()) {
        VHItemPtr item = fromArchive(archive);
        // All or nothing: of three archives with the second unreadable, none is returned.
        if (!item)
            return {};
        items.append(std::move(item));
    }
    return items;
}

// Builds the copy from a fresh item, whose random uuid is overwritten below. The seven setters
// leave the copy with a change count of 7 whatever the original's is, so counts of different
// records must not be compared.
VHItemPtr VHItem::copy() const
{
    auto item = create();
    item->setType(type());
    item->setSortIndex(sortIndex());
    item->setDateCreated(dateCreated());
    item->setDateModified(dateModified());
    item->setDateTrashed(dateTrashed());
    item->setDateFavorited(dateFavorited());
    item->setDateLastUsed(dateLastUsed());
    // Holding the original's lock keeps uuid, title, data and parent from one moment. Taking the
    // second lock cannot deadlock, because no other thread knows the new item yet.
    std::lock_guard guard(m_lock);
    // QJsonObject copies are values: editing the copy's data or fields can never
    // reach the original's.
    std::lock_guard copyGuard(item->m_lock);
    item->m_uuid = m_uuid;
    item->m_title = m_title;
    item->m_data = m_data;
    item->m_parentItem = m_parentItem;
    return item;
}

// The other item's title and data are taken out and its lock released before this item's is
// locked. Two items updating from each other therefore cannot deadlock, and passing the item
// itself does not lock one mutex twice.
void VHItem::updateFromItem(const VHItem &other)
{
    QString title;
    std::optional<QJsonObject> data;
    {
        std::lock_guard guard(other.m_lock);
        title = other.m_title;
        data = other.m_data;
    }
    setType(other.type());
    setSortIndex(other.sortIndex());
    setDateCreated(other.dateCreated());
    setDateModified(other.dateModified());
    setDateTrashed(other.dateTrashed());
    setDateFavorited(other.dateFavorited());
    setDateLastUsed(other.dateLastUsed());
    {
        std::lock_guard guard(m_lock);
        // Both are assigned under one lock, so toDictionary() never pairs the new title with the
        // old data, and together they count as one change.
        m_title = title;
        m_data = data;
    }
    changed();
    // Done without the lock and without counting, so callers need the store's lock here, as for
    // other uses of the child list.
    m_childItems.clear();
}

QString VHItem::description() const
{
    const QString text = title();
    // The title is filled in last, so a "%1" inside it is not mistaken for a marker.
    return QStringLiteral("VHItem(0x%1) <%2>")
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(text.isNull() ? QStringLiteral("(null)") : text);
}

qint64 VHItem::now()
{
    return VHClock::wholeSecondsSinceReferenceDate();
}
