#pragma once

#include "MASShortcut.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
class MASShortcutDefaultsObserver;

// The control with which the user records a keyboard shortcut: a rounded field
// that shows the shortcut, records on a click, and takes the next key
// combination pressed anywhere in the application, checking it before it is
// accepted. The strip at the right end clears the shortcut or cancels recording.
// Only one recorder records at a time; while it does, no menu shortcut fires.
class MASShortcutView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MASShortcutView)

public:
    explicit MASShortcutView(QWidget *parent = nullptr);
    ~MASShortcutView() override;

    const std::optional<MASShortcut> &shortcutValue() const { return m_shortcutValue; }
    void setShortcutValue(const std::optional<MASShortcut> &value);

    QString shortcutPlaceholder() const { return m_shortcutPlaceholder; }
    void setShortcutPlaceholder(const QString &placeholder);

    bool isRecording() const { return m_recording; }
    void setRecording(bool recording);

    bool isHinting() const { return m_hinting; }
    void setHinting(bool hinting);

    int appearance() const { return m_appearance; }
    void setAppearance(int appearance); // 0, 1 or 2: sets the width of the clearing strip

    // Called after every setShortcutValue(), with this view.
    void setShortcutValueChange(std::function<void(MASShortcutView *)> change);

    void getShortcutRect(QRect *shortcutRect, QRect *hintRect) const;
    bool locationInShortcutRect(const QPoint &point) const; // view coordinates
    bool locationInHintRect(const QPoint &point) const;
    QString stringForToolTip(const QPoint &point) const;    // null where there is none
    QString displayText() const;                            // the text the field shows now

    // Binds the recorder to a settings key in both directions (an empty key unbinds).
    // The store defaults to Defaults::standard().
    void setAssociatedUserDefaultsKey(const QString &key, Defaults *defaults = nullptr);
    QString associatedUserDefaultsKey() const;

    QSize sizeHint() const override;

    // Tests: receive the beep and answer the "taken" alert (called, then treated as OK)
    // instead of the real beep and message box. Empty functions restore them.
    static void setBeepHandlerForTesting(std::function<void()> beep);
    static void setAlertHandlerForTesting(std::function<void(const QString &title, const QString &message)> alert);

Q_SIGNALS:
    void shortcutValueChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class MASShortcutRecorderMonitor;

    int hintWidth() const;
    // Redraws, and tells assistive technology when the shown text changed.
    void displayChanged();
    // The recording monitor's work: true when the event is consumed.
    bool handleShortcutOverride(QKeyEvent *event);
    bool handleKeyPress(QKeyEvent *event);
    void handleModifiersChanged(QKeyEvent *event);
    void showTakenAlert(const MASShortcut &shortcut, const VHError &error);
    void setMonitoring(bool on);

    std::optional<MASShortcut> m_shortcutValue;
    QString m_shortcutPlaceholder;
    std::function<void(MASShortcutView *)> m_shortcutValueChange;
    bool m_recording = false;
    bool m_hinting = false;
    int m_appearance = 0;
    QString m_announcedText; // the text and value assistive technology was last told of
    QString m_announcedValue;
    std::unique_ptr<MASShortcutDefaultsObserver> m_defaultsObserver;
};
