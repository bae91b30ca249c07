/*
 * Provides one shared thread pool, built on the first call and sized from the machine's ideal
 * thread count.
 */
#include "GMCpuPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

struct CpuPool
{
    CpuPool()
    {
        pool.setObjectName(QStringLiteral("gmCpuPool"));
        pool.setMaxThreadCount(gmCpuPoolThreadCount(QThread::idealThreadCount()));
    }

    QThreadPool pool;
};

} // namespace

QThreadPool *gmCpuPool()
{
    static CpuPool instance;
    return &instance.pool;
}

int gmCpuPoolThreadCount(int idealThreadCount)
{
    // An ideal count of 1 gives 2 threads; 8 stays 8.
    return std::max(idealThreadCount, 2);
}
