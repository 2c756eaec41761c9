#pragma once

#include <QIcon>
#include <QString>

// The images that folders and item types name (VHItemRow::imageName(),
// VHItemDescriptor::imageName()), drawn from the desktop's icon theme, with an
// image that Kelva ships where the theme has none. GUI thread only.
namespace VHNamedImage {

// A null icon for an empty name; a plain page for a name the table lacks.
QIcon icon(const QString &name);

} // namespace VHNamedImage
