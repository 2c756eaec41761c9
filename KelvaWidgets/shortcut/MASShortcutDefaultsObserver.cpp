/*
 * Copies a shortcut between one view and one settings key in both directions, using a signal
 * connection for each. Construction remembers the view's value, shows the stored one and only then
 * connects; destruction disconnects and restores the remembered value. Two flags, one per
 * direction, mark a copy in progress so that it does not come back as a new change. They work only
 * while the signals are delivered within the setter call.
 */
#include "MASShortcutDefaultsObserver.h"

#include "Defaults.h"
#include "MASShortcutView.h"

// The view must not be null here, as its value is read at once. That read has to precede
// startObservingShortcutView(), which replaces the value.
MASShortcutDefaultsObserver::MASShortcutDefaultsObserver(MASShortcutView *shortcutView,
                                                         const QString &userDefaultsKey, Defaults *defaults)
    : m_originalShortcut(shortcutView->shortcutValue())
    , m_userDefaultsKey(userDefaultsKey)
    , m_shortcutView(shortcutView)
    , m_defaults(defaults ? defaults : &Defaults::standard())
{
    startObservingShortcutView();
}

MASShortcutDefaultsObserver::~MASShortcutDefaultsObserver()
{
    stopObservingShortcutView(true);
}

std::optional<MASShortcut> MASShortcutDefaultsObserver::storedShortcut() const
{
    return m_defaults ? MASShortcut::shortcutWithData(m_defaults->dataValue(m_userDefaultsKey)) : std::nullopt;
}

void MASShortcutDefaultsObserver::startObservingShortcutView()
{
    if (!m_shortcutView || !m_defaults)
        return;
    // Shown before the view is observed, so this value is not written back.
    m_shortcutView->setShortcutValue(storedShortcut());
    m_defaultsConnection = connect(m_defaults, &Defaults::valueChanged, this,
                                   &MASShortcutDefaultsObserver::userDefaultsDidChange);
    m_viewConnection = connect(m_shortcutView, &MASShortcutView::shortcutValueChanged, this,
                               &MASShortcutDefaultsObserver::shortcutValueDidChange);
    m_observing = true;
}

void MASShortcutDefaultsObserver::stopObservingShortcutView(bool restore)
{
    if (!m_observing)
        return;
    // Cleared first, so a later call does nothing: after an explicit stop without restoring, the
    // destructor leaves the view alone.
    m_observing = false;
    disconnect(m_defaultsConnection);
    disconnect(m_viewConnection);
    // Restoring comes after the disconnects, or the original value would be written to the
    // settings.
    if (restore && m_shortcutView)
        m_shortcutView->setShortcutValue(m_originalShortcut);
}

void MASShortcutDefaultsObserver::userDefaultsDidChange(const QString &key)
{
    if (m_internalPreferenceChange || key != m_userDefaultsKey || !m_shortcutView)
        return;
    m_internalShortcutChange = true;
    m_shortcutView->setShortcutValue(storedShortcut());
    m_internalShortcutChange = false;
}

void MASShortcutDefaultsObserver::shortcutValueDidChange()
{
    if (m_internalShortcutChange || !m_shortcutView || !m_defaults)
        return;
    const std::optional<MASShortcut> &value = m_shortcutView->shortcutValue();
    m_internalPreferenceChange = true;
    // A cleared recorder stores the archive of no shortcut: the key stays present
    // and so hides the registered default.
    m_defaults->setValue(m_userDefaultsKey, value ? value->data() : MASShortcut::dataForNoShortcut());
    m_defaults->sync();
    m_internalPreferenceChange = false;
}
