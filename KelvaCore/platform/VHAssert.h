#pragma once

// Stops the program on a programming error. Unlike Q_ASSERT it stays in release
// builds: a store that runs on without its storage type, or with a null uuid, can
// write where it must not. Never use it on data from files, archives, IPC, HTTP
// or the clipboard: such data is validated and rejected with an error instead.
#define VH_ASSERT(condition, text)                                                                 \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::vhAssertFailed(text, __FILE__, __LINE__);                                            \
    } while (false)

[[noreturn]] void vhAssertFailed(const char *text, const char *file, int line);
