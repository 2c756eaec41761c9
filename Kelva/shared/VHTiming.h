#pragma once

#include <QtGlobal>

// Every delay of the main program (the login back-off, the clipboard clear, the
// auto-lock tick, animations, the helper restart pause) goes through here, so a
// test can run them faster without changing what they do.
class VHTiming final
{
public:
    VHTiming() = delete;

    // Milliseconds for a delay given in seconds, scaled. Never below 0.
    static int ms(double seconds);
    // 1.0 in the program; a test sets 0.01 to run a 6-second wait in 60 ms.
    static void setScale(double scale);
    static double scale();
};
