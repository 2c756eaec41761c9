/*
 * Exercises file replacement, private folders, the settings store and the core dump switch against
 * the real file system and process state. File and folder tests work in a temporary folder of
 * their own and look at modes and owners through stat or lstat, so a refusal can be told from a
 * refusal that also changed something. The runtime folder cases share one helper, which compares
 * the candidate before and after the choice. Settings that belong to the whole process, such as
 * the file-size limit, a signal handler or the application name, are put back after use, and the
 * core dump test runs in a forked child instead.
 */
#include "Defaults.h"
#include "OtherUserProcess.h"
#include "TestEnvironment.h"
#include "VHAtomicFile.h"
#include "VHCoreDumps.h"
#include "VHPrivateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so callers compare with content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The first write creates the file and the second replaces it, so both paths are covered.
TEST(AtomicFile, ReplacesContentLeavesNoTempFileAndIsPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("item.json"));
    ASSERT_TRUE(VHAtomicFile::write(path, "first"));
    ASSERT_TRUE(VHAtomicFile::write(path, "second"));
    EXPECT_EQ(readAll(path), QByteArray("second"));
    // Hidden entries are counted too, since a temporary file left behind may well have a name that
    // starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Three failures in turn: no parent folder, a write cut short, and a folder without write
// permission. The last stands at the end because root has to skip it, and the skip leaves the
// test.
TEST(AtomicFile, FailureKeepsOldFileAndReportsError)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/item.json"));
    QString error;
    int code = 0;
    EXPECT_FALSE(VHAtomicFile::write(missing, "x", &error, &code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(error.isEmpty());
    // A failed write must not create the missing parent either.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no-such-folder"))));

    // A write that fails half way (here: past the file-size limit, which binds
    // root too) leaves the old content and no temporary file.
    const QString kept = dir.filePath(QStringLiteral("kept.json"));
    ASSERT_TRUE(VHAtomicFile::write(kept, "old"));
    {
        // By default SIGXFSZ ends the process. Once it is ignored, the write call fails with EFBIG
        // instead, which is the code expected below.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised again without privileges. Four bytes
        // leave room for the start of the new content but not for all of it.
        small.rlim_cur = 4;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Clears the ENOENT left by the first part.
        code = 0;
        const bool written = VHAtomicFile::write(kept, "new content longer than the limit", &error, &code);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        // Judged only after the limit and the handler are back, because a failure message sent to
        // a file would run into the limit itself.
        EXPECT_FALSE(written);
        EXPECT_EQ(code, EFBIG);
    }
    EXPECT_EQ(readAll(kept), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kept.json")});

    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    const QString path = dir.filePath(QStringLiteral("keep.json"));
    ASSERT_TRUE(VHAtomicFile::write(path, "old"));
    // The old file stays writable, but no name can be added or replaced in its folder. Overwriting
    // in place would therefore succeed here, while a replacement through a temporary file has to
    // fail.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(VHAtomicFile::write(path, "new"));
    // Without write permission QTemporaryDir could not remove the content at the end.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readAll(path), QByteArray("old"));
}

TEST(PrivateFolder, CreatesPrivateFolderAndRefusesSymlinksAndFiles)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    ASSERT_TRUE(VHPrivateFolder::ensure(fresh));
    struct stat st {};
    // lstat looks at the entry itself, so a symlink would not pass for the folder it points to.
    ASSERT_EQ(::lstat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(VHPrivateFolder::ensure(fresh)) << "a folder of ours passes again";

    // A folder Kelva did not make is refused as it is, never chmodded.
    const QString loose = dir.filePath(QStringLiteral("loose"));
    ASSERT_TRUE(QDir().mkdir(loose));
    // The mode is set explicitly because mkdir's result depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0755), 0);
    EXPECT_FALSE(VHPrivateFolder::ensure(loose));
    ASSERT_EQ(::lstat(QFile::encodeName(loose).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    const QString link = dir.filePath(QStringLiteral("link"));
    // The target passes ensure() by itself, so the refusal can only come from the link.
    ASSERT_TRUE(QFile::link(fresh, link));
    QString error;
    EXPECT_FALSE(VHPrivateFolder::ensure(link, &error));
    EXPECT_FALSE(error.isEmpty());

    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(VHAtomicFile::write(file, "x"));
    EXPECT_FALSE(VHPrivateFolder::ensure(file));
}

namespace {

// Two snapshots are equal when existence, mode and owner all agree. The mode includes the file
// type bits, so a folder turned into a file or link is noticed as well.
struct StatSnapshot
{
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const StatSnapshot &) const = default;
};

// A path that cannot be examined, such as the empty one of the "unset" case, gives the default
// snapshot; absent before and absent after thus count as unchanged.
StatSnapshot snapshot(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_mode, st.st_uid};
}

// Makes the candidate $XDG_RUNTIME_DIR inside `dir` and answers its path.
using RuntimeSetup = QString (*)(const QString &dir);

// chmod sets the exact mode, since the umask could drop bits at creation. The folder is called
// "xdg" each time, and the symlink cases rely on that name.
QString makeFolder(const QString &dir, mode_t mode)
{
    const QString path = dir + QStringLiteral("/xdg");
    QDir().mkdir(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

namespace {

// Both programs must land in the same runtime folder whatever $XDG_RUNTIME_DIR
// holds, and a folder that is not ours and private is never used nor changed.
void expectRuntimeRoot(const char *name, RuntimeSetup setup, bool usesXdg)
{
    SCOPED_TRACE(name);
    QTemporaryDir dir;
    const QString xdg = setup(dir.path());
    const StatSnapshot before = snapshot(xdg);
    // Neither this folder nor its parent "cache" exists yet, so choosing the fallback includes
    // creating both.
    const QString fallback = dir.filePath(QStringLiteral("cache/kelva-runtime-host"));

    QString why;
    const QString root = VHPrivateFolder::resolveRoot(xdg, fallback, &why);
    EXPECT_EQ(root, usesXdg ? xdg : fallback) << qPrintable(why);
    // For a missing candidate this also proves that it was not created.
    EXPECT_EQ(snapshot(xdg), before) << "the candidate folder was changed";
    if (!usesXdg) {
        EXPECT_EQ(snapshot(fallback).mode & 07777, 0700u);
        // Resolving again (the other program) gives the same folder.
        EXPECT_EQ(VHPrivateFolder::resolveRoot(xdg, fallback), root);
    }
}

} // namespace

TEST(PrivateFolder, RuntimeRootFallsBackToOneFixedFolderAndChangesNothing)
{
    // The setups are lambdas without captures, as they have to convert to the plain function
    // pointer RuntimeSetup.
    const struct
    {
        const char *name;
        RuntimeSetup setup;
        bool usesXdg;
    } cases[] = {
        {"private and ours", [](const QString &d) { return makeFolder(d, 0700); }, true},
        {"unset", [](const QString &) { return QString(); }, false},
        {"missing", [](const QString &d) -> QString { return d + QStringLiteral("/absent"); }, false},
        {"shared like /tmp (1777)", [](const QString &d) { return makeFolder(d, 01777); }, false},
        {"group may enter (0750)", [](const QString &d) { return makeFolder(d, 0750); }, false},
        {"a symlink to a private folder",
         [](const QString &d) {
             // The target is private and ours, which leaves the link as the only reason for
             // refusal.
             makeFolder(d, 0700);
             const QString link = d + QStringLiteral("/link");
             QFile::link(d + QStringLiteral("/xdg"), link);
             return link;
         },
         false},
        {"a file",
         [](const QString &d) {
             const QString path = d + QStringLiteral("/file");
             EXPECT_TRUE(VHAtomicFile::write(path, "x"));
             return path;
         },
         false},
    };
    for (const auto &c : cases)
        expectRuntimeRoot(c.name, c.setup, c.usesXdg);
}

// Only root can hand a folder to another user.
TEST(PrivateFolderAsRoot, RuntimeRootOfAnotherUserIsNotUsed)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    expectRuntimeRoot(
        "not ours",
        [](const QString &d) {
            const QString path = makeFolder(d, 0700);
            // The mode stays 0700, so only the owner is wrong. Root can enter the folder all the
            // same, so a mere test of access would not notice.
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), OtherUserProcess::Uid, OtherUserProcess::Uid), 0);
            return path;
        },
        false);
}

// An empty candidate forces the fallback, and each fallback here is unfit: one is open to others,
// the other is a symlink. The answer must be an empty path with a reason, and the folder must stay
// as it was.
TEST(PrivateFolder, UnusableFallbackGivesNoFolderRatherThanAnUnsafeOne)
{
    const RuntimeSetup bad[] = {
        [](const QString &d) { return makeFolder(d, 0755); },
        [](const QString &d) {
            makeFolder(d, 0700);
            const QString link = d + QStringLiteral("/link");
            QFile::link(d + QStringLiteral("/xdg"), link);
            return link;
        },
    };
    for (RuntimeSetup setup : bad) {
        QTemporaryDir dir;
        const QString fallback = setup(dir.path());
        const StatSnapshot before = snapshot(fallback);
        QString why;
        EXPECT_TRUE(VHPrivateFolder::resolveRoot(QString(), fallback, &why).isEmpty());
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(snapshot(fallback), before);
    }
}

TEST(PrivateFolder, FallbackIsTheSameForBothPrograms)
{
    // The per-program cache folder would part the two programs; the fallback
    // must depend on the user's folders only.
    const QString name = QCoreApplication::applicationName();
    const QString asKelva = VHPrivateFolder::fallbackRoot();
    QCoreApplication::setApplicationName(QStringLiteral("KelvaHelper"));
    const QString asHelper = VHPrivateFolder::fallbackRoot();
    QCoreApplication::setApplicationName(name);
    EXPECT_EQ(asKelva, asHelper);
    // The added slash keeps a sibling folder whose name merely starts the same from passing.
    EXPECT_TRUE(asKelva.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + u'/')) << qPrintable(asKelva);
}

