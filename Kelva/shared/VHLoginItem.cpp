#include "VHLoginItem.h"

#include "VHAtomicFile.h"
#include "VHIpcConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <memory>

Q_LOGGING_CATEGORY(vhLoginItemLog, "kelva.loginitem")

namespace {
const QString helperIdentifier = QStringLiteral("Q7XK2MMM4R.com.varnhollow.KelvaHelper");
}

VHXdgLoginItem::VHXdgLoginItem(const QString &helperSocket, const QString &helperProgram)
    : m_socket(helperSocket)
    , m_program(helperProgram.isEmpty() ? defaultHelperProgram() : helperProgram)
{
}

QString VHXdgLoginItem::autostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
           + helperIdentifier + QStringLiteral(".desktop");
}

QString VHXdgLoginItem::defaultHelperProgram()
{
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList candidates = {here + QStringLiteral("/KelvaHelper"),
                                    here + QStringLiteral("/../KelvaHelper/KelvaHelper")};
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return candidates.first();
}

bool VHXdgLoginItem::isHelperProcess(qint64 pid)
{
    // Both programs make themselves not dumpable (no core file with the master
    // password in it). The kernel then lets only a process allowed to trace any
    // other (root) read the /proc entries that need ptrace access, among them
    // exe, fd, maps and environ: the user's own programs cannot. What every
    // program may read is a process's status, its task name and its command
    // line, so the check rests on those, for root and for anybody else alike.
    //
    // It keeps the password from, and the stop signal off, a process of another
    // user (the pid reused, or root's run finding somebody else's), and any
    // program of the user's own that is not the helper but sits behind the
    // helper's socket or on a reused pid. It cannot tell our helper from a
    // program of the same user that names itself KelvaHelper: nothing in Linux
    // tells two programs of one user apart, and such a program could as well
    // rewrite the autostart entry, the installed programs or the shell's start-up
    // files, or start Kelva under a debugger of its own (once Kelva is not
    // dumpable, only root may attach to it later). The socket's folder is the
    // user's alone, and the peer has passed the same-user check on it.
    if (pid <= 0)
        return false;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);

    QFile status(proc + QStringLiteral("status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    bool sameUser = false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        // Real, effective, saved and file-system user: all of them ours.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        sameUser = ids.size() == 4;
        for (const QByteArray &id : ids) {
            bool ok = false;
            if (id.toUInt(&ok) != ::geteuid() || !ok)
                sameUser = false;
        }
    }
    if (!sameUser)
        return false;

    const QByteArray name = QByteArrayLiteral("KelvaHelper");
    QFile comm(proc + QStringLiteral("comm"));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
        return false;
    // The program it was started as (the first word of the command line): empty
    // for a process that has ended and only waits for its parent.
    QFile cmdline(proc + QStringLiteral("cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QByteArray program = cmdline.read(4096).split('\0').constFirst();
    return !program.isEmpty() && QFileInfo(QFile::decodeName(program)).fileName().toUtf8() == name;
}

bool VHXdgLoginItem::setEnabled(bool enabled, QString *error)
{
    if (!enabled) {
        bool ok = true;
        if (QFileInfo::exists(autostartFile()) && !QFile::remove(autostartFile())) {
            if (error)
                *error = QStringLiteral("Cannot remove %1").arg(autostartFile());
            ok = false;
        }
        stopProcess();
        return ok;
    }
    return writeAutostartEntry(error) && startProcess(error);
}

QString VHXdgLoginItem::execValue(const QString &program)
{
    // Inside the quotes a double quote, backtick, dollar sign or backslash takes a
    // backslash; the key's own escapes then double every backslash, and '%' is
    // doubled so that it is not read as a field code.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

bool VHXdgLoginItem::writeAutostartEntry(QString *error) const
{
    const QString file = autostartFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot make %1").arg(QFileInfo(file).absolutePath());
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=KelvaHelper\n"
                                         "Comment=Serves Kelva's logins to browser extensions\n"
                                         "Exec=%1\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(m_program));
    return VHAtomicFile::write(file, entry.toUtf8(), error, nullptr, 0644);
}

bool VHXdgLoginItem::startProcess(QString *error)
{
    // One helper per user: when one answers on its socket, it keeps running.
    std::unique_ptr<VHIpcConnection> running(VHIpcConnection::connectTo(m_socket, 500));
    if (running)
        return true;
    keepDescriptorsFromTheHelper();
    qint64 pid = 0;
    if (!QProcess::startDetached(m_program, {}, QString(), &pid)) {
        if (error)
            *error = QStringLiteral("Cannot start %1").arg(m_program);
        return false;
    }
    m_startedPid = pid;
    return true;
}

void VHXdgLoginItem::keepDescriptorsFromTheHelper()
{
    // The helper outlives this program: it must not inherit what Kelva itself
    // inherited from whoever started it (a lock, a terminal, a pipe), or those
    // stay held for as long as the helper runs.
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return;
    const int own = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        bool ok = false;
        const int fd = QByteArray(entry->d_name).toInt(&ok);
        if (!ok || fd <= STDERR_FILENO || fd == own)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(folder);
}

void VHXdgLoginItem::stopProcess()
{
    qint64 pid = 0;
    {
        std::unique_ptr<VHIpcConnection> running(VHIpcConnection::connectTo(m_socket, 500));
        if (running)
            pid = running->peerProcessId();
    }
    if (pid <= 0)
        pid = m_startedPid;
    // Only ever our user's helper program: the socket's peer passed the same-user
    // check, and the program file must be KelvaHelper.
    if (!isHelperProcess(pid))
        return;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return;
    for (int i = 0; i < 40 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i)
        QThread::msleep(50);
    m_startedPid = 0;
}
