/*
 * Tests a shortcut value: how a key code and modifier flags become display text, native text and
 * key equivalents, which combinations count as valid, how archives are read and written, and how
 * clashes with menu items are found. Many tests loop over a table of inputs and expected results
 * and name the failing case in the message. Key names depend on a shared keymap, so tests that
 * check them by layout keep a LayoutScope alive while they make their calls. The key equivalent
 * string is checked by itself first and then feeds the menu search.
 */
#include "MASKeyboardLayout.h"
#include "MASShortcut.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 kCmd = MASShortcut::Command;
constexpr quint64 kCtl = MASShortcut::Control;
constexpr quint64 kOpt = MASShortcut::Option;
constexpr quint64 kShift = MASShortcut::Shift;
constexpr quint64 kNone = MASShortcut::NotFound;

// Makes a string of a single UTF-16 unit, enough for the modifier glyphs and the private-use
// function key characters expected below.
QString u16(char16_t c)
{
    return QString(QChar(c));
}

// One table row. The description field holds whichever text the test compares, description() in
// some tests and nativeText() in another.
struct DisplayCase
{
    quint64 keyCode;
    quint64 flags;
    QString description;
};

// A keymap compiled from names, as the X server would give for that layout.
class LayoutScope
{
public:
    explicit LayoutScope(const char *layout)
    {
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
        // Gives null when the layout can't be compiled, which ok() reports; tests assert it so
        // that a missing layout doesn't show up as wrong key names.
        m_keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        MASKeyboardLayout::setKeymapForTesting(m_keymap);
    }
    ~LayoutScope()
    {
        // The override goes before the keymap is released, so the layout code isn't left pointing
        // at a freed keymap. It is set to null and not to the earlier keymap: when scopes overlap,
        // the end of the inner one leaves no override, even while the outer one still lives.
        MASKeyboardLayout::setKeymapForTesting(nullptr);
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
    }
    bool ok() const { return m_keymap != nullptr; }

private:
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
};

