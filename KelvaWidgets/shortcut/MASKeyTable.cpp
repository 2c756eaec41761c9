/*
 * Translates stored key codes through constant tables: to and from XKB key names, to fixed display
 * texts and to function-key numbers. The lookups share no mutable state; the text table is built
 * on first use and then only read. A code or name without an entry gives a null string, nothing or
 * 0, so a caller can fall back to the keyboard layout.
 */
#include "MASKeyTable.h"

#include <QCoreApplication>
#include <QHash>

#include <array>
#include <utility>

namespace {

// One pair serves both directions of the lookup, so each code and each name may appear only once:
// a second entry would never be found.
struct KeyName
{
    quint16 code;
    const char *name;
};

// Key positions on an ANSI/ISO keyboard with evdev names. Codes 54-63 are the
// modifier keys; they are listed so a modifier pressed alone is recognised.
constexpr KeyName kKeyNames[] = {
    {0, "AC01"},   {1, "AC02"},   {2, "AC03"},   {3, "AC04"},   {4, "AC06"},   {5, "AC05"},   {6, "AB01"},
    {7, "AB02"},   {8, "AB03"},   {9, "AB04"},   {10, "LSGT"},  {11, "AB05"},  {12, "AD01"},  {13, "AD02"},
    {14, "AD03"},  {15, "AD04"},  {16, "AD06"},  {17, "AD05"},  {18, "AE01"},  {19, "AE02"},  {20, "AE03"},
    {21, "AE04"},  {22, "AE06"},  {23, "AE05"},  {24, "AE12"},  {25, "AE09"},  {26, "AE07"},  {27, "AE11"},
    {28, "AE08"},  {29, "AE10"},  {30, "AD12"},  {31, "AD09"},  {32, "AD07"},  {33, "AD11"},  {34, "AD08"},
    {35, "AD10"},  {36, "RTRN"},  {37, "AC09"},  {38, "AC07"},  {39, "AC11"},  {40, "AC08"},  {41, "AC10"},
    {42, "BKSL"},  {43, "AB08"},  {44, "AB10"},  {45, "AB06"},  {46, "AB07"},  {47, "AB09"},  {48, "TAB"},
    {49, "SPCE"},  {50, "TLDE"},  {51, "BKSP"},  {53, "ESC"},   {54, "RWIN"},  {55, "LWIN"},  {56, "LFSH"},
    {57, "CAPS"},  {58, "LALT"},  {59, "LCTL"},  {60, "RTSH"},  {61, "RALT"},  {62, "RCTL"},  {64, "FK17"},
    {65, "KPDL"},  {67, "KPMU"},  {69, "KPAD"},  {71, "NMLK"},  {72, "VOL+"},  {73, "VOL-"},  {74, "MUTE"},
    {75, "KPDV"},  {76, "KPEN"},  {78, "KPSU"},  {79, "FK18"},  {80, "FK19"},  {81, "KPEQ"},  {82, "KP0"},
    {83, "KP1"},   {84, "KP2"},   {85, "KP3"},   {86, "KP4"},   {87, "KP5"},   {88, "KP6"},   {89, "KP7"},
    {90, "FK20"},  {91, "KP8"},   {92, "KP9"},   {93, "AE13"},  {94, "AB11"},  {95, "JPCM"},  {96, "FK05"},
    {97, "FK06"},  {98, "FK07"},  {99, "FK03"},  {100, "FK08"}, {101, "FK09"}, {103, "FK11"}, {105, "FK13"},
    {106, "FK16"}, {107, "FK14"}, {109, "FK10"}, {110, "COMP"}, {111, "FK12"}, {113, "FK15"}, {114, "INS"},
    {115, "HOME"}, {116, "PGUP"}, {117, "DELE"}, {118, "FK04"}, {119, "END"},  {120, "FK02"}, {121, "PGDN"},
    {122, "FK01"}, {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"}, {126, "UP"},
};

// Function keys F1..F20 in order.
constexpr std::array<quint16, 20> kFunctionKeys = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                                   103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

QString text(char16_t c)
{
    return QString(QChar(c));
}

// Texts that are the same in every language, built once; initialisation of a local static is
// thread-safe. Texts that need translating stay out, since the table would freeze them in the
// language of the first call.
const QHash<quint64, QString> &fixedTexts()
{
    static const QHash<quint64, QString> table = [] {
        QHash<quint64, QString> t;
        t.insert(36, text(u'\u21A9'));
        t.insert(48, text(u'\u21E5'));
        t.insert(51, text(u'\u232B'));
        t.insert(53, text(u'\u238B'));
        t.insert(65, QStringLiteral("."));
        t.insert(67, QStringLiteral("*"));
        t.insert(69, QStringLiteral("+"));
        t.insert(71, text(u'\u2327'));
        t.insert(75, QStringLiteral("/"));
        t.insert(76, text(u'\u2305'));
        t.insert(78, text(u'\u2013'));
        t.insert(81, QStringLiteral("="));
        // The keypad digits 0 to 7 have consecutive codes: 85 gives 85 - 82 = "3". The run stops
        // there because 90 is F20, so 8 and 9 follow separately as 91 and 92.
        for (quint64 code = 82; code <= 89; ++code)
            t.insert(code, QString::number(code - 82));
        t.insert(91, QStringLiteral("8"));
        t.insert(92, QStringLiteral("9"));
        // The array counts from 0 and the names from 1: n = 5 takes element 4, code 96, and stores
        // "F5".
        for (int n = 1; n <= 19; ++n) // F20 is named by the layout
            t.insert(kFunctionKeys[n - 1], u'F' + QString::number(n));
        t.insert(114, QStringLiteral("?"));
        t.insert(115, text(u'\u2196'));
        t.insert(116, text(u'\u21DE'));
        t.insert(117, text(u'\u2326'));
        t.insert(119, text(u'\u2198'));
        t.insert(121, text(u'\u21DF'));
        t.insert(123, text(u'\u2190'));
        t.insert(124, text(u'\u2192'));
        t.insert(125, text(u'\u2193'));
        t.insert(126, text(u'\u2191'));
        return t;
    }();
    return table;
}

} // namespace

// A linear scan over the table. Codes in its gaps, such as 52, and codes above 126 fall through to
// the null string. The full 64-bit value is compared, so a large code cannot be cut down to a
// valid one.
QString MASKeyTable::xkbKeyName(quint64 keyCode)
{
    for (const KeyName &k : kKeyNames) {
        if (k.code == keyCode)
            return QString::fromLatin1(k.name);
    }
    return {};
}

// The comparison is exact and case-sensitive: "AC01" gives 0, which is a valid code, so a caller
// must test the optional and not the number.
std::optional<quint64> MASKeyTable::keyCodeForXkbName(const QString &name)
{
    for (const KeyName &k : kKeyNames) {
        if (name == QLatin1String(k.name))
            return k.code;
    }
    return std::nullopt;
}

QString MASKeyTable::fixedText(quint64 keyCode)
{
    // Translated on every call, so the text follows a translator installed later.
    if (keyCode == 49)
        return QCoreApplication::translate("MASShortcut", "Space");
    return fixedTexts().value(keyCode);
}

// The number is the position in the array plus one: code 99 is at index 2 and gives 3. F20 is
// counted here (code 90 gives 20) although it has no fixed text.
int MASKeyTable::functionKeyNumber(quint64 keyCode)
{
    for (std::size_t i = 0; i < kFunctionKeys.size(); ++i) {
        if (kFunctionKeys[i] == keyCode)
            return static_cast<int>(i) + 1;
    }
    return 0;
}
