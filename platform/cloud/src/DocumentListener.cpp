/*
 * Runs queued callbacks one at a time, in the order they came in, through LayerThreads. The first
 * event queued while idle starts a drain, and later ones join it. Both remove() and a last event
 * stop the intake, but only remove() drops what is still waiting.
 */
#include "localcloud/DocumentListener.h"

#include "localcloud/LayerThreads.h"

namespace localcloud {

void DocumentListener::deliver(std::function<void()> event)
{
    enqueue(std::move(event), false);
}

void DocumentListener::deliverLast(std::function<void()> event)
{
    enqueue(std::move(event), true);
}

void DocumentListener::enqueue(std::function<void()> event, bool last)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_removed || m_closed)
            return;
        m_closed = last;
        m_events.push_back(std::move(event));
        if (m_draining)
            return;
        // Set under the same lock as the push, so two drains never run at once.
        m_draining = true;
    }
    // The captured pointer keeps the listener alive until the drain ends.
    LayerThreads::run([self = shared_from_this()] { self->drain(); });
}

void DocumentListener::drain()
{
    for (;;) {
        std::function<void()> event;
        {
            std::lock_guard lock(m_mutex);
            if (m_removed || m_events.empty()) {
                m_events.clear();
                m_draining = false;
                return;
            }
            event = std::move(m_events.front());
            m_events.pop_front();
        }
        // Runs with the lock released, so an event may call back into this listener without
        // deadlock.
        event();
    }
}

void DocumentListener::remove()
{
    std::lock_guard lock(m_mutex);
    m_removed = true;
    m_events.clear();
}

bool DocumentListener::isActive() const
{
    std::lock_guard lock(m_mutex);
    return !m_removed && !m_closed;
}

} // namespace localcloud
