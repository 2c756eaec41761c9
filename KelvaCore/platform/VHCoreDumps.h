#pragma once

#include <QString>

// Keeps key material and decrypted items out of core dumps: the process writes
// no core file when it crashes, and other processes of the same user may not
// attach to it or read its memory through /proc. Both programs call it first
// thing in main(), before anything secret is in memory.
class VHCoreDumps final
{
public:
    VHCoreDumps() = delete;

    // Sets the core size limit (soft and hard) to zero and marks the process as
    // not dumpable. False with the reason when either could not be done.
    static bool disable(QString *error = nullptr);
};
