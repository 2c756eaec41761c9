#pragma once

// A property a fuzz target holds to: when it fails, the run stops at this input
// (libFuzzer keeps it as a crash), in every build type.
inline void fuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}
