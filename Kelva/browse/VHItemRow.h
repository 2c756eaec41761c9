#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include "VHItem.h"

// What a list shows of one folder or item: an immutable value, built off the GUI
// thread from the store and handed to the GUI thread. Lists keep these values and
// never pointers into the store's records, which the update thread refreshes in
// place.
//
// Building is split in two so the store's lock is held only for copying:
// capture() copies the record's properties (under the lock; cheap, the strings and
// the fields object are shared, not deep-copied), and the constructor works out
// the info line and the sort key afterwards, outside the lock.
class VHItemRow final
{
    Q_DECLARE_TR_FUNCTIONS(VHItemRow)

public:
    // The record's properties as read under the store's lock.
    struct Source
    {
        QString uuid;
        QString title;
        QString parentUuid;
        QJsonObject fields;
        qint64 type = 0;
        qint64 sortIndex = 0;
        qint64 dateCreated = 0;
        qint64 dateModified = 0;
        qint64 dateTrashed = 0;
        qint64 dateFavorited = 0;
        qsizetype childCount = 0;
        bool newItem = false;
    };

    VHItemRow() = default;
    explicit VHItemRow(const Source &source);

    // Copies what a row needs of `item`. The caller holds the store's lock when
    // the record belongs to the store (its child list is read).
    static Source capture(const VHItem &item);
    // The same without the child count: only the record's properties, which may
    // be read without the store's lock.
    static Source captureProperties(const VHItem &item);
    static VHItemRow fromItem(const VHItem &item) { return VHItemRow(capture(item)); }

    const QString &uuid() const { return m_uuid; }
    const QString &title() const { return m_title; } // as stored; may be empty
    const QString &parentUuid() const { return m_parentUuid; }
    // The grey second line of an item row; empty for folders.
    const QString &info() const { return m_info; }
    // The image that stands for the row (a folder's or an item type's), empty when none.
    const QString &imageName() const { return m_imageName; }
    // A web login's address as stored (its site's icon is fetched from it, and a
    // double click opens it); empty for other types.
    const QString &url() const { return m_url; }
    // Whether the item has a password to copy (a non-empty "password" field).
    bool hasPassword() const { return m_hasPassword; }
    // A software licence: the icon of the installed application its title names
    // (a theme name or a path), empty when none is installed under that name.
    const QString &applicationIcon() const { return m_applicationIcon; }
    qint64 type() const { return m_type; }
    qint64 sortIndex() const { return m_sortIndex; }
    qint64 dateCreated() const { return m_dateCreated; }
    qint64 dateModified() const { return m_dateModified; }
    qint64 dateTrashed() const { return m_dateTrashed; }
    qint64 dateFavorited() const { return m_dateFavorited; }
    qsizetype childCount() const { return m_childCount; }
    bool isFolder() const;
    bool isTrashed() const { return m_dateTrashed != 0; }
    bool isFavorite() const { return m_dateFavorited != 0; }
    bool isNewItem() const { return m_newItem; }
    // The title in the form titles are ordered by: case-folded, so "alpha" comes
    // before "Beta".
    const QString &titleKey() const { return m_titleKey; }

    // A new record with the row's identity (uuid, type, title, dates, the
    // unsaved mark) and no fields: for panes that load the stored record
    // themselves off the GUI thread and only need to know which one.
    VHItemPtr record() const;
    // The same row under another title (an edit shown before the store has it).
    VHItemRow withTitle(const QString &title) const;

    // What the sidebar shows for a folder: Trash and Favorites show their fixed,
    // translated words whatever their stored titles are.
    QString folderTitle() const;
    // The image of a folder type, empty for types without one.
    static QString folderImageName(qint64 folderType);

    bool operator==(const VHItemRow &other) const = default;

private:
    QString m_uuid;
    QString m_title;
    QString m_parentUuid;
    QString m_info;
    QString m_imageName;
    QString m_titleKey;
    QString m_url;
    QString m_applicationIcon;
    qint64 m_type = 0;
    qint64 m_sortIndex = 0;
    qint64 m_dateCreated = 0;
    qint64 m_dateModified = 0;
    qint64 m_dateTrashed = 0;
    qint64 m_dateFavorited = 0;
    qsizetype m_childCount = 0;
    bool m_newItem = false;
    bool m_hasPassword = false;
};

// Its members are all relocatable (implicitly shared strings and integers), so
// lists of rows move them with memmove when rows are inserted, removed or moved.
Q_DECLARE_TYPEINFO(VHItemRow, Q_RELOCATABLE_TYPE);

using VHItemRows = QList<VHItemRow>;

Q_DECLARE_METATYPE(VHItemRow)
