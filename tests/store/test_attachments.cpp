/*
 * Drives the attachment store against a real package on disk: source files are encrypted into
 * bodies, which are then loaded or decrypted out, and the tests check the answer, the error, the
 * delegate's calls, the files and the records. A test starts with a new database and a saved
 * album; attachment() writes a source file and builds an item that gets a record only through
 * saveDataItems. Delegates stop a save midway or change the store while it runs. A body that fails
 * to save must leave neither file nor record.
 */
#include "support/StoreTestSupport.h"
#include "support/StreamTestSupport.h"
#include "FolderOfType.h"
#include "VHAttachmentStore.h"
#include "VHAttachmentStream.h"
#include "VHCrypto.h"
#include "VHPackagePaths.h"
#include "VHStreamDelegate.h"
#include "VHTypes.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace {

const QString password = QStringLiteral("pw for attachments");

class Attachments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("attachments"));
        sources = folder + QStringLiteral("/sources");
        out = folder + QStringLiteral("/out");
        QDir().mkpath(sources);
        QDir().mkpath(out);
        store = std::make_unique<TestStore>(folder);
        VHError error;
        // Setting up the database also leaves the master key in place: the tests save bodies
        // without ever calling setPassword.
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password, &error));
        const VHItemPtr pictures = folderOfType(*store->database, VHFolderTypePictures);
        album = VHItem::itemWithTitle(QStringLiteral("album"), VHItemTypeImages);
        album->setParentItem(pictures);
        ASSERT_TRUE(store->database->saveItem(album, &error));
    }

    // Builds an item under the album without saving it, so known() stays false until saveDataItems
    // has stored its body. The source is found through fileOrigin and fileName in the item's data.
    VHItemPtr attachment(const QString &fileName, const QByteArray &bytes)
    {
        // A null array writes no source file, yet the item still names one: that is how a test
        // gets a missing source. An empty array that is not null would write an empty file.
        if (!bytes.isNull())
            writeFile(sources + u'/' + fileName, bytes);
        VHItemPtr item = VHItem::itemWithTitle(fileName, 0);
        QJsonObject data = item->data();
        data.insert(QStringLiteral("fileName"), fileName);
        data.insert(QStringLiteral("fileOrigin"), sources);
        data.insert(QStringLiteral("fileSize"), bytes.size());
        item->setData(data);
        item->setParentItem(album);
        return item;
    }

    // The path follows the item's present place in the tree, so the same item gives another path
    // once its album has moved.
    QString body(const VHItemPtr &item) const
    {
        return *VHAttachmentStore::bodyPath(store->package(), *item, nullptr);
    }
    // Takes the store's lock for the one lookup only, so waitFor can call it repeatedly and let
    // other threads in between.
    bool known(const VHItemPtr &item) const
    {
        std::lock_guard locked(*store->database);
        return store->database->recordWithUID(item->uuid()) != nullptr;
    }

    QString folder, sources, out;
    std::unique_ptr<TestStore> store;
    VHItemPtr album;
};

