#pragma once

#include <QString>

// What a test may learn of a running KelvaHelper over its link socket, as the
// main program learns it.
namespace HelperProbe {
// The password the helper at `socket` hands a main program that asks for it;
// empty while it is locked or none answers.
QString passwordGiven(const QString &socket);
} // namespace HelperProbe
