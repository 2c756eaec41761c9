#pragma once

#include <QtGlobal>
#include <QWidget>

// The helper's window takes the keyboard only while it is shown. Before it shows,
// this remembers which window had the input focus (the browser, as a rule), and
// as it hides, hands the focus back to that window: through the window
// manager's _NET_ACTIVE_WINDOW request when one runs, else directly. Only on X11;
// elsewhere it does nothing. GUI thread.
class VHFocusReturn final
{
public:
    VHFocusReturn() = default;
    Q_DISABLE_COPY_MOVE(VHFocusReturn)

    void remember();
    // `own`: the helper's window, never a window to hand the focus to. Only
    // while `own` holds the focus (or nobody does): when the user has put it on
    // another window meanwhile, it stays there. Call it before `own` hides, or
    // the window manager may have handed the focus on already.
    void giveBack(WId own);
    quint32 remembered() const { return m_window; }

    // The X window that has the input focus now, 0 when none or not on X11.
    static quint32 focusedWindow();

private:
    quint32 m_window = 0;
};
