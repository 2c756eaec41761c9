#pragma once

#include <QIcon>
#include <QString>

// The images that folders and item types name (VHItemRow::imageName(),
// VHItemDescriptor::imageName()), drawn from the desktop's icon theme, with a
// generic icon of the widget style where the theme has none. GUI thread only.
namespace VHNamedImage {

// A null icon for an empty or unknown name.
QIcon icon(const QString &name);

} // namespace VHNamedImage