TEST(PrivateFolder, ScratchFolderLivesUnderRuntimeFolder)
{
    const QString scratch = VHPrivateFolder::scratchFolder();
    ASSERT_FALSE(scratch.isEmpty());
    EXPECT_TRUE(scratch.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_TRUE(scratch.endsWith(QStringLiteral("com.varnhollow.kelva")));
    // A second call answers the same path, not a new folder for each call.
    EXPECT_EQ(scratch, VHPrivateFolder::scratchFolder());
}

// The first object is destroyed before the second opens the same file, so the later checks see
// what reached the disk. The timeout of 300 was only registered: it is readable from the first
// object but is not stored in either.
TEST(Defaults, RegisteredValuesAreNeverWrittenAndStoredValuesWin)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.conf"));
    {
        Defaults d(file);
        d.registerDefaults({{QStringLiteral("AutoLockTimeout"), 300}, {QStringLiteral("AutoLockEnabled"), true}});
        EXPECT_EQ(d.integerValue(QStringLiteral("AutoLockTimeout")), 300);
        EXPECT_FALSE(d.isStored(QStringLiteral("AutoLockTimeout")));
        d.setValue(QStringLiteral("AutoLockEnabled"), false);
        d.setValue(QStringLiteral("Flag"), true);
        // The length is passed because the data starts with a zero byte, where a plain C string
        // would end.
        d.setValue(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));
        d.sync();
    }
    Defaults again(file);
    // Booleans written in an earlier run come back as text; the typed getters read them.
    EXPECT_EQ(again.integerValue(QStringLiteral("Flag")), 1);
    EXPECT_TRUE(again.boolValue(QStringLiteral("Flag")));
    EXPECT_EQ(again.integerValue(QStringLiteral("AutoLockEnabled")), 0);
    EXPECT_FALSE(again.isStored(QStringLiteral("AutoLockTimeout")));
    EXPECT_EQ(again.dataValue(QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));
    // A key neither stored nor registered reads as 0 or as empty text.
    EXPECT_EQ(again.integerValue(QStringLiteral("Missing")), 0);
    EXPECT_TRUE(again.stringValue(QStringLiteral("Missing")).isEmpty());
}

