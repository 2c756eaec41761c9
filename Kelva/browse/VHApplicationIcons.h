#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

// The icons of the installed applications, found by an application's name: what
// a software licence titled after its program shows in the item list. The names
// come from the desktop entries (".desktop" files) of the XDG application folders:
// their Name, and the file's base name, matched case-insensitively.
class VHApplicationIcons final
{
public:
    // Reads the desktop entries of these folders (later folders do not override
    // earlier ones, as with the XDG search path).
    explicit VHApplicationIcons(const QStringList &folders);

    // The entries of the user's XDG application folders, read once on first use.
    // Thread-safe: rows are built on workers.
    static const VHApplicationIcons &installed();

    // The icon (a theme name or an absolute path) of the application called
    // `name`, empty when none is installed under that name or it has no icon.
    QString iconForApplication(const QString &name) const;

    // The icon that iconForApplication() names; the generic application icon
    // when it names none or one that cannot be found, else `fallback`.
    static QIcon iconNamed(const QString &icon, const QIcon &fallback);

private:
    void readEntry(const QString &path);

    QHash<QString, QString> m_icons; // case-folded name -> icon
};
