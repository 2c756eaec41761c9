// Moving the database between this computer and a chosen folder from the
// General pane, on real folders, with faults injected into the store's mover.
#include "support/PrefsFixture.h"

#include "TestEnvironment.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHGeneralPane.h"
#include "VHProgressSheet.h"
#include "VHSettingsKeys.h"
#include "VHStorageMoves.h"
#include "VHStoreLocations.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Action = VHStorageMoves::Action;
using Check = VHStorageMoves::FolderCheck;

// A tag that matches the current type (1 with Local, 2 with Cloud, 3 with Dropbox) gives
// Action::None, and so do the unknown tags 0 and 7 and an undefined current type. In the other
// rows the tag alone decides the action: 3 gives ToFolder from Local and from Cloud alike.
TEST(StorageMoves, WhatChoosingALocationDoes)
{
    const struct
    {
        VHDatabaseStorageType current;
        int tag;
        Action action;
    } cases[] = {
        {VHDatabaseStorageTypeLocal, 1, Action::None},      {VHDatabaseStorageTypeLocal, 2, Action::ToCloud},
        {VHDatabaseStorageTypeLocal, 3, Action::ToFolder},  {VHDatabaseStorageTypeDropbox, 1, Action::ToLocal},
        {VHDatabaseStorageTypeDropbox, 2, Action::ToCloud}, {VHDatabaseStorageTypeDropbox, 3, Action::None},
        {VHDatabaseStorageTypeCloud, 1, Action::ToLocal},   {VHDatabaseStorageTypeCloud, 3, Action::ToFolder},
        {VHDatabaseStorageTypeCloud, 2, Action::None},      {VHDatabaseStorageTypeLocal, 0, Action::None},
        {VHDatabaseStorageTypeLocal, 7, Action::None},      {VHDatabaseStorageTypeUndefined, 1, Action::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.tag));
        EXPECT_EQ(VHStorageMoves::actionFor(c.current, c.tag), c.action);
    }
}

QString package(const QString &folder)
{
    return VHStoreLocations::packageInFolder(folder);
}

// Looks for a file inside the package, so a bare or half-made package folder does not count as a
// database.
bool holdsConfig(const QString &packagePath)
{
    return QFileInfo(packagePath + QStringLiteral("/default/config.data")).isFile();
}

// The tests start from a database open in `folder`, stored as type Dropbox (tag 3). `local` is its
// place on this computer, `other` an empty folder to move to, and `chosen` the answer given when
// the pane asks for a folder.
struct Moves : PrefsFixture
{
    Moves()
    {
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_TRUE(openDatabase());
        local = f.store->localStorageURL();
        other = f.root + QStringLiteral("/other");
        QDir().mkpath(other);
        // `chosen` is read when the question comes, so a test can set it just before the move.
        VHAlert::setFolderAnswerer([this] { return chosen; });
    }
    // The answerer is shared by the whole process and captures this fixture, so it must be cleared
    // before the fixture goes.
    ~Moves() { VHAlert::setFolderAnswerer({}); }

    // Builds the window on first use and again after a test resets it, so a reference to an
    // earlier pane must not be kept across a reset.
    VHGeneralPane &pane()
    {
        if (!window)
            makeWindow().show();
        return *window->generalPane();
    }
    // Chooses the location `tag` in the pop-up and waits for the move to end.
    bool choose(int tag)
    {
        VHGeneralPane &general = pane();
        // Read before the pop-up is triggered, so that a move which ends at once is still noticed.
        // `moves` runs on across calls: with 1 move done before, the wait ends when it reaches 2.
        const int finished = moves;
        if (counted != &general) {
            QObject::connect(&general, &VHGeneralPane::storageMoveFinished, &general, [this] { ++moves; });
            counted = &general;
        }
        // Setting the index from code does not emit activated(), which Qt keeps for choices by the
        // user, so the signal is sent by hand.
        general.storageButton()->setCurrentIndex(general.storageButton()->findData(tag));
        Q_EMIT general.storageButton()->activated(general.storageButton()->currentIndex());
        const bool ended = TestEnvironment::waitUntil([&] { return moves > finished; }, 60000); // a copying move in a sanitizer build is slow on two loaded cores
        waitForWork();
        return ended;
    }
    // Other settings go out in the same kind of message, so only those that carry the storage type
    // are kept, in the order they were sent.
    QList<QCborMap> storageSends() const
    {
        QList<QCborMap> found;
        for (const VHIpcMessage &message : sent(QStringLiteral("doChangeConfiguration"))) {
            const QCborMap map = message.args.at(0).toMap();
            if (map.contains(VHSettingsKeys::StorageType))
                found.append(map);
        }
        return found;
    }
    qint64 storedType() const { return f.defaults->integerValue(VHSettingsKeys::StorageType); }
    // Reads the pop-up's item data, not the stored setting, so a test can see the two disagree.
    // The window must exist already.
    QString shownType() const { return window->generalPane()->storageButton()->currentData().toString(); }

