#pragma once

#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace localcloud {

// Gates that hold a service's operations where the backend answers them, so that a test can
// see calls in flight and let them on one step at a time; each gate counts the calls inside it
// and the most at once.
class HoldGates
{
public:
    // One call inside a gate, from enter() until it is destroyed. A call that waits at a held
    // gate gives its layer thread back meanwhile, so that held calls never keep others waiting
    // for a thread.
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
    // Lets the calls that wait at the gate now go on; the gate holds the calls that come later.
    void admit(const QString &service, const QString &operation);
    // Lets the call that came first of those waiting at the gate go on; gives whether one waited.
    bool admitNext(const QString &service, const QString &operation);
    // The same over every gate of the service.
    bool admitNext(const QString &service);

    int inFlight(const QString &service, const QString &operation) const;
    int peak(const QString &service, const QString &operation) const;
    // The calls that wait at the gate, held.
    int waiting(const QString &service, const QString &operation) const;
    // The calls that wait at any gate.
    int waiting() const;

private:
    friend class Pass;
    struct Gate
    {
        bool held = false;
        int inFlight = 0;
        int peak = 0;
        // The calls numbered up to admitted pass the gate while it is held.
        quint64 admitted = 0;
        // The numbers of the calls blocked in the gate; one that may pass counts as moving on
        // before its thread has woken.
        std::set<quint64> parked;

        bool mayPass(quint64 ticket) const { return !held || ticket <= admitted; }
        int waiting() const;
    };
    using Key = std::pair<QString, QString>;

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<Key, Gate> m_gates;
    // Calls are numbered as they arrive at any gate.
    quint64 m_arrived = 0;
};

} // namespace localcloud
