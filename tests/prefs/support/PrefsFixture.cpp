/*
 * Sets up what the preferences tests run on: a database package in a folder, the shell fixture's
 * store pointed at that folder, and a preferences window over both. A test opens the database,
 * makes the window, acts on it and waits for the background work to end before it checks anything.
 * Alerts raised meanwhile go to a handler that lives as long as the fixture. A second store on the
 * same package tells what really reached the folder, apart from what the first store holds in
 * memory.
 */
#include "PrefsFixture.h"

#include "TestEnvironment.h"
#include "VHDatabase.h"
#include "VHPreferencesJobs.h"
#include "VHWindowAccessible.h"

#include <QDir>

SecondProgram::SecondProgram(const QString &root, const QString &folder, const QString &password)
    : crypto(std::make_unique<VHCrypto>())
{
    VHDatabase::Environment environment;
    environment.sharedContainer = root + QStringLiteral("/second-program");
    environment.crypto = crypto.get();
    environment.passPauseMs = 20;
    store = std::make_unique<VHDatabase>(environment);
    {
        // Type and URL change under one lock, so no other holder of the lock sees the new type
        // with the old folder.
        std::lock_guard locked(*store);
        store->setStorageType(VHDatabaseStorageTypeDropbox);
        store->setStorageURL(folder);
    }
    store->updateCache();
    store->setPassword(password);
    // The result is dropped: a store not loaded within 10 seconds shows up as isOpen() returning
    // false.
    TestEnvironment::waitUntil([&] { return !store->busy() && store->state() >= VHDatabaseStateLoaded; }, 10000);
}

bool SecondProgram::isOpen() const
{
    return store->state() == VHDatabaseStateLoaded;
}

PrefsFixture::PrefsFixture()
    : folder(f.root + QStringLiteral("/sync"))
{
    f.createDatabase(folder, password);
    f.useFolder(folder);
    VHAlert::setAnswerer([this](const VHAlertRequest &request) {
        alerts.append(request);
        return answers.isEmpty() ? VHAlert::defaultAnswer(request) : answers.takeFirst();
    });
}

PrefsFixture::~PrefsFixture()
{
    // The window goes while the handler still stands. The handler holds `this`, so it must be
    // cleared before the fixture's members are gone.
    window.reset();
    VHAlert::setAnswerer({});
}

VHPreferencesServices PrefsFixture::services()
{
    return {*f.store, *f.defaults, *f.helper, f.urlOpener, moverOptions, backupOptions, 0};
}

bool PrefsFixture::openDatabase(const QString &with)
{
    VHDatabase &store = *f.store;
    {
        std::lock_guard locked(store);
        store.setStorageType(VHDatabaseStorageTypeDropbox);
        store.setStorageURL(folder);
    }
    store.updateCache();
    store.setPassword(with);
    return TestEnvironment::waitUntil([&] { return store.state() == VHDatabaseStateLoaded && !store.busy(); }, 10000);
}

VHPreferencesWindow &PrefsFixture::makeWindow()
{
    // As the program does at its start: Qt keeps the first interface it made
    // for a widget, and a combo box announces its first entry at once.
    VHWindowAccessible::install();
    window = std::make_unique<VHPreferencesWindow>(services(), nullptr);
    return *window;
}

bool PrefsFixture::waitForWork(int timeoutMs)
{
    // With no window made there is no work to wait for, and this returns true at once.
    return TestEnvironment::waitUntil([&] { return !window || window->jobs()->running() == 0; }, timeoutMs);
}

QList<VHIpcMessage> PrefsFixture::sent(const QString &op) const
{
    QList<VHIpcMessage> found;
    for (const VHIpcMessage &message : f.fakeHelper->messages) {
        if (message.op == op)
            found.append(message);
    }
    return found;
}

QStringList PrefsFixture::alertMessages() const
{
    QStringList messages;
    for (const VHAlertRequest &request : alerts)
        messages.append(request.message);
    return messages;
}

bool PrefsFixture::opens(const QString &in, const QString &with)
{
    return SecondProgram(f.root, in, with).isOpen();
}
