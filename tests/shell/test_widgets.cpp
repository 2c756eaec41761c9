// The shared widgets and the panes' base class.
#include "AccessibleEvents.h"
#include "TestEnvironment.h"
#include "VHAttributedString.h"
#include "VHBroadcasterWindow.h"
#include "VHColoredView.h"
#include "VHMessageLabel.h"
#include "VHNewsletter.h"
#include "VHSetupButton.h"
#include "VHViewController.h"
#include "VHWindowAccessible.h"

#include <QAccessible>
#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QLineEdit>
#include <QUrlQuery>

#include <gtest/gtest.h>

// Exercises the shared widgets singly, with no store or fixture behind them. Appearance is checked
// through grabbed pixels, fonts and format ranges, and behaviour through signals, QPointer and the
// accessibility interfaces a screen reader would query. Tests that depend on focus show a window
// first and let the event loop run, because focus changes and their announcements may come after
// the call that caused them. The last tests cover who deletes a pane's view and how a newsletter
// address is built.
TEST(Widgets, BracketDecoration)
{
    struct Case
    {
        const char *in;
        const char *out;
        // Positions count in the text after the brackets are gone. In "[set up] the master
        // [password]" the second word starts at 21, three brackets before it are dropped, so its
        // range is 18 with length 8. Unpaired brackets stay in the text, and an empty pair
        // vanishes without leaving a range.
        QList<QPair<int, int>> bold; // start, length
    };
    const Case cases[] = {
        {"welcome to [Kelva]", "welcome to Kelva", {{11, 5}}},
        {"[set up] the master [password]", "set up the master password", {{0, 6}, {18, 8}}},
        {"Click on the [+] button\nto add a [new item]", "Click on the + button\nto add a new item", {{13, 1}, {31, 8}}},
        {"no brackets", "no brackets", {}},
        {"open [ and nothing", "open [ and nothing", {}},
        {"a ] before [b] and [", "a ] before b and [", {{11, 1}}},
        {"[]empty", "empty", {}},
    };
    const QFont bold = VHAttributedString::titleFont(23);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        VHAttributedString s(QString::fromUtf8(c.in));
        s.decorateWithBoldFont(bold);
        EXPECT_EQ(s.text(), QString::fromUtf8(c.out));
        // The sizes must agree before the loop, which indexes both lists.
        ASSERT_EQ(s.formats().size(), c.bold.size());
        for (qsizetype i = 0; i < c.bold.size(); ++i) {
            EXPECT_EQ(s.formats().at(i).start, c.bold.at(i).first);
            EXPECT_EQ(s.formats().at(i).length, c.bold.at(i).second);
            EXPECT_EQ(s.formats().at(i).format.font().weight(), bold.weight());
        }
    }
}

TEST(Widgets, ColoredViewIsRedWithoutAColour)
{
    VHColoredView view;
    view.resize(20, 10);
    QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    // The last pixel of a 20 by 10 view, so together with the first one it shows that the fill
    // reaches both ends.
    EXPECT_EQ(image.pixelColor(19, 9), QColor(Qt::red));
    view.setColor(Qt::white);
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 5), QColor(Qt::white));
}

TEST(Widgets, SetupButtonDrawsDisabledFadedAndPressedUnderlined)
{
    VHSetupButton button(QStringLiteral("Next"));
    EXPECT_EQ(button.titleColor(), QColor(Qt::white));
    EXPECT_FALSE(button.titleFont().underline());
    // Sets the pressed look directly, without a mouse event.
    button.setDown(true);
    EXPECT_TRUE(button.titleFont().underline());
    button.setEnabled(false);
    // Disabling fades the white title to 40 percent opacity. The tolerance allows for the rounding
    // of the stored alpha value.
    EXPECT_NEAR(button.titleColor().alphaF(), 0.4, 0.01);
}

