/*
 * Builds a table from application names to icon names out of desktop entries, and turns an icon
 * name into a QIcon. The constructor walks the folders and readEntry() parses each file, adding up
 * to two keys for it. Afterwards the table is only read, so lookups need no lock. Stored and asked
 * names are both case-folded; a change to one side has to be made on the other too.
 */
#include "VHApplicationIcons.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

VHApplicationIcons::VHApplicationIcons(const QStringList &folders)
{
    for (const QString &folder : folders) {
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext())
            readEntry(entries.next());
    }
}

const VHApplicationIcons &VHApplicationIcons::installed()
{
    // Built on the first call, so an application installed later is not found until the next
    // start.
    static const VHApplicationIcons icons(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
    return icons;
}

QString VHApplicationIcons::iconForApplication(const QString &name) const
{
    const QString key = name.trimmed().toCaseFolded();
    return key.isEmpty() ? QString() : m_icons.value(key);
}

QIcon VHApplicationIcons::iconNamed(const QString &icon, const QIcon &fallback)
{
    QIcon found;
    // A path to a missing file leaves `found` null, so the generic icon below takes over.
    if (icon.startsWith(QLatin1Char('/')))
        found = QFileInfo::exists(icon) ? QIcon(icon) : QIcon();
    else if (!icon.isEmpty())
        found = QIcon::fromTheme(icon);
    // An application that is not installed, or has no icon: the generic one.
    if (found.isNull())
        found = QIcon::fromTheme(QStringLiteral("application-x-executable"), fallback);
    return found;
}

void VHApplicationIcons::readEntry(const QString &path)
{
    QFile file(path);
    // A desktop entry is a few kilobytes; anything far larger is no entry.
    if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Only the main group counts, and only its untranslated keys: the title of an
    // item names the program as its maker does.
    QString name;
    QString icon;
    bool application = false;
    bool hidden = false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Passes over lines without "=" and lines with nothing before it. "Name[de]=Rechner" gets
        // through, but its key is "Name[de]" and matches none of the names below.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Icon"))
            icon = value;
        else if (key == QLatin1String("Type"))
            application = value == QLatin1String("Application");
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    if (!application || hidden || icon.isEmpty())
        return;
    // "org.example.Paint.desktop" with Name=Paint is stored under "paint" and "org.example.paint".
    // A key that exists already is kept, which lets earlier folders win.
    for (const QString &known : {name, QFileInfo(path).completeBaseName()}) {
        const QString key = known.toCaseFolded();
        if (!key.isEmpty() && !m_icons.contains(key))
            m_icons.insert(key, icon);
    }
}
