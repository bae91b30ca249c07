/*
 * Enables debug and all more severe messages of the category by default.
 */
#include "GMLogging.h"

Q_LOGGING_CATEGORY(lcGmr, "gmr", QtDebugMsg)
