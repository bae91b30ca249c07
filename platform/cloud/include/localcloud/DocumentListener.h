#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace localcloud {

// The delivery side of one snapshot listener: its events run on layer threads, in the order
// they were queued, one at a time.
class DocumentListener : public std::enable_shared_from_this<DocumentListener>
{
public:
    void deliver(std::function<void()> event);
    // Queues a last event; nothing queued later is delivered.
    void deliverLast(std::function<void()> event);
    // No event starts after this returns. It does not wait for one that runs.
    void remove();
    bool isActive() const;

private:
    void enqueue(std::function<void()> event, bool last);
    void drain();

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_events;
    bool m_draining = false;
    bool m_removed = false;
    bool m_closed = false;
};

} // namespace localcloud
