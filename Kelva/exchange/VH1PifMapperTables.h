#pragma once

#include "VH1PifMapper.h"

#include <QStringView>

// The record types of a 1pif file and how each becomes an item: one mapper
// description per "typeName" (web forms and stand-alone passwords share the
// web-login mapper).
class VH1PifMapperTables final
{
public:
    VH1PifMapperTables() = delete;

    // The mapper of a record type, or nullptr for a type that is not imported.
    static const VH1PifMapper::Spec *specForTypeName(QStringView typeName);
    static std::span<const VH1PifMapper::Spec> specs();
};
