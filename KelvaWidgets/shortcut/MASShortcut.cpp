/*
 * Converts a key with its modifiers between Qt key events, a stored archive, several text forms
 * and Qt key sequences, and decides whether the combination may be used. Incoming Qt keys are
 * reduced to one stored key code through fixed tables first and the keyboard layout last. Display
 * goes the other way, from code to table entry or layout text. Menu conflict checks join both
 * directions: each menu shortcut is turned into the stored form and compared by its key-equivalent
 * text and modifier bits. Global hot keys are passed straight to the registry. The one mutable
 * state shared by all shortcuts is the Option-modifier switch that isValid() reads.
 */
#include "MASShortcut.h"

#include "MASHotKeyRegistry.h"
#include "MASKeyTable.h"
#include "MASKeyboardLayout.h"
#include "VHArchive.h"

#include <QAction>
#include <QApplication>
#include <QCborMap>
#include <QCborValue>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Process-wide, so changing it alters the isValid() result of shortcuts that already exist; atomic
// because readers and writers take no lock.
std::atomic<bool> sAllowsAnyHotkeyWithOptionModifier{false};

// The archive: a map naming the class, with the two integer entries.
const QString kClassKey = u"$class"_s;
// Written by data() and required by shortcutWithData(): changing this text, or either entry name
// below, makes archives already stored read as no shortcut.
const QString kClassName = u"MASShortcut"_s;
const QString kKeyCodeKey = u"KeyCode"_s;
const QString kModifierFlagsKey = u"ModifierFlags"_s;
// A real archive is a few dozen bytes of one flat map.
constexpr VHArchiveLimits kArchiveLimits{4, 512, 16};

// One pairing of a Qt key with a stored key code. Tables of these are searched from the front and
// the first hit wins: kNamedKeys by key, the display tables by code. Several keys may therefore
// share a code in kNamedKeys, while a display table needs one entry per code.
struct NamedKey
{
    Qt::Key key;
    quint16 code;
};

// Keys that type no character. Keypad keys are told apart by Qt::KeypadModifier.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Return, 36},   {Qt::Key_Enter, 76},      {Qt::Key_Tab, 48},       {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49},    {Qt::Key_Backspace, 51},  {Qt::Key_Escape, 53},    {Qt::Key_Meta, 55},
    {Qt::Key_Shift, 56},    {Qt::Key_CapsLock, 57},   {Qt::Key_Alt, 58},       {Qt::Key_Control, 59},
    {Qt::Key_AltGr, 61},    {Qt::Key_Clear, 71},      {Qt::Key_NumLock, 71},   {Qt::Key_VolumeUp, 72},
    {Qt::Key_VolumeDown, 73}, {Qt::Key_VolumeMute, 74}, {Qt::Key_Menu, 110},   {Qt::Key_Help, 114},
    {Qt::Key_Insert, 114},  {Qt::Key_Home, 115},      {Qt::Key_PageUp, 116},   {Qt::Key_Delete, 117},
    {Qt::Key_End, 119},     {Qt::Key_PageDown, 121},  {Qt::Key_Left, 123},     {Qt::Key_Right, 124},
    {Qt::Key_Down, 125},    {Qt::Key_Up, 126},
};

// Indexed by function key number minus one, so F1 is 122 and F5 is 96. The codes follow no order,
// hence a table; its 20 entries must match the F1 to F20 range check in keyCodeForQtKey().
constexpr quint16 kFunctionKeyCodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                         103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

// Gives nothing for keypad keys that act as navigation keys. The caller then goes on to
// kNamedKeys, so Home pressed on the keypad gets 115, the same code as the main Home key.
std::optional<quint64> keypadKeyCode(Qt::Key key)
{
    // Digits 0 to 7 are consecutive, so 5 gives 82 + 5 = 87. The run stops at 89 because 90 is the
    // code of F20; 8 and 9 continue at 91 and 92.
    if (key >= Qt::Key_0 && key <= Qt::Key_7)
        return 82 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_8: return 91;
    case Qt::Key_9: return 92;
    case Qt::Key_Period:
    case Qt::Key_Comma: return 65;
    case Qt::Key_Asterisk: return 67;
    case Qt::Key_Plus: return 69;
    case Qt::Key_Slash: return 75;
    case Qt::Key_Enter:
    case Qt::Key_Return: return 76;
    case Qt::Key_Minus: return 78;
    case Qt::Key_Equal: return 81;
    default: return std::nullopt;
    }
}

