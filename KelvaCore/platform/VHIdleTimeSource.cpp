/*
 * Measures user idle time through one of two sources chosen at creation: a blocking X query or an
 * asynchronous D-Bus call. The X source asks the server anew on each question, so it can recover
 * after a failure. The D-Bus source answers from its last reply and stops asking for good after
 * its first failure. Each emits unavailable() at most once.
 */
#include "VHIdleTimeSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(vhIdleLog, "kelva.idle")

namespace {

// The X screen-saver extension: one round trip per question.
class VHX11IdleTimeSource final : public VHIdleTimeSource
{
public:
    VHX11IdleTimeSource(xcb_connection_t *connection, xcb_window_t root, QObject *parent)
        : VHIdleTimeSource(parent)
        , m_connection(connection)
        , m_root(root)
    {
    }

    std::optional<qint64> idleMilliseconds() override
    {
        xcb_generic_error_t *error = nullptr;
        xcb_screensaver_query_info_reply_t *reply = xcb_screensaver_query_info_reply(
            m_connection, xcb_screensaver_query_info(m_connection, m_root), &error);
        // Without a reply, error may still be null, as when the connection itself broke; free()
        // accepts that.
        if (!reply) {
            free(error);
            if (!m_reported) {
                m_reported = true;
                Q_EMIT unavailable(QStringLiteral("The X server did not answer the idle-time query"));
            }
            return std::nullopt;
        }
        const qint64 idle = reply->ms_since_user_input;
        // xcb hands the reply over as malloc memory that the caller must free, so the value is
        // copied out first.
        free(reply);
        return idle;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    bool m_reported = false;
};

// org.freedesktop.ScreenSaver.GetSessionIdleTime, asked without blocking: each
// question starts the next call and answers with the last reply received.
class VHDBusIdleTimeSource final : public VHIdleTimeSource
{
public:
    explicit VHDBusIdleTimeSource(QObject *parent)
        : VHIdleTimeSource(parent)
    {
        // Asks ahead, so that a later question can find an answer waiting. The reply arrives only
        // through the event loop.
        ask();
    }

    std::optional<qint64> idleMilliseconds() override
    {
        if (m_failed)
            return std::nullopt;
        // One call at a time. With a question every 10 seconds, each gets the value fetched by the
        // one before it, and there is no value until the first reply.
        if (!m_pending)
            ask();
        return m_last;
    }

private:
    void ask()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            fail(QStringLiteral("No D-Bus session bus"));
            return;
        }
        const QDBusMessage call
            = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                             QStringLiteral("/org/freedesktop/ScreenSaver"),
                                             QStringLiteral("org.freedesktop.ScreenSaver"),
                                             QStringLiteral("GetSessionIdleTime"));
        m_pending = true;
        // The 2000 ms timeout ends an unanswered call with an error, so m_pending cannot stay set.
        // As a child of this object, the watcher goes away with it.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            // The watcher is still emitting its signal and is read below, so its deletion waits
            // for the event loop.
            w->deleteLater();
            m_pending = false;
            // A reply that does not carry a uint counts as an error too.
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                fail(reply.error().message());
                return;
            }
            m_last = static_cast<qint64>(reply.value());
        });
    }

    void fail(const QString &reason)
    {
        // Needed besides m_failed: when ask() fails inside idleMilliseconds(), that same call
        // still returns m_last.
        m_last.reset();
        if (!m_failed) {
            m_failed = true;
            Q_EMIT unavailable(QStringLiteral("The ScreenSaver D-Bus service gives no idle time: ") + reason);
        }
    }

    std::optional<qint64> m_last;
    bool m_pending = false;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<VHIdleTimeSource> VHIdleTimeSource::createSystemSource(QObject *parent)
{
    // nativeInterface() gives null when Qt does not run on X11, for example on Wayland, and the
    // D-Bus source is used instead.
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        xcb_connection_t *connection = x11->connection();
        // The extension data is cached and owned by xcb and must not be freed.
        const xcb_query_extension_reply_t *extension
            = connection ? xcb_get_extension_data(connection, &xcb_screensaver_id) : nullptr;
        if (extension && extension->present) {
            const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            if (screen) {
                qCDebug(vhIdleLog) << "idle time from the X screen-saver extension";
                return std::make_unique<VHX11IdleTimeSource>(connection, screen->root, parent);
            }
        }
    }
    qCDebug(vhIdleLog) << "idle time from the ScreenSaver D-Bus service";
    return std::make_unique<VHDBusIdleTimeSource>(parent);
}
