#pragma once

#include <QObject>
#include <QTimer>

class Defaults;
class VHClipboard;
class VHNotifier;

// Copies passwords to the clipboard and takes them away again. A copied password
// is marked secret, so clipboard managers keep no history of it. After
// `ClipboardAutoClearTimeout` seconds (when `ClipboardAutoClearEnabled`), and at
// quit, the clipboard is cleared, but only while it still holds what we put
// there: something the user copied since stays. GUI thread only.
class VHPasswordClipboard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPasswordClipboard)

public:
    VHPasswordClipboard(
        VHClipboard &clipboard, Defaults &defaults, VHNotifier &notifier, QObject *parent = nullptr);
    ~VHPasswordClipboard() override;

    void copyPassword(const QString &password);
    // Clears the clipboard when it still holds our copy, and says so with a
    // notice. Returns whether it cleared.
    bool clearIfNeeded();
    bool holdsOurCopy() const;
    bool isTimerActive() const { return m_timer.isActive(); }

private:
    VHClipboard &m_clipboard;
    Defaults &m_defaults;
    VHNotifier &m_notifier;
    QTimer m_timer;
    quint64 m_copy = 0; // the clipboard's number for our last copy
};
