#pragma once

#include <QLoggingCategory>

// The store's log lines: the operation's name, a colon and the error.
Q_DECLARE_LOGGING_CATEGORY(vhStoreLog)
