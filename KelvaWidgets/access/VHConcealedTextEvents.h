#pragma once

class QAccessibleEvent;

// Keeps the text of concealed fields (a QLineEdit whose echo mode is not
// Normal: passwords) off the accessibility bus. Qt's line edit reports each
// change of its text with the real characters, even in password mode, and a
// screen reader speaks what such an event carries, so every key typed in a
// password field was read out and anything listening on the bus received it.
// The events of such a field are passed on carrying as many mask characters as
// the field draws, which a screen reader reads as it reads a native password
// field ("black circle"); every other event is passed on unchanged.
//
// Qt keeps one update handler per process; this one hands every event on to
// the handler that was installed before it (a test's, say), or, when there
// was none, to the platform's bridge as Qt itself does.
class VHConcealedTextEvents final
{
public:
    VHConcealedTextEvents() = delete;

    // Installs the handler once per process. Both programs call it at start,
    // and every window with a password field when it is made.
    static void install();

private:
    static void handle(QAccessibleEvent *event);
    static void passOn(QAccessibleEvent *event);
};
