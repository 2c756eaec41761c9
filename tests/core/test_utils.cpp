/*
 * Checks the VHUtils helpers and the descriptor wrapper VHFileHandle against fixed tables and real
 * files. Generated UUIDs are passed through the validator, which is also tried on hand-written
 * good and bad ones. The temporary folder is examined on disk, and the handle is read to its end,
 * closed twice and read after closing. The tests share no variables, so their order does not
 * matter.
 */
#include "VHFileHandle.h"
#include "VHUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Utils, HostNameRule)
{
    struct Case {
        const char *input;
        const char *host; // nullptr: no host
    };
    const Case cases[] = {
        {"https://www.example.com:8443/login?next=1#top", "example.com"},
        {"example.com/path/to", "example.com"},
        {"Example.COM", "Example.COM"},
        {"http://WWW.Example.com", "WWW.Example.com"},
        {"http://Www.example.com", "Www.example.com"},
        {"https://login.www.example.com", "login.www.example.com"},
        {"https://awww.example.com", "awww.example.com"},
        {"www.example.com", "example.com"},
        // "www." goes only when what remains has a registrable domain: in front
        // of a public suffix it is a site of its own.
        {"https://www.com/", "www.com"},
        {"https://www.com./", "www.com."},
        {"www.co.uk", "www.co.uk"},
        {"https://www.co.uk./", "www.co.uk."},
        {"https://www.github.io/", "www.github.io"},
        {"https://www.GitHub.IO/", "www.GitHub.IO"},
        {"https://www.alice.github.io/", "alice.github.io"},
        {"https://www.bank.co.uk/", "bank.co.uk"},
        {"https://www.Bank.COM/", "Bank.COM"},
        {"https://www.b\u00fccher.de/", "b\u00fccher.de"},
        {"http://www.localhost:8080/", "www.localhost"},
        {"www.bank.com.", "bank.com."},
        {"https://www.", "www."},
        {"https://user:pa:ss@www.bank.com:443/", "bank.com"},
        {"user@mail.example.org", "mail.example.org"},
        {"localhost:8080", "localhost"},
        {"example.com:8080/x", "example.com"},
        {"http://[2001:db8::1]:8080/path", "2001:db8::1"},
        {"[::1]", "::1"},
        {"http://192.168.1.10/admin", "192.168.1.10"},
        {"https://b\u00fccher.de/", "b\u00fccher.de"},
        {"https://example.com?q=a@b.com", "example.com"},
        {"https://example.com#frag@evil.com", "example.com"},
        {"mailto:anna@example.com", "example.com"},
        {"http://example.com\\@evil.com/", "example.com"},
        {"", nullptr},
        {"exa mple.com", nullptr},
        {"http://example.com /x", nullptr},
        {" example.com", nullptr},
        {"example.com\t", nullptr},
        {"http://", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://host:abc/", nullptr},
        {"http://host:99999/", nullptr},
        {"about:blank", nullptr},
        {"javascript:alert(1)", nullptr},
        {"http://[2001:db8::1/", nullptr},
        {"http://[not-ipv6]/", nullptr},
        {"http://exa<mple>.com/", nullptr},
        {"http://ex%41mple.com/", nullptr},
    };
    for (const Case &c : cases) {
        const QString host = VHUtils::hostNameFromString(QString::fromUtf8(c.input));
        if (c.host)
            EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.input;
        else
            EXPECT_TRUE(host.isNull()) << c.input << " gave " << host.toStdString();
    }
    // The table's "" becomes an empty, non-null string, so the null input needs a check of its
    // own.
    EXPECT_TRUE(VHUtils::hostNameFromString(QString()).isNull());
}

TEST(Utils, UuidsAreFreshAndCanonical)
{
    // Equal UUIDs collapse in the set, so a single repeat leaves fewer than 100 entries.
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString uuid = VHUtils::generateUUID();
        EXPECT_TRUE(VHUtils::isCanonicalUUID(uuid)) << uuid.toStdString();
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100);

    EXPECT_TRUE(VHUtils::isCanonicalUUID(QStringLiteral("0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B")));
    // In order: lower case, braces, no dashes, a 'G' that is no hex digit, one character too many,
    // a slash in place of a dash, and nothing at all.
    for (const char *bad : {"0f8e1c2a-3b4d-4e5f-8a9b-0c1d2e3f4a5b", "{0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B}",
                            "0F8E1C2A3B4D4E5F8A9B0C1D2E3F4A5B", "0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5G",
                            "0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B0", "0F8E1C2A-3B4D-4E5F-8A9B/0C1D2E3F4A5B", ""})
        EXPECT_FALSE(VHUtils::isCanonicalUUID(QString::fromUtf8(bad))) << bad;
}

TEST(Utils, TmpDirectoryIsOnePrivateFolderUnderTheRuntimeFolder)
{
    const QString folder = VHUtils::tmpDirectory();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(VHUtils::tmpDirectory(), folder);
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    struct stat st {};
    // lstat() does not follow links, so a symbolic link to a directory would fail the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions, which must be the owner's
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(FileHandle, ReadsUntilEndOfFileAndLeavesErrorUntouched)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("hello world");
    // Closing flushes the text to disk; the file itself stays until `file` is destroyed.
    file.close();
    VHFileHandle handle(::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY));
    ASSERT_GE(handle.fileHandle(), 0);
    // Smaller than the 11 bytes of text, so the loop needs more than one read, such as 8 bytes and
    // then 3, before the 0 that ends it.
    char buffer[8];
    VHError error;
    QByteArray all;
    qint64 count;
    while ((count = handle.read(buffer, sizeof buffer, &error)) > 0)
        all.append(buffer, count);
    // Tells the end of the file, 0, from a failure, -1; both end the loop.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(all, QByteArray("hello world"));
    EXPECT_TRUE(error.isNull());
    handle.close();
}

TEST(FileHandle, ReadFailureIsAPosixErrorAndSecondCloseIsHarmless)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    // The handle takes over the read end, so the test does not close fds[0] itself.
    VHFileHandle handle(fds[0]);
    handle.close();
    EXPECT_TRUE(handle.isClosed());

    // A descriptor opened after the close may reuse the number; closing the
    // handle again must not take it away.
    const int reused = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(reused, 0);
    handle.close();
    // F_GETFD gives -1 for a descriptor that is not open, so this shows that `reused` survived the
    // second close().
    EXPECT_NE(::fcntl(reused, F_GETFD), -1);
    ::close(reused);

    char buffer[4];
    VHError error;
    EXPECT_EQ(handle.read(buffer, sizeof buffer, &error), -1);
    EXPECT_EQ(error.domain, QStringLiteral("NSPOSIXErrorDomain"));
    EXPECT_EQ(error.code, EBADF);
    EXPECT_EQ(error.description, QStringLiteral("Read error"));
}
