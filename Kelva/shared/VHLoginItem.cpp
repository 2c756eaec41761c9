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
    if (pid <= 0)
        return false;
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    QString name = QFileInfo(program).fileName();
    name.remove(QStringLiteral(" (deleted)"));
    return name == QStringLiteral("KelvaHelper");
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
