/*
 * Grabs key combinations on the X11 root window and reports presses by id. install() adds a native
 * event filter that sees the server's events before Qt handles them; registerHotKey() turns a
 * shortcut into a keycode and modifier mask, grabs it and adds it to m_grabs, where the filter
 * looks up key events. ensureConnection() must have succeeded before m_connection, m_root or
 * m_masks can be used for a grab.
 */
#include "MASX11HotKeyBackend.h"

#include "MASKeyTable.h"
#include "MASKeyboardLayout.h"
#include "MASShortcut.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr xcb_keysym_t kAltL = 0xffe9, kAltR = 0xffea, kMetaL = 0xffe7, kMetaR = 0xffe8;
constexpr xcb_keysym_t kSuperL = 0xffeb, kSuperR = 0xffec, kNumLock = 0xff7f;
constexpr int kBadAccess = 10;

VHError hotKeyError(qint64 code, const QString &text)
{
    return {u"MASShortcut"_s, code, text};
}

// Qt's own connection to the X server, or nullptr once the application is gone.
xcb_connection_t *qtConnection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

MASX11HotKeyBackend::~MASX11HotKeyBackend()
{
    // The backend lives until the process ends; the connection may be gone by then.
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Uses Qt's connection rather than one of its own. Root window and modifier masks are read once
// per connection and read again if the pointer changes; false means no X11 application or a broken
// connection.
bool MASX11HotKeyBackend::ensureConnection()
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || xcb_connection_has_error(connection))
        return false;
    if (connection == m_connection)
        return true;
    m_connection = connection;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    m_root = xcb_setup_roots_iterator(setup).data->root;

    // Which ModN bits Alt, Super and NumLock sit on in this server's modifier map.
    m_masks = {};
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    if (mapping && symbols) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        // Rows 0 to 2 are Shift, Lock and Control, whose meaning is fixed; rows 3 to 7 are Mod1 to
        // Mod5. With 4 keycodes per row, Mod1 starts at index 12 and its bit is 1 << 3, or 8.
        for (int mod = 3; mod < 8; ++mod) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[mod * perModifier + i];
                if (!code)
                    continue;
                for (int column = 0; column < 2; ++column) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, column);
                    const quint16 bit = quint16(1u << mod);
                    if ((sym == kAltL || sym == kAltR || sym == kMetaL || sym == kMetaR) && !m_masks.alt)
                        m_masks.alt = bit;
                    else if ((sym == kSuperL || sym == kSuperR) && !m_masks.super)
                        m_masks.super = bit;
                    else if (sym == kNumLock && !m_masks.numLock)
                        m_masks.numLock = bit;
                }
            }
        }
    }
    if (symbols)
        xcb_key_symbols_free(symbols);
    free(mapping);
    // Used when the search found nothing or a request failed: Alt on Mod1, Super on Mod4, NumLock
    // on Mod2. A zero mask would lose the modifier from the grab.
    if (!m_masks.alt)
        m_masks.alt = XCB_MOD_MASK_1;
    if (!m_masks.super)
        m_masks.super = XCB_MOD_MASK_4;
    if (!m_masks.numLock)
        m_masks.numLock = XCB_MOD_MASK_2;
    return true;
}

bool MASX11HotKeyBackend::install(std::function<void(quint32 id)> pressed)
{
    if (!ensureConnection())
        return false;
    // A second install() replaces the handler without adding the filter twice.
    m_pressed = std::move(pressed);
    if (!m_installed) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_installed = true;
    }
    return true;
}

// Grabs stay in m_grabs until unregisterHotKey() releases them; this just ends the reporting.
void MASX11HotKeyBackend::uninstall()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_installed = false;
    m_pressed = nullptr;
}

bool MASX11HotKeyBackend::xFormOf(const MASShortcut &shortcut, quint8 *keycode, quint16 *modifiers,
                                  VHError *error) const
{
    const quint32 code = MASKeyboardLayout::keycodeForName(MASKeyTable::xkbKeyName(shortcut.keyCode()));
    // X keycodes fit in 8 bits, so anything above 255 cannot be grabbed; 0 is treated as no key.
    if (code == 0 || code > 255) {
        vhSetError(error, hotKeyError(3, u"The keyboard has no key for this shortcut"_s));
        return false;
    }
    *keycode = static_cast<quint8>(code);
    const quint64 flags = shortcut.modifierFlags();
    // Command with Shift gives 4 | 1 = 5; Option with Alt on Mod1 gives 8.
    quint16 mods = 0;
    if (flags & MASShortcut::Command)
        mods |= XCB_MOD_MASK_CONTROL;
    if (flags & MASShortcut::Control)
        mods |= m_masks.super;
    if (flags & MASShortcut::Option)
        mods |= m_masks.alt;
    if (flags & MASShortcut::Shift)
        mods |= XCB_MOD_MASK_SHIFT;
    *modifiers = mods;
    return true;
}

