/*
 * Reports a failed assertion on stderr, then aborts the process.
 */
#include "VHAssert.h"

#include <cstdio>
#include <cstdlib>

void vhAssertFailed(const char *text, const char *file, int line)
{
    std::fprintf(stderr, "%s (%s:%d)\n", text, file, line);
    std::fflush(stderr);
    std::abort();
}