// The Qt key of each key code whose name Qt knows without the keyboard layout.
// The keys at the positions of the other program's Help and Clear keys are
// Insert and Num Lock on a PC keyboard.
constexpr NamedKey kDisplayKeys[] = {
    {Qt::Key_Return, 36},   {Qt::Key_Enter, 76},       {Qt::Key_Tab, 48},        {Qt::Key_Space, 49},
    {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},     {Qt::Key_NumLock, 71},    {Qt::Key_VolumeUp, 72},
    {Qt::Key_VolumeDown, 73}, {Qt::Key_VolumeMute, 74}, {Qt::Key_Menu, 110},     {Qt::Key_Insert, 114},
    {Qt::Key_Home, 115},    {Qt::Key_PageUp, 116},     {Qt::Key_Delete, 117},    {Qt::Key_End, 119},
    {Qt::Key_PageDown, 121}, {Qt::Key_Left, 123},      {Qt::Key_Right, 124},     {Qt::Key_Down, 125},
    {Qt::Key_Up, 126},
};

// Searched separately because these need Qt::KeypadModifier to be told from the main keys. Keypad
// Enter (76) is absent since Qt has a key of its own for it, listed in kDisplayKeys. Code 65 can
// be entered as a period or a comma but is shown as a period.
constexpr NamedKey kDisplayKeypadKeys[] = {
    {Qt::Key_Period, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69}, {Qt::Key_Slash, 75}, {Qt::Key_Minus, 78},
    {Qt::Key_Equal, 81},  {Qt::Key_0, 82},        {Qt::Key_1, 83},    {Qt::Key_2, 84},     {Qt::Key_3, 85},
    {Qt::Key_4, 86},      {Qt::Key_5, 87},        {Qt::Key_6, 88},    {Qt::Key_7, 89},     {Qt::Key_8, 91},
    {Qt::Key_9, 92},
};

QString nativeKeyText(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::NativeText);
}

// Spaces, control characters and lone surrogate halves fail this test. Marks pass, so the accent
// of a dead key can be shown.
bool isValidCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isPunct() || c.isSymbol();
}

// Removes Qt's mnemonic markers for use in an error message. A doubled ampersand is a literal one,
// so it is parked as \x01 while the single ones are removed: "Save && &Exit" becomes "Save &
// Exit".
QString menuItemTitle(const QAction *action)
{
    QString title = action->text();
    title.replace(u"&&"_s, u"\x01"_s);
    title.remove(u'&');
    title.replace(u"\x01"_s, u"&"_s);
    return title;
}

// Both refusals of isTakenError() share this domain and code 0, so only the text tells them apart.
VHError cocoaError(const QString &text)
{
    return {u"NSCocoaErrorDomain"_s, 0, text};
}

// Every action of the application's menu bars, in window order.
QList<QAction *> mainMenuActions()
{
    QList<QAction *> actions;
    // Widgets exist only under a QApplication. With a plainer application object the list stays
    // empty and the menu check finds no conflict.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return actions;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // The search is recursive, so the bar of a dialog owned by another window can be listed
        // twice; that only repeats work. Just the bars' own actions are collected here, and
        // isKeyEquivalent() descends into their menus.
        const QList<QMenuBar *> bars = window->findChildren<QMenuBar *>();
        for (QMenuBar *bar : bars)
            actions += bar->actions();
    }
    return actions;
}

} // namespace

// Bits outside the four modifiers are dropped here and in setModifierFlags(), so equality and the
// exact comparisons on m_modifierFlags never see stray bits.
MASShortcut::MASShortcut(quint64 keyCode, quint64 modifierFlags)
    : m_keyCode(keyCode)
    , m_modifierFlags(modifierFlags & ModifierMask)
{
}

MASShortcut MASShortcut::shortcutWithKeyCode(quint64 keyCode, quint64 modifierFlags)
{
    return MASShortcut(keyCode, modifierFlags);
}

std::optional<MASShortcut> MASShortcut::shortcutWithEvent(const QKeyEvent &event)
{
    const quint64 flags = flagsFromQtModifiers(event.modifiers());
    // Under X11 the scan code is the server's key code: its position is exact.
    if (event.nativeScanCode() != 0 && QGuiApplication::platformName() == u"xcb") {
        // A position does not depend on the held modifiers, whereas Shift can change the Qt key
        // itself, from "1" to "!" for example. A position without a stored code falls through to
        // the Qt key below.
        const QString name = MASKeyboardLayout::nameForKeycode(event.nativeScanCode());
        if (const auto code = MASKeyTable::keyCodeForXkbName(name))
            return MASShortcut(*code, flags);
    }
    // The shifted result is not asked for: the event's own modifiers already carry a held Shift.
    if (const auto code = keyCodeForQtKey(static_cast<Qt::Key>(event.key()), event.modifiers()))
        return MASShortcut(*code, flags);
    return std::nullopt;
}

