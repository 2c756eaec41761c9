#include "VHNamedImage.h"

#include <QHash>

namespace {

struct ThemeIcon
{
    const char *name;
    const char *theme; // a freedesktop icon name
    const char *image; // the image Kelva ships, in :/kelva/images/
};

constexpr ThemeIcon themeIcons[] = {
    {"weblogins", "applications-internet", "globe"},
    {"accounts", "system-users", "person"},
    {"wallet", "wallet-open", "wallet"},
    {"notes", "accessories-text-editor", "note"},
    {"pictures", "folder-pictures", "picture"},
    {"documents", "folder-documents", "document"},
    {"other", "folder", "folder"},
    {"trash", "user-trash", "trash"},
    {"favorites", "starred", "star"},
    {"search", "edit-find", "search"},
    {"weblogin-icon", "applications-internet", "globe"},
    {"creditcard-icon", "auth-smartcard", "creditcard"},
    {"bankaccount-icon", "wallet-open", "bank"},
    {"drivers-license-icon", "contact-new", "idcard"},
    {"passport-icon", "contact-new", "passport"},
    {"ssn-icon", "contact-new", "numbercard"},
    {"email-icon", "mail-message", "envelope"},
    {"im-icon", "user-available", "chat"},
    {"server-icon", "network-server", "server"},
    {"database-icon", "drive-harddisk", "database"},
    {"identity-icon", "avatar-default", "person"},
    {"vehicle-icon", "emblem-documents", "car"},
    {"access-code-icon", "dialog-password", "key"},
    {"generic-serial-icon", "emblem-documents", "serial"},
    {"note-icon", "text-x-generic", "note"},
    {"photoalbum-icon", "image-x-generic", "picture"},
    {"folder-icon", "folder", "folder"},
};

QIcon shipped(const char *image)
{
    return QIcon(QStringLiteral(":/kelva/images/%1.svg").arg(QLatin1String(image)));
}

QIcon lookUp(const QString &name)
{
    for (const ThemeIcon &entry : themeIcons) {
        if (name != QLatin1String(entry.name))
            continue;
        // The desktop's theme first, so the list looks like the rest of the
        // desktop; where it has no such icon (a plain window manager sets no
        // theme at all), the image Kelva ships.
        const QIcon themed = QIcon::fromTheme(QLatin1String(entry.theme));
        return themed.isNull() ? shipped(entry.image) : themed;
    }
    // A type without an image of its own in the table still gets a plain one.
    return shipped("document");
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
