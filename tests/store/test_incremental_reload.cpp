// A reload of the few files that changed must leave the records exactly as a
// reload of the whole package would: checked on random packages, changed
// between passes the way another program and a sync engine change them.
#include "support/StoreTestSupport.h"
#include "VHIncrementalLoader.h"
#include "VHItemTable.h"
#include "VHPackageLoader.h"
#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString password = QStringLiteral("pw for reloads");

// The records of a table as text, one line per record, independent of order.
QStringList dump(const VHItemTable &table)
{
    QStringList lines;
    // A lambda cannot name itself, so it takes itself as its first argument and recurses through
    // that. The uuid of the item goes down as the parent of its children, which puts a record's
    // place in the tree into its line: the same record under another folder gives a different
    // line.
    const auto add = [&lines](const auto &self, const VHItemPtr &item, const QString &parent) -> void {
        lines << QStringLiteral("%1 < %2 : %3 %4 %5")
                     .arg(item->uuid(), parent, item->title(), QString::number(item->type()),
                          QString::number(item->dateModified()));
        for (const VHItemPtr &child : item->childItems())
            self(self, child, item->uuid());
    };
    // Top-level folders get "-" as their parent, so a record that wrongly became a folder also
    // shows as a difference.
    for (const VHItemPtr &folder : table.snapshot())
        add(add, folder, QStringLiteral("-"));
    // The count goes in after the sort, so it stays the last line. It makes two tables differ when
    // their trees give the same lines but their sizes do not agree.
    lines.sort();
    lines << QStringLiteral("records %1").arg(table.size());
    return lines;
}

// A package that a test changes as another program would, keeping the list of
// paths its watcher would report.
class Package
{
public:
    Package(const QString &package, VHCrypto &crypto, quint32 seed)
        : m_default(VHPackagePaths::defaultFolder(package)), m_crypto(crypto), m_random(seed)
    {
    }

    // Hands over the paths gathered since the last call and leaves the list empty, so a pass is
    // told of its own changes and not of those an earlier pass has dealt with.
    QStringList takeReported() { return std::exchange(m_reported, {}); }

    // Encrypts the item's JSON and stores it through put(), which also reports the path. A failed
    // ASSERT leaves this helper but not the test that called it: the failure is recorded, nothing
    // is written, and the caller goes on.
    void write(const QString &relative, const VHItemPtr &item)
    {
        const auto bytes = m_crypto.encryptDataWithMasterPassword(item->toJSON());
        ASSERT_TRUE(bytes);
        put(relative, *bytes);
    }
    void put(const QString &relative, const QByteArray &bytes)
    {
        // WriteOnly truncates, so an existing file is replaced whole. Opening does not create
        // missing folders: callers run mkdir() first when the parent is new.
        QFile file(m_default + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        file.write(bytes);
        file.close();
        m_reported << file.fileName();
    }
    void mkdir(const QString &relative)
    {
        // mkpath() also makes missing parents and succeeds when the folder is already there, but
        // just the path asked for is reported.
        ASSERT_TRUE(QDir().mkpath(m_default + u'/' + relative));
        m_reported << m_default + u'/' + relative;
    }
    // Removes a file, or a folder with its contents. For a folder one path is reported, not the
    // files that were in it, so the plan has to work out from the table which records went with
    // it. The path is reported even if nothing was there to remove.
    void remove(const QString &relative)
    {
        const QString path = m_default + u'/' + relative;
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        m_reported << path;
    }
    void rename(const QString &from, const QString &to)
    {
        ASSERT_TRUE(QDir().rename(m_default + u'/' + from, m_default + u'/' + to));
        // Both ends are reported, the old path first. When a folder is renamed, the files inside
        // it are not reported one by one.
        m_reported << m_default + u'/' + from << m_default + u'/' + to;
    }
    // Lists the names under a folder that begin with a uuid of 36 characters, which leaves out
    // stray files. A conflict copy begins with its item's uuid too, so later changes can pick it
    // and edit, move or delete it like an item's own file.
    QStringList entries(const QString &relative, QDir::Filters filters) const
    {
        QStringList names = QDir(m_default + u'/' + relative).entryList(filters | QDir::NoDotAndDotDot, QDir::Name);
        names.removeIf([](const QString &name) { return !VHUtils::isCanonicalUUID(name.left(36)) || name.size() < 36; });
        return names;
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(m_default + u'/' + relative); }
    // Answers -1 for an empty list. QStringList::value(-1) gives an empty string, so change() can
    // chain its picks without checks: no folders means no folder name, then no items and no item
    // file, and the cases that need one do nothing.
    int pick(int count) { return count > 0 ? int(m_random.bounded(count)) : -1; }

    VHItemPtr item(qint64 type, const QString &title)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        // The clock goes up with each item made, so the first is dated 1001, the next 1002, and no
        // two items of one Package share a date. As dump() prints the date, an edit that leaves
        // title and type alone still shows.
        item->setDateModified(qint64(++m_clock));
        return item;
    }

