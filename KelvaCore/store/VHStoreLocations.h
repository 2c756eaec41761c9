#pragma once

#include <QString>

// The folders the store works in. The shared container holds the local package
// ("Kelva.klvdb") and "Backups" and is the same folder for both programs. Tests
// give a store its own container instead of the process-wide one.
class VHStoreLocations final
{
public:
    // `container` empty = the process-wide shared container.
    explicit VHStoreLocations(const QString &container = {});

    // GenericDataLocation + "/Q7XK2MMM4R.com.varnhollow".
    static QString defaultSharedContainer();
    static QString packageName(); // "Kelva.klvdb"

    QString sharedContainer() const { return m_container; }
    // The local package path. Creates the container (with parents) when missing;
    // a failure to create it is ignored here and shows on the first read or write.
    QString localStorageURL() const;
    // The package inside a folder the user chose.
    static QString packageInFolder(const QString &folder);
    // iCloud has no container on this platform: logs and answers an empty path.
    static QString cloudURL();

private:
    QString m_container;
};
