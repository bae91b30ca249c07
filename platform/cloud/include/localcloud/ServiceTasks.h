#pragma once

#include "localcloud/Fault.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace localcloud {

// The work a service of the backend runs on layer threads, counted so that closing the backend
// can wait for it; a delayed answer is cut short when the backend closes.
class ServiceTasks
{
public:
    // Runs task on a layer thread. A closing service runs refused there instead, so that the
    // caller still gets an answer; refused must not touch the backend, which may be gone by then.
    void start(std::function<void()> task, std::function<void()> refused);

    // Holds the calling layer thread for a Delay fault, or until close().
    void waitOut(const std::optional<Fault> &fault);
    // Holds the calling layer thread for the given time, or until close(). Returns whether the
    // service is still open.
    bool pause(std::chrono::milliseconds time);

    // Starts no further task and ends the waits of delayed ones.
    void close();
    bool isClosing() const;
    // Returns once every started task has ended.
    void waitForAll();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_tasksDone;
    std::condition_variable m_closingChanged;
    int m_tasks = 0;
    bool m_closing = false;
};

} // namespace localcloud
