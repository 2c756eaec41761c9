#pragma once

#include "VHError.h"

#include <QByteArray>
#include <QCborMap>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QMimeData;
class VHItem;
using VHItemPtr = std::shared_ptr<VHItem>;
using VHItemList = QList<VHItemPtr>;

// The one record of the system: folders (type 1-999), catalogue items (1001 and
// above) and attachments (type 0). Equality is identity; code that matches items
// across reloads compares uuid().
//
// A record may lack a uuid, a title or data (a file can say so); every operation
// copes with that. Dates are whole seconds since 2001-01-01 00:00:00 UTC, 0 = unset.
//
// Threads: every property is read and written atomically on its own (an internal
// lock for the object-valued ones), so a reader never sees a half-replaced value. The child list
// is a plain container: callers coordinate through the store's lock.
class VHItem final : public std::enable_shared_from_this<VHItem>
{
public:
    // A fresh uuid, data = {"fields": {}}, no children, everything else 0/none.
    VHItem();
    Q_DISABLE_COPY_MOVE(VHItem)

    static VHItemPtr create();
    // dateCreated = dateModified = now().
    static VHItemPtr itemWithTitle(const QString &title, qint64 type = 0, qint64 sortIndex = 0);

    QString uuid() const;           // null QString = none
    void setUuid(const QString &uuid);
    qint64 type() const { return m_type.load(std::memory_order_relaxed); }
    void setType(qint64 type) { m_type.store(type, std::memory_order_relaxed); changed(); }
    QString title() const;          // null QString = none
    void setTitle(const QString &title);
    qint64 sortIndex() const { return m_sortIndex.load(std::memory_order_relaxed); }
    void setSortIndex(qint64 sortIndex) { m_sortIndex.store(sortIndex, std::memory_order_relaxed); changed(); }
    qint64 dateCreated() const { return m_dateCreated.load(std::memory_order_relaxed); }
    void setDateCreated(qint64 date) { m_dateCreated.store(date, std::memory_order_relaxed); changed(); }
    qint64 dateModified() const { return m_dateModified.load(std::memory_order_relaxed); }
    void setDateModified(qint64 date) { m_dateModified.store(date, std::memory_order_relaxed); changed(); }
    qint64 dateTrashed() const { return m_dateTrashed.load(std::memory_order_relaxed); }
    void setDateTrashed(qint64 date) { m_dateTrashed.store(date, std::memory_order_relaxed); changed(); }
    qint64 dateFavorited() const { return m_dateFavorited.load(std::memory_order_relaxed); }
    void setDateFavorited(qint64 date) { m_dateFavorited.store(date, std::memory_order_relaxed); changed(); }
    qint64 dateLastUsed() const { return m_dateLastUsed.load(std::memory_order_relaxed); }
    void setDateLastUsed(qint64 date) { m_dateLastUsed.store(date, std::memory_order_relaxed); changed(); }

    // Weak: null when the item has no parent or the parent is gone. No operation
    // of VHItem links parent and child; tree builders set both sides.
    VHItemPtr parentItem() const;
    void setParentItem(const VHItemPtr &parent);
    const VHItemList &childItems() const { return m_childItems; }
    VHItemList &childItems() { return m_childItems; }
    void setChildItems(const VHItemList &children) { m_childItems = children; }

    // The item's content (JSON values only); "fields" maps row keys to values.
    bool hasData() const;
    QJsonObject data() const;       // empty object when the item has none
    void setData(const QJsonObject &data);
    void clearData();
    QJsonValue dataValue(const QString &key) const;         // Undefined when absent
    void setDataValue(const QString &key, const QJsonValue &value); // makes data when none
    void removeDataValue(const QString &key);
    QJsonObject fields() const;     // empty when absent or not an object
    QJsonValue field(const QString &key) const;             // Undefined when absent
    void setField(const QString &key, const QJsonValue &value); // makes data and "fields" when missing
    void removeField(const QString &key);

    // Transient state, never serialised.
    bool isNewItem() const { return m_newItem.load(std::memory_order_relaxed); }
    void setNewItem(bool on) { m_newItem.store(on, std::memory_order_relaxed); changed(); }
    bool isCached() const { return m_cached.load(std::memory_order_relaxed); }
    void setCached(bool on) { m_cached.store(on, std::memory_order_relaxed); }
    QUrl previewItemURL() const;
    void setPreviewItemURL(const QUrl &url);

    // JSON form (an item file): the seven integers, then "uuid", "title" and "data"
    // when present. Reading rejects text that is not a JSON object (null + error);
    // a member of the wrong type reads as absent (0 for integers).
    QByteArray toJSON(VHError *error = nullptr) const;
    static VHItemPtr fromJSON(const QByteArray &json, VHError *error = nullptr);

    // Dictionary form (browser extensions, importers): the same members.
    // updateFromDictionary never touches uuid, parent, children or flags; a missing
    // "title" gives "" and a missing "data" gives none.
    QJsonObject toDictionary() const;
    void updateFromDictionary(const QJsonObject &dictionary);

    // Keyed archive, children included (decoded children carry no parent link).
    // fromArchive gives null unless the value is a map whose children are maps.
    QCborMap toArchive() const;
    static VHItemPtr fromArchive(const QCborValue &archive);
    QByteArray archiveData() const;
    static VHItemPtr fromArchiveData(const QByteArray &bytes); // bounded; null on malformed bytes

    // Clipboard and drag and drop: one MIME type carrying the item's archive (or an
    // array of item archives for several items).
    static QString pasteboardType(); // "com.varnhollow.VHItem"
    QMimeData *mimeData() const;     // caller owns
    static QMimeData *mimeData(const VHItemList &items);
    static VHItemPtr fromMimeData(const QMimeData *mime); // the first item, or null
    static VHItemList listFromMimeData(const QMimeData *mime);

    // A new record with the same uuid, title, type, sortIndex, dates and parent, an
    // independent copy of data, no children and no transient flags.
    VHItemPtr copy() const;
    // Takes over type, sortIndex, title, data (a copy) and the dates, and empties the
    // child list; uuid, parent and flags stay.
    void updateFromItem(const VHItem &other);

    // "VHItem(0x...) <title>", for logs.
    QString description() const;

    // Whole seconds since 2001-01-01 00:00:00 UTC, truncated toward zero, from VHClock.
    static qint64 now();

    // Counts every change of a property (not of the child list), so that what
    // was built from a record can tell whether it still holds without reading
    // and comparing its values: unchanged while the count is.
    quint64 changeCount() const { return m_changes.load(std::memory_order_acquire); }

private:
    void changed() { m_changes.fetch_add(1, std::memory_order_acq_rel); }

    mutable std::mutex m_lock;
    QString m_uuid;
    QString m_title;
    std::optional<QJsonObject> m_data;
    std::weak_ptr<VHItem> m_parentItem;
    QUrl m_previewItemURL;
    VHItemList m_childItems;
    std::atomic<qint64> m_type = 0;
    std::atomic<qint64> m_sortIndex = 0;
    std::atomic<qint64> m_dateCreated = 0;
    std::atomic<qint64> m_dateModified = 0;
    std::atomic<qint64> m_dateTrashed = 0;
    std::atomic<qint64> m_dateFavorited = 0;
    std::atomic<qint64> m_dateLastUsed = 0;
    std::atomic<bool> m_newItem = false;
    std::atomic<bool> m_cached = false;
    std::atomic<quint64> m_changes = 0;
};
