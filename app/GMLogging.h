#pragma once

#include <QLoggingCategory>

// The application's logging category "gmr".
Q_DECLARE_LOGGING_CATEGORY(lcGmr)
