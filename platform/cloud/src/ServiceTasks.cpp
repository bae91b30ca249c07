/*
 * Counts a service's running tasks so that its owner can shut down in order: close first, which
 * refuses new tasks and cuts pauses short, then wait for the rest.
 */
#include "localcloud/ServiceTasks.h"

#include "localcloud/LayerThreads.h"

namespace localcloud {

void ServiceTasks::start(std::function<void()> task, std::function<void()> refused)
{
    bool closing = false;
    {
        std::lock_guard lock(m_mutex);
        closing = m_closing;
        // Counted under the same lock as the check, so no task slips in uncounted while closing.
        if (!closing)
            ++m_tasks;
    }
    if (closing) {
        // The refusal is not counted, so waitForAll does not wait for it.
        if (refused)
            LayerThreads::run(std::move(refused));
        return;
    }
    LayerThreads::run([this, task = std::move(task)] {
        task();
        // Notifying under the lock keeps a waiter from returning, and perhaps destroying this
        // object, too early.
        std::lock_guard lock(m_mutex);
        if (--m_tasks == 0)
            m_tasksDone.notify_all();
    });
}

void ServiceTasks::waitOut(const std::optional<Fault> &fault)
{
    if (fault && fault->kind == Fault::Kind::Delay)
        pause(std::chrono::milliseconds(fault->delayMs));
}

// True when the whole time passed, false when closing ended it.
bool ServiceTasks::pause(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_mutex);
    return !m_closingChanged.wait_for(lock, time, [this] { return m_closing; });
}

void ServiceTasks::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_closingChanged.notify_all();
}

bool ServiceTasks::isClosing() const
{
    std::lock_guard lock(m_mutex);
    return m_closing;
}

void ServiceTasks::waitForAll()
{
    std::unique_lock lock(m_mutex);
    m_tasksDone.wait(lock, [this] { return m_tasks == 0; });
}

} // namespace localcloud
