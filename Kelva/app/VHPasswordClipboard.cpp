/*
 * Puts a password on the clipboard with a secret hint and clears it after the configured delay, if
 * it is still there. copyPassword() records the data object and its text, and the single-shot
 * timer leads to clearIfNeeded(), which relies on holdsOurCopy() so that content copied later by
 * others is left alone.
 */
#include "VHPasswordClipboard.h"

#include "Defaults.h"
#include "VHNotifier.h"
#include "VHSettingsKeys.h"
#include "VHTiming.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

VHPasswordClipboard::VHPasswordClipboard(Defaults &defaults, VHNotifier &notifier, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_notifier(notifier)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VHPasswordClipboard::clearIfNeeded);
}

VHPasswordClipboard::~VHPasswordClipboard() = default;

void VHPasswordClipboard::copyPassword(const QString &password)
{
    auto *data = new QMimeData;
    data->setText(password);
    data->setData(secretHintType(), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_ours = data;
    m_text = password;
    // Stopped before the setting is read: a new copy gets its own full delay, and none if
    // automatic clearing is off.
    m_timer.stop();
    if (m_defaults.boolValue(VHSettingsKeys::ClipboardAutoClearEnabled)) {
        const qint64 seconds = m_defaults.integerValue(VHSettingsKeys::ClipboardAutoClearTimeout);
        m_timer.start(VHTiming::ms(static_cast<double>(qMax<qint64>(0, seconds))));
    }
}

bool VHPasswordClipboard::holdsOurCopy() const
{
    // Without this test a null m_ours would equal a null clipboard result, and the calls on
    // current would dereference it.
    if (!m_ours)
        return false;
    // The clipboard hands back the object we gave it for as long as nobody
    // replaced it; the text and the hint make sure it is still that copy.
    const QMimeData *current = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return current == m_ours && current->hasFormat(secretHintType()) && current->text() == m_text;
}

bool VHPasswordClipboard::clearIfNeeded()
{
    m_timer.stop();
    if (!holdsOurCopy())
        return false;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    // Forgetting the copy makes a second call return false without another notice.
    m_ours = nullptr;
    m_text.clear();
    m_notifier.notify(QStringLiteral("Kelva"), tr("Clipboard has been cleared."));
    return true;
}