    QString local;
    QString other;
    QString chosen;
    int moves = 0;
    VHGeneralPane *counted = nullptr;
};

TEST(StorageMoves, ToThisComputerAndToAChosenFolderAndBack)
{
    Moves m;
    ASSERT_TRUE(m.choose(VHDatabaseStorageTypeLocal));
    EXPECT_TRUE(m.alerts.isEmpty()) << m.alertMessages().join(u'|').toStdString();
    EXPECT_EQ(m.storedType(), VHDatabaseStorageTypeLocal);
    // On this computer there is no folder to remember: the key must be gone, not merely empty.
    EXPECT_FALSE(m.f.defaults->isStored(VHSettingsKeys::StorageURL));
    EXPECT_EQ(m.shownType(), QStringLiteral("1"));
    EXPECT_TRUE(holdsConfig(m.local));
    // The old package has to disappear, or this would be a copy and not a move.
    EXPECT_FALSE(QFileInfo::exists(package(m.folder)));
    EXPECT_EQ(m.f.store->databaseURL(), m.local);
    // The message may leave after the move has ended, so it is waited for. The count must be
    // exactly 1, as a second send would be wrong too.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m.storageSends().size() == 1; }));
    EXPECT_EQ(m.storageSends().at(0).value(VHSettingsKeys::StorageType).toInteger(), VHDatabaseStorageTypeLocal);

    // The height a window opened on the database on this computer has.
    m.window->resize(m.window->width(), m.window->sizeHint().height());
    m.chosen = m.other;
    ASSERT_TRUE(m.choose(VHDatabaseStorageTypeDropbox));
    EXPECT_TRUE(m.alerts.isEmpty()) << m.alertMessages().join(u'|').toStdString();
    EXPECT_EQ(m.storedType(), VHDatabaseStorageTypeDropbox);
    // The setting holds the chosen folder itself, while the database lies in the package inside
    // it, hence package() in the next check.
    EXPECT_EQ(m.f.defaults->stringValue(VHSettingsKeys::StorageURL), m.other);
    EXPECT_TRUE(holdsConfig(package(m.other)));
    EXPECT_FALSE(QFileInfo::exists(m.local));
    EXPECT_TRUE(m.opens(m.other));
    // The folder now shows under the location, and the window grows to keep
    // every row of the pane at its height (the shortcut field was squeezed).
    const QLabel *where = m.pane().findChild<QLabel *>(QStringLiteral("storageFolderLabel"));
    ASSERT_TRUE(where);
    EXPECT_TRUE(where->isVisible());
    // Layout changes are applied later by the event loop, so both heights are read afresh on each
    // try.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return m.window->height() >= m.window->sizeHint().height(); }))
        << m.window->height() << " < " << m.window->sizeHint().height();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return m.storageSends().size() == 2; }));
    EXPECT_EQ(m.storageSends().at(1).value(VHSettingsKeys::StorageURL).toString(), m.other);
    // The store goes on with the moved database, unlocked.
    EXPECT_TRUE(m.f.store->validatePassword(PrefsFixture::password));
}