// Tries the keypad, the named keys, the function keys and finally the layout. The order matters: a
// keypad digit must be caught before the layout would resolve it to the main row. Gives nothing
// when no step knows the key.
std::optional<quint64> MASShortcut::keyCodeForQtKey(Qt::Key key, Qt::KeyboardModifiers modifiers, bool *shifted)
{
    // Set up front because the keypad, named and function key returns below never touch it.
    if (shifted)
        *shifted = false;
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (const auto code = keypadKeyCode(key))
            return code;
    }
    for (const NamedKey &named : kNamedKeys) {
        if (named.key == key)
            return named.code;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return kFunctionKeyCodes[key - Qt::Key_F1];
    // Qt's character keys carry their Unicode value and lie below Key_Escape, where the
    // non-character keys begin. What is left above that limit, such as F21, has no stored code.
    if (key <= 0 || key >= Qt::Key_Escape)
        return std::nullopt;
    const auto position = MASKeyboardLayout::positionOfCharacter(static_cast<char32_t>(key));
    if (!position)
        return std::nullopt;
    if (shifted)
        *shifted = position->shifted;
    // This can still give nothing, when the layout knows the position but the key table has no
    // code for it.
    return MASKeyTable::keyCodeForXkbName(position->xkbKeyName);
}

// The archive of no shortcut holds a null instead of a map, so it ends at the map test. The class
// name and both integers must be present; a missing entry fails the type test rather than counting
// as 0.
std::optional<MASShortcut> MASShortcut::shortcutWithData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    const std::optional<QCborValue> root = VHArchive::decode(data, kArchiveLimits);
    if (!root || !root->isMap())
        return std::nullopt;
    const QCborMap map = root->toMap();
    const QCborValue keyCode = map.value(kKeyCodeKey);
    const QCborValue flags = map.value(kModifierFlagsKey);
    if (map.value(kClassKey).toString() != kClassName || !keyCode.isInteger() || !flags.isInteger())
        return std::nullopt;
    const qint64 code = keyCode.toInteger();
    // A negative code means no key, the counterpart of the -1 that data() writes. The flags need
    // no range check because the constructor masks them.
    return MASShortcut(code < 0 ? NotFound : static_cast<quint64>(code), static_cast<quint64>(flags.toInteger()));
}

QByteArray MASShortcut::data() const
{
    QCborMap map;
    map.insert(kClassKey, kClassName);
    // The archive holds signed integers, and NotFound is the largest of those. It and anything
    // above are written as -1, which reads back as NotFound.
    map.insert(kKeyCodeKey, m_keyCode >= NotFound ? qint64(-1) : static_cast<qint64>(m_keyCode));
    map.insert(kModifierFlagsKey, static_cast<qint64>(m_modifierFlags));
    return VHArchive::encode(map);
}

QByteArray MASShortcut::dataForNoShortcut()
{
    return VHArchive::encode(QCborValue(QCborValue::Null));
}

quint32 MASShortcut::carbonKeyCode() const
{
    return m_keyCode == NotFound ? 0 : static_cast<quint32>(m_keyCode);
}

// Each stored bit is translated to its Carbon value, which differs from the stored one: Command
// with Shift gives 256 + 512 = 768.
quint32 MASShortcut::carbonFlags() const
{
    quint32 flags = 0;
    if (m_modifierFlags & Command)
        flags += 256;
    if (m_modifierFlags & Option)
        flags += 2048;
    if (m_modifierFlags & Control)
        flags += 4096;
    if (m_modifierFlags & Shift)
        flags += 512;
    return flags;
}

// The order is fixed as Control, Option, Shift, Command whatever way the bits were set, so equal
// flags give equal text. description() relies on this, being the registry's key.
QString MASShortcut::modifierFlagsString() const
{
    QString text;
    if (m_modifierFlags & Control)
        text += QChar(0x2303);
    if (m_modifierFlags & Option)
        text += QChar(0x2325);
    if (m_modifierFlags & Shift)
        text += QChar(0x21E7);
    if (m_modifierFlags & Command)
        text += QChar(0x2318);
    return text.isNull() ? u""_s : text;
}

