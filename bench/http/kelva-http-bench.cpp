// The browser-extension endpoint with a generated in-memory store of web logins,
// or a real package, for load tests (bench/http/run.sh). It serves until SIGINT
// or SIGTERM.
//
//   kelva-http-bench --port N [--logins 5000] [--uuid-file PATH]
//   kelva-http-bench --port N --folder PACKAGE_FOLDER --password PW [--uuid-file PATH]
//                    [--attach FILE --attach-to ITEM_UUID --attach-report PATH]
//
// Writes the uuid of one stored login to the uuid file once it listens. With a
// package, the store is opened and watched as the helper opens it, so that
// another process may write to it during the run. With --attach, each SIGUSR1
// adds FILE as an attachment of ITEM_UUID through this process's store, as the
// window adds one, and appends to the report file a line of JSON: how long it
// took and the longest hold of the store's lock meanwhile.
#include "BenchStore.h"
#include "VHAttachmentStore.h"
#include "VHAutoLoginHotKey.h"
#include "VHAutoLoginPolls.h"
#include "VHHostMatcher.h"
#include "VHHttpServer.h"
#include "VHInteraction.h"
#include "VHInteractionHandOff.h"
#include "VHInteractionViews.h"
#include "VHLoginIndex.h"
#include "VHLoginSource.h"
#include "VHRequestDispatcher.h"
#include "VHStoreLoginSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>

namespace {

class GeneratedSource final : public VHLoginSource
{
public:
    explicit GeneratedSource(int count)
    {
        for (int f = 0; f < 10; ++f)
            m_folders.append(VHItem::itemWithTitle(QStringLiteral("Folder %1").arg(f), 1));
        for (int i = 0; i < count; ++i) {
            VHItemPtr login = VHItem::itemWithTitle(QStringLiteral("site%1.example").arg(i), 1001);
            login->setField(QStringLiteral("url"), QStringLiteral("https://www.site%1.example/login").arg(i));
            login->setField(QStringLiteral("username"), QStringLiteral("user%1@mail.example").arg(i));
            login->setField(QStringLiteral("password"), QStringLiteral("p4ssw0rd-%1-xyzzy").arg(i));
            login->setField(QStringLiteral("note"), QStringLiteral("generated login number %1").arg(i));
            m_folders[i % m_folders.size()]->childItems().append(login);
            m_byUuid.insert(login->uuid(), login);
        }
        m_index = VHLoginSource::loginIndex(); // the records never change
    }
    std::shared_ptr<const VHLoginIndex> loginIndex() const override { return m_index; }
    VHHelperLockState lockState() const override { return VHHelperLockState::Unlocked; }
    void forEachFolderChild(const std::function<void(const VHItemPtr &)> &visit) const override
    {
        std::lock_guard locker(m_mutex); // stands for the store's lock
        for (const VHItemPtr &folder : m_folders) {
            for (const VHItemPtr &child : folder->childItems())
                visit(child);
        }
    }
    VHItemPtr itemByUuid(const QString &uuid) const override
    {
        std::lock_guard locker(m_mutex);
        return m_byUuid.value(uuid);
    }
    QStringList neverSaveHosts() const override { return {}; }
    QString someUuid() const { return m_folders.first()->childItems().value(m_folders.first()->childItems().size() / 2)->uuid(); }

private:
    mutable std::mutex m_mutex;
    VHItemList m_folders;
    QHash<QString, VHItemPtr> m_byUuid;
    std::shared_ptr<const VHLoginIndex> m_index;
};

class ClosingViews final : public VHInteractionViews
{
public:
    void open(const std::shared_ptr<VHInteraction> &interaction) override { interaction->finish(); }
    void close(const std::shared_ptr<VHInteraction> &) override {}
};

class NoHotKey final : public VHAutoLoginHotKey
{
public:
    QString frontmostApplication() const override { return {}; }
    void grab() override {}
    void release() override {}
};

} // namespace

