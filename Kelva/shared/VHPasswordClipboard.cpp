/*
 * Puts a password on the clipboard, keeps the number the clipboard gave that copy, and clears it
 * later by timer or by a direct call. Both ways go through clearIfNeeded(), which compares the
 * number first, so newer contents stay.
 */
#include "VHPasswordClipboard.h"

#include "Defaults.h"
#include "VHClipboard.h"
#include "VHNotifier.h"
#include "VHSettingsKeys.h"
#include "VHTiming.h"

VHPasswordClipboard::VHPasswordClipboard(
    VHClipboard &clipboard, Defaults &defaults, VHNotifier &notifier, QObject *parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_defaults(defaults)
    , m_notifier(notifier)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VHPasswordClipboard::clearIfNeeded);
}

VHPasswordClipboard::~VHPasswordClipboard() = default;

void VHPasswordClipboard::copyPassword(const QString &password)
{
    m_copy = m_clipboard.setText(password, VHClipboard::Content::Secret);
    // The earlier copy's countdown must not clear this one early, and it stays stopped when
    // auto-clear is off.
    m_timer.stop();
    if (m_defaults.boolValue(VHSettingsKeys::ClipboardAutoClearEnabled)) {
        const qint64 seconds = m_defaults.integerValue(VHSettingsKeys::ClipboardAutoClearTimeout);
        // A negative timeout counts as 0, which fires on the next pass of the event loop.
        m_timer.start(VHTiming::ms(static_cast<double>(qMax<qint64>(0, seconds))));
    }
}

bool VHPasswordClipboard::holdsOurCopy() const
{
    // A later copy of this program's own (a user name, say) is not ours to clear either.
    return m_clipboard.holdsCopy(m_copy);
}

bool VHPasswordClipboard::clearIfNeeded()
{
    m_timer.stop();
    if (!holdsOurCopy())
        return false;
    m_clipboard.clear();
    m_copy = 0;
    m_notifier.notify(QStringLiteral("Kelva"), tr("Clipboard has been cleared."));
    return true;
}