TEST_F(Attachments, SavedBodiesDecryptOutAndLoadWhole)
{
    const QByteArray photo = patternBytes(300000, 1);
    const QByteArray text = patternBytes(10, 2);
    const VHItemPtr a = attachment(QStringLiteral("photo.jpg"), photo);
    const VHItemPtr missing = attachment(QStringLiteral("gone.txt"), QByteArray());
    const VHItemPtr b = attachment(QStringLiteral("notes.txt"), text);
    RecordingDelegate delegate;
    VHAttachmentStore attachments(*store->database);
    VHError error;
    // The missing source sits in the middle on purpose: b, after it, must still be saved although
    // the whole call answers false.
    EXPECT_FALSE(attachments.saveDataItems({a, missing, b}, &delegate, &error)); // one source is missing
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.description, QString::fromLocal8Bit(std::strerror(ENOENT)));
    // A failed item is reported as finished too: three items with one failure give three finished
    // calls.
    EXPECT_EQ(delegate.finished.size(), 3);
    EXPECT_EQ(delegate.failures.size(), 1);
    EXPECT_TRUE(known(a));
    EXPECT_TRUE(known(b));
    EXPECT_FALSE(known(missing));
    EXPECT_FALSE(QFileInfo::exists(body(missing)));
    // The body is the one-shot encryption under the master key.
    EXPECT_EQ(decryptedFile(store->package(), password, body(a)), photo);

    // The name is taken before decrypting, so the photo must go to "photo 2.jpg", the number
    // standing before the extension, and the file already there is kept. notes.txt is free and
    // keeps its name.
    writeFile(out + QStringLiteral("/photo.jpg"), "already here");
    QStringList written;
    EXPECT_TRUE(attachments.decryptDataItems({a, b}, out, nullptr, &written, &error));
    EXPECT_EQ(written, (QStringList{out + QStringLiteral("/photo 2.jpg"), out + QStringLiteral("/notes.txt")}));
    EXPECT_EQ(readFile(written[0]), photo);
    EXPECT_EQ(readFile(written[1]), text);

    EXPECT_EQ(attachments.loadDataForItem(b).value_or(QByteArray()), text);
    // The record stays and only the body goes, so this load must fail on the file itself, and not
    // answer from the successful load just before.
    QFile::remove(body(b));
    EXPECT_FALSE(attachments.loadDataForItem(b, &error).has_value());
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(Attachments, AStopRemovesThePartialBodyAndEndsTheBatch)
{
    // Three chunks long, so that a stop early in the body leaves part of it unwritten.
    const VHItemPtr big = attachment(QStringLiteral("big.bin"), patternBytes(3 * VHAttachmentStream::chunkSize));
    const VHItemPtr next = attachment(QStringLiteral("next.bin"), patternBytes(100));
    // Both values of finishAnswer must end the same way: one item reported finished, the second
    // not begun. The same two items serve both rounds because a stopped save leaves nothing of
    // them behind.
    for (const bool finishAnswer : {false, true}) {
        RecordingDelegate delegate;
        delegate.stopAtProgress = 0;
        delegate.finishAnswer = finishAnswer;
        EXPECT_FALSE(VHAttachmentStore(*store->database).saveDataItems({big, next}, &delegate));
        EXPECT_EQ(delegate.finished.size(), 1);
        EXPECT_FALSE(known(big));
        EXPECT_FALSE(known(next));
        const QString albumFolder = QFileInfo(body(big)).path();
        // Hidden files are listed too, so a temporary file under a dot name would also show up.
        // The list is empty as well when the folder was not made at all.
        EXPECT_TRUE(QDir(albumFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(Attachments, NoBodyIsWrittenWithOurKeyIntoADatabaseThatAnotherProgramReplaced)
{
    TestStore peer(folder);
    VHError error;
    // The first store still holds the key of the database replaced here. A body written with it
    // would land in a package whose own key cannot decrypt it, so the save must notice the change
    // before writing.
    ASSERT_TRUE(peer.database->setupDefaultDatabaseWithPassword(QStringLiteral("another"), &error,
                                                                VHDatabase::Creation::ReplaceExisting));
    const VHItemPtr a = attachment(QStringLiteral("photo.jpg"), patternBytes(1000));
    EXPECT_FALSE(VHAttachmentStore(*store->database).saveDataItems({a}, nullptr, &error));
    EXPECT_EQ(error.code, VHDatabase::DatabaseReplaced);
    EXPECT_FALSE(QFileInfo::exists(body(a)));
    EXPECT_FALSE(known(a));
}

TEST_F(Attachments, StoredFileNamesNeverLeaveTheirFolder)
{
    const VHItemPtr a = attachment(QStringLiteral("secret.txt"), patternBytes(50));
    VHAttachmentStore attachments(*store->database);
    ASSERT_TRUE(attachments.saveDataItems({a}, nullptr));
    QJsonObject data = a->data();
    // Changed only after the body is stored, so decrypting meets a name that climbs out of the
    // target folder. Just its last part may be used: "../../escaped.txt" becomes "escaped.txt"
    // inside out.
    data.insert(QStringLiteral("fileName"), QStringLiteral("../../escaped.txt"));
    a->setData(data);
    QStringList written;
    EXPECT_TRUE(attachments.decryptDataItems({a}, out, nullptr, &written));
    EXPECT_EQ(written, QStringList{out + QStringLiteral("/escaped.txt")});
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/escaped.txt")));

    // Cutting this down to its last part leaves "..", which names a folder and not a file, so the
    // item must fail instead of being written somewhere.
    data.insert(QStringLiteral("fileName"), QStringLiteral(".."));
    a->setData(data);
    RecordingDelegate delegate;
    VHError error;
    EXPECT_FALSE(attachments.decryptDataItems({a}, out, &delegate, nullptr, &error));
    EXPECT_EQ(delegate.failures.size(), 1);
}

// A disk that fills halfway through a body keeps neither that body nor its
// record; the rest of the batch goes on.
TEST_F(Attachments, AWriteFailureHalfwayKeepsNoBodyAndNoRecord)
{
    const VHItemPtr big = attachment(QStringLiteral("big.bin"), patternBytes(300000));
    const VHItemPtr small = attachment(QStringLiteral("small.bin"), patternBytes(100));
    RecordingDelegate delegate;
    VHError error;
    {
        // No file may grow past 200000 bytes here: the 300000 bytes of big run into the limit
        // midway, while the 100 of small fit. The system reports this as EFBIG. The limit ends
        // with the block, before the checks.
        ScopedLimit noRoom(RLIMIT_FSIZE, 200000);
        EXPECT_FALSE(VHAttachmentStore(*store->database).saveDataItems({big, small}, &delegate, &error));
    }
    EXPECT_EQ(error.code, EFBIG);
    // Said in the system's words, as a record's save says it.
    EXPECT_EQ(error.description, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(delegate.failures.size(), 1);
    EXPECT_FALSE(known(big));
    EXPECT_TRUE(known(small));
    // Just the body and the record of small may be there, with hidden files counted. entryList
    // sorts by name, so the order of the expected list matters.
    EXPECT_EQ(QDir(QFileInfo(body(big)).path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(body(small)).fileName(), small->uuid() + QStringLiteral(".item")}));
}

// A caller that holds the store's lock may load a body while a previewer is
// loading the same one.
TEST_F(Attachments, LoadsDoNotDeadlockWithACallerHoldingTheStoresLock)
{
    const QByteArray bytes = patternBytes(1000);
    const VHItemPtr a = attachment(QStringLiteral("a.bin"), bytes);
    VHAttachmentStore attachments(*store->database);
    ASSERT_TRUE(attachments.saveDataItems({a}, nullptr));
    auto holder = std::async(std::launch::async, [&] {
        // The load below takes this lock again on the same thread, so it has to be recursive. If a
        // load held something of its own while waiting for the store, the two loads would block
        // each other here.
        std::unique_lock locked(*store->database);
        auto previewer = std::async(std::launch::async, [&] { return attachments.loadDataForItem(a); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the previewer now waits for the lock
        const std::optional<QByteArray> mine = attachments.loadDataForItem(a);
        // Must come before previewer.get(): the previewer needs this lock to finish, and get()
        // waits for the previewer.
        locked.unlock();
        return mine == bytes && previewer.get() == bytes;
    });
    // A plain test failure would hang here, since the destructor of a future from std::async waits
    // for its thread. Leaving the process at once is the only way to report the deadlock.
    if (holder.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock between two loads of one attachment\n");
        std::_Exit(1);
    }
    EXPECT_TRUE(holder.get());
}

// A delegate that runs `work` once, on another thread, at the first progress
// report of a body, and waits for it (at most 20 s): what it does must not need
// anything the stream holds.
class MeanwhileDelegate final : public VHStreamDelegate
{
public:
    explicit MeanwhileDelegate(std::function<void()> work) : m_work(std::move(work)) {}
    bool progressOfItem(VHDatabase *, const VHItemPtr &, quint64) override
    {
        // The flag is set before the work starts, so later progress reports go straight on to the
        // return.
        if (!std::exchange(m_started, true)) {
            // Needs a thread of its own: a recursive lock held by the stream would let the work
            // through on the stream's own thread, and the test would miss it.
            auto done = std::async(std::launch::async, m_work);
            finishedInTime = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            if (!finishedInTime) {
                std::fprintf(stderr, "the work beside the stream waited for it\n");
                std::_Exit(1);
            }
        }
        return true;
    }
    bool failedToEncryptItem(VHDatabase *, const VHItemPtr &, const VHError &) override { return true; }
    bool finishedEncryptingItem(VHDatabase *, const VHItemPtr &) override { return true; }
    bool finishedInTime = false;

private:
    std::function<void()> m_work;
    bool m_started = false;
};

// While a body is encrypted, this program's readers and the other program's
// saves go on; what they change meanwhile decides where the record goes, or
// whether it goes at all.
TEST_F(Attachments, TheStoreAndThePackageStayFreeWhileABodyIsEncrypted)
{
    const VHItemPtr notes = folderOfType(*store->database, VHFolderTypeNotes);
    // Three full chunks and a last one of 5 bytes, so the first progress report comes with most of
    // the body still to do.
    const QByteArray bytes = patternBytes(3 * VHAttachmentStream::chunkSize + 5);
    TestStore peer(folder);
    peer.database->setPassword(password);
    ASSERT_TRUE(peer.waitForState(VHDatabaseStateLoaded));

    {
        SCOPED_TRACE("a reader and the other program's save");
        const VHItemPtr a = attachment(QStringLiteral("a.bin"), bytes);
        VHItemPtr fromPeer;
        MeanwhileDelegate delegate([&] {
            // Held throughout the peer's save: it can be had only if the stream does not keep the
            // store's lock while it encrypts, and the save then shows that the package is free
            // too.
            std::lock_guard locked(*store->database);
            VHItemPtr peerNotes;
            {
                std::lock_guard peerLocked(*peer.database);
                // The note needs the peer's own notes folder as its parent, not the object that
                // belongs to this store.
                peerNotes = peer.database->itemWithUID(notes->uuid());
            }
            fromPeer = VHItem::itemWithTitle(QStringLiteral("meanwhile"), VHItemTypeNote);
            fromPeer->setParentItem(peerNotes);
            EXPECT_TRUE(peer.database->saveItem(fromPeer));
        });
        VHError error;
        EXPECT_TRUE(VHAttachmentStore(*store->database).saveDataItems({a}, &delegate, &error))
            << qPrintable(error.toString());
        EXPECT_TRUE(known(a));
        EXPECT_EQ(VHAttachmentStore(*store->database).loadDataForItem(a).value_or(QByteArray()), bytes);
        // This store learns of the peer's record from the package some time later, so the check
        // has to wait for it.
        EXPECT_TRUE(waitFor([&] { return known(fromPeer); }));
    }
    {
        SCOPED_TRACE("the item moved meanwhile: the body went with it");
        const VHItemPtr a = attachment(QStringLiteral("b.bin"), bytes);
        // The album moves while the body is being encrypted for its old place, so the save has to
        // work out the path again at the end. The album stays in notes for the block below.
        MeanwhileDelegate delegate([&] { EXPECT_TRUE(store->database->moveItems({album}, notes)); });
        VHError error;
        EXPECT_TRUE(VHAttachmentStore(*store->database).saveDataItems({a}, &delegate, &error))
            << qPrintable(error.toString());
        EXPECT_TRUE(known(a));
        EXPECT_TRUE(body(a).contains(notes->uuid()));
        EXPECT_EQ(VHAttachmentStore(*store->database).loadDataForItem(a).value_or(QByteArray()), bytes);
    }
    {
        SCOPED_TRACE("the item was deleted meanwhile");
        const VHItemPtr a = attachment(QStringLiteral("c.bin"), bytes);
        // Asked for while the album still exists, since the path comes from the item's place in
        // the tree. The album is deleted in this block, so a block that needs it has to come
        // earlier.
        const QString albumFolder = QFileInfo(body(a)).path();
        MeanwhileDelegate delegate([&] { EXPECT_TRUE(store->database->deleteItems({album})); });
        VHError error;
        EXPECT_FALSE(VHAttachmentStore(*store->database).saveDataItems({a}, &delegate, &error));
        EXPECT_EQ(error.code, VHDatabase::ItemGone);
        EXPECT_FALSE(known(a));
        // The save must not bring the deleted folder back just to put its body there.
        EXPECT_FALSE(QFileInfo::exists(albumFolder));
    }
}

TEST_F(Attachments, NothingIsWrittenWhileLocked)
{
    const VHItemPtr a = attachment(QStringLiteral("a.txt"), patternBytes(50));
    // Only the key is dropped; database and album stay as they are, so the missing key alone must
    // stop the save.
    store->crypto->clearMasterKey();
    VHError error;
    EXPECT_FALSE(VHAttachmentStore(*store->database).saveDataItems({a}, nullptr, &error));
    EXPECT_EQ(error.code, VHCrypto::NoMasterKey);
    EXPECT_FALSE(QFileInfo::exists(body(a)));
    EXPECT_FALSE(known(a));
}

} // namespace
