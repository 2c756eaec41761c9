/*
 * Opens a database on one chosen folder and holds the caller until the password has led to a
 * loaded store or a failure. The constructor sets only the storage type and folder; unlock() then
 * gives the password, polls the state and puts a failing one into words with describe().
 */
#include "BenchStore.h"

#include <QThread>

BenchStore::BenchStore(const QString &folder) : m_database(std::make_unique<VHDatabase>())
{
    m_database->setStorageType(VHDatabaseStorageTypeDropbox);
    m_database->setStorageURL(folder);
}

bool BenchStore::unlock(const QString &password, QString *reason)
{
    m_database->setPassword(password);
    for (;;) {
        QThread::msleep(2);
        if (m_database->busy())
            continue;
        // States in between, such as unlocked but not yet loaded, match neither test and send the
        // loop round again.
        const VHDatabaseState state = m_database->state();
        if (state == VHDatabaseStateLoaded)
            return true;
        if (state == VHDatabaseStateWrongPassword || state == VHDatabaseStateError
            || state == VHDatabaseStateDeleted) {
            *reason = describe(state);
            if (state == VHDatabaseStateError)
                *reason += QStringLiteral(": ") + m_database->lastError().toString();
            return false;
        }
    }
}

QString BenchStore::describe(VHDatabaseState state)
{
    switch (state) {
    case VHDatabaseStateWrongPassword:
        return QStringLiteral("wrong password");
    case VHDatabaseStateDeleted:
        return QStringLiteral("no database in the folder");
    case VHDatabaseStateError:
        return QStringLiteral("the database could not be read");
    default:
        return QStringLiteral("state %1").arg(int(state));
    }
}
