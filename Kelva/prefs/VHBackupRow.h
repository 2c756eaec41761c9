#pragma once

#include <QDateTime>
#include <QString>

// One backup as the Backups pane lists it: an immutable value, built off the
// GUI thread from the names in the backups folder.
struct VHBackupRow
{
    QString title; // the date as shown
    QString path;  // the backup folder
    QDateTime date; // from the folder's name

    bool operator==(const VHBackupRow &) const = default;
};