    // One random change of the kinds a peer and its sync engine make.
    void change()
    {
        const QStringList folders = entries({}, QDir::Dirs);
        const QString folder = folders.value(pick(int(folders.size())));
        const QStringList items = folder.isEmpty() ? QStringList() : entries(folder, QDir::Files);
        const QString itemFile = items.value(pick(int(items.size())));
        // The first 36 characters are the uuid, for "<uuid>.item" and for a conflict copy alike.
        // It is also the name of the folder that holds the item's attachments.
        const QString itemUuid = itemFile.left(36);
        // Kinds with two case labels come up twice as often: an edit has 2 chances in 12, a delete
        // 1 in 12. A kind that finds nothing to work on leaves the package as it is.
        switch (pick(12)) {
        case 0: { // a new folder with an item in it
            const VHItemPtr f = item(VHFolderTypeOther, QStringLiteral("folder"));
            write(f->uuid() + QStringLiteral(".item"), f);
            // The folder's own record lies beside the folder, not in it, so it can be written
            // first. The folder must exist before the login is put inside.
            mkdir(f->uuid());
            const VHItemPtr login = item(VHItemTypeWebLogin, QStringLiteral("in new folder"));
            write(f->uuid() + u'/' + login->uuid() + QStringLiteral(".item"), login);
            break;
        }
        case 1: // a folder removed with everything in it
            if (!folder.isEmpty()) {
                // A folder is two entries, its record and its directory, and both have to go.
                remove(folder + QStringLiteral(".item"));
                remove(folder);
            }
            break;
        case 2:
        case 3: // a new login, or an album with a photo
            if (!folder.isEmpty()) {
                const bool album = pick(2) == 0;
                const VHItemPtr i = item(album ? VHItemTypeImages : VHItemTypeWebLogin, QStringLiteral("new"));
                write(folder + u'/' + i->uuid() + QStringLiteral(".item"), i);
                if (album) {
                    mkdir(folder + u'/' + i->uuid());
                    const QString photo = VHUtils::generateUUID();
                    write(folder + u'/' + i->uuid() + u'/' + photo + QStringLiteral(".item"),
                          withUuid(item(VHItemTypeNote, QStringLiteral("photo")), photo));
                    put(folder + u'/' + i->uuid() + u'/' + photo + QStringLiteral(".data"), "body");
                }
            }
            break;
        case 4:
        case 5: // an edit
            // The new content is a web login whatever the item was before, under the same uuid. An
            // album edited this way changes type while its folder of photos stays on disk, which
            // the incremental pass must handle as the full load does.
            if (!itemFile.isEmpty())
                write(folder + u'/' + itemFile,
                      withUuid(item(VHItemTypeWebLogin, QStringLiteral("edited %1").arg(m_clock)), itemUuid));
            break;
        case 6: // a delete
            if (!itemFile.isEmpty()) {
                remove(folder + u'/' + itemFile);
                // Not every item has attachments. If the file picked was a conflict copy, this
                // takes the attachment folder of the item it is a copy of.
                if (exists(folder + u'/' + itemUuid))
                    remove(folder + u'/' + itemUuid);
            }
            break;
        case 7: { // a move to another folder: its folder of attachments first
            const QString target = folders.value(pick(int(folders.size())));
            // rename() asserts that it succeeds, so a move onto itself or onto a name already
            // taken is skipped here. With no folders at all, the empty itemFile ends the case.
            if (itemFile.isEmpty() || target == folder || !exists(target) || exists(target + u'/' + itemFile)
                || exists(target + u'/' + itemUuid))
                break;
            if (exists(folder + u'/' + itemUuid))
                rename(folder + u'/' + itemUuid, target + u'/' + itemUuid);
            rename(folder + u'/' + itemFile, target + u'/' + itemFile);
            break;
        }
        case 8: { // an attachment added, or its body taken away
            // The holders are found by their directories, not by their items, so one whose item
            // was never written can get attachments too.
            const QStringList holders = folder.isEmpty() ? QStringList() : entries(folder, QDir::Dirs);
            const QString holder = holders.value(pick(int(holders.size())));
            if (holder.isEmpty())
                break;
            const QStringList bodies = entries(folder + u'/' + holder, QDir::Files).filter(QStringLiteral(".data"));
            // With a body present, half the draws take the first one away and leave its record
            // without it. Without a body an attachment is always added.
            if (!bodies.isEmpty() && pick(2) == 0) {
                remove(folder + u'/' + holder + u'/' + bodies.first());
            } else {
                const QString a = VHUtils::generateUUID();
                write(folder + u'/' + holder + u'/' + a + QStringLiteral(".item"),
                      withUuid(item(VHItemTypeNote, QStringLiteral("attachment")), a));
                // One new attachment in three has no body, a state that also arises while a sync
                // is halfway.
                if (pick(3) != 0)
                    put(folder + u'/' + holder + u'/' + a + QStringLiteral(".data"), "body");
            }
            break;
        }
        case 9: // a sync engine's conflict copy of an item
            // The copy has the item's uuid both in its name and in its content, so two files claim
            // one record. The suffix is fixed: a second conflict on the same item in the same
            // folder overwrites the first.
            if (!itemFile.isEmpty())
                write(folder + u'/' + itemUuid + QStringLiteral(".sync-conflict-20261212-153012-ABCDEFG.item"),
                      withUuid(item(VHItemTypeWebLogin, QStringLiteral("conflict")), itemUuid));
            break;
        case 10: // a file that does not decrypt
            // The bytes are stored unencrypted under the item's name, so the path stays while its
            // record can no longer be read.
            if (!itemFile.isEmpty())
                put(folder + u'/' + itemFile, "garbage");
            break;
        case 11: // an attachment folder without its item, then the item
            if (!folder.isEmpty()) {
                const QString i = VHUtils::generateUUID();
                mkdir(folder + u'/' + i);
                const QString a = VHUtils::generateUUID();
                write(folder + u'/' + i + u'/' + a + QStringLiteral(".item"),
                      withUuid(item(VHItemTypeNote, QStringLiteral("early")), a));
                put(folder + u'/' + i + u'/' + a + QStringLiteral(".data"), "body");
                // Half the time the item never comes, and the attachments stay without a parent
                // record until later changes touch them.
                if (pick(2) == 0)
                    write(folder + u'/' + i + QStringLiteral(".item"), withUuid(item(VHItemTypeFolder, QStringLiteral("late")), i));
            }
            break;
        }
    }

private:
    // Sets the uuid on the object passed in and answers that same object, so it can wrap a call to
    // item() in place.
    static VHItemPtr withUuid(const VHItemPtr &item, const QString &uuid)
    {
        if (!uuid.isEmpty())
            item->setUuid(uuid);
        return item;
    }

