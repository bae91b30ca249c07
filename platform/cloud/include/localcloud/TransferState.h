#pragma once

#include <atomic>
#include <cstdint>

namespace localcloud {

// What a transfer and the controllers watching it share: the byte counts and the request to
// stop. Written by the transfer's layer thread, read and cancelled from any thread.
class TransferState
{
public:
    bool cancel()
    {
        if (m_finished.load())
            return false;
        m_cancelled.store(true);
        return true;
    }
    bool isCancelled() const { return m_cancelled.load(); }
    void finish() { m_finished.store(true); }

    int64_t transferred() const { return m_transferred.load(); }
    int64_t total() const { return m_total.load(); }
    void setTransferred(int64_t bytes) { m_transferred.store(bytes); }
    void setTotal(int64_t bytes) { m_total.store(bytes); }

private:
    std::atomic<bool> m_cancelled = false;
    std::atomic<bool> m_finished = false;
    std::atomic<int64_t> m_transferred = 0;
    std::atomic<int64_t> m_total = -1;
};

} // namespace localcloud
