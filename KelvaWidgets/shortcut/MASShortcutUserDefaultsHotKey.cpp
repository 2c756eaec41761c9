/*
 * Keeps global hot keys in step with shortcuts stored in Defaults. An object listens to one store
 * and, on construction and whenever its own key is reported changed, drops its monitor and
 * registers what the store now holds. The static functions keep one object per key in a
 * process-wide map; setGlobalShortcut() writes only to the standard store, and the store's change
 * signal leads the object to register anew.
 */
#include "MASShortcutUserDefaultsHotKey.h"

#include "Defaults.h"

#include <QMap>

#include <memory>

namespace {

QMap<QString, std::shared_ptr<MASShortcutUserDefaultsHotKey>> &registeredUserDefaultsHotKeys()
{
    static QMap<QString, std::shared_ptr<MASShortcutUserDefaultsHotKey>> table;
    return table;
}

} // namespace

MASShortcutUserDefaultsHotKey::MASShortcutUserDefaultsHotKey(const QString &userDefaultsKey,
                                                             std::function<void()> handler, Defaults *defaults)
    : m_userDefaultsKey(userDefaultsKey)
    , m_handler(std::move(handler))
    , m_defaults(defaults ? defaults : &Defaults::standard())
{
    // The signal names the changed key, and the slot ignores other keys.
    connect(m_defaults, &Defaults::valueChanged, this, &MASShortcutUserDefaultsHotKey::userDefaultsDidChange);
    reregister();
}

MASShortcutUserDefaultsHotKey::~MASShortcutUserDefaultsHotKey()
{
    MASShortcut::removeGlobalHotkeyMonitor(m_monitor);
}

void MASShortcutUserDefaultsHotKey::userDefaultsDidChange(const QString &key)
{
    if (key == m_userDefaultsKey)
        reregister();
}

void MASShortcutUserDefaultsHotKey::reregister()
{
    // m_monitor is emptied before anything can fail, so it stays null when the store is gone, the
    // key holds no readable shortcut or registration is refused.
    MASShortcut::removeGlobalHotkeyMonitor(std::exchange(m_monitor, QString()));
    if (!m_defaults)
        return;
    if (const auto shortcut = MASShortcut::shortcutWithData(m_defaults->dataValue(m_userDefaultsKey)))
        m_monitor = MASShortcut::addGlobalHotkeyMonitorWithShortcut(*shortcut, m_handler).value_or(QString());
}

void MASShortcutUserDefaultsHotKey::registerGlobalShortcutWithUserDefaultsKey(const QString &key,
                                                                              std::function<void()> handler)
{
    auto &table = registeredUserDefaultsHotKeys();
    table.remove(key); // the earlier one lets its hot key go first
    table.insert(key, std::make_shared<MASShortcutUserDefaultsHotKey>(key, std::move(handler)));
}

void MASShortcutUserDefaultsHotKey::unregisterGlobalShortcutWithUserDefaultsKey(const QString &key)
{
    registeredUserDefaultsHotKeys().remove(key);
}

void MASShortcutUserDefaultsHotKey::setGlobalShortcut(const std::optional<MASShortcut> &shortcut,
                                                      const QString &key)
{
    if (shortcut)
        Defaults::standard().setValue(key, shortcut->data());
    else
        Defaults::standard().remove(key);
}
