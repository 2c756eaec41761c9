#pragma once

#include "ShellFixture.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHAlert.h"
#include "VHPreferencesServices.h"
#include "VHPreferencesWindow.h"

#include <QList>
#include <QString>

#include <memory>

// The other program: a store of its own on the package in `folder`, opened
// with `password`.
struct SecondProgram
{
    SecondProgram(const QString &root, const QString &folder, const QString &password);
    bool isOpen() const;

    std::unique_ptr<VHCrypto> crypto;
    std::unique_ptr<VHDatabase> store;
};

// A database in a chosen folder, open in the shell fixture's store, with a
// preferences window on it. Alerts are recorded and answered from `answers`
// (the default button's answer when none is left); progress sheets come down at once.
struct PrefsFixture
{
    static inline const QString password = QStringLiteral("old secret");

    PrefsFixture();
    ~PrefsFixture();

    VHPreferencesServices services();
    // Opens the database with `with` and waits until its items are loaded.
    bool openDatabase(const QString &with = password);
    VHPreferencesWindow &makeWindow();
    // Waits until the window's background work has ended and its results arrived.
    bool waitForWork(int timeoutMs = 10000);
    // What the helper link delivered so far under `op`.
    QList<VHIpcMessage> sent(const QString &op) const;
    QStringList alertMessages() const;
    // Whether another program opens the package in `in` with `with`.
    bool opens(const QString &in, const QString &with = password);

    ShellFixture f;
    QString folder;
    VHStorageMover::Options moverOptions;
    VHBackups::Options backupOptions;
    QList<VHAlertRequest> alerts;
    QList<VHAlertRole> answers;
    std::unique_ptr<VHPreferencesWindow> window;
};
