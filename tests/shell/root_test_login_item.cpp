// The helper check against another user's process, which only root can start.
#include "OtherUserProcess.h"
#include "TestEnvironment.h"
#include "VHLoginItem.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

// The same program file named KelvaHelper passes as ours and is refused as
// another user's: neither the password nor the stop signal goes to it.
TEST(LoginItemAsRoot, TheHelperCheckRefusesAnotherUsersKelvaHelper)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
    const QString named = folder.filePath(QStringLiteral("KelvaHelper"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), named));
    for (const bool otherUser : {false, true}) {
        QProcess process;
        if (otherUser) {
            process.setChildProcessModifier([] {
                constexpr uid_t other = OtherUserProcess::Uid;
                if (::setgroups(0, nullptr) != 0 || ::setgid(other) != 0 || ::setuid(other) != 0)
                    ::_exit(126);
            });
        }
        process.start(named, {QStringLiteral("30")});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(process.processId()));
            return comm.open(QIODevice::ReadOnly) && comm.readAll() == "KelvaHelper\n";
        })) << "other user: " << otherUser;
        EXPECT_EQ(VHXdgLoginItem::isHelperProcess(process.processId()), !otherUser) << "other user: " << otherUser;
        process.kill();
        process.waitForFinished();
    }
}
