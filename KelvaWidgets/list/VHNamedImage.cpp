#include "VHNamedImage.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace {

struct ThemeIcon
{
    const char *name;
    const char *theme; // a freedesktop icon name
    QStyle::StandardPixmap fallback;
};

constexpr ThemeIcon themeIcons[] = {
    {"weblogins", "applications-internet", QStyle::SP_DriveNetIcon},
    {"accounts", "system-users", QStyle::SP_DirIcon},
    {"wallet", "wallet-open", QStyle::SP_DirIcon},
    {"notes", "accessories-text-editor", QStyle::SP_FileDialogDetailedView},
    {"pictures", "folder-pictures", QStyle::SP_DirIcon},
    {"documents", "folder-documents", QStyle::SP_DirIcon},
    {"other", "folder", QStyle::SP_DirIcon},
    {"trash", "user-trash", QStyle::SP_TrashIcon},
    {"favorites", "starred", QStyle::SP_DialogYesButton},
    {"search", "edit-find", QStyle::SP_FileDialogContentsView},
    {"weblogin-icon", "applications-internet", QStyle::SP_DriveNetIcon},
    {"creditcard-icon", "auth-smartcard", QStyle::SP_FileIcon},
    {"bankaccount-icon", "wallet-open", QStyle::SP_FileIcon},
    {"passport-icon", "contact-new", QStyle::SP_FileIcon},
    {"ssn-icon", "contact-new", QStyle::SP_FileIcon},
    {"email-icon", "mail-message", QStyle::SP_FileIcon},
    {"server-icon", "network-server", QStyle::SP_ComputerIcon},
    {"identity-icon", "avatar-default", QStyle::SP_FileIcon},
    {"vehicle-icon", "emblem-documents", QStyle::SP_FileIcon},
    {"access-code-icon", "dialog-password", QStyle::SP_FileIcon},
    {"generic-serial-icon", "emblem-documents", QStyle::SP_FileIcon},
    {"note-icon", "text-x-generic", QStyle::SP_FileIcon},
    {"photoalbum-icon", "image-x-generic", QStyle::SP_FileIcon},
    {"folder-icon", "folder", QStyle::SP_DirIcon},
};

QIcon lookUp(const QString &name)
{
    for (const ThemeIcon &entry : themeIcons) {
        if (name != QLatin1String(entry.name))
            continue;
        QIcon themed = QIcon::fromTheme(QLatin1String(entry.theme));
        if (!themed.isNull())
            return themed;
        return QApplication::style() ? QApplication::style()->standardIcon(entry.fallback) : QIcon();
    }
    // A type without an image of its own in the table still gets a plain one.
    return QApplication::style() && !name.isEmpty() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : QIcon();
}

} // namespace

namespace VHNamedImage {

QIcon icon(const QString &name)
{
    static QHash<QString, QIcon> cache;
    if (name.isEmpty())
        return {};
    auto found = cache.constFind(name);
    if (found == cache.constEnd())
        found = cache.insert(name, lookUp(name));
    return *found;
}

} // namespace VHNamedImage