TEST(StorageMoves, AFailedMoveChangesNoSettingsAndLosesNothing)
{
    Moves m;
    m.moverOptions.alwaysCopy = true;
    // Returning false refuses the step, which makes the move fail there. The steps before
    // stepPlace run as usual, so there is work to undo.
    m.moverOptions.beforeStep = [](const QString &step) { return step != VHStorageMover::stepPlace(); };
    ASSERT_TRUE(m.choose(VHDatabaseStorageTypeLocal));
    // ASSERT, since the next lines read the first alert and would go out of range on an empty
    // list.
    ASSERT_EQ(m.alerts.size(), 1);
    EXPECT_EQ(m.alerts.at(0).message, QStringLiteral("Database can't be moved to this computer."));
    EXPECT_FALSE(m.alerts.at(0).informativeText.isEmpty());
    EXPECT_EQ(m.storedType(), VHDatabaseStorageTypeDropbox);
    EXPECT_EQ(m.f.defaults->stringValue(VHSettingsKeys::StorageURL), m.folder);
    EXPECT_EQ(m.shownType(), QStringLiteral("3"));
    EXPECT_TRUE(m.opens(m.folder));
    EXPECT_FALSE(QFileInfo::exists(m.local));
    // Hidden entries are listed too, and the filter matches the name anywhere in an entry, so a
    // leftover working copy with a prefix or suffix would be found.
    EXPECT_EQ(QDir(QFileInfo(m.local).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral("Kelva.klvdb")),
              QStringList());
    // That nothing is sent cannot be polled for, so a late message gets a fixed time to show up.
    QTest::qWait(100);
    EXPECT_TRUE(m.storageSends().isEmpty());
    EXPECT_EQ(m.f.store->databaseURL(), package(m.folder));
}

