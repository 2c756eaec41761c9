#include "VHCoreDumps.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

bool VHCoreDumps::disable(QString *error)
{
    QStringList failures;
    const rlimit none {0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        failures.append(QStringLiteral("core size limit: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A core piped to a crash collector is not bound by the size limit; a process
    // that is not dumpable gets no core at all.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        failures.append(QStringLiteral("not dumpable: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (error)
        *error = failures.join(QStringLiteral("; "));
    return failures.isEmpty();
}