TEST(Defaults, ChangesFromAWorkerThreadAreSignalledOnTheGuiThread)
{
    QTemporaryDir dir;
    Defaults d(dir.filePath(QStringLiteral("d.conf")));
    QThread *signalThread = nullptr;
    QObject::connect(&d, &Defaults::valueChanged, &d, [&](const QString &) { signalThread = QThread::currentThread(); });
    QSignalSpy spy(&d, &Defaults::valueChanged);
    QThread *worker = QThread::create([&] { d.setValue(QStringLiteral("StorageType"), 3); });
    worker->start();
    // The worker uses `d` by reference, so it has to finish first. Blocking here also keeps this
    // thread's event loop from delivering anything yet.
    worker->wait();
    delete worker;
    // wait() succeeds only if a signal arrives while it runs. One emitted directly on the worker
    // would already be counted by now, and the wait would time out.
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("StorageType"));
    EXPECT_EQ(signalThread, QThread::currentThread());
}

// Checked in a child, so that this test process keeps its own settings.
TEST(CoreDumps, OffMeansNoCoreLimitAndNotDumpable)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, one bit for each failed check: 6 means that the
    // limit was kept and the process is still dumpable. It leaves with _exit so that exit handlers
    // inherited from the parent do not run in it.
    if (child == 0) {
        const bool disabled = VHCoreDumps::disable();
        rlimit limit {};
        // The hard limit has to be 0 too, or the process could raise the soft one again.
        const bool noCore = ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0;
        // This call returns the flag itself, so 0 means not dumpable and an error would be -1.
        const bool notDumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        ::_exit((disabled ? 0 : 1) | (noCore ? 0 : 2) | (notDumpable ? 0 : 4));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported failure, 2: core limit kept, 4: still dumpable";
}
