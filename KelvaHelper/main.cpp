// KelvaHelper: the background program that serves Kelva's logins to browser
// extensions. Kelva starts it; it runs until SIGTERM.
#include "VHAccessibilityEvents.h"
#include "VHCoreDumps.h"
#include "VHKelvaHelperAppDelegate.h"
#include "VHSingleInstanceLock.h"
#include "VHTerminationSignals.h"
#include "VHTranslations.h"
#include "VHWindowAccessible.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(vhHelperMainLog, "kelva.helper.main")

int main(int argc, char *argv[])
{
    QString error;
    if (!VHCoreDumps::disable(&error))
        qCWarning(vhHelperMainLog).noquote() << "core dumps stay on:" << error;

    QApplication app(argc, argv);
    // Windows made from plain widgets reach assistive technology as windows.
    VHWindowAccessible::install();
    // No typed password reaches the accessibility bus, in any field, nor the
    // caret of a field without the keyboard.
    VHAccessibilityEvents::install();
    QApplication::setApplicationName(QStringLiteral("KelvaHelper"));
    QApplication::setApplicationVersion(QStringLiteral(KELVA_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!VHTranslations::install(&app))
        qCWarning(vhHelperMainLog) << "the English translation is missing: counts read \"(s)\"";

    // One helper per user. The lock comes before the socket: only its holder may
    // replace a stale socket file.
    VHSingleInstanceLock instance(QStringLiteral("KelvaHelper"));
    bool heldElsewhere = false;
    if (!instance.tryLock(&heldElsewhere, &error)) {
        if (heldElsewhere) {
            qCInfo(vhHelperMainLog) << "another KelvaHelper is running for this user";
            return 0;
        }
        qCCritical(vhHelperMainLog).noquote() << "cannot take the single-instance lock:" << error;
        return 1;
    }

    VHTerminationSignals terminationSignals;
    VHKelvaHelperAppDelegate delegate(VHKelvaHelperAppDelegate::systemServices());
    QObject::connect(&terminationSignals, &VHTerminationSignals::terminationRequested, &delegate,
                     &VHKelvaHelperAppDelegate::terminate);
    if (!delegate.start(&error)) {
        qCCritical(vhHelperMainLog).noquote() << "cannot start:" << error;
        return 1;
    }
    const int result = QApplication::exec();
    delegate.shutdown();
    return result;
}
