#pragma once

#include <QString>
#include <QStringList>

class Defaults;

// The folders exports are being written into, kept in the main program's
// settings for as long as each export runs. An export builds its archive or
// folder under a hidden name beside its destination and renames it into place
// only when whole; a kill leaves that hidden partial behind, in a folder the
// next start would not otherwise know. The next start sweeps the folders still
// recorded, of partials whose maker is gone, and forgets them.
class VHExportJournal final
{
public:
    explicit VHExportJournal(Defaults &defaults) : m_defaults(defaults) {}

    // Records `folder` before an export writes into it; syncs the settings.
    void begin(const QString &folder);
    // Forgets one record of `folder` once that export is over.
    void end(const QString &folder);
    // At start-up: sweeps every recorded folder and forgets them all. What it removed.
    QStringList sweep();

    QStringList folders() const;

private:
    void store(const QStringList &folders);

    Defaults &m_defaults;
};