// Three rounds against the same foreign database: the user cancels, the user agrees but the move
// fails, and the user agrees and the move succeeds. Only the last may change it.
TEST(StorageMoves, AnotherDatabaseAtTheDestinationIsReplacedOnlyWhenAskedAndOnlyOnSuccess)
{
    Moves m;
    // Another database waits in the local container.
    m.f.createDatabase(QFileInfo(m.local).absolutePath(), QStringLiteral("theirs"));
    ASSERT_TRUE(holdsConfig(m.local));
    const QByteArray theirConfig = [&] {
        QFile file(m.local + QStringLiteral("/default/config.data"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Reads the file anew on each call. A missing or unreadable file counts as not intact, just
    // like changed bytes.
    const auto theirsIntact = [&] {
        QFile file(m.local + QStringLiteral("/default/config.data"));
        return file.open(QIODevice::ReadOnly) && file.readAll() == theirConfig;
    };

    m.answers = {VHAlertRole::Cancel}; // Don't replace
    // Called directly and not through choose(), which waits for a move to end, while here none may
    // start.
    m.pane().changeStorageType(VHDatabaseStorageTypeLocal);
    QTest::qWait(100);
    EXPECT_FALSE(m.window->progressSheet()->isVisible());
    ASSERT_EQ(m.alerts.size(), 1);
    EXPECT_EQ(m.alerts.at(0).message, QStringLiteral("A database already exist at the location you specified."));
    EXPECT_TRUE(theirsIntact());
    EXPECT_EQ(m.storedType(), VHDatabaseStorageTypeDropbox);
    EXPECT_EQ(m.shownType(), QStringLiteral("3"));

    // Replace, but the move fails half-way: both databases are as they were.
    m.moverOptions.alwaysCopy = true;
    m.moverOptions.beforeStep = [](const QString &step) { return step != VHStorageMover::stepPlace(); };
    // The next choose() then builds a new window, after the mover options have been changed.
    m.window.reset();
    m.answers = {VHAlertRole::Destroy};
    ASSERT_TRUE(m.choose(VHDatabaseStorageTypeLocal));
    EXPECT_TRUE(theirsIntact());
    EXPECT_TRUE(m.opens(m.folder));
    EXPECT_EQ(m.storedType(), VHDatabaseStorageTypeDropbox);

    // Clears both the forced copy and the failing step, so this round can run to its end.
    m.moverOptions = {};
    m.window.reset();
    m.answers = {VHAlertRole::Destroy};
    ASSERT_TRUE(m.choose(VHDatabaseStorageTypeLocal));
    // Their bytes being gone is only half the proof; the password check below shows that the store
    // now works with our database.
    EXPECT_FALSE(theirsIntact());
    EXPECT_EQ(m.storedType(), VHDatabaseStorageTypeLocal);
    EXPECT_TRUE(m.f.store->validatePassword(PrefsFixture::password));
}

// The current location is recognised whatever way it is written: with a trailing /./, as the
// package itself, or as a folder within the package. Otherwise a database could be moved into
// itself.
TEST(StorageMoves, DestinationFoldersAreCheckedFirst)
{
    Moves m;
    const QString holding = m.f.root + QStringLiteral("/holding");
    m.f.createDatabase(holding, QStringLiteral("theirs"));
    const struct
    {
        QString folder;
        Check check;
    } cases[] = {
        {m.other, Check::Free},
        {holding, Check::HoldsDatabase},
        {m.folder, Check::IsCurrentLocation},
        {m.folder + QStringLiteral("/./"), Check::IsCurrentLocation},
        {package(m.folder), Check::IsCurrentLocation},
        {package(m.folder) + QStringLiteral("/default"), Check::IsCurrentLocation},
        {m.f.root + QStringLiteral("/missing"), Check::NotAFolder},
        {QString(), Check::NotAFolder},
    };
    const VHPreferencesServices services = m.services();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(VHStorageMoves::checkFolder(services, c.folder), c.check);
    }
}

TEST(StorageMoves, CloudIsNamedButNeverOfferedOrMovedTo)
{
    Moves m;
    VHGeneralPane &pane = m.pane();
    const int cloud = pane.storageButton()->findData(int(VHDatabaseStorageTypeCloud));
    ASSERT_GE(cloud, 0);
    // Whether an entry is enabled is kept by the model's items, not by the combo box, so the model
    // has to be of this type.
    const auto *items = qobject_cast<const QStandardItemModel *>(pane.storageButton()->model());
    ASSERT_TRUE(items);
    EXPECT_FALSE(items->item(cloud)->isEnabled());
    // A disabled entry cannot be picked by the user, so the pane is called directly to show that
    // it refuses by itself as well.
    pane.changeStorageType(VHDatabaseStorageTypeCloud);
    QTest::qWait(50);
    EXPECT_EQ(m.alertMessages(), QStringList{QStringLiteral("iCloud is not available.")});
    EXPECT_FALSE(m.window->progressSheet()->isVisible());
    EXPECT_EQ(m.storedType(), VHDatabaseStorageTypeDropbox);
    EXPECT_EQ(m.shownType(), QStringLiteral("3"));
}

TEST(StorageMoves, ClosingTheWindowDuringAMoveWaitsForItsEnd)
{
    Moves m;
    // `copying` tells the test that the mover has reached the copy, and `goOn` holds it there
    // until released.
    QSemaphore copying;
    QSemaphore goOn;
    m.moverOptions.alwaysCopy = true;
    // Runs outside the test's thread: it blocks in acquire() while the test goes on polling.
    m.moverOptions.beforeStep = [&](const QString &step) {
        if (step == VHStorageMover::stepCopy()) {
            copying.release();
            goOn.acquire();
        }
        return true;
    };
    VHGeneralPane &pane = m.pane();
    pane.changeStorageType(VHDatabaseStorageTypeLocal);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return copying.available() == 1; }));
    // The reset below blocks this thread until the move ends, so the release must come from
    // another one or both would wait forever. The 200 ms let the reset begin waiting first.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        goOn.release();
    });
    // As at quit: the window goes while the copy runs.
    m.window.reset();
    // A std::thread destroyed without being joined ends the program.
    release.join();
    // Checked without waiting, because the settings must be written by the time the window is
    // gone.
    EXPECT_EQ(m.storedType(), VHDatabaseStorageTypeLocal);
    EXPECT_TRUE(holdsConfig(m.local));
    EXPECT_FALSE(QFileInfo::exists(package(m.folder)));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return m.storageSends().size() == 1; }));
}

} // namespace
