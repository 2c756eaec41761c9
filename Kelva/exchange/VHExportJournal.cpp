/*
 * Keeps the folders that exports are writing into under one settings key, so that a start after a
 * kill can find them. begin() and end() each read the whole list, change it and write it back with
 * a sync; sweep() walks the list and then empties it.
 */
#include "VHExportJournal.h"

#include "Defaults.h"
#include "VHLeftoverSweeper.h"
#include "VHSettingsKeys.h"
#include "VHStorageSettings.h"

#include <QDir>

QStringList VHExportJournal::folders() const
{
    return m_defaults.value(VHSettingsKeys::PendingExports).toStringList();
}

void VHExportJournal::store(const QStringList &folders)
{
    if (folders.isEmpty())
        m_defaults.remove(VHSettingsKeys::PendingExports);
    else
        m_defaults.setValue(VHSettingsKeys::PendingExports, folders);
    m_defaults.sync();
}

void VHExportJournal::begin(const QString &folder)
{
    const QString clean = VHStorageSettings::checkedFolder(folder);
    if (clean.isEmpty())
        return;
    store(folders() << clean);
}

void VHExportJournal::end(const QString &folder)
{
    QStringList recorded = folders();
    // Takes out one record only: of two exports into the same folder, the second stays recorded
    // when the first ends.
    recorded.removeOne(VHStorageSettings::checkedFolder(folder));
    store(recorded);
}

QStringList VHExportJournal::sweep()
{
    const QStringList recorded = folders();
    if (recorded.isEmpty())
        return {};
    QStringList removed;
    for (const QString &folder : recorded) {
        const QString clean = VHStorageSettings::checkedFolder(folder);
        if (!clean.isEmpty())
            removed += VHLeftoverSweeper::sweepHidden(clean);
    }
    store({});
    return removed;
}
