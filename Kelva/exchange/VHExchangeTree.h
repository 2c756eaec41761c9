#pragma once

#include "VHItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The exchange tree: the whole database as plain files under one root, zipped
// into a ".klvexp" archive or written as a folder package. Paths relative to
// the root, with {F} a folder's uuid and {I} an item's uuid:
//
//   {F}.item           the folder's JSON form       every folder but Trash and Favorites
//   {F}/               the folder's items           also when it has none
//   {F}/{I}.item       the item's JSON form         every untrashed item
//   {F}/{I}/           the item's attachments       only when it has any
//   {F}/{I}/{name}     one decrypted attachment     named by its file name; a name
//                                                   taken already gets " 2", " 3"...
//
// Everything in it is clear text.
class VHExchangeTree final
{
public:
    enum class Kind { FolderFile, FolderDirectory, ItemFile, ItemDirectory, Body };

    struct Entry
    {
        Kind kind = Kind::FolderFile;
        QString name;       // relative path; directories end with "/"
        QByteArray bytes;   // the JSON form, for the two kinds of ".item" file
        VHItemPtr attachment; // for a body: its record, linked to its item and folder
        qint64 dateModified = 0;
    };

    struct Plan
    {
        QList<Entry> entries; // folders in the store's order, each followed by its items
        int folders = 0;
        int items = 0;
        int attachments = 0;
        int unnamedAttachments = 0; // attachments whose file name names no file: left out
    };

    VHExchangeTree() = delete;

    static QString extension() { return QStringLiteral("klvexp"); }

    // The tree of `folders` (the store's folders with their items and
    // attachments, as VHDatabase::snapshot() gives them).
    static Plan plan(const VHItemList &folders);

    // The entry names of the tree.
    static QString folderFile(const QString &folder);
    static QString folderDirectory(const QString &folder);
    static QString itemFile(const QString &folder, const QString &item);
    static QString itemDirectory(const QString &folder, const QString &item);

    // True for folder types whose folders travel (not Trash, Favorites or the
    // search row).
    static bool isExportedFolderType(qint64 type);
    // True for item types whose children are attachments (albums and folders of files).
    static bool holdsAttachments(qint64 type);

    // An attachment's file name as it comes into the store: control, format
    // (bidirectional overrides, zero-width marks) and line-separator characters
    // are removed, so that "invoice\u202Efdp.exe" shows as what it is,
    // "invoicefdp.exe". Empty when nothing usable is left.
    static QString importedFileName(const QString &name);
    // A name for a log line: the same characters shown as \uXXXX escapes, so a
    // name cannot fake or break lines of the log.
    static QString printableName(const QString &name);
};
