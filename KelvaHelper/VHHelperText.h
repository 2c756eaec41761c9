#pragma once

#include <QString>

// The helper's titles mark their bold word with brackets ("sign in to [Kelva]").
namespace VHHelperText {

// Rich text: each bracketed run in the bold title font, the brackets removed,
// everything else escaped.
QString decorated(const QString &text);
// The same text without brackets, for accessible names.
QString plain(const QString &text);

} // namespace VHHelperText
