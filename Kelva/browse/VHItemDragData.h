#pragma once

#include <QList>
#include <QString>

class QMimeData;

// What an in-app drag of folders or items carries: their uuids, type codes and
// whether each is a favourite, nothing else. A drag's data sits on the X11
// selection, where any program on the display may read it, so it never holds a
// record's title, fields or attachments; the drop target looks the live records
// up in the store by uuid. The favourite flag lets the sidebar tell, while the
// drag hovers, whether a drop on Favorites would change anything; the drop
// itself acts on the records.
//
// Wire form, under the MIME type "com.varnhollow.VHItem": a CBOR array of maps
// {"uuid": text, "type": integer, "favorite": true}, in drag order; "favorite"
// is there only for a favourite.
class VHItemDragData final
{
public:
    struct Entry
    {
        QString uuid;
        qint64 type = 0;
        bool favorite = false;
        bool operator==(const Entry &other) const = default;
    };
    using Entries = QList<Entry>;

    VHItemDragData() = delete;

    static QString mimeType(); // "com.varnhollow.VHItem"

    // A new QMimeData (the caller owns it) carrying `entries`; entries without a
    // uuid cannot be found again and are left out.
    static QMimeData *encode(const Entries &entries);
    // The entries `mime` carries, in drag order. Empty when it carries none or its
    // bytes are malformed in any way (the data may come from another program):
    // a drag is taken whole or not at all.
    static Entries decode(const QMimeData *mime);
    // Whether `mime` offers our type at all (decoding may still refuse it).
    static bool canDecode(const QMimeData *mime);
};
