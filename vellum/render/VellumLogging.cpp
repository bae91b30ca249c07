/*
 * Defines the "vellum" logging category, with debug messages and everything more severe enabled
 * unless logging rules say otherwise.
 */
#include "render/VellumLogging.h"

Q_LOGGING_CATEGORY(lcVellum, "vellum", QtDebugMsg)