// A grab matches the exact modifier state, so a combination needs one grab for each state of
// NumLock and Caps Lock. With NumLock on Mod2 the extra bits are 0, 16, 2 and 18. The order must
// stay the same between calls, as ungrab() undoes the first few by count.
QList<quint16> MASX11HotKeyBackend::lockVariants() const
{
    return {0, m_masks.numLock, XCB_MOD_MASK_LOCK, quint16(m_masks.numLock | XCB_MOD_MASK_LOCK)};
}

void MASX11HotKeyBackend::ungrab(quint8 keycode, quint16 modifiers, qsizetype variantCount)
{
    const QList<quint16> variants = lockVariants();
    for (qsizetype i = 0; i < variantCount && i < variants.size(); ++i)
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers | variants[i]);
    xcb_flush(m_connection);
}

int MASX11HotKeyBackend::grabAllVariants(quint8 keycode, quint16 modifiers)
{
    const QList<quint16> variants = lockVariants();
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers | variants[i],
                                                              keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The check waits for the server's verdict on each grab. If the third variant fails, i is
        // 2 and ungrab() takes back the first two, so no partial set is left.
        if (xcb_generic_error_t *failure = xcb_request_check(m_connection, cookie)) {
            const int code = failure->error_code;
            free(failure);
            ungrab(keycode, modifiers, i);
            return code;
        }
    }
    return 0;
}

bool MASX11HotKeyBackend::registerHotKey(quint32 id, const MASShortcut &shortcut, VHError *error)
{
    if (!ensureConnection()) {
        vhSetError(error, hotKeyError(2, u"Global hot keys need an X11 display"_s));
        return false;
    }
    quint8 keycode = 0;
    quint16 modifiers = 0;
    if (!xFormOf(shortcut, &keycode, &modifiers, error))
        return false;
    if (const int code = grabAllVariants(keycode, modifiers)) {
        vhSetError(error, code == kBadAccess ? hotKeyError(4, u"Another program already uses this key combination"_s)
                                             : hotKeyError(5, u"The X server refused the key grab"_s));
        return false;
    }
    // Added after all variants succeeded; down starts false and lastRelease at 0, which means no
    // release seen yet.
    m_grabs.append({id, keycode, modifiers, false, 0});
    return true;
}

void MASX11HotKeyBackend::unregisterHotKey(quint32 id)
{
    for (qsizetype i = 0; i < m_grabs.size(); ++i) {
        if (m_grabs[i].id == id) {
            const Grab grab = m_grabs.takeAt(i);
            // Once Qt's connection has closed (the application is gone), the server
            // has let go of its grabs, and the pointer we kept must not be used.
            if (m_connection && qtConnection() == m_connection && !xcb_connection_has_error(m_connection))
                ungrab(grab.keycode, grab.modifiers, lockVariants().size());
            return;
        }
    }
}

// True means the server answered BadAccess, false that all variants could be grabbed, and no value
// that the question could not be answered: no X11, no such key or another server error.
std::optional<bool> MASX11HotKeyBackend::isTakenElsewhere(const MASShortcut &shortcut)
{
    if (!ensureConnection())
        return std::nullopt;
    quint8 keycode = 0;
    quint16 modifiers = 0;
    if (!xFormOf(shortcut, &keycode, &modifiers, nullptr))
        return std::nullopt;
    // Try the grabs that registering would make: the server refuses one when another
    // client holds it, with or without the lock keys.
    if (const int code = grabAllVariants(keycode, modifiers))
        return code == kBadAccess ? std::optional<bool>(true) : std::nullopt;
    ungrab(keycode, modifiers, lockVariants().size());
    return false;
}

bool MASX11HotKeyBackend::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_installed)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by other clients with SendEvent and is not part of the type.
    const int type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Key press and release events share one layout.
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (key->event != m_root)
        return false;
    if (type == XCB_KEY_RELEASE) {
        // The modifiers may already be up when the key is released: match the key alone.
        bool ours = false;
        for (Grab &grab : m_grabs) {
            if (grab.keycode == key->detail && grab.down) {
                grab.down = false;
                grab.lastRelease = key->time;
                ours = true;
            }
        }
        return ours;
    }
    // Lock bits are left out before comparing: Ctrl with NumLock on Mod2 arrives as 4 | 16 = 20
    // and is compared as 4.
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_masks.alt | m_masks.super;
    for (Grab &grab : m_grabs) {
        if (grab.keycode != key->detail || (key->state & relevant) != grab.modifiers)
            continue;
        // Auto-repeat comes as more presses, or as release/press pairs with one time stamp.
        const bool repeat = grab.down || (grab.lastRelease != 0 && key->time == grab.lastRelease);
        // After a release at time 5000, a press at 5000 is a repeat and a press at 5080 is a new
        // one. The flag is set even for repeats so that the next release is recognised.
        grab.down = true;
        if (!repeat && m_pressed) {
            const auto pressed = m_pressed; // the handler may uninstall us
            pressed(grab.id);
        }
        // The loop must end here: the handler may have changed m_grabs, which would leave the
        // reference dangling.
        return true;
    }
    return false;
}
