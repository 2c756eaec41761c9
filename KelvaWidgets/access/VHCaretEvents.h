#pragma once

class QAccessibleEvent;

// Keeps the caret moves of a text field that does not have the keyboard off
// the accessibility bus. Qt reports a caret move whenever a field's text is
// set, also in a field that is not focused: the fields of a screen cleared as
// the screen comes, the lock screen's field cleared at a lock. Orca handles
// such an event after the field has taken the keyboard, takes the field for
// where the user is without a word, and then hears the focus event name what
// it already has: arriving on the set-up assistant's password page, and at
// the lock screen after File > Lock, said nothing. A screen reader follows the
// caret of the focused field only; every other event is passed on unchanged.
//
// Qt keeps one update handler per process; this one hands every event on to
// the handler installed before it, or, when there was none, to the platform's
// bridge as Qt itself does.
class VHCaretEvents final
{
public:
    VHCaretEvents() = delete;

    // Installs the handler once per process; both programs call it at start,
    // and every window with a password field when it is made.
    static void install();

private:
    static void handle(QAccessibleEvent *event);
};
