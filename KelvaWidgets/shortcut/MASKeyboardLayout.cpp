/*
 * Answers which character a key types and which key types a character, using an xkbcommon keymap.
 * Every public call locks one shared state and asks currentKeymap() for the map: a test keymap
 * first, then the cached one, which is loaded from the X server or, failing that, built from
 * default rules. The active layout group is read afresh on each call, because switching groups
 * does not change the map. A native event filter drops the cached map when the server reports a
 * new mapping, and the next call loads it again.
 */
#include "MASKeyboardLayout.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QThread>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// The mutex guards the keymap pointers as well as the maps behind them. Each non-null keymap holds
// one reference, which must be released when the pointer is replaced.
struct LayoutState
{
    QMutex mutex;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;     // cached: the server's, or the default one
    xkb_keymap *testKeymap = nullptr; // wins over everything while set
    bool fromServer = false;
    // The XKB extension's event code is assigned by the server at run time; -1 means it is not
    // known.
    int xkbFirstEvent = -1;
    bool filterInstalled = false;
};

LayoutState &state()
{
    static LayoutState s;
    return s;
}

// Null without a GUI application or on a platform other than X11; the default keymap is then used.
xcb_connection_t *x11Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>())
        return x11->connection();
    return nullptr;
}

// Drops the cached keymap when the server announces a new keyboard mapping.
class MappingWatcher final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        const int type = event->response_type & ~0x80;
        const int xkbFirst = state().xkbFirstEvent;
        // Byte 1 of an XKB event is its kind: 0 new keyboard, 1 map change.
        if (type == XCB_MAPPING_NOTIFY || (xkbFirst > 0 && type == xkbFirst && event->pad0 <= 1))
            MASKeyboardLayout::invalidate();
        // The event is only observed; returning true would keep it from Qt.
        return false;
    }
};

void ensureContext(LayoutState &s)
{
    if (!s.context)
        s.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

// The new map's one reference passes to the caller, which stores it in the cache. Null when there
// is no context or the rules do not compile.
xkb_keymap *defaultKeymap(LayoutState &s)
{
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    return s.context ? xkb_keymap_new_from_names(s.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
}

void watchMappings(LayoutState &s, xcb_connection_t *connection)
{
    auto *app = QCoreApplication::instance();
    // A native event filter belongs on the application's thread, so other threads leave without
    // installing one. The flag keeps the filter from being installed again each time the keymap is
    // reloaded.
    if (s.filterInstalled || !app || QThread::currentThread() != app->thread())
        return;
    static const char kName[] = "XKEYBOARD";
    // The length leaves out the terminating zero: sizeof gives 10 for the nine letters. The reply
    // belongs to the caller, and free() accepts the null of a failed request.
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof(kName) - 1, kName), nullptr);
    if (reply && reply->present)
        s.xkbFirstEvent = reply->first_event;
    free(reply);
    // Static, because the application keeps a pointer to the filter after this function returns.
    static MappingWatcher watcher;
    app->installNativeEventFilter(&watcher);
    s.filterInstalled = true;
}

// The keymap in force and the active layout group. Called with the mutex held.
xkb_keymap *currentKeymap(LayoutState &s, xkb_layout_index_t *layout)
{
    *layout = 0;
    if (s.testKeymap)
        return s.testKeymap;
    ensureContext(s);
    xcb_connection_t *connection = x11Connection();
    std::int32_t device = -1;
    // A device stays at -1 when there is no connection or no XKB support, which skips both server
    // steps below.
    if (connection && xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                                  XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                                  nullptr, nullptr, nullptr, nullptr))
        device = xkb_x11_get_core_keyboard_device_id(connection);
    // Loaded only when nothing is cached. A default map is cached too, and stays until
    // invalidate() drops it.
    if (!s.keymap && s.context) {
        if (device >= 0) {
            s.keymap = xkb_x11_keymap_new_from_device(s.context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
            s.fromServer = s.keymap != nullptr;
            if (s.fromServer)
                watchMappings(s, connection);
        }
        if (!s.keymap)
            s.keymap = defaultKeymap(s);
    }
    // The group applies only to the server's own map; the default and test maps use group 0. With
    // "us" and "de" configured and the second active, this gives 1.
    if (s.keymap && s.fromServer && device >= 0) {
        if (xkb_state *st = xkb_x11_state_new_from_device(s.keymap, connection, device)) {
            *layout = xkb_state_serialize_layout(st, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_state_unref(st);
        }
    }
    // The pointer is borrowed from the state, so callers must keep the mutex until they have
    // finished with it: invalidate() on another thread could otherwise free the map.
    return s.keymap;
}

// A level can yield several symbols at once; only the first is used. None at all gives
// XKB_KEY_NoSymbol.
xkb_keysym_t firstSym(xkb_keymap *keymap, xkb_keycode_t key, xkb_layout_index_t layout, xkb_level_index_t level)
{
    const xkb_keysym_t *syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) < 1)
        return XKB_KEY_NoSymbol;
    return syms[0];
}

