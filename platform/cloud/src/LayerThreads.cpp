/*
 * Runs background work on one shared thread pool and counts what has not finished. Waiting for
 * idle alternates between delivering the calling thread's events and checking the pool, because
 * either can create work for the other.
 */
#include "localcloud/LayerThreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace localcloud {

QThreadPool *LayerThreads::pool()
{
    static QThreadPool threads;
    static const bool configured = [] {
        threads.setObjectName(QStringLiteral("localcloud"));
        // At least eight threads, even on a machine with fewer cores.
        threads.setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
        return true;
    }();
    Q_UNUSED(configured);
    return &threads;
}

namespace {

std::atomic<int> unfinished{0};

} // namespace

void LayerThreads::run(std::function<void()> task)
{
    // Counted before queuing, so a task still waiting for a thread is included.
    ++unfinished;
    pool()->start([task = std::move(task)] {
        task();
        --unfinished;
    });
}

int LayerThreads::unfinishedTasks()
{
    return unfinished.load();
}

bool LayerThreads::waitIdle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pool()->waitForDone(0)) {
            // Work that finished just now may have posted its last hand-over.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (pool()->waitForDone(0))
                return true;
        }
        if (deadline.hasExpired())
            return false;
        // Sleeps up to five milliseconds between rounds instead of spinning.
        pool()->waitForDone(5);
    }
}

} // namespace localcloud
