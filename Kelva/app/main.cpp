#include "VHAccessibilityEvents.h"
#include "VHAppDelegate.h"
#include "VHCoreDumps.h"
#include "VHIpcConnection.h"
#include "VHIpcServer.h"
#include "VHPrivateFolder.h"
#include "VHTranslations.h"
#include "VHWindowAccessible.h"

#include <QApplication>
#include <QIcon>
#include <QLockFile>
#include <QMessageBox>
#include <QUrl>

#include <memory>

namespace {

// The address Kelva was started with ("kelvaedit://UUID"), if any.
QString addressArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(u"kelvaedit:", Qt::CaseInsensitive))
            return arguments.at(i);
    }
    return {};
}

// A second start hands its address (or only its wish to be seen) to the
// running Kelva and ends.
int handOver(const QString &address)
{
    const QString socket = VHIpcServer::socketPath(VHAppDelegate::serviceName());
    std::unique_ptr<VHIpcConnection> connection(VHIpcConnection::connectTo(socket, 2000));
    if (!connection)
        return 1;
    if (address.isEmpty())
        connection->send(QStringLiteral("reopen"));
    else
        connection->send(QStringLiteral("openURL"), {address});
    return connection->flush(2000) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QString coreDumpError;
    if (!VHCoreDumps::disable(&coreDumpError))
        qWarning().noquote() << "Core dumps stay on:" << coreDumpError;

    QApplication app(argc, argv);
    // Windows made from plain widgets reach assistive technology as windows.
    VHWindowAccessible::install();
    // No typed password reaches the accessibility bus, in any field, nor the
    // caret of a field without the keyboard.
    VHAccessibilityEvents::install();
    QApplication::setApplicationName(QStringLiteral("Kelva"));
    QApplication::setApplicationVersion(QStringLiteral(KELVA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.varnhollow.Kelva"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.varnhollow.Kelva")));
    // Closing the main window ends the program, whatever other window is open.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!VHTranslations::install(&app))
        qWarning() << "The English translation is missing: counts read \"(s)\"";

    const QString address = addressArgument(QApplication::arguments());
    const QString folder = VHPrivateFolder::runtimeFolder(QStringLiteral("kelva"));
    if (folder.isEmpty()) {
        // Without its private folder Kelva has nowhere safe for its lock, its
        // socket and decrypted files: say so rather than vanish.
        const QString text = QApplication::translate(
            "main", "Kelva cannot make its private folder in %1. Check that this folder exists and belongs to you.")
                                 .arg(VHPrivateFolder::runtimeRoot().isEmpty() ? VHPrivateFolder::fallbackRoot()
                                                                               : VHPrivateFolder::runtimeRoot());
        qCritical().noquote() << text;
        QMessageBox::critical(nullptr, QStringLiteral("Kelva"), text);
        return 1;
    }
    QLockFile instance(folder + QStringLiteral("/com.varnhollow.Kelva.lock"));
    if (!instance.tryLock(0))
        return handOver(address);

    VHAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    if (!address.isEmpty())
        delegate.handleURL(QUrl(address));
    const int result = QApplication::exec();
    delegate.applicationWillTerminate();
    return result;
}
