/*
 * Lets a caller hold back calls by service and operation and let them go together or one at a
 * time. Each call makes a Pass, which takes a ticket, counts itself in its gate and blocks there
 * while the gate does not let that ticket through. Releasing and admitting change the gate under
 * the shared mutex and then wake the parked passes, which check again.
 */
#include "localcloud/HoldGates.h"

#include "localcloud/LayerThreads.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace localcloud {

HoldGates::Pass::Pass(HoldGates *gates, QString service, QString operation)
    : m_gates(gates)
    , m_service(std::move(service))
    , m_operation(std::move(operation))
{
    std::unique_lock lock(m_gates->m_mutex);
    Gate &gate = m_gates->m_gates[{m_service, m_operation}];
    // Parked calls count as in flight too, so they also raise the peak.
    ++gate.inFlight;
    gate.peak = std::max(gate.peak, gate.inFlight);
    // One counter serves all gates, so tickets can be compared across operations.
    const quint64 ticket = ++m_gates->m_arrived;
    if (gate.mayPass(ticket))
        return;

    gate.parked.insert(ticket);
    QThreadPool *threads = LayerThreads::pool();
    const bool layerThread = threads->contains(QThread::currentThread());
    lock.unlock();
    // A parked call gives its pool thread back for the time it waits; otherwise enough held calls
    // would fill the pool and stop all other work.
    if (layerThread)
        threads->releaseThread();
    lock.lock();
    // The condition is checked before sleeping, so a release made while the lock was dropped is
    // not missed. No method removes a gate, which keeps the reference good.
    m_gates->m_released.wait(lock, [&gate, ticket] { return gate.mayPass(ticket); });
    gate.parked.erase(ticket);
    lock.unlock();
    if (layerThread)
        threads->reserveThread();
}

HoldGates::Pass::~Pass()
{
    std::lock_guard lock(m_gates->m_mutex);
    --m_gates->m_gates[{m_service, m_operation}].inFlight;
}

void HoldGates::hold(const QString &service, const QString &operation)
{
    std::lock_guard lock(m_mutex);
    Gate &gate = m_gates[{service, operation}];
    // Calls that arrived before the hold still pass. Holding a held gate again must not move the
    // mark, or it would let the parked calls go.
    if (!std::exchange(gate.held, true))
        gate.admitted = m_arrived;
}

void HoldGates::release(const QString &service, const QString &operation)
{
    {
        std::lock_guard lock(m_mutex);
        m_gates[{service, operation}].held = false;
    }
    m_released.notify_all();
}

void HoldGates::releaseAll()
{
    {
        std::lock_guard lock(m_mutex);
        for (auto &entry : m_gates)
            entry.second.held = false;
    }
    m_released.notify_all();
}

void HoldGates::admit(const QString &service, const QString &operation)
{
    {
        std::lock_guard lock(m_mutex);
        // The gate stays held: calls arriving later park again.
        m_gates[{service, operation}].admitted = m_arrived;
    }
    m_released.notify_all();
}

bool HoldGates::admitNext(const QString &service, const QString &operation)
{
    {
        std::lock_guard lock(m_mutex);
        Gate &gate = m_gates[{service, operation}];
        // Skips tickets already admitted whose threads have not woken yet, so two quick calls
        // admit two different passes.
        const auto next = std::find_if(gate.parked.cbegin(), gate.parked.cend(),
                                       [&gate](quint64 ticket) { return !gate.mayPass(ticket); });
        if (next == gate.parked.cend())
            return false;
        gate.admitted = *next;
    }
    m_released.notify_all();
    return true;
}

bool HoldGates::admitNext(const QString &service)
{
    {
        std::lock_guard lock(m_mutex);
        Gate *first = nullptr;
        quint64 firstTicket = 0;
        for (auto &[key, gate] : m_gates) {
            if (key.first != service)
                continue;
            for (const quint64 ticket : gate.parked) {
                // With tickets 7 and 4 parked at two gates of the service, 4 goes first, as it
                // arrived earlier.
                if (!gate.mayPass(ticket) && (!first || ticket < firstTicket)) {
                    first = &gate;
                    firstTicket = ticket;
                }
            }
        }
        if (!first)
            return false;
        first->admitted = firstTicket;
    }
    m_released.notify_all();
    return true;
}

int HoldGates::inFlight(const QString &service, const QString &operation) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_gates.find({service, operation});
    return it == m_gates.end() ? 0 : it->second.inFlight;
}

int HoldGates::peak(const QString &service, const QString &operation) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_gates.find({service, operation});
    return it == m_gates.end() ? 0 : it->second.peak;
}

int HoldGates::waiting(const QString &service, const QString &operation) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_gates.find({service, operation});
    return it == m_gates.end() ? 0 : it->second.waiting();
}

int HoldGates::waiting() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto &entry : m_gates)
        total += entry.second.waiting();
    return total;
}

int HoldGates::Gate::waiting() const
{
    // An admitted pass stops counting at once, even before its thread wakes.
    return int(std::count_if(parked.cbegin(), parked.cend(), [this](quint64 ticket) { return !mayPass(ticket); }));
}

} // namespace localcloud
