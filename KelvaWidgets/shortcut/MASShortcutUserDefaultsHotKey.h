#pragma once

#include "MASShortcut.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Defaults;

// A global hot key that follows a settings key: whenever the key changes, the
// old hot key is removed and the stored shortcut (if any) registered with the
// handler. The process-wide table of these is reached through the static functions.
class MASShortcutUserDefaultsHotKey final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MASShortcutUserDefaultsHotKey)

public:
    MASShortcutUserDefaultsHotKey(const QString &userDefaultsKey, std::function<void()> handler,
                                  Defaults *defaults = nullptr);
    ~MASShortcutUserDefaultsHotKey() override;

    QString userDefaultsKey() const { return m_userDefaultsKey; }
    QString monitor() const { return m_monitor; } // null while nothing is registered

    // GUI thread only.
    static void registerGlobalShortcutWithUserDefaultsKey(const QString &key, std::function<void()> handler);
    static void unregisterGlobalShortcutWithUserDefaultsKey(const QString &key);
    static void setGlobalShortcut(const std::optional<MASShortcut> &shortcut, const QString &key);

private:
    void userDefaultsDidChange(const QString &key);
    void reregister();

    QString m_userDefaultsKey;
    std::function<void()> m_handler;
    QPointer<Defaults> m_defaults;
    QString m_monitor;
};
