#pragma once

class QAccessibleEvent;

// What the programs change in the accessibility events Qt's widgets send,
// before they reach the accessibility bus. Everything else passes unchanged.
//
// No text of a concealed field (a QLineEdit whose echo mode is not Normal: a
// password) goes onto the bus. Qt's line edit reports each change of its text
// with the real characters, even in password mode, and a screen reader speaks
// what such an event carries, so every key typed in a password field was read
// out and anything listening on the bus received it. Such an event is passed
// on carrying as many mask characters as the field draws, which a screen
// reader reads as it reads a native password field ("black circle").
//
// No caret move of a text field without the keyboard goes onto the bus. Qt
// reports a caret move whenever a field's text is set, also in a field that is
// not focused (the fields a screen clears as it comes, the lock screen's field
// cleared at a lock). Orca handled such an event after the field had taken the
// keyboard, took the field for where the user is without a word, and then
// heard the focus event name what it already had: arriving on the set-up
// assistant's password page, and at the lock screen, said nothing.
//
// Qt keeps one update handler per process; this one hands every event on to
// the handler installed before it (a test's, say), or, when there was none, to
// the platform's bridge as Qt itself does.
class VHAccessibilityEvents final
{
public:
    VHAccessibilityEvents() = delete;

    // Installs the handler once per process. Both programs call it at start,
    // and every window with a password field when it is made.
    static void install();

private:
    static void handle(QAccessibleEvent *event);
    static void passOn(QAccessibleEvent *event);
};
