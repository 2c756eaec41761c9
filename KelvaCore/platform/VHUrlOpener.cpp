/*
 * Hands addresses to the desktop in two separate ways: openUrl() takes only what isOpenable()
 * accepts, while openEditAddress() builds its own address from a checked uuid. Failures on both
 * ways beep and return false, but only a refused web address also emits refused().
 */
#include "VHUrlOpener.h"

#include "VHUtils.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(vhUrlLog, "kelva.url")

namespace {

// The X bell, as QApplication::beep() rings it; this library has no widgets.
void beep()
{
    // Null without a GUI application or on a platform other than X11, such as Wayland; then there
    // is no sound.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr) {
        xcb_bell(connection, 0);
        // Requests are buffered, so without the flush the bell could ring late.
        xcb_flush(connection);
    }
}

class VHDesktopUrlOpener final : public VHUrlOpener
{
public:
    using VHUrlOpener::VHUrlOpener;

    bool openUrl(const QUrl &url) override
    {
        if (!isOpenable(url)) {
            qCInfo(vhUrlLog).noquote() << "not opened, not a web address:" << url.scheme();
            beep();
            Q_EMIT refused(url);
            return false;
        }
        if (QDesktopServices::openUrl(url))
            return true;
        qCWarning(vhUrlLog) << "the desktop did not open a web address";
        beep();
        return false;
    }
};

} // namespace

bool VHUrlOpener::isOpenable(const QUrl &url)
{
    // The host check also turns away addresses such as "http:page", which have the right scheme
    // but name no server.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0
        || scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

QUrl VHUrlOpener::editAddress(const QString &uuid)
{
    if (!VHUtils::isCanonicalUUID(uuid))
        return {};
    QUrl address;
    address.setScheme(QStringLiteral("kelvaedit"));
    address.setHost(uuid);
    return address;
}

bool VHUrlOpener::openEditAddress(const QString &uuid)
{
    const QUrl address = editAddress(uuid);
    if (!address.isValid()) {
        qCWarning(vhUrlLog) << "not opened, not an item's uuid";
        beep();
        return false;
    }
    // Goes to the desktop directly, because openUrl() would refuse this scheme.
    if (QDesktopServices::openUrl(address))
        return true;
    qCWarning(vhUrlLog) << "the desktop has no handler for the edit address";
    beep();
    return false;
}

std::unique_ptr<VHUrlOpener> VHUrlOpener::createSystemOpener(QObject *parent)
{
    return std::make_unique<VHDesktopUrlOpener>(parent);
}
