#pragma once

#include "MASShortcut.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MASHotKeyBackend;

// The process-wide table of global hot keys, keyed by the shortcut's description.
// Every change runs on the GUI thread: an add from another thread waits for the
// GUI thread to do it (so never call it from a thread the GUI thread waits on),
// a removal from another thread is queued there. Hot-key ids start at 1 and are
// never reused. The backend's press delivery is installed by the first
// registration attempt and removed when a removal leaves the table empty.
class MASHotKeyRegistry final
{
public:
    MASHotKeyRegistry() = delete;

    static std::optional<QString> add(const MASShortcut &shortcut, std::function<void()> handler,
                                      VHError *error = nullptr);
    static void remove(const QString &identifier); // a null identifier does nothing

    // Another program's hold on the combination; our own registrations never count.
    static std::optional<bool> isTakenBySystem(const MASShortcut &shortcut);

    // Inspection, for tests and logs (GUI thread).
    static QStringList identifiers();
    static quint32 hotKeyId(const QString &identifier); // 0 when not registered
    static bool isHandlerInstalled();

    // Tests: replace the platform backend (nullptr puts the X11 one back).
    // Only while the table is empty.
    static void setBackendForTesting(std::unique_ptr<MASHotKeyBackend> backend);
};