TEST(Widgets, MainWindowAnnouncesFocusChanges)
{
    VHBroadcasterWindow window;
    auto *field = new QLineEdit(&window);
    window.setCentralWidget(field);
    window.show();
    QList<QWidget *> seen;
    QObject::connect(&window, &VHBroadcasterWindow::firstResponderWillChange, &window,
                     [&](QWidget *w) { seen.append(w); });
    EXPECT_TRUE(window.makeFirstResponder(field));
    TestEnvironment::waitUntil([&] { return !seen.isEmpty(); }, 500);
    field->setEnabled(false);
    EXPECT_FALSE(window.makeFirstResponder(field)); // refused: nothing more announced
    // The count is taken after the refused request, so the wait below can only end on an
    // announcement made from here on.
    const qsizetype before = seen.size();
    field->setEnabled(true);
    field->setFocus();
    window.makeFirstResponder(nullptr);
    TestEnvironment::waitUntil([&] { return seen.size() > before; }, 500);
    ASSERT_FALSE(seen.isEmpty());
    // Giving up focus is announced too, as a null widget; listeners must be ready for that.
    EXPECT_EQ(seen.last(), nullptr);
}

// A screen reader reads a text run by run: one run without attributes covers
// the whole text wherever it asks (an empty run cost the last character), in a
// message line and in every line edit; a concealed field gives only its mask.
TEST(Widgets, AScreenReaderReadsMessagesAndFieldsWhole)
{
    // Has to come before the first query: Qt keeps the interface it creates for a widget, so one
    // made earlier would stay in use.
    VHWindowAccessible::install();
    QWidget window;
    auto *message = new VHMessageLabel(&window);
    message->setMessage(QStringLiteral("Wrong password. Try again."));
    auto *field = new QLineEdit(QStringLiteral("accounts.newsite.example"), &window);
    auto *secret = new QLineEdit(QStringLiteral("hunter2"), &window);
    secret->setEchoMode(QLineEdit::Password);
    // The mask character comes from the style and differs between platforms, so it is looked up.
    // Seven of them stand for the seven letters of the secret.
    const QString mask
        = QString(7, QChar(secret->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, secret)));
    const struct
    {
        QWidget *widget;
        QString text;
    } cases[] = {
        { message, QStringLiteral("Wrong password. Try again.") },
        { field, QStringLiteral("accounts.newsite.example") },
        { secret, mask },
    };
    for (const auto &c : cases) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_TRUE(node && node->textInterface()) << c.text.toStdString();
        QAccessibleTextInterface *text = node->textInterface();
        EXPECT_EQ(text->text(0, text->characterCount()), c.text);
        // The first character, one inside and the last: for the 24 letters of the plain field
        // these are 0, 5 and 23, for the mask 0, 5 and 6. Each must report the same range, the
        // whole text.
        for (const int offset : { 0, 5, int(c.text.size()) - 1 }) {
            int start = -1;
            int end = -1;
            text->attributes(offset, &start, &end);
            EXPECT_EQ(text->text(start, end), c.text) << c.text.toStdString() << " at " << offset;
        }
    }
    // The fields keep what Qt's own interface gave them.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(secret);
    EXPECT_EQ(node->role(), QAccessible::EditableText);
    EXPECT_TRUE(node->state().passwordEdit);
    EXPECT_EQ(node->text(QAccessible::Value), mask);
    node = QAccessible::queryAccessibleInterface(field);
    EXPECT_EQ(node->text(QAccessible::Value), field->text());
    EXPECT_TRUE(node->state().editable);
    // The end position is exclusive: 0 to 8 replaces the eight letters of "accounts" and leaves
    // the dot that follows.
    node->editableTextInterface()->replaceText(0, 8, QStringLiteral("mail"));
    EXPECT_EQ(field->text(), QStringLiteral("mail.newsite.example"));
    field->setCursorPosition(3);
    EXPECT_EQ(node->textInterface()->cursorPosition(), 3);
}

