#pragma once

#include "MASShortcut.h"

#include <QObject>
#include <QPointer>

#include <optional>

class Defaults;
class MASShortcutView;

// Keeps a recorder and a settings key in step both ways: what the user records is
// stored as the shortcut's archive (the archive of "no shortcut" when cleared),
// and a change of the key shows in the recorder. A key with nothing stored shows
// its registered default. Stored bytes are validated: malformed data shows as no
// shortcut. Ending the binding puts back the recorder's value from before it.
// Owned by the view (MASShortcutView::setAssociatedUserDefaultsKey).
class MASShortcutDefaultsObserver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MASShortcutDefaultsObserver)

public:
    MASShortcutDefaultsObserver(MASShortcutView *shortcutView, const QString &userDefaultsKey,
                                Defaults *defaults = nullptr);
    ~MASShortcutDefaultsObserver() override;

    QString userDefaultsKey() const { return m_userDefaultsKey; }
    MASShortcutView *shortcutView() const { return m_shortcutView; }

    // Ends the binding; `restore` puts the original value back into the view.
    void stopObservingShortcutView(bool restore);

private:
    void startObservingShortcutView();
    void userDefaultsDidChange(const QString &key);
    void shortcutValueDidChange();
    std::optional<MASShortcut> storedShortcut() const;

    std::optional<MASShortcut> m_originalShortcut;
    bool m_internalPreferenceChange = false;
    bool m_internalShortcutChange = false;
    QString m_userDefaultsKey;
    QPointer<MASShortcutView> m_shortcutView;
    QPointer<Defaults> m_defaults;
    QMetaObject::Connection m_defaultsConnection;
    QMetaObject::Connection m_viewConnection;
    bool m_observing = false;
};