int main(int argc, char *argv[])
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // every thread made later inherits the mask

    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const int logins = option(QStringLiteral("--logins"), QStringLiteral("5000")).toInt();
    const QString folder = option(QStringLiteral("--folder"), QString());

    std::unique_ptr<VHLoginSource> ownSource;
    std::unique_ptr<BenchStore> store;
    QString someUuid;
    if (folder.isEmpty()) {
        auto generated = std::make_unique<GeneratedSource>(logins);
        someUuid = generated->someUuid();
        ownSource = std::move(generated);
    } else {
        store = std::make_unique<BenchStore>(folder);
        QString reason;
        if (!store->unlock(option(QStringLiteral("--password"), QString()), &reason)) {
            std::fprintf(stderr, "kelva-http-bench: %s\n", qPrintable(reason));
            return 1;
        }
        ownSource = std::make_unique<VHStoreLoginSource>(store->database(), [] { return VHHelperLockState::Unlocked; });
        ownSource->forEachFolderChild([&](const VHItemPtr &item) {
            if (someUuid.isEmpty() && item->type() == VHHostMatcher::WebLoginType)
                someUuid = item->uuid();
        });
    }
    VHLoginSource &source = *ownSource;
    ClosingViews views;
    NoHotKey hotKey;
    VHInteractionHandOff handOff(source, views);
    VHAutoLoginPolls polls(hotKey);
    VHRequestDispatcher dispatcher(source, handOff, polls);
    dispatcher.setAskToSavePasswords([] { return false; });

    VHHttpServer::Options options;
    options.port = quint16(option(QStringLiteral("--port"), QString::number(VHHttpServer::portFromEnvironment())).toUInt());
    VHHttpServer server(&dispatcher, options);
    server.start();
    if (server.waitForListening(std::chrono::seconds(30)) == 0) {
        std::fprintf(stderr, "kelva-http-bench: could not listen on port %d\n", int(options.port));
        return 1;
    }
    const QString uuidFile = option(QStringLiteral("--uuid-file"), QString());
    if (!uuidFile.isEmpty()) {
        QFile file(uuidFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(someUuid.toUtf8());
    }
    std::fprintf(stderr, "kelva-http-bench: %d logins, listening on 127.0.0.1:%d\n", logins, int(server.port()));

    const QString attachFile = option(QStringLiteral("--attach"), QString());
    const QString attachTo = option(QStringLiteral("--attach-to"), QString());
    const QString attachReport = option(QStringLiteral("--attach-report"), QString());
    int received = 0;
    for (;;) {
        sigwait(&stopSignals, &received);
        if (received != SIGUSR1)
            break;
        if (!store || attachFile.isEmpty())
            continue;
        // On this thread: the server's threads serve meanwhile.
        {
            VHDatabase &database = store->database();
            VHItemPtr holder;
            {
                std::lock_guard locked(database);
                holder = database.itemWithUID(attachTo);
            }
            const QFileInfo info(attachFile);
            VHItemPtr attachment = VHItem::itemWithTitle(info.fileName(), 0);
            attachment->setDataValue(QStringLiteral("fileName"), info.fileName());
            attachment->setDataValue(QStringLiteral("fileOrigin"), info.absolutePath());
            attachment->setDataValue(QStringLiteral("fileSize"), double(info.size()));
            attachment->setParentItem(holder);
            database.resetLockStatistics();
            QElapsedTimer clock;
            clock.start();
            VHError error;
            const bool saved = holder && VHAttachmentStore(database).saveDataItems({attachment}, nullptr, &error);
            const QJsonObject figures{{QStringLiteral("saved"), saved},
                                      {QStringLiteral("attach_ms"), double(clock.nsecsElapsed()) / 1e6},
                                      {QStringLiteral("max_lock_hold_ms"), database.maxLockHoldMs()}};
            const QByteArray line = QJsonDocument(figures).toJson(QJsonDocument::Compact);
            QFile report(attachReport);
            if (report.open(QIODevice::Append))
                report.write(line + '\n');
        }
    }
    server.stop();
    return 0;
}
