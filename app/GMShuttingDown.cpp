/*
 * Keeps one process-wide flag in a function-local static, whose initialisation is thread-safe.
 */
#include "GMShuttingDown.h"

std::atomic<bool> &gmShuttingDown()
{
    static std::atomic<bool> flag = false;
    return flag;
}