// A file that can't be opened gives an empty array, so callers check for emptiness before they
// trust the bytes.
QByteArray readFixture(const QString &name)
{
    QFile file(TestEnvironment::dataFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray archive(const QCborMap &map)
{
    return QCborValue(map).toCbor();
}

} // namespace

TEST(ShortcutValue, DisplayStringsUnderTheDefaultLayout)
{
    LayoutScope us("us");
    ASSERT_TRUE(us.ok());
    // Modifier glyphs come in a fixed order, control, option, shift, command, whatever order the
    // flags were combined in, and the key's text follows. Key 18 with shift and command gives
    // 0x21E7, 0x2318 and then "1". A key without text leaves just the modifiers.
    const QList<DisplayCase> cases = {
        {36, kCmd, u16(0x2318) + u16(0x21A9)},
        {96, kCtl | kOpt | kShift | kCmd, u16(0x2303) + u16(0x2325) + u16(0x21E7) + u16(0x2318) + u"F5"_s},
        {0, kCmd, u16(0x2318) + u"A"_s},
        {18, kShift | kCmd, u16(0x21E7) + u16(0x2318) + u"1"_s},
        {41, kOpt, u16(0x2325) + u";"_s},
        {49, kOpt, u16(0x2325) + u"Space"_s},
        {50, kCtl, u16(0x2303) + u"`"_s},
        {83, kCmd, u16(0x2318) + u"1"_s},   // keypad 1: fixed text
        {78, 0, u16(0x2013)},               // keypad minus
        {117, 0, u16(0x2326)},              // forward delete
        {122, 0, u"F1"_s},
        {90, 0, u""_s},                     // F20 types nothing under the layout
        {56, kShift, u16(0x21E7)},          // a modifier key has no text
        {5000, kCmd, u16(0x2318)},          // a code no key has
        {kNone, kCmd, u16(0x2318)},
    };
    for (const DisplayCase &c : cases) {
        const MASShortcut shortcut(c.keyCode, c.flags);
        EXPECT_EQ(shortcut.description(), c.description) << "key code " << c.keyCode;
    }
    EXPECT_EQ(MASShortcut(kNone, 0).keyCodeString(), u""_s);
    // Qt compares a null and an empty string as equal, so the check above can't tell them apart;
    // this one makes sure the result is empty but not null.
    EXPECT_FALSE(MASShortcut(kNone, 0).keyCodeString().isNull());
}

TEST(ShortcutValue, NativeTextUsesLinuxKeyNames)
{
    LayoutScope us("us");
    ASSERT_TRUE(us.ok());
    // Command is written as Ctrl, Control as Meta and Option as Alt, in the order Meta, Ctrl, Alt,
    // Shift. Key 96 with all four flags therefore reads "Meta+Ctrl+Alt+Shift+F5".
    const QList<DisplayCase> cases = {
        {36, kCmd, u"Ctrl+Return"_s},
        {40, kShift | kCmd, u"Ctrl+Shift+K"_s},
        {96, kCtl | kOpt | kShift | kCmd, u"Meta+Ctrl+Alt+Shift+F5"_s},
        {49, kOpt, u"Alt+Space"_s},
        {83, kCmd, u"Ctrl+Num+1"_s},  // keypad 1
        {76, 0, u"Enter"_s},          // keypad Enter
        {117, 0, u"Del"_s},
        {114, kCmd, u"Ctrl+Ins"_s},   // at the other program's Help key sits Insert
        {123, kShift, u"Shift+Left"_s},
        {90, kCmd, u"Ctrl+F20"_s},    // F20 is named without the layout
        {41, kOpt, u"Alt+;"_s},
        {50, kCtl, u"Meta+`"_s},
    };
    for (const DisplayCase &c : cases)
        EXPECT_EQ(MASShortcut(c.keyCode, c.flags).nativeText(), c.description) << "key code " << c.keyCode;
    // The modifiers alone keep their trailing plus, so a key name can be appended directly; no
    // flags give an empty text and no stray plus.
    EXPECT_EQ(MASShortcut::modifiersNativeText(kShift | kCmd), u"Ctrl+Shift+"_s);
    EXPECT_EQ(MASShortcut::modifiersNativeText(0), u""_s);

    // Under another layout the key is named by what it types there.
    LayoutScope de("de");
    // The American scope is still alive here, but the keymap set last is the one in use.
    ASSERT_TRUE(de.ok());
    EXPECT_EQ(MASShortcut(6, kCmd).nativeText(), u"Ctrl+Y"_s);
    EXPECT_EQ(MASShortcut(41, kCmd).nativeText(), u"Ctrl+\u00D6"_s);
    EXPECT_EQ(MASShortcut(27, kCmd).nativeText(), u"Ctrl+\u00DF"_s);
}

TEST(ShortcutValue, GermanLayoutNamesKeysByPosition)
{
    LayoutScope de("de");
    ASSERT_TRUE(de.ok());
    const QList<DisplayCase> cases = {
        {6, kCmd, u16(0x2318) + u"Y"_s},  // the key that types Z on an American keyboard
        {16, kCmd, u16(0x2318) + u"Z"_s}, // and the one that types Y
        {41, kCmd, u16(0x2318) + u"\u00D6"_s},
        {39, 0, u"\u00C4"_s},
        {33, 0, u"\u00DC"_s},
        {27, 0, u"SS"_s},      // ß, upper-cased
        {50, 0, u"^"_s},       // a dead key shows its accent
        {24, 0, u"\u00B4"_s},
        {0, kCmd, u16(0x2318) + u"A"_s},
        {36, kCmd, u16(0x2318) + u16(0x21A9)},
    };
    for (const DisplayCase &c : cases)
        EXPECT_EQ(MASShortcut(c.keyCode, c.flags).description(), c.description) << "key code " << c.keyCode;

    // Recording goes the other way: the typed character finds its key position.
    bool shifted = true;
    // The flag starts as true, so the check after it passes only if the call itself writes false.
    EXPECT_EQ(MASShortcut::keyCodeForQtKey(Qt::Key_Y, Qt::ControlModifier, &shifted), 6u);
    EXPECT_FALSE(shifted);
    // The reverse of the row for key 16 above. The third argument may be left out when the caller
    // doesn't need the shift state.
    EXPECT_EQ(MASShortcut::keyCodeForQtKey(Qt::Key_Z, Qt::ControlModifier), 16u);
}

TEST(ShortcutValue, FlagsAreMaskedAndCarbonFormsFollowTheModifiers)
{
    // Neither 0x1 nor 0x200000 belongs to the four modifiers, so the constructor must drop both
    // and keep Command.
    MASShortcut shortcut(36, kCmd | 0x1 | 0x200000);
    EXPECT_EQ(shortcut.modifierFlags(), kCmd);
    EXPECT_EQ(shortcut.carbonKeyCode(), 36u);
    EXPECT_EQ(shortcut.carbonFlags(), 256u);
    // The setter masks as the constructor does: with all 64 bits set, just the four modifier bits
    // stay.
    shortcut.setModifierFlags(~quint64(0));
    EXPECT_EQ(shortcut.modifierFlags(), MASShortcut::ModifierMask);
    // Each modifier adds one bit of its own; Command is the 256 seen above, and all four make
    // 6912.
    EXPECT_EQ(shortcut.carbonFlags(), 256u + 512u + 2048u + 4096u);
    // No key becomes 0, which is also the code of the A key, so the Carbon code alone can't tell
    // the two apart.
    EXPECT_EQ(MASShortcut(kNone, 0).carbonKeyCode(), 0u);
    EXPECT_EQ(MASShortcut::qtModifiersFromFlags(kCmd | kCtl | kOpt | kShift),
              Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier);
    // The keypad modifier has no flag of its own and is dropped; the key code already tells keypad
    // keys apart.
    EXPECT_EQ(MASShortcut::flagsFromQtModifiers(Qt::ControlModifier | Qt::KeypadModifier), kCmd);
}

// Key equivalents differ from display text: Space is a real space character, letters are lower
// case, and F1 (key 122) is the private-use character 0xF704 instead of "F1". Return keeps its
// glyph, and F20 has no equivalent, so it gives an empty string.
TEST(ShortcutValue, KeyEquivalentForms)
{
    LayoutScope us("us");
    EXPECT_EQ(MASShortcut(49, kCmd).keyCodeStringForKeyEquivalent(), u" "_s);
    EXPECT_EQ(MASShortcut(111, 0).keyCodeStringForKeyEquivalent(), u16(0xF70F));
    EXPECT_EQ(MASShortcut(122, 0).keyCodeStringForKeyEquivalent(), u16(0xF704));
    EXPECT_EQ(MASShortcut(80, 0).keyCodeStringForKeyEquivalent(), u16(0xF716));
    EXPECT_EQ(MASShortcut(36, kCmd).keyCodeStringForKeyEquivalent(), u16(0x21A9));
    EXPECT_EQ(MASShortcut(0, kCmd).keyCodeStringForKeyEquivalent(), u"a"_s);
    EXPECT_EQ(MASShortcut(90, 0).keyCodeStringForKeyEquivalent(), u""_s);
}

TEST(ShortcutValue, ValidityAndBypass)
{
    LayoutScope us("us");
    struct Case
    {
        quint64 keyCode, flags;
        bool valid;
    };
    // Function keys are valid with or without modifiers. Other keys need Command or Control;
    // Option, even with Shift, is enough for Space and Escape but not for a letter.
    const Case cases[] = {
        {90, 0, true},            // F20 alone
        {122, kShift, true},      // any function key, any modifiers
        {0, 0, false},            // no modifier
        {0, kShift, false},       // shift alone
        {49, kOpt, true},         // option + Space
        {53, kOpt | kShift, true},// option + shift + Escape
        {0, kOpt, false},         // option + A
        {0, kCmd, true},
        {0, kCtl, true},
        {36, kCmd, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MASShortcut(c.keyCode, c.flags).isValid(), c.valid) << c.keyCode << " " << c.flags;

    // This switch is static and outlives the test, so it is put back to false below; otherwise
    // Option + A would stay valid for whatever runs next in the process.
    MASShortcut::setAllowsAnyHotkeyWithOptionModifier(true);
    EXPECT_TRUE(MASShortcut(0, kOpt).isValid());
    MASShortcut::setAllowsAnyHotkeyWithOptionModifier(false);

    EXPECT_TRUE(MASShortcut(13, kCmd).shouldBypass());  // W
    EXPECT_TRUE(MASShortcut(12, kCmd).shouldBypass());  // Q
    // Bypassing needs Command alone: W with Shift added, or with Control in its place, is not
    // bypassed.
    EXPECT_FALSE(MASShortcut(13, kCmd | kShift).shouldBypass());
    EXPECT_FALSE(MASShortcut(13, kCtl).shouldBypass());
    EXPECT_FALSE(MASShortcut(1, kCmd).shouldBypass());
}

TEST(ShortcutArchive, HandBuiltArchiveReadsAndWritesTheSameBytes)
{
    const QByteArray fixture = readFixture(u"shortcut-command-return.cbor"_s);
    ASSERT_FALSE(fixture.isEmpty());
    const auto shortcut = MASShortcut::shortcutWithData(fixture);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->keyCode(), 36u);
    EXPECT_EQ(shortcut->modifierFlags(), kCmd);
    // Byte equality is stricter than equal values: the order of the map entries and the encoding
    // of the numbers must match the fixture too.
    EXPECT_EQ(shortcut->data(), fixture);

    // No key is written as -1; any negative code reads back as no key.
    const auto noKey = MASShortcut::shortcutWithData(MASShortcut(kNone, kCmd).data());
    ASSERT_TRUE(noKey);
    EXPECT_EQ(noKey->keyCode(), kNone);
    QCborMap stored = QCborValue::fromCbor(MASShortcut(kNone, 0).data()).toMap();
    EXPECT_EQ(stored.value(u"KeyCode"_s).toInteger(), -1);

    const QCborMap minusFive{{u"$class"_s, u"MASShortcut"_s}, {u"KeyCode"_s, -5}, {u"ModifierFlags"_s, 0}};
    EXPECT_EQ(MASShortcut::shortcutWithData(archive(minusFive))->keyCode(), kNone);

    // The flags add up to 0x1F0001; reading masks them just as the constructor does.
    const QCborMap extraBits{{u"$class"_s, u"MASShortcut"_s}, {u"KeyCode"_s, 0},
                             {u"ModifierFlags"_s, qint64(0x1E0000 | 0x10000 | 0x1)}};
    EXPECT_EQ(MASShortcut::shortcutWithData(archive(extraBits))->modifierFlags(), MASShortcut::ModifierMask);
}

TEST(ShortcutArchive, MalformedArchivesAreNoShortcut)
{
    const QByteArray fixture = readFixture(u"shortcut-command-return.cbor"_s);
    // Builds an archive with the right class and all three entries, so a case that uses it differs
    // only in the type of one value.
    const auto withClass = [](const QCborValue &keyCode, const QCborValue &flags) {
        return archive({{u"$class"_s, u"MASShortcut"_s}, {u"KeyCode"_s, keyCode}, {u"ModifierFlags"_s, flags}});
    };
    // Starts from an empty array and wraps it 200 times, which makes 201 nested levels.
    QCborValue deep = QCborArray{};
    for (int i = 0; i < 200; ++i)
        deep = QCborArray{deep};
    // Class, key code and flags are all well formed here; the 600 padding characters push the
    // encoded archive beyond 600 bytes.
    QCborMap padded{{u"$class"_s, u"MASShortcut"_s}, {u"KeyCode"_s, 36}, {u"ModifierFlags"_s, 0}};
    padded.insert(u"pad"_s, QString(600, u'x'));

    // Explicit lengths keep the zero bytes inside the literals: the garbage is 3 + 7 = 10 bytes,
    // which a plain C string would end after the first.
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"archive of no shortcut", MASShortcut::dataForNoShortcut()},
        {"garbage", QByteArray("\xff\x00\x13garbage", 10)},
        {"truncated", fixture.left(fixture.size() - 3)},
        {"trailing bytes", fixture + QByteArray("\x00", 1)},
        {"array root", QCborValue(QCborArray{36, 0}).toCbor()},
        {"no class", archive({{u"KeyCode"_s, 36}, {u"ModifierFlags"_s, 0}})},
        {"other class", archive({{u"$class"_s, u"VHItem"_s}, {u"KeyCode"_s, 36}, {u"ModifierFlags"_s, 0}})},
        {"key code as text", withClass(u"36"_s, 0)},
        {"key code as float", withClass(36.5, 0)},
        {"flags missing", archive({{u"$class"_s, u"MASShortcut"_s}, {u"KeyCode"_s, 36}})},
        {"flags as bytes", withClass(36, QByteArray("\x10"))},
        {"deeply nested", QCborValue(deep).toCbor()},
        {"oversized", archive(padded)},
        {"tagged", QCborValue(QCborKnownTags::Signature, QCborValue(QCborMap{})).toCbor()},
    };
    for (const auto &[name, bytes] : cases)
        EXPECT_FALSE(MASShortcut::shortcutWithData(bytes)) << name;
}

