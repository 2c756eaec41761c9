/*
 * Defines the store's logging category, with debug messages off by default.
 */
#include "VHStoreLog.h"

Q_LOGGING_CATEGORY(vhStoreLog, "kelva.store", QtInfoMsg)