QString MASShortcut::keyCodeString() const
{
    if (m_keyCode == NotFound)
        return u""_s;
    const QString fixed = MASKeyTable::fixedText(m_keyCode);
    // Null, as opposed to empty, means the table has no fixed text and the layout decides.
    if (!fixed.isNull())
        return fixed;
    const QString text = MASKeyboardLayout::keyText(MASKeyTable::xkbKeyName(m_keyCode));
    if (text.isNull())
        return {};
    // A single unacceptable character empties the whole text. The test runs on UTF-16 units, so a
    // character outside the basic plane is refused as well.
    for (QChar c : text) {
        if (!isValidCharacter(c))
            return u""_s;
    }
    return text.toUpper();
}

// Turns the display text into the form used to compare with menu items: one lower-case character,
// such as "k" for "K". Longer texts are names, not characters, and become a space, a function-key
// character or nothing.
QString MASShortcut::keyCodeStringForKeyEquivalent() const
{
    const QString text = keyCodeString();
    if (text.size() < 2)
        return text.toLower();
    if (m_keyCode == 49)
        return u" "_s;
    const int function = MASKeyTable::functionKeyNumber(m_keyCode);
    // F1 to F19 map to consecutive private-use characters from 0xF704, so F5 gives 0xF708. F20
    // falls outside and gives an empty text, which isKeyEquivalent() never matches.
    if (function >= 1 && function <= 19)
        return QString(QChar(0xF704 + function - 1));
    return u""_s;
}

QString MASShortcut::description() const
{
    return modifierFlagsString() + keyCodeString();
}

QString MASShortcut::nativeText() const
{
    const Qt::KeyboardModifiers modifiers = qtModifiersFromFlags(m_modifierFlags);
    for (const NamedKey &named : kDisplayKeys) {
        if (named.code == m_keyCode)
            return nativeKeyText(modifiers, named.key);
    }
    for (const NamedKey &named : kDisplayKeypadKeys) {
        if (named.code == m_keyCode)
            return nativeKeyText(modifiers | Qt::KeypadModifier, named.key);
    }
    if (const int function = MASKeyTable::functionKeyNumber(m_keyCode); function > 0)
        return nativeKeyText(modifiers, Qt::Key(int(Qt::Key_F1) + function - 1));
    // A key named by the layout: the character it types, as Qt writes it (a
    // character without a capital of its own, such as ß, stays as it is).
    const QString text = keyCodeString();
    // The raw layout text is fetched again because keyCodeString() upper-cases as a string, which
    // turns ß into "SS". An empty text means the character was refused there, so it is not
    // fetched.
    const QString typed = text.isEmpty() ? QString() : MASKeyboardLayout::keyText(MASKeyTable::xkbKeyName(m_keyCode));
    // Only one UTF-16 unit can be turned into a Qt key here. Longer texts are appended to the
    // modifiers as they are.
    if (typed.size() == 1 && !typed.at(0).isSurrogate())
        return nativeKeyText(modifiers, Qt::Key(typed.at(0).toUpper().unicode()));
    return modifiersNativeText(m_modifierFlags) + text;
}

QString MASShortcut::modifiersNativeText(quint64 flags)
{
    const Qt::KeyboardModifiers modifiers = qtModifiersFromFlags(flags);
    if (modifiers == Qt::NoModifier)
        return u""_s;
    // Qt writes modifiers only together with a key: write one and take it away.
    const QString withKey = nativeKeyText(modifiers, Qt::Key_A);
    // Cuts the single letter A off the end: "Ctrl+Shift+A" leaves "Ctrl+Shift+", with the
    // separator kept for a key to follow.
    return withKey.left(withKey.size() - 1);
}

// Function keys stand alone, while other keys need Command or Control. Shift by itself is not
// enough. Option, with or without Shift, is accepted for codes 49 and 53 (Space and Escape) and
// for other keys only when the process-wide switch is on.
bool MASShortcut::isValid() const
{
    if (MASKeyTable::functionKeyNumber(m_keyCode) > 0)
        return true;
    if (m_modifierFlags == 0)
        return false;
    if (m_modifierFlags & (Command | Control))
        return true;
    if (!(m_modifierFlags & Option))
        return false;
    if (m_keyCode == 49 || m_keyCode == 53)
        return true;
    return allowsAnyHotkeyWithOptionModifier();
}

bool MASShortcut::shouldBypass() const
{
    // An exact comparison: Command with Shift and W is not bypassed. The key is then judged by its
    // text under the active layout, not by its position.
    if (m_modifierFlags != Command)
        return false;
    const QString key = keyCodeString();
    return key == u"W" || key == u"Q";
}

