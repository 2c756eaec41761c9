/*
 * Keeps one process-wide table of hot keys and routes each press from the backend to the handler
 * registered under its id. Public calls that change the table hop to the application's thread,
 * where the add and remove helpers do the work, so the table needs no lock. The backend's delivery
 * is installed before the first hot key is created, and is taken down only after the last one has
 * been released.
 */
#include "MASHotKeyRegistry.h"

#include "MASHotKeyBackend.h"
#include "MASShortcutHotKey.h"
#include "MASX11HotKeyBackend.h"

#include "VHAssert.h"

#include <QCoreApplication>
#include <QMap>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Touched on the GUI thread only. The backends are declared before the hot keys:
// a hot key still registered when the process ends lets go of its grab in the
// registry's destructor, and its backend must outlive it.
struct Registry
{
    MASX11HotKeyBackend x11;
    std::unique_ptr<MASHotKeyBackend> testBackend;
    QMap<QString, std::shared_ptr<MASShortcutHotKey>> hotKeys;
    quint32 lastId = 0;
    bool handlerInstalled = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// A test backend wins over the X11 one while it is set.
MASHotKeyBackend &backend()
{
    Registry &r = registry();
    if (r.testBackend)
        return *r.testBackend;
    return r.x11;
}

// Without an application object there is no GUI thread, so the answer is false.
bool onGuiThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The table is keyed by description, so the id is found by a scan. An id with no entry is ignored,
// as for a press that arrives after its hot key was removed.
void dispatchPress(quint32 id)
{
    std::function<void()> handler;
    for (const auto &hotKey : std::as_const(registry().hotKeys)) {
        if (hotKey->carbonHotKeyID() == id) {
            handler = hotKey->handler(); // a copy: the handler may remove its own hot key
            break;
        }
    }
    // Called after the loop has ended, so a handler that adds or removes hot keys cannot disturb
    // the iteration.
    if (handler)
        handler();
}

std::optional<QString> addOnGuiThread(const MASShortcut &shortcut, std::function<void()> handler, VHError *error)
{
    Registry &r = registry();
    // The description is the identity: two shortcuts with the same description count as
    // duplicates.
    const QString identifier = shortcut.description();
    if (r.hotKeys.contains(identifier)) {
        vhSetError(error, {u"MASShortcut"_s, 1, u"The shortcut is already registered"_s});
        return std::nullopt;
    }
    if (!r.handlerInstalled) {
        if (!backend().install(&dispatchPress)) {
            vhSetError(error, {u"MASShortcut"_s, 2, u"Global hot keys are not available on this platform"_s});
            return std::nullopt;
        }
        r.handlerInstalled = true;
    }
    // An id is used up even when the registration fails: if the first attempt gets 1 and is
    // refused, the next gets 2. Counting before use keeps 0 free to mean "not registered".
    const quint32 id = ++r.lastId;
    std::unique_ptr<MASShortcutHotKey> hotKey = MASShortcutHotKey::create(backend(), id, shortcut,
                                                                          std::move(handler), error);
    if (!hotKey)
        return std::nullopt;
    r.hotKeys.insert(identifier, std::shared_ptr<MASShortcutHotKey>(std::move(hotKey)));
    return identifier;
}

void removeOnGuiThread(const QString &identifier)
{
    Registry &r = registry();
    // Take the entry out before it unregisters, so the table is consistent meanwhile.
    std::shared_ptr<MASShortcutHotKey> removed = r.hotKeys.take(identifier);
    // The entry lets go of its hot key here, while the backend's delivery is still installed.
    removed.reset();
    if (r.hotKeys.isEmpty() && r.handlerInstalled) {
        backend().uninstall();
        r.handlerInstalled = false;
    }
}

} // namespace

std::optional<QString> MASHotKeyRegistry::add(const MASShortcut &shortcut, std::function<void()> handler,
                                              VHError *error)
{
    auto *app = QCoreApplication::instance();
    if (!app) {
        vhSetError(error, {u"MASShortcut"_s, 2, u"No application object"_s});
        return std::nullopt;
    }
    // Must run directly: a blocking queued call from the GUI thread to itself would deadlock.
    if (onGuiThread())
        return addOnGuiThread(shortcut, std::move(handler), error);
    std::optional<QString> result;
    VHError failure;
    // Capturing locals by reference works because this thread waits until the lambda has run. The
    // failure is collected locally and handed on only when there is no result.
    QMetaObject::invokeMethod(
        app, [&] { result = addOnGuiThread(shortcut, std::move(handler), &failure); },
        Qt::BlockingQueuedConnection);
    if (!result)
        vhSetError(error, failure);
    return result;
}

void MASHotKeyRegistry::remove(const QString &identifier)
{
    if (identifier.isNull())
        return;
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    // The queued removal does not wait, so it captures the identifier by value; the hot key may
    // still fire until the GUI thread gets to it.
    if (onGuiThread())
        removeOnGuiThread(identifier);
    else
        QMetaObject::invokeMethod(app, [identifier] { removeOnGuiThread(identifier); }, Qt::QueuedConnection);
}

std::optional<bool> MASHotKeyRegistry::isTakenBySystem(const MASShortcut &shortcut)
{
    // The table may be read on the GUI thread only, so other threads get "cannot tell".
    if (!onGuiThread())
        return std::nullopt;
    for (const auto &hotKey : std::as_const(registry().hotKeys)) {
        if (hotKey->shortcut() == shortcut)
            return false;
    }
    return backend().isTakenElsewhere(shortcut);
}

QStringList MASHotKeyRegistry::identifiers()
{
    return registry().hotKeys.keys();
}

quint32 MASHotKeyRegistry::hotKeyId(const QString &identifier)
{
    const auto hotKey = registry().hotKeys.value(identifier);
    return hotKey ? hotKey->carbonHotKeyID() : 0;
}

bool MASHotKeyRegistry::isHandlerInstalled()
{
    return registry().handlerInstalled;
}

void MASHotKeyRegistry::setBackendForTesting(std::unique_ptr<MASHotKeyBackend> backend)
{
    Registry &r = registry();
    // The installed flag describes the backend in use; swapping while it is set would leave
    // delivery running in the old backend and never start it in the new one.
    VH_ASSERT(r.hotKeys.isEmpty() && !r.handlerInstalled, "Hot keys are still registered.");
    r.testBackend = std::move(backend);
}
