/*
 * Builds the paths of the package in the shared container or a chosen folder, using one package
 * name for both.
 */
#include "VHStoreLocations.h"

#include "VHStoreLog.h"

#include <QDir>
#include <QStandardPaths>

VHStoreLocations::VHStoreLocations(const QString &container)
    : m_container(container.isEmpty() ? defaultSharedContainer() : container)
{
}

QString VHStoreLocations::defaultSharedContainer()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Q7XK2MMM4R.com.varnhollow");
}

QString VHStoreLocations::packageName()
{
    return QStringLiteral("Kelva.klvdb");
}

// Although const, this touches the disk, so merely asking for the path can create the container.
QString VHStoreLocations::localStorageURL() const
{
    if (!QDir(m_container).exists())
        QDir().mkpath(m_container);
    return m_container + u'/' + packageName();
}

QString VHStoreLocations::packageInFolder(const QString &folder)
{
    // Cleaning drops a trailing slash first: /home/u/Box/ gives /home/u/Box/Kelva.klvdb.
    return QDir::cleanPath(folder) + u'/' + packageName();
}

QString VHStoreLocations::cloudURL()
{
    qCWarning(vhStoreLog, "cloudURL: iCloud is not available.");
    return {};
}