    QString m_default;
    // A reference: the store that owns the crypto must outlive the Package.
    VHCrypto &m_crypto;
    QRandomGenerator m_random;
    QStringList m_reported;
    quint64 m_clock = 1000;
};

// Loads the package into a new, empty table, so compare() finds no earlier records and what it
// answers comes from the files alone. The uuids the loader found collided go out through
// `collided`, as a later incremental load needs them. EXPECT is used because ASSERT cannot return
// from a function that has a result.
VHItemTable fullLoad(VHPresenterProxy &proxy, const QString &package, QSet<QString> *collided = nullptr)
{
    VHItemTable table;
    VHPackageLoader::Result fresh;
    VHError error;
    EXPECT_TRUE(VHPackageLoader(proxy, QStringLiteral("test")).load(package, &fresh, &error));
    if (collided)
        *collided = fresh.collided;
    const auto changes = VHItemTable::compare(table.beginPass(), fresh);
    table.merge(changes, fresh);
    return table;
}

} // namespace

TEST(IncrementalReload, EqualsAFullReloadOnRandomChanges)
{
    const QString folder = freshFolder(QStringLiteral("incremental"));
    TestStore store(folder);
    VHError error;
    ASSERT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error));
    const QString package = store.package();
    VHPresenterProxy proxy(package, nullptr, *store.crypto);

    // 12 seeds of 8 passes make 96 passes, so the check at the end allows at most 23 fallbacks.
    int fullFallbacks = 0, passes = 0;
    for (quint32 seed = 1; seed <= 12; ++seed) {
        // The package on disk is not cleared between seeds: a later seed starts from what the
        // earlier ones left, with a new random sequence and a clock set back to 1000.
        Package peer(package, *store.crypto, seed);
        for (int i = 0; i < 20; ++i)
            peer.change();
        // The full load below reads the package as these changes left it, so their paths are
        // dropped rather than planned for a second time.
        peer.takeReported();
        QSet<QString> collided;
        VHItemTable table = fullLoad(proxy, package, &collided);
        for (int pass = 0; pass < 8; ++pass) {
            SCOPED_TRACE(QStringLiteral("seed %1 pass %2").arg(seed).arg(pass).toStdString());
            // One to four changes go into a pass, so several can touch the same item, such as an
            // edit followed by a move.
            const int changes = 1 + peer.pick(4);
            for (int c = 0; c < changes; ++c)
                peer.change();
            // beginPass() gives the records as they stand before the reload, and the plan sets the
            // reported paths against them. The pass it opens must end in a merge or in
            // abandonPass().
            const auto plan = VHIncrementalLoader::plan(package, peer.takeReported(), table.beginPass());
            auto outcome = VHIncrementalLoader(proxy, QStringLiteral("test")).load(plan, collided);
            ++passes;
            if (outcome.needsFullLoad) {
                ++fullFallbacks;
                // The loader gave up, so there is nothing to merge. The open pass is ended first,
                // then the table and the collided uuids are both replaced by those of a full load.
                // The comparison is skipped, as it would set one full load against another.
                table.abandonPass();
                table = fullLoad(proxy, package, &collided);
                continue;
            }
            // merge() also takes the result of a whole load. An incremental pass has none, so an
            // empty one is passed and the changes carry all there is to enter.
            VHPackageLoader::Result none;
            table.merge(outcome.changes, none);
            // The table goes on from pass to pass while the full one is built anew, so an error
            // left by one pass also fails the passes after it until a fallback replaces the table.
            const VHItemTable full = fullLoad(proxy, package);
            ASSERT_EQ(dump(table), dump(full));
        }
    }
    // The fallback is for the rare case, not the rule.
    EXPECT_LT(fullFallbacks, passes / 4);
}

