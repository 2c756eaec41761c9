/*
 * Gives the test process a temporary home and finds the files and programs that tests need.
 * isolate() must run before anything reads HOME or the XDG variables, and removeSandbox() comes
 * last; both work on the one sandbox pointer, which root() reads too. waitUntil() lets tests wait
 * for work done by the event loop.
 */
#include "TestEnvironment.h"

#include "Defaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QTemporaryDir *sandbox = nullptr;
}

void TestEnvironment::isolate()
{
    // A repeated call keeps the folder already in use.
    if (sandbox)
        return;
    sandbox = new QTemporaryDir(); // kept for the whole run, removed by removeSandbox()
    const QString base = sandbox->path();
    const auto makeEnv = [&](const char *name, const QString &sub) {
        const QString path = base + u'/' + sub;
        QDir().mkpath(path);
        // Owner-only access (0700), which the XDG rules demand of the runtime folder.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    };
    makeEnv("HOME", QStringLiteral("home"));
    makeEnv("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    makeEnv("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    makeEnv("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    makeEnv("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    Defaults::setSettingsFile(base + QStringLiteral("/home/.config/kelva/KelvaTests.conf"));
}

void TestEnvironment::removeSandbox()
{
    // Deleting the QTemporaryDir removes the folder with its content. The null pointer makes
    // root() empty again.
    delete sandbox;
    sandbox = nullptr;
}

QString TestEnvironment::root()
{
    return sandbox ? sandbox->path() : QString();
}

QString TestEnvironment::dataFile(const QString &name)
{
    return QStringLiteral(KELVA_TEST_DATA) + u'/' + name;
}

QString TestEnvironment::binary(const QString &name)
{
    // The environment variable wins over the folder compiled in.
    const QString dir = qEnvironmentVariableIsSet("KELVA_BINARY_DIR") ? qEnvironmentVariable("KELVA_BINARY_DIR")
                                                                       : QStringLiteral(KELVA_BINARY_DIR);
    for (const QString &sub : {QStringLiteral("bench"), QStringLiteral("Kelva"), QStringLiteral("KelvaHelper"),
                               QStringLiteral("tests"), QString()}) {
        const QString candidate = dir + u'/' + sub + u'/' + name;
        // The isFile() test is needed because folders count as executable too.
        if (QFileInfo(candidate).isExecutable() && QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

bool TestEnvironment::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once, even with a
    // timeout of 0, and once more after the last pause.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
