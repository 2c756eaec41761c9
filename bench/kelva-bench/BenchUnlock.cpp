// Unlock beside the key derivation it cannot avoid: the store opened on a
// package with the password given, until it is unlocked (proxy, watcher, config,
// derivation, key check), against PKCS5_PBKDF2_HMAC alone with the package's
// salt and round count. They run in turns so that the machine's load falls on
// both alike; the medians and their difference are printed, and the first
// unlock of the run apart (it alone does what a process does once per package).
#include "BenchCommands.h"
#include "BenchStore.h"
#include "VHConfigFile.h"
#include "VHPackagePaths.h"
#include "VHStoreLocations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int runUnlock(const BenchArguments &arguments)
{
    const QString folder = arguments.value(QStringLiteral("folder"));
    const QString password = arguments.value(QStringLiteral("password"));
    const qint64 repeat = qMax<qint64>(1, arguments.number(QStringLiteral("repeat"), 5));
    QFile configFile(VHPackagePaths::configFile(VHStoreLocations::packageInFolder(folder)));
    if (!configFile.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("no database in the folder"));
    const std::optional<QJsonObject> configuration = VHConfigFile::decode(configFile.readAll());
    if (!configuration)
        return failWith(QStringLiteral("the config could not be read"));
    const QByteArray salt = QByteArray::fromBase64(configuration->value(QStringLiteral("salt")).toString().toLatin1());
    const int rounds = configuration->value(QStringLiteral("keyDerivationRounds")).toInt();
    const QByteArray utf8 = password.toUtf8();

    std::vector<double> derivations;
    std::vector<double> unlocks;
    std::vector<double> loads;
    qint64 items = 0;
    for (qint64 r = 0; r < repeat; ++r) {
        QElapsedTimer timer;
        timer.start();
        std::array<unsigned char, 32> key {};
        if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                              int(salt.size()), rounds, EVP_sha256(), int(key.size()), key.data())
            != 1)
            return failWith(QStringLiteral("PKCS5_PBKDF2_HMAC failed"));
        derivations.push_back(double(timer.nsecsElapsed()) / 1e6);

        // From the moment the store is pointed at the package, as a program
        // starting with a remembered location would be.
        std::atomic<qint64> unlocked {-1};
        timer.restart();
        BenchStore store(folder);
        VHDatabase &database = store.database();
        QObject::connect(&database, &VHDatabase::stateChanged, &database, [&](int state) {
            if (state == VHDatabaseStateUnlocked)
                unlocked.store(timer.nsecsElapsed());
        }, Qt::DirectConnection);
        QString reason;
        if (!store.unlock(password, &reason))
            return failWith(reason);
        const qint64 loaded = timer.nsecsElapsed();
        unlocks.push_back(double(unlocked.load()) / 1e6);
        loads.push_back(double(loaded) / 1e6);
        if (r == 0) {
            std::lock_guard locked(database);
            for (const VHItemPtr &f : database.folderItems())
                items += f->childItems().size();
        }
    }
    const double pbkdf2 = median(derivations);
    const double unlock = median(unlocks);
    const double first = unlocks.front();
    printLine(QJsonDocument(QJsonObject {{QStringLiteral("items"), items},
                                         {QStringLiteral("rounds"), rounds},
                                         {QStringLiteral("repeat"), repeat},
                                         {QStringLiteral("pbkdf2_ms"), pbkdf2},
                                         {QStringLiteral("unlock_ms"), unlock},
                                         {QStringLiteral("unlock_minus_pbkdf2_ms"), unlock - pbkdf2},
                                         {QStringLiteral("first_unlock_minus_pbkdf2_ms"), first - pbkdf2},
                                         {QStringLiteral("until_loaded_ms"), median(loads)}})
                  .toJson(QJsonDocument::Compact));
    return 0;
}