bool MASShortcut::isTakenError(VHError *error) const
{
    // An answer of "unknown" from the registry counts as not taken, and the check moves on to the
    // menus.
    if (MASHotKeyRegistry::isTakenBySystem(*this).value_or(false)) {
        vhSetError(error, cocoaError(QCoreApplication::translate(
                              "MASShortcut",
                              "This combination cannot be used because it is already used by a system-wide keyboard "
                              "shortcut.\nIf you really want to use this key combination, most shortcuts can be "
                              "changed in the Keyboard & Mouse panel in System Preferences.")));
        return true;
    }
    return isKeyEquivalent(keyCodeStringForKeyEquivalent(), m_modifierFlags, mainMenuActions(), error);
}

// Walks the menu tree depth first and stops at the first match, whose title goes into the error.
// Without a match the error is left untouched.
bool MASShortcut::isKeyEquivalent(const QString &keyEquivalent, quint64 flags, const QList<QAction *> &menu,
                                  VHError *error)
{
    for (QAction *item : menu) {
        if (!item)
            continue;
        if (QMenu *submenu = item->menu()) {
            if (isKeyEquivalent(keyEquivalent, flags, submenu->actions(), error))
                return true;
        }
        const QList<QKeySequence> sequences = item->shortcuts();
        for (const QKeySequence &sequence : sequences) {
            if (sequence.isEmpty())
                continue;
            // Only the first chord of a sequence counts, so an item on "Ctrl+K, Ctrl+C" conflicts
            // with Ctrl+K.
            const QKeyCombination combination = sequence[0];
            bool shifted = false;
            const auto code = keyCodeForQtKey(combination.key(), combination.keyboardModifiers(), &shifted);
            if (!code)
                continue;
            // A character on the shifted level of its key (as "?" is) implies Shift.
            quint64 itemFlags = flagsFromQtModifiers(combination.keyboardModifiers());
            // For an item on "Ctrl+?" where the layout has "?" on a shifted level, Command
            // 0x100000 becomes 0x120000, equal to what the user produces by holding Ctrl and
            // Shift.
            if (shifted)
                itemFlags |= Shift;
            const MASShortcut itemShortcut(*code, itemFlags);
            // Keys are matched by text, not by code, so different codes with the same text
            // conflict. Empty texts are excluded, or every key without a text would match every
            // other.
            if (itemShortcut.keyCodeStringForKeyEquivalent() == keyEquivalent && !keyEquivalent.isEmpty()
                && itemShortcut.modifierFlags() == (flags & ModifierMask)) {
                vhSetError(error, cocoaError(QCoreApplication::translate(
                                                 "MASShortcut",
                                                 "This shortcut cannot be used because it is already used by the "
                                                 "menu item \u2018%1\u2019.")
                                                 .arg(menuItemTitle(item))));
                return true;
            }
        }
    }
    return false;
}

bool MASShortcut::allowsAnyHotkeyWithOptionModifier()
{
    return sAllowsAnyHotkeyWithOptionModifier.load();
}

void MASShortcut::setAllowsAnyHotkeyWithOptionModifier(bool allow)
{
    sAllowsAnyHotkeyWithOptionModifier.store(allow);
}

// The returned identifier is the handle that removeGlobalHotkeyMonitor() takes, so the caller must
// keep it to end the monitor.
std::optional<QString> MASShortcut::addGlobalHotkeyMonitorWithShortcut(const MASShortcut &shortcut,
                                                                       std::function<void()> handler)
{
    return MASHotKeyRegistry::add(shortcut, std::move(handler));
}

void MASShortcut::removeGlobalHotkeyMonitor(const QString &identifier)
{
    MASHotKeyRegistry::remove(identifier);
}

// Qt's other modifiers, such as the keypad one, are dropped. Ctrl+Shift gives 0x100000 | 0x20000 =
// 0x120000, and qtModifiersFromFlags() reverses this for the four modifiers kept.
quint64 MASShortcut::flagsFromQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= Command;
    if (modifiers & Qt::MetaModifier)
        flags |= Control;
    if (modifiers & Qt::AltModifier)
        flags |= Option;
    if (modifiers & Qt::ShiftModifier)
        flags |= Shift;
    return flags;
}

Qt::KeyboardModifiers MASShortcut::qtModifiersFromFlags(quint64 flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & Command)
        modifiers |= Qt::ControlModifier;
    if (flags & Control)
        modifiers |= Qt::MetaModifier;
    if (flags & Option)
        modifiers |= Qt::AltModifier;
    if (flags & Shift)
        modifiers |= Qt::ShiftModifier;
    return modifiers;
}
