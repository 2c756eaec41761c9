#pragma once

#include <QString>

#include <functional>

// Points HOME, the XDG folders and the settings file of the test process at a
// fresh private folder, so tests never read or write the user's own data.
namespace TestEnvironment {
void isolate();
void removeSandbox();                  // removes what isolate() made, at the end of the run
QString root();                        // the private folder made by isolate()
QString dataFile(const QString &name); // a fixture from tests/data
QString binary(const QString &name);   // a program built in this tree
// Runs the event loop until `condition` holds or `timeoutMs` passed; returns whether it holds.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
} // namespace TestEnvironment