TEST(IncrementalReload, ReadsOnlyTheChangedFiles)
{
    const QString folder = freshFolder(QStringLiteral("incremental-cost"));
    TestStore store(folder);
    VHError error;
    ASSERT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error));
    const QString package = store.package();
    VHPresenterProxy proxy(package, nullptr, *store.crypto);
    Package peer(package, *store.crypto, 7);
    // A larger package makes the cost visible: a loader that read more than it was told of would
    // count more than one file below.
    for (int i = 0; i < 200; ++i)
        peer.change();
    // The random changes may have removed every folder: the new item goes to one
    // of its own.
    const VHItemPtr home = peer.item(VHFolderTypeOther, QStringLiteral("home"));
    peer.write(home->uuid() + QStringLiteral(".item"), home);
    peer.mkdir(home->uuid());
    // Once the paths so far are dropped, the one file written after the full load is the only path
    // the plan gets.
    peer.takeReported();
    VHItemTable table = fullLoad(proxy, package);

    const VHItemPtr one = peer.item(VHItemTypeWebLogin, QStringLiteral("one more"));
    peer.write(home->uuid() + u'/' + one->uuid() + QStringLiteral(".item"), one);
    const auto plan = VHIncrementalLoader::plan(package, peer.takeReported(), table.beginPass());
    const auto outcome = VHIncrementalLoader(proxy, QStringLiteral("test")).load(plan, {});
    ASSERT_FALSE(outcome.needsFullLoad);
    // The folder's record and its other entries are known from the table and must not be opened
    // again.
    EXPECT_EQ(outcome.filesRead, 1);
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(outcome.changes.added.size(), 1);
    EXPECT_EQ(outcome.changes.added.first()->title(), QStringLiteral("one more"));
}