TEST(ShortcutClash, MenuItemsAreSearchedInOrderSubmenusFirst)
{
    QMenu file(u"File"_s);
    QAction *save = file.addAction(u"&Save As\u2026"_s);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QMenu tools(u"Tools"_s);
    QAction *inner = tools.addAction(u"Inner"_s);
    inner->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QAction *toolsItem = file.addMenu(&tools);
    // The same keys as the item inside the submenu, so the result shows which of the two the
    // search meets first.
    toolsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QAction *firstReturn = file.addAction(u"Open"_s);
    firstReturn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    QAction *secondReturn = file.addAction(u"Open Again"_s);
    secondReturn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    QAction *help = file.addAction(u"Help"_s);
    help->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    // The search gets just the File menu's own action and has to walk down from there into its
    // items and the Tools submenu.
    const QList<QAction *> menu = {file.menuAction()};

    struct Case
    {
        MASShortcut shortcut;
        QString item; // null: no clash
    };
    const Case cases[] = {
        {MASShortcut(1, kCmd | kShift), u"Save As\u2026"_s},
        {MASShortcut(1, kCmd), QString()},
        {MASShortcut(40, kCmd), u"Inner"_s},          // the submenu before its own item
        {MASShortcut(36, kCmd), u"Open"_s},           // the first of two
        {MASShortcut(44, kCmd | kShift), u"Help"_s},  // "?" is shift + slash
        {MASShortcut(44, kCmd), QString()},
    };
    for (const Case &c : cases) {
        // Filled beforehand, so that a search without a clash can be seen to leave the domain
        // alone and a clash to overwrite all three fields.
        VHError error{u"untouched"_s, 7, u"untouched"_s};
        const bool taken = MASShortcut::isKeyEquivalent(c.shortcut.keyCodeStringForKeyEquivalent(),
                                                        c.shortcut.modifierFlags(), menu, &error);
        EXPECT_EQ(taken, !c.item.isNull()) << c.shortcut.description().toStdString();
        if (c.item.isNull()) {
            EXPECT_EQ(error.domain, u"untouched"_s);
        } else {
            EXPECT_EQ(error.domain, u"NSCocoaErrorDomain"_s);
            EXPECT_EQ(error.code, 0);
            // The message quotes the item's title without its mnemonic mark: "&Save As…" appears
            // as "Save As…".
            EXPECT_EQ(error.description,
                      u"This shortcut cannot be used because it is already used by the menu item \u2018"_s + c.item
                          + u"\u2019."_s);
        }
    }
    // The error pointer is optional; a clash is still reported through the return value.
    EXPECT_TRUE(MASShortcut::isKeyEquivalent(u"s"_s, kCmd | kShift, menu, nullptr));
}

TEST(ShortcutClash, TakenLooksAtTheApplicationMenuBar)
{
    // The window is never shown and isn't passed to the check, which has to find its menu bar
    // through the application.
    QMainWindow window;
    QAction *print = window.menuBar()->addMenu(u"File"_s)->addAction(u"Print\u2026"_s);
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    VHError error;
    EXPECT_TRUE(MASShortcut(35, kCmd).isTakenError(&error));
    EXPECT_TRUE(error.description.contains(u"\u2018Print\u2026\u2019"_s));
    // Print has Ctrl+P without Alt; an extra modifier makes another combination, so nothing
    // clashes.
    EXPECT_FALSE(MASShortcut(35, kCmd | kOpt).isTakenError(nullptr));
}
