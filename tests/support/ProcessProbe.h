#pragma once

#include <QString>
#include <QtGlobal>

// What a test may learn of another process of its own user, as any program of
// that user may (Kelva and KelvaHelper are not dumpable: most of /proc/<pid> is
// closed to their user).
namespace ProcessProbe {
// The process listening on the local socket at `path`; -1 when none answers.
qint64 socketPeer(const QString &path);
// Running, and not only a zombie waiting for its parent.
bool isRunning(qint64 pid);
} // namespace ProcessProbe