// A whole load opens the record files without a look at each beforehand: the
// package's size still counts every file and folder listed, the record files
// as read (those that do not decrypt too), and the files that hold no record,
// conflict copies among them, as they lie.
TEST(PackageLoad, CountsTheSizeOfEveryEntryAndTheConflictCopies)
{
    const QString folder = freshFolder(QStringLiteral("package-size"));
    TestStore store(folder);
    VHError error;
    ASSERT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error));
    const QString package = store.package();
    VHPresenterProxy proxy(package, nullptr, *store.crypto);
    Package peer(package, *store.crypto, 1);
    const VHItemPtr home = peer.item(VHFolderTypeOther, QStringLiteral("home"));
    peer.write(home->uuid() + QStringLiteral(".item"), home);
    peer.mkdir(home->uuid());
    const VHItemPtr login = peer.item(VHItemTypeWebLogin, QStringLiteral("login"));
    peer.write(home->uuid() + u'/' + login->uuid() + QStringLiteral(".item"), login);
    // The same login again under a conflict name: the record must be in the table, and the copy is
    // counted apart.
    peer.write(home->uuid() + u'/' + login->uuid() + QStringLiteral(".sync-conflict-20261212-153012-ABCDEFG.item"),
               login);
    const QString garbled = VHUtils::generateUUID();
    // A well-formed record name over plain bytes: the file adds to the size but gives no record.
    peer.put(home->uuid() + u'/' + garbled + QStringLiteral(".item"), "does not decrypt");
    peer.put(home->uuid() + QStringLiteral("/notes.txt"), "a stray file");

    VHPackageLoader::Result fresh;
    ASSERT_TRUE(VHPackageLoader(proxy, QStringLiteral("test")).load(package, &fresh, &error));
    EXPECT_TRUE(fresh.table.contains(login->uuid()));
    EXPECT_FALSE(fresh.table.contains(garbled));
    EXPECT_EQ(fresh.conflictCopies, 1);
    quint64 expected = 0;
    // The iterator goes through subfolders and gives folders as well as files, but not the default
    // folder itself. Without NoDotAndDotDot the folders would be counted more than once.
    QDirIterator it(VHPackagePaths::defaultFolder(package), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st {};
        // lstat() measures the entry itself, so a symbolic link would count with its own size and
        // not that of its target.
        ASSERT_EQ(::lstat(QFile::encodeName(it.next()).constData(), &st), 0);
        expected += quint64(st.st_size);
    }
    EXPECT_EQ(fresh.size, expected);
}
