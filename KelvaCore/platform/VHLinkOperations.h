#pragma once

#include <QString>

// The operations of the link between the main program and the helper, by the
// names that travel in each frame (VHIpcMessage::op). Both ends send and match
// these; an operation either end does not know is logged and ignored.
namespace VHLinkOperations {

// Either way: a storage or preferences dictionary (one map argument).
inline const QString ChangeConfiguration = QStringLiteral("doChangeConfiguration");
// Either way: the master password (one string argument).
inline const QString Login = QStringLiteral("doLogin");
// Either way: forget the master password (no arguments).
inline const QString Logout = QStringLiteral("doLogout");
// To the helper: send doLogin back when unlocked (no arguments).
inline const QString SendLoginIfNeeded = QStringLiteral("doSendLoginIfNeeded");
// To the helper: answered with its version string.
inline const QString GetVersion = QStringLiteral("doGetVersion");
// To the main program: open an item for editing (uuid, password).
inline const QString EditItem = QStringLiteral("doEditItem");
// To the main program: another account holds the browser extensions' port (its
// name, one string argument; empty once the port is the helper's again).
inline const QString ReportPortHeld = QStringLiteral("doReportPortHeld");

} // namespace VHLinkOperations
