#include "CheckDeadline.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace {

// QtTest's own limit of a test function, where no registration sets it.
constexpr qint64 QtTestDefaultLimitMs = 300000;
// A tenth of the limit is kept back: a failed wait still kills the program and keeps its
// screenshots, log and settings, which a sanitized build does slowly.
constexpr qint64 ReportShare = 10;

} // namespace

QDeadlineTimer checkDeadline()
{
    static const QDeadlineTimer deadline = [] {
        // The registration hands the test's limit to QtTest through this variable.
        bool set = false;
        const qint64 registered = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT", &set);
        const qint64 limit = set && registered > 0 ? registered : QtTestDefaultLimitMs;
        return QDeadlineTimer(limit - limit / ReportShare);
    }();
    return deadline;
}

int millisecondsLeft(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return std::numeric_limits<int>::max();
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}
