// What a row offers in view mode, what a copy puts on the clipboard and which
// addresses are opened: tables over the pure rules.
#include "VHRowActions.h"
#include "VHTypes.h"

#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The row is built through a shared item and then copied out, so each call gives an independent
// value that a test can pass straight to the rule under test. The key and label are fixed because
// the tests here vary just the type, value and reveal state.
VHRowItem row(qint64 type, const QJsonValue &value = s("x"), bool reveal = false)
{
    VHRowItemPtr item = VHRowItem::itemWithType(type, s("key"), s("Label"), value, true);
    item->setReveal(reveal);
    return *item;
}

// Keeps the titles in the order the actions came, so comparing with an expected list catches a
// missing, extra or misplaced entry alike.
QStringList titles(const QList<VHRowActions::Action> &actions)
{
    QStringList out;
    for (const VHRowActions::Action &a : actions)
        out.append(a.title);
    return out;
}

TEST(RowActions, ListDependsOnRowTypeRevealAndConcealment)
{
    struct Case
    {
        qint64 type;
        bool reveal;
        bool conceal;
        QStringList expected;
    };
    const QStringList copyEdit { s("Copy"), s("Edit") };
    // Reveal and Hide share the second place, and the reveal flag picks between them, but just
    // while concealment is on: a password gives Copy, Reveal, Show history, Edit with it and Copy,
    // Show history, Edit without it. For a URL row concealment changes nothing.
    const Case cases[] = {
        { VHRowTypePassword, false, true, { s("Copy"), s("Reveal"), s("Show history"), s("Edit") } },
        { VHRowTypePassword, true, true, { s("Copy"), s("Hide"), s("Show history"), s("Edit") } },
        { VHRowTypePassword, false, false, { s("Copy"), s("Show history"), s("Edit") } },
        { VHRowTypeConcealed, false, true, { s("Copy"), s("Reveal"), s("Edit") } },
        { VHRowTypeCode, true, true, { s("Copy"), s("Hide"), s("Edit") } },
        { VHRowTypeConcealed, false, false, copyEdit },
        { VHRowTypeCode, false, false, copyEdit },
        { VHRowTypeURL, false, true, { s("Copy"), s("Open"), s("Edit") } },
        { VHRowTypeURL, false, false, { s("Copy"), s("Open"), s("Edit") } },
        { VHRowTypeText, false, true, copyEdit },
        { VHRowTypeDate, false, true, copyEdit },
        { VHRowTypeEmail, false, false, copyEdit },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(titles(VHRowActions::actionsForRow(row(c.type, s("v"), c.reveal), c.conceal, true)), c.expected)
            << c.type << " reveal " << c.reveal << " conceal " << c.conceal;
    }
    // An item that cannot be edited (in the Trash) offers no Edit.
    EXPECT_EQ(titles(VHRowActions::actionsForRow(row(VHRowTypeText), true, false)), QStringList { s("Copy") });
    // Every entry has a name of its own for robots.
    QStringList names;
    for (const auto &a : VHRowActions::actionsForRow(row(VHRowTypePassword), true, true))
        names.append(a.objectName);
    // The names stand in the same order as the titles Copy, Reveal, Show history, Edit, so a new
    // entry or a reordering has to be made in both expectations.
    EXPECT_EQ(names, QStringList({ s("copyAction"), s("revealAction"), s("historyAction"), s("editRowAction") }));
}

TEST(RowActions, CopyGivesTheShortestTextOfNumbersAndOneForTrue)
{
    // A number must come out with the fewest digits that still read back as the same double: a
    // third needs sixteen 3s, while 0.1 needs one digit. Undefined and null both give empty text,
    // the same as an empty string.
    const std::pair<QJsonValue, QString> cases[] = {
        { s("secret"), s("secret") },
        { s(""), s("") },
        { 0.1, s("0.1") }, // never 0.10000000000000001
        { 1.0 / 3.0, s("0.3333333333333333") },
        { 726000000.0, s("726000000") }, // a date in seconds: no exponent
        { 726000000.25, s("726000000.25") },
        { -42.0, s("-42") },
        { 1e300, s("1e+300") },
        { true, s("1") },
        { false, s("0") },
        { QJsonValue(QJsonValue::Undefined), s("") },
        { QJsonValue(QJsonValue::Null), s("") },
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(VHRowActions::copyText(row(VHRowTypeText, value)), text) << text.toStdString();
}

TEST(RowActions, OnlyWebAddressesAreOpened)
{
    // The same text is written out in the expected fragments below, so the two must change
    // together.
    const QString uuid = s("0A1B2C3D-0000-4000-8000-000000000001");
    struct Case
    {
        const char *text;
        bool login;
        const char *expected; // empty: refused
    };
    const Case cases[] = {
        { "https://bank.example/login", false, "https://bank.example/login" },
        { "bank.example/login", false, "http://bank.example/login" },
        { "bank.example/login", true, "http://bank.example/login#KelvaAutoLogin=0A1B2C3D-0000-4000-8000-000000000001" },
        { "HTTPS://Bank.Example", true, "https://bank.example#KelvaAutoLogin=0A1B2C3D-0000-4000-8000-000000000001" },
        // A host with a port is no scheme.
        { "localhost:3000", false, "http://localhost:3000" },
        { "bank.example:8443/login?x=1", false, "http://bank.example:8443/login?x=1" },
        { "  https://bank.example \n", false, "https://bank.example" },
        // Everything that is not a web address is refused.
        { "javascript:alert(1)", false, "" },
        { "javascript:alert(1)", true, "" },
        { "file:///etc/passwd", false, "" },
        { "mailto:me@bank.example", false, "" },
        { "ftp://files.example", false, "" },
        { "data:text/html,<b>x</b>", false, "" },
        { "http://", false, "" },
        { "", false, "" },
    };
    for (const Case &c : cases) {
        // A null uuid stands for a plain opening, which must leave the address without the
        // fragment.
        const QUrl url = VHRowActions::addressToOpen(s(c.text), c.login ? uuid : QString());
        // A refusal shows as a URL whose text is empty, so one comparison covers accepted and
        // refused addresses.
        EXPECT_EQ(url.toString(), s(c.expected)) << c.text;
    }
}

} // namespace
