#pragma once

#include "VHItem.h"

#include <QList>
#include <QStringList>

// One item an importer built from a foreign file, not yet in the store: the
// caller files it into the standard folder of `folderType` (a VHFolderType)
// and saves it.
struct VHImportedItem
{
    VHItemPtr item;
    qint64 folderType = 0;
};

// What an importer made of one file. Building touches no store, so it can run
// without the store's lock; only filing and saving the items needs it.
struct VHImportResult
{
    QList<VHImportedItem> items; // in the order of the file
    int skippedRecords = 0; // records that could not be read (broken, truncated, not an object)
    int unknownRecords = 0; // readable records of a kind the importer does not take
    // Records imported without parts that are there but could not be read (a
    // title that is a list), with what those were for the first few.
    int incompleteRecords = 0;
    QStringList incompleteReasons;
    // Why records were skipped, in words and with where they are ("the record on
    // line 3 has 9 fields where the header names 8"): the first few only, so
    // that a file of a million broken rows does not give a million lines.
    QStringList skipReasons;
    static constexpr qsizetype MaxSkipReasons = 3;

    void skip(const QString &reason)
    {
        ++skippedRecords;
        addReason(reason);
    }
    void skipUnknown(const QString &reason)
    {
        ++unknownRecords;
        addReason(reason);
    }
    void importInPart(const QString &reason)
    {
        ++incompleteRecords;
        if (incompleteReasons.size() < MaxSkipReasons)
            incompleteReasons.append(reason);
    }
    void addReason(const QString &reason)
    {
        if (skipReasons.size() < MaxSkipReasons)
            skipReasons.append(reason);
    }
};
