#pragma once

#include <QLoggingCategory>

// The scene library's logging category "vellum".
Q_DECLARE_LOGGING_CATEGORY(lcVellum)
