/*
 * Turns a list of entries into CBOR drag data and back. encode() and decode() share the three map
 * keys and the MIME type, so a change to any of these must suit both directions. Writing skips an
 * unusable entry, while reading rejects the whole list at the first element that breaks a rule.
 */
#include "VHItemDragData.h"

#include "VHArchive.h"

#include <QCborArray>
#include <QCborMap>
#include <QMimeData>

namespace {

const QString uuidKey = QStringLiteral("uuid");
const QString typeKey = QStringLiteral("type");
const QString favoriteKey = QStringLiteral("favorite");

// A drag names records, and a record's uuid is 36 characters; anything far longer
// is not ours.
constexpr qsizetype maxUuidLength = 128;

} // namespace

QString VHItemDragData::mimeType()
{
    return QStringLiteral("com.varnhollow.VHItem");
}

QMimeData *VHItemDragData::encode(const Entries &entries)
{
    QCborArray array;
    for (const Entry &entry : entries) {
        if (entry.uuid.isEmpty())
            continue;
        QCborMap map;
        map.insert(uuidKey, entry.uuid);
        map.insert(typeKey, entry.type);
        // Written only when true; decode() finds the key undefined otherwise and reads that as
        // false.
        if (entry.favorite)
            map.insert(favoriteKey, true);
        array.append(map);
    }
    auto *mime = new QMimeData;
    mime->setData(mimeType(), VHArchive::encode(array));
    return mime;
}

bool VHItemDragData::canDecode(const QMimeData *mime)
{
    return mime && mime->hasFormat(mimeType());
}

VHItemDragData::Entries VHItemDragData::decode(const QMimeData *mime)
{
    if (!canDecode(mime))
        return {};
    // Two levels: the array and its maps.
    VHArchiveLimits limits;
    limits.maxDepth = 2;
    // The depth limit makes nested values inside an entry fail here, before the loop looks at
    // types.
    const std::optional<QCborValue> value = VHArchive::decode(mime->data(mimeType()), limits);
    if (!value || !value->isArray())
        return {};
    Entries entries;
    const QCborArray array = value->toArray();
    entries.reserve(array.size());
    for (const QCborValue &element : array) {
        if (!element.isMap())
            return {};
        const QCborMap map = element.toMap();
        const QCborValue uuid = map.value(uuidKey);
        const QCborValue type = map.value(typeKey);
        const QCborValue favorite = map.value(favoriteKey);
        // An explicit false passes too, but a number or text under the favorite key refuses the
        // drag. Keys other than these three are ignored.
        if (!uuid.isString() || !type.isInteger() || !(favorite.isUndefined() || favorite.isBool()))
            return {};
        Entry entry{uuid.toString(), type.toInteger(), favorite.isTrue()};
        if (entry.uuid.isEmpty() || entry.uuid.size() > maxUuidLength)
            return {};
        entries.append(std::move(entry));
    }
    return entries;
}
