#include "VHLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <unistd.h>

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

quint64 VHLeftovers::startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces and parentheses itself.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 22 of the line is the start time; the list starts at field 3.
    constexpr int startField = 22 - 3;
    if (fields.size() <= startField)
        return 0;
    bool ok = false;
    const quint64 start = fields.at(startField).toULongLong(&ok);
    return ok ? start : 0;
}

VHLeftovers::Maker VHLeftovers::self()
{
    static const Maker maker{qint64(::getpid()), startTimeOf(::getpid())};
    // A fork has its own pid: it is another maker.
    if (maker.pid != ::getpid())
        return {qint64(::getpid()), startTimeOf(::getpid())};
    return maker;
}

QString VHLeftovers::tagOf(const Maker &maker)
{
    return QStringLiteral("p%1s%2").arg(maker.pid).arg(maker.start);
}

QString VHLeftovers::makerTag()
{
    return tagOf(self());
}

QString VHLeftovers::hiddenSibling(const QString &path, const QString &what)
{
    const QFileInfo info(QDir::cleanPath(path));
    // The sibling of a hidden name keeps one leading dot, so that it still
    // starts with the name of the package it belongs to.
    QString name = info.fileName();
    if (name.startsWith(u'.'))
        name.remove(0, 1);
    return info.absolutePath() + QStringLiteral("/.") + name + u'.' + what + u'-' + newUuid() + u'.' + makerTag();
}

QString VHLeftovers::scratchName(const QString &what)
{
    return what + u'-' + newUuid() + u'.' + makerTag();
}

QByteArray VHLeftovers::tempFilePattern(const QString &path)
{
    const QFileInfo target(path);
    return QFile::encodeName(target.absolutePath()) + "/." + QFile::encodeName(target.fileName()) + '.'
           + makerTag().toLatin1() + ".XXXXXX";
}

std::optional<VHLeftovers::Maker> VHLeftovers::makerOf(const QString &fileName)
{
    // The tag ends the name, or comes just before mkstemp's six characters.
    static const QRegularExpression tag(QStringLiteral("\\.p([0-9]{1,10})s([0-9]{1,20})(?:\\.[A-Za-z0-9]{6})?$"));
    const QRegularExpressionMatch match = tag.match(fileName);
    if (!match.hasMatch() || match.capturedStart() == 0)
        return std::nullopt;
    bool pidOk = false;
    bool startOk = false;
    const Maker maker{match.captured(1).toLongLong(&pidOk), match.captured(2).toULongLong(&startOk)};
    if (!pidOk || !startOk || maker.pid <= 0)
        return std::nullopt;
    return maker;
}

bool VHLeftovers::isRunning(const Maker &maker)
{
    if (!QFileInfo::exists(QStringLiteral("/proc/self/stat")))
        return true;
    return maker.start != 0 && startTimeOf(maker.pid) == maker.start;
}
