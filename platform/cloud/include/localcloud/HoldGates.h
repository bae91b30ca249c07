#pragma once

#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace localcloud {

// Gates that hold a service's operations where the backend answers them, so that a test can
// see calls in flight; each gate counts the calls inside it and the most at once.
class HoldGates
{
public:
    // One call inside a gate, from enter() until it is destroyed.
    class Pass
    {
    public:
        Pass(HoldGates *gates, QString service, QString operation);
        ~Pass();
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

    private:
        HoldGates *const m_gates;
        const QString m_service;
        const QString m_operation;
    };

    void hold(const QString &service, const QString &operation);
    void release(const QString &service, const QString &operation);
    void releaseAll();

    int inFlight(const QString &service, const QString &operation) const;
    int peak(const QString &service, const QString &operation) const;

private:
    friend class Pass;
    struct Gate
    {
        bool held = false;
        int inFlight = 0;
        int peak = 0;
    };
    using Key = std::pair<QString, QString>;

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<Key, Gate> m_gates;
};

} // namespace localcloud
