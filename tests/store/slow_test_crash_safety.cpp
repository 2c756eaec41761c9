// A writer killed with SIGKILL at random moments, many times over: afterwards
// every file decrypts and loads, and nothing it reported saved is lost.
#include "support/BenchProcess.h"
#include "support/StoreTestSupport.h"
#include "VHConfigFile.h"
#include "VHPackagePaths.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>
#include <csignal>

namespace {
// Shared by the writers, the direct decryption and the final load, which must all open the same
// package.
const QString password = QStringLiteral("crash");
}

TEST(CrashSafety, KilledWritersLoseNothingTheyReportedSaved)
{
    const QString folder = freshFolder(QStringLiteral("crash"));
    BenchProcess create;
    ASSERT_EQ(create.run({QStringLiteral("create"), QStringLiteral("--folder"), folder, QStringLiteral("--password"),
                          password, QStringLiteral("--items"), QStringLiteral("30")}),
              0);
    const QString package = VHStoreLocations::packageInFolder(folder);

    // A fixed seed gives the same sequence of delays on each run, though where a kill lands still
    // depends on the machine's timing.
    QRandomGenerator random(20240611);
    QSet<QString> saved;
    QByteArray input;
    // One JSON record per line, spread over two folders: record 3 goes to folder 1 with password
    // "p3", record 4 to folder 9. Each round sends the same batch, so only the uuids tell the
    // records apart.
    for (int i = 0; i < 400; ++i)
        input += "{\"title\":\"crash " + QByteArray::number(i) + "\",\"type\":1001,\"folder\":"
                 + QByteArray::number(i % 2 ? 1 : 9) + ",\"data\":{\"fields\":{\"password\":\"p" + QByteArray::number(i)
                 + "\"}}}\n";

    QElapsedTimer budget;
    budget.start();
    int kills = 0;
    // Ends after 40 seconds or 40 kills. Time is checked between rounds, so the last round may run
    // over.
    while (budget.elapsed() < 40000 && kills < 40) {
        BenchProcess writer;
        ASSERT_TRUE(writer.start({QStringLiteral("add"), QStringLiteral("--folder"), folder,
                                  QStringLiteral("--password"), password}));
        writer.process().write(input);
        writer.process().waitForBytesWritten(5000);
        // Mostly in the middle of the batch, sometimes while it opens the package.
        if (random.bounded(4) != 0)
            waitFor([&] { return !writer.lines().isEmpty(); }, 20000);
        // The condition never holds, so this is a plain pause of 10 to 299 ms before the kill.
        waitFor([] { return false; }, random.bounded(10, 300));
        ::kill(pid_t(writer.process().processId()), SIGKILL);
        // The writer must be gone before its output is read and the next one opens the package.
        writer.process().waitForFinished(5000);
        ++kills;
        // A uuid printed is a record written; the last line may be cut short.
        for (const QByteArray &line : writer.lines()) {
            // A full uuid has 36 characters; a shorter line was cut by the kill and promises
            // nothing.
            if (line.size() == 36)
                saved.insert(QString::fromLatin1(line));
        }
    }
    // Without a single reported record, the checks below would pass without proving anything.
    ASSERT_GT(saved.size(), 0);

    // Every visible item file decrypts to an item.
    QFile configFile(VHPackagePaths::configFile(package));
    ASSERT_TRUE(configFile.open(QIODevice::ReadOnly));
    const auto configuration = VHConfigFile::decode(configFile.readAll());
    ASSERT_TRUE(configuration);
    VHCrypto crypto;
    ASSERT_TRUE(crypto.setPassword(password, *configuration));
    QDirIterator it(VHPackagePaths::defaultFolder(package), {QStringLiteral("*.item")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto plain = crypto.decryptDataWithMasterPassword(file.readAll());
        ASSERT_TRUE(plain) << file.fileName().toStdString();
        EXPECT_TRUE(VHItem::fromJSON(*plain)) << file.fileName().toStdString();
        ++files;
    }
    // A lower bound, since a kill can fall between writing a record and printing its uuid. With
    // 500 reported, at least 539 files must exist.
    EXPECT_GE(files, 9 + 30 + saved.size());

    // The second check goes through the store itself: files that decrypt one by one must also load
    // as a database that finds each reported uuid.
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    // Taken after the wait for loading and held across all lookups.
    std::lock_guard locked(*store.database);
    for (const QString &uuid : std::as_const(saved))
        EXPECT_TRUE(store.database->itemWithUID(uuid)) << uuid.toStdString();
    std::cout << kills << " kills, " << saved.size() << " records reported saved, " << files << " item files\n";
}