// A choice made with the arrows in a combo box that cannot be typed in is
// told as text inserted, which a screen reader says, once the key is handled;
// a combo box that goes back to its choice at once (one that asks first) tells
// nothing, and an editable one leaves it to its line edit.
TEST(Widgets, AComboBoxTellsTheChoiceItKeeps)
{
    VHWindowAccessible::install();
    QWidget window;
    auto *kept = new QComboBox(&window);
    auto *goesBack = new QComboBox(&window);
    auto *editable = new QComboBox(&window);
    editable->setEditable(true);
    for (QComboBox *combo : { kept, goesBack, editable })
        combo->addItems({ QStringLiteral("One"), QStringLiteral("Two") });
    kept->setAccessibleName(QStringLiteral("Kept"));
    goesBack->setAccessibleName(QStringLiteral("Goes back"));
    editable->setAccessibleName(QStringLiteral("Editable"));
    // Stands for a combo box that asks first and is turned down: the choice is undone while the
    // key press is still being handled, so by the time an announcement could be made nothing has
    // changed.
    QObject::connect(goesBack, &QComboBox::activated, goesBack, [goesBack] { goesBack->setCurrentIndex(0); });
    window.show();
    window.activateWindow();
    // Without an active window setFocus would not give the combo box the keyboard focus, and the
    // checks in the loop would stop the test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct
    {
        QComboBox *combo;
        QStringList told;
    } cases[] = {
        { kept, { QStringLiteral("Kept") } },
        { goesBack, {} },
        { editable, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.combo->accessibleName().toStdString());
        c.combo->setFocus();
        ASSERT_TRUE(c.combo->hasFocus());
        // Created anew for each row and only after the focus has moved, so neither the focus
        // change nor an earlier combo box adds to what is heard.
        AccessibleEvents heard;
        QTest::keyClick(c.combo, Qt::Key_Down);
        // The announcement comes after the key has been handled, so pending events must run before
        // the list is read.
        QCoreApplication::processEvents();
        QStringList told;
        // Only text insertions reported by a combo box itself count. What an editable one leaves
        // to its inner line edit has another role and is passed over.
        for (const AccessibleEvents::Event &event : heard.events()) {
            if (event.type == QAccessible::TextInserted && event.objectName == c.combo->objectName()
                && event.role == QAccessible::ComboBox)
                told.append(event.name);
        }
        EXPECT_EQ(told, c.told);
    }
    EXPECT_EQ(kept->currentText(), QStringLiteral("Two"));
}

TEST(Widgets, ViewControllerOwnsItsViewWhereverItIsPlaced)
{
    // The controller deletes its view, even once a splitter has taken it in; a
    // view deleted by its new parent first leaves the controller without one.
    auto *pane = new VHViewController;
    // A QPointer turns null when its widget is deleted, which lets the test see a deletion without
    // touching freed memory.
    QPointer<QWidget> first = new QWidget;
    pane->setView(first);
    QPointer<QWidget> second = new QWidget;
    // Setting another view deletes the previous one, so a caller must not go on using a view it
    // has replaced.
    pane->setView(second);
    EXPECT_TRUE(first.isNull());
    QWidget host;
    second->setParent(&host);
    // The host is still alive here and is the view's Qt parent, yet the controller deletes the
    // view.
    delete pane;
    EXPECT_TRUE(second.isNull());

    VHViewController other;
    auto *hosted = new QWidget;
    other.setView(hosted);
    {
        // Leaving this block destroys the parent and with it the hosted view. The controller must
        // notice, or it would later delete the same widget again.
        QWidget parent;
        hosted->setParent(&parent);
    }
    EXPECT_EQ(other.view(), nullptr);
}

TEST(Widgets, EmailCheckAndSignUpAddress)
{
    // The ending after the last dot is limited in length: "com" passes, the single letter "c" is
    // too short and the six letters of "museum" are too long. A plus sign before the @ is
    // accepted.
    struct Case
    {
        const char *email;
        bool valid;
    };
    const Case cases[] = {
        {"jo@example.com", true}, {"jo+kelva@mail.example.org", true}, {"jo@example.c", false},
        {"jo@example.museum", false}, {"jo.example.com", false}, {"jo@example", false}, {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VHNewsletter::isValidEmail(QString::fromLatin1(c.email)), c.valid) << c.email;
    const QUrl url = VHNewsletter::signupUrl(QUrl(QStringLiteral("https://example.com/newsletter_signup.php")),
                                             QStringLiteral("a+b@c.de"));
    // The plus sign must travel as %2B, because a server reading form data takes a bare plus for a
    // space and would sign up another address. The order of the parameters is part of this
    // comparison.
    EXPECT_EQ(url.toEncoded(),
              QByteArrayLiteral("https://example.com/newsletter_signup.php?verificationString=5820617394&email=a%2Bb%40c.de&newsletter=KelvaDemo"));
    // Decoding gives back the address as it was typed, so it was encoded once and not twice.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("a+b@c.de"));
}
