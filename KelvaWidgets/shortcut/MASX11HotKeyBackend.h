#pragma once

#include "MASHotKeyBackend.h"

#include <QAbstractNativeEventFilter>
#include <QList>

struct xcb_connection_t;

// Global hot keys as passive key grabs on the X root window, over Qt's own xcb
// connection. Each combination is grabbed four times, with and without NumLock
// and CapsLock, so the locks do not stop it. A held key's auto-repeat is not a
// new press. Elsewhere than X11, install() fails.
class MASX11HotKeyBackend final : public MASHotKeyBackend, public QAbstractNativeEventFilter
{
    Q_DISABLE_COPY_MOVE(MASX11HotKeyBackend)

public:
    MASX11HotKeyBackend() = default;
    ~MASX11HotKeyBackend() override;

    bool install(std::function<void(quint32 id)> pressed) override;
    void uninstall() override;
    bool registerHotKey(quint32 id, const MASShortcut &shortcut, VHError *error) override;
    void unregisterHotKey(quint32 id) override;
    std::optional<bool> isTakenElsewhere(const MASShortcut &shortcut) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab
    {
        quint32 id = 0;
        quint8 keycode = 0;
        quint16 modifiers = 0;
        bool down = false;
        quint32 lastRelease = 0;
    };
    struct Masks
    {
        quint16 alt = 0, super = 0, numLock = 0;
    };

    bool ensureConnection();
    bool xFormOf(const MASShortcut &shortcut, quint8 *keycode, quint16 *modifiers, VHError *error) const;
    QList<quint16> lockVariants() const;
    // Grabs the combination with each lock variant; on a refusal lets go of those
    // already taken and answers the X error code, else 0.
    int grabAllVariants(quint8 keycode, quint16 modifiers);
    void ungrab(quint8 keycode, quint16 modifiers, qsizetype variantCount);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    Masks m_masks;
    bool m_installed = false;
    std::function<void(quint32)> m_pressed;
    QList<Grab> m_grabs;
};
