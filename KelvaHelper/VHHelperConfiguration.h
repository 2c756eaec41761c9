#pragma once

#include "VHDatabaseTypes.h"

#include <QCborMap>
#include <QString>

#include <functional>

class Defaults;

// The settings the main program pushes (doChangeConfiguration), applied to the
// helper's defaults. Every value is checked for its type: a value of the wrong
// type is logged and skipped, never stored. The storage settings are applied
// only when they name another location than the stored one (a move between two
// chosen folders counts); iCloud storage, which this platform cannot have, is
// ignored with a log line.
class VHHelperConfiguration final
{
public:
    struct Effects
    {
        // The storage location changed; the defaults already hold it.
        std::function<void(VHDatabaseStorageType type, const QString &folder)> storageChanged;
        // The stored location was named again (the main program does so at every
        // start and right after it made a database there).
        std::function<void()> storageRepeated;
        // "ShortcutKeyAutoLogin" was stored.
        std::function<void()> shortcutChanged;
    };

    VHHelperConfiguration() = delete;

    static void apply(const QCborMap &configuration, Defaults &defaults, const Effects &effects);
};
