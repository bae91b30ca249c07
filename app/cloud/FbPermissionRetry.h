#pragma once

#include "FbResult.h"

#include <QFuture>

#include <functional>

class QObject;

// Runs a cloud write and, when it is refused with code 6 or 7, refreshes the signed-in user's
// token once and repeats the write once.
class FbPermissionRetry
{
public:
    using Write = std::function<QFuture<FbResult<void>>()>;
    // Resolves to true when a fresh token was obtained.
    using TokenRefresher = std::function<QFuture<bool>()>;

    // Process-wide; empty until the session installs it.
    static TokenRefresher &tokenRefresher();

    // write must start a new request at each call. The outcome is the first result, or the
    // repeat's result whatever it is once a refresh succeeded and context still exists.
    static QFuture<FbResult<void>> run(Write write, QObject *context);
};