// Dead keys type nothing by themselves; show the accent they stand for.
char32_t deadKeyCharacter(xkb_keysym_t sym)
{
    switch (sym) {
    case XKB_KEY_dead_grave: return U'`';
    case XKB_KEY_dead_acute: return U'\u00B4';
    case XKB_KEY_dead_circumflex: return U'^';
    case XKB_KEY_dead_tilde: return U'~';
    case XKB_KEY_dead_macron: return U'\u00AF';
    case XKB_KEY_dead_breve: return U'\u02D8';
    case XKB_KEY_dead_abovedot: return U'\u02D9';
    case XKB_KEY_dead_diaeresis: return U'\u00A8';
    case XKB_KEY_dead_abovering: return U'\u02DA';
    case XKB_KEY_dead_doubleacute: return U'\u02DD';
    case XKB_KEY_dead_caron: return U'\u02C7';
    case XKB_KEY_dead_cedilla: return U'\u00B8';
    case XKB_KEY_dead_ogonek: return U'\u02DB';
    default: return 0;
    }
}

char32_t symCharacter(xkb_keysym_t sym)
{
    if (sym == XKB_KEY_NoSymbol)
        return 0;
    // Dead keys are tried first because xkbcommon has no character for them and would return 0.
    if (const char32_t dead = deadKeyCharacter(sym))
        return dead;
    return xkb_keysym_to_utf32(sym);
}

// Goes through a string so that a character above U+FFFF becomes a surrogate pair.
QString fromUcs4(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

// Gives the character of the key's base level, without Shift, in the active group. A null string
// means that no keymap could be had; an unknown key or one that types nothing gives a string that
// is not null.
QString MASKeyboardLayout::keyText(const QString &xkbKeyName)
{
    LayoutState &s = state();
    QMutexLocker locker(&s.mutex);
    xkb_layout_index_t layout = 0;
    xkb_keymap *keymap = currentKeymap(s, &layout);
    if (!keymap)
        return {};
    if (xkbKeyName.isEmpty())
        return QStringLiteral("");
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, xkbKeyName.toLatin1().constData());
    if (key == XKB_KEYCODE_INVALID)
        return QStringLiteral("");
    const char32_t c = symCharacter(firstSym(keymap, key, layout, 0));
    return c ? fromUcs4(c) : QStringLiteral("");
}

std::optional<MASKeyboardLayout::KeyPosition> MASKeyboardLayout::positionOfCharacter(char32_t character)
{
    LayoutState &s = state();
    QMutexLocker locker(&s.mutex);
    xkb_layout_index_t layout = 0;
    xkb_keymap *keymap = currentKeymap(s, &layout);
    if (!keymap || character == 0)
        return std::nullopt;
    // Upper-cased as a string, since one character can become two: "ß" turns into "SS".
    const QString wanted = fromUcs4(character).toUpper();
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    // The whole base level is searched before the second, so a key that types the character
    // without Shift wins even if its keycode is higher. On a US layout "A" matches "a" on AC01 at
    // level 0, with the flag false; "!" is found only at level 1 on AE01, with the flag true.
    for (xkb_level_index_t level = 0; level < 2; ++level) {
        for (xkb_keycode_t key = first; key <= last; ++key) {
            const char32_t c = symCharacter(firstSym(keymap, key, layout, level));
            if (!c)
                continue;
            // Case is ignored at the base level only; the second level must match exactly.
            const bool match = level == 0 ? fromUcs4(c).toUpper() == wanted : c == character;
            if (match) {
                // A matching key without a name cannot be reported, so the search goes on.
                if (const char *name = xkb_keymap_key_get_name(keymap, key))
                    return KeyPosition{QString::fromLatin1(name), level == 1};
            }
        }
    }
    return std::nullopt;
}

quint32 MASKeyboardLayout::keycodeForName(const QString &xkbKeyName)
{
    LayoutState &s = state();
    QMutexLocker locker(&s.mutex);
    xkb_layout_index_t layout = 0;
    xkb_keymap *keymap = currentKeymap(s, &layout);
    if (!keymap || xkbKeyName.isEmpty())
        return 0;
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, xkbKeyName.toLatin1().constData());
    // 0 can stand for "no such key" because X keycodes start at 8.
    return key == XKB_KEYCODE_INVALID ? 0 : key;
}

QString MASKeyboardLayout::nameForKeycode(quint32 keycode)
{
    LayoutState &s = state();
    QMutexLocker locker(&s.mutex);
    xkb_layout_index_t layout = 0;
    xkb_keymap *keymap = currentKeymap(s, &layout);
    if (!keymap)
        return {};
    // The name points into the keymap, so it is copied into a QString while the mutex is still
    // held.
    const char *name = xkb_keymap_key_get_name(keymap, keycode);
    return name ? QString::fromLatin1(name) : QString();
}

void MASKeyboardLayout::setKeymapForTesting(xkb_keymap *keymap)
{
    LayoutState &s = state();
    QMutexLocker locker(&s.mutex);
    if (s.testKeymap)
        xkb_keymap_unref(s.testKeymap);
    // Takes a reference of its own, so the caller keeps and releases its own. Null ends the
    // override and brings back the cached map, which was left untouched.
    s.testKeymap = keymap ? xkb_keymap_ref(keymap) : nullptr;
}

// Drops only the cached map; a test keymap, the context and the event filter stay. It locks the
// mutex itself, which is not recursive, so it must not be called with the mutex held.
void MASKeyboardLayout::invalidate()
{
    LayoutState &s = state();
    QMutexLocker locker(&s.mutex);
    if (s.keymap)
        xkb_keymap_unref(s.keymap);
    s.keymap = nullptr;
    s.fromServer = false;
}
