#pragma once

#include "VH1PifMapper.h"
#include "VHTypes.h"

// The building blocks of the 1pif record tables, shared by the files that hold
// them (VH1PifWebLogin, VH1PifPersonalSpecs, VH1PifAccountSpecs).
namespace VH1PifRules {

using Rule = VH1PifMapper::Rule;
using CodeTable = VH1PifMapper::CodeTable;
using DateStep = VH1PifMapper::DateStep;
using Target = VH1PifMapper::Target;
using Conversion = VH1PifMapper::Conversion;
using Shapes = VH1PifMapper::Shapes;
using Spec = VH1PifMapper::Spec;

// Rows of the tables, written as the mapping reads: source, then where it goes.
constexpr Rule field(QStringView source, QStringView key, Conversion conversion = Conversion::None,
    const CodeTable *codes = nullptr)
{
    return { source, Target::Field, key, 0, conversion, codes, nullptr };
}

constexpr Rule fieldCodes(QStringView source, QStringView key, const CodeTable &codes)
{
    return field(source, key, Conversion::Codes, &codes);
}

constexpr Rule entry(QStringView source, qint64 rowType, QStringView label, const CodeTable *codes = nullptr)
{
    return { source, Target::Entry, label, rowType, codes ? Conversion::Codes : Conversion::None, codes,
        nullptr };
}

constexpr Rule hold(QStringView source, QStringView name)
{
    return { source, Target::Hold, name, 0, Conversion::None, nullptr, nullptr };
}

constexpr Rule hook(QStringView source, VH1PifMapper::Hook hook, QStringView label = {}, qint64 rowType = 0)
{
    return { source, Target::Hook, label, rowType, Conversion::None, nullptr, hook };
}

// A date from held year, month and day ("1" when `day` is empty).
constexpr DateStep dateToField(QStringView year, QStringView month, QStringView day, QStringView key)
{
    return { year, month, day, Target::Field, key, 0 };
}

constexpr DateStep dateToEntry(QStringView year, QStringView month, QStringView day, QStringView label)
{
    return { year, month, day, Target::Entry, label, VHRowTypeDate };
}

// A date from one held "YYYYMM" text.
constexpr DateStep yearMonthToField(QStringView held, QStringView key)
{
    return { held, {}, {}, Target::Field, key, 0 };
}

// An absent or null value as empty text, as the item keeps such fields.
inline QJsonValue orEmptyText(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ? QJsonValue(QLatin1String("")) : value;
}

// The mapper of a record type, before its tables and hooks are filled in.
inline Spec makeSpec(QStringView typeName, qint64 folderType, qint64 itemType, Shapes shapes)
{
    Spec spec;
    spec.typeName = typeName;
    spec.folderType = folderType;
    spec.itemType = itemType;
    spec.shapes = shapes;
    return spec;
}

inline Spec sectionsElseFlat(QStringView typeName, qint64 folderType, qint64 itemType,
    std::span<const Rule> sections, std::span<const Rule> flat)
{
    Spec spec = makeSpec(typeName, folderType, itemType, Shapes::SectionsElseFlat);
    spec.sections = sections;
    spec.flat = flat;
    return spec;
}

} // namespace VH1PifRules
