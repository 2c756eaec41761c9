#pragma once

#include "VH1PifMapper.h"

#include <QStringView>

// Web forms and stand-alone passwords become web logins: the form fields give
// the username and password, the record's addresses the URLs, and the section
// fields custom entries.
class VH1PifWebLogin final
{
public:
    VH1PifWebLogin() = delete;

    static VH1PifMapper::Spec spec(QStringView typeName);
};
