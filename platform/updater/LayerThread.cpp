/*
 * Runs jobs one at a time, in the order queued, on a single thread that lives until the instance
 * is destroyed. One mutex and one condition variable serve start-up, new jobs, finished jobs and
 * stopping, so each waiter checks its own condition.
 */
#include "LayerThread.h"

#include <QThread>

namespace updaterlayer {

LayerThread &LayerThread::instance()
{
    static LayerThread thread;
    return thread;
}

LayerThread::LayerThread()
    : m_thread([this] { loop(); })
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_threadId != nullptr; });
}

LayerThread::~LayerThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void LayerThread::run(const std::function<void()> &job)
{
    // A job that calls run again would otherwise wait for itself forever.
    if (QThread::currentThreadId() == threadId()) {
        job();
        return;
    }
    // The queue points into this stack frame, which stays valid because run waits for done.
    Job entry{&job, false};
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(&entry);
    m_changed.notify_all();
    m_changed.wait(lock, [&entry] { return entry.done; });
}

Qt::HANDLE LayerThread::threadId() const
{
    const std::lock_guard lock(m_mutex);
    return m_threadId;
}

void LayerThread::loop()
{
    std::unique_lock lock(m_mutex);
    m_threadId = QThread::currentThreadId();
    m_changed.notify_all();
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Stopping takes effect once the queue is empty, so queued jobs still run.
        if (m_jobs.empty())
            return;
        Job *job = m_jobs.front();
        m_jobs.pop_front();
        // Unlocked so that the job may call run or threadId, which take this mutex.
        lock.unlock();
        (*job->function)();
        lock.lock();
        job->done = true;
        m_changed.notify_all();
    }
}

} // namespace updaterlayer
