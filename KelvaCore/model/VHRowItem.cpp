/*
 * Makes rows and carries them to and from CBOR, as plain bytes or as clipboard data. toArchive and
 * fromArchive define the format, and the byte and MIME functions wrap them. One row travels as a
 * bare map and several as an array of maps under the same MIME type, so the reader tells them
 * apart by the shape of the decoded value. Input that does not decode or has the wrong shape gives
 * null or an empty list.
 */
#include "VHRowItem.h"

#include "VHArchive.h"

#include <QCborArray>
#include <QMimeData>

namespace {

// The writer and the reader share these names; changing one would leave that property unread in
// archives already written.
const QString kType = QStringLiteral("type");
const QString kKey = QStringLiteral("key");
const QString kLabel = QStringLiteral("label");
const QString kObjectValue = QStringLiteral("objectValue");
const QString kUserdefined = QStringLiteral("userdefined");
const QString kSavable = QStringLiteral("savable");

} // namespace

VHRowItemPtr VHRowItem::itemWithType(qint64 type, const QString &key, const QString &label,
                                     const QJsonValue &objectValue, bool savable)
{
    auto row = create();
    row->setType(type);
    row->setKey(key);
    row->setLabel(label);
    row->setObjectValue(objectValue);
    row->setSavable(savable);
    return row;
}

QCborMap VHRowItem::toArchive() const
{
    QCborMap archive;
    archive.insert(kType, m_type);
    // Only a null text is left out; an empty one that is not null is still written.
    if (!m_key.isNull())
        archive.insert(kKey, m_key);
    if (!m_label.isNull())
        archive.insert(kLabel, m_label);
    // Leaving out Undefined keeps a row without a value distinct from one holding JSON null, which
    // is written. fromArchive relies on this when it maps an absent member back to Undefined.
    if (!m_objectValue.isUndefined())
        archive.insert(kObjectValue, QCborValue::fromJsonValue(m_objectValue));
    archive.insert(kUserdefined, m_userdefined);
    archive.insert(kSavable, m_savable);
    return archive;
}

VHRowItemPtr VHRowItem::fromArchive(const QCborValue &archive)
{
    if (!archive.isMap())
        return nullptr;
    const QCborMap map = archive.toMap();
    auto row = create();
    row->setType(VHArchive::integer(map, kType));
    row->setKey(VHArchive::string(map, kKey));
    row->setLabel(VHArchive::string(map, kLabel));
    const QCborValue value = map.value(kObjectValue);
    // toJsonValue turns whatever CBOR holds into a JSON value (bytes become text).
    row->setObjectValue(value.isUndefined() ? QJsonValue(QJsonValue::Undefined) : value.toJsonValue());
    row->setUserdefined(VHArchive::boolean(map, kUserdefined));
    row->setSavable(VHArchive::boolean(map, kSavable));
    return row;
}

QByteArray VHRowItem::archiveData() const
{
    return VHArchive::encode(toArchive());
}

VHRowItemPtr VHRowItem::fromArchiveData(const QByteArray &bytes)
{
    const std::optional<QCborValue> archive = VHArchive::decode(bytes);
    return archive ? fromArchive(*archive) : nullptr;
}

QString VHRowItem::pasteboardType()
{
    return QStringLiteral("com.varnhollow.VHRowItem");
}

QMimeData *VHRowItem::mimeData() const
{
    auto *mime = new QMimeData;
    mime->setData(pasteboardType(), archiveData());
    return mime;
}

QMimeData *VHRowItem::mimeData(const VHRowItemList &rows)
{
    QCborArray archives;
    for (const VHRowItemPtr &row : rows) {
        // Null rows are skipped, since the reader gives up the whole list at an element that is
        // not a map.
        if (row)
            archives.append(row->toArchive());
    }
    auto *mime = new QMimeData;
    mime->setData(pasteboardType(), VHArchive::encode(archives));
    return mime;
}

VHRowItemPtr VHRowItem::fromMimeData(const QMimeData *mime)
{
    // The whole list is read before its first row is taken, so one malformed row anywhere gives
    // null here too.
    const VHRowItemList rows = listFromMimeData(mime);
    return rows.isEmpty() ? nullptr : rows.first();
}

VHRowItemList VHRowItem::listFromMimeData(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(pasteboardType()))
        return {};
    const std::optional<QCborValue> value = VHArchive::decode(mime->data(pasteboardType()));
    if (!value)
        return {};
    // The form written by the mimeData of a single row.
    if (value->isMap()) {
        VHRowItemPtr row = fromArchive(*value);
        return row ? VHRowItemList{row} : VHRowItemList();
    }
    if (!value->isArray())
        return {};
    VHRowItemList rows;
    for (const QCborValue &archive : value->toArray()) {
        VHRowItemPtr row = fromArchive(archive);
        // All or nothing: of three archives with a malformed second one, no row is returned rather
        // than two, so a paste never silently loses part of its rows.
        if (!row)
            return {};
        rows.append(std::move(row));
    }
    return rows;
}
