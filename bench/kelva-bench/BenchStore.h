#pragma once

#include "VHDatabase.h"

#include <QString>

#include <memory>

// A store opened as a program opens it: chosen-folder storage on `folder`.
class BenchStore
{
public:
    explicit BenchStore(const QString &folder);

    VHDatabase &database() { return *m_database; }

    // Gives the password and waits for the pass to settle. False with a one-line
    // reason when the store did not reach the loaded state.
    bool unlock(const QString &password, QString *reason);

    static QString describe(VHDatabaseState state);

private:
    std::unique_ptr<VHDatabase> m_database;
};
