#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// Opens web addresses in the user's browser. The addresses come from stored and
// imported items, so only http and https addresses with a host are opened:
// anything else (file:, javascript:, another program's scheme) is refused, and
// the user hears the refusal as a beep. GUI thread only.
class VHUrlOpener : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHUrlOpener)

public:
    using QObject::QObject;
    ~VHUrlOpener() override = default;

    // Whether the address was handed to the browser: false when it was refused
    // or the desktop could not open it.
    virtual bool openUrl(const QUrl &url) = 0;

    // An http or https address with a host: the only kind that is opened.
    static bool isOpenable(const QUrl &url);

    // "kelvaedit://UUID": how the helper asks the main program, the desktop's
    // handler of that scheme, to open an item for editing. Only a canonical uuid
    // makes an address (an invalid QUrl otherwise), so nothing else can be slipped
    // into it.
    static QUrl editAddress(const QString &uuid);
    // Hands the edit address of `uuid` to the desktop. False for a uuid that makes
    // no address, or when the desktop could not open it.
    virtual bool openEditAddress(const QString &uuid);

    // The desktop's handler for web addresses (QDesktopServices).
    static std::unique_ptr<VHUrlOpener> createSystemOpener(QObject *parent = nullptr);

Q_SIGNALS:
    void refused(const QUrl &url);
};
