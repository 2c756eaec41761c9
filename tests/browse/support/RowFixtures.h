/*
 * Builds item rows from literal values and flattens a row list back into one string, so an
 * expected order can be written as text: letterRows("CAB") passed to uuidsOf gives "C A B".
 */
#pragma once

#include "VHItemRow.h"

#include <QStringList>

// Rows made directly, without a store.
struct RowSpec
{
    // Has no default: a spec that omits it holds a null pointer, which becomes a null string.
    const char *uuid;
    const char *title = "";
    qint64 type = 1001;
    qint64 sortIndex = 0;
    qint64 created = 0;
    qint64 modified = 0;
};

inline VHItemRow makeRow(const RowSpec &spec)
{
    VHItemRow::Source source;
    source.uuid = QString::fromUtf8(spec.uuid);
    source.title = QString::fromUtf8(spec.title);
    source.type = spec.type;
    source.sortIndex = spec.sortIndex;
    source.dateCreated = spec.created;
    source.dateModified = spec.modified;
    return VHItemRow(source);
}

inline VHItemRows makeRows(std::initializer_list<RowSpec> specs)
{
    VHItemRows rows;
    for (const RowSpec &spec : specs)
        rows.append(makeRow(spec));
    return rows;
}

// Rows "A".."Z"-like from a string of one-letter uuids, titled after them.
inline VHItemRows letterRows(const char *letters, const char *titleSuffix = "")
{
    VHItemRows rows;
    // Goes byte by byte: a two-byte UTF-8 character would make two rows, and a repeated letter
    // repeats its uuid.
    for (const char *c = letters; *c; ++c) {
        VHItemRow::Source source;
        source.uuid = QString(QLatin1Char(*c));
        source.title = source.uuid + QString::fromUtf8(titleSuffix);
        source.type = 1001;
        rows.append(VHItemRow(source));
    }
    return rows;
}

inline QString uuidsOf(const VHItemRows &rows)
{
    QStringList uuids;
    for (const VHItemRow &row : rows)
        uuids.append(row.uuid());
    // No rows give an empty string.
    return uuids.join(QLatin1Char(' '));
}
