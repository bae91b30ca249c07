#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace updaterlayer {

// The one thread on which the layer calls its callbacks, as a library that reports from a
// thread of its own does.
class LayerThread
{
public:
    static LayerThread &instance();

    ~LayerThread();
    LayerThread(const LayerThread &) = delete;
    LayerThread &operator=(const LayerThread &) = delete;

    // Runs job on the layer's thread and returns once it has run; on that thread itself it runs
    // at once.
    void run(const std::function<void()> &job);

    Qt::HANDLE threadId() const;

private:
    LayerThread();
    void loop();

    struct Job
    {
        const std::function<void()> *function = nullptr;
        bool done = false;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job *> m_jobs;
    bool m_stopping = false;
    Qt::HANDLE m_threadId = nullptr;
    std::thread m_thread;
};

} // namespace updaterlayer
