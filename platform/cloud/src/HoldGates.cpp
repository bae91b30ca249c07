#include "localcloud/HoldGates.h"

#include <algorithm>

namespace localcloud {

HoldGates::Pass::Pass(HoldGates *gates, QString service, QString operation)
    : m_gates(gates)
    , m_service(std::move(service))
    , m_operation(std::move(operation))
{
    std::unique_lock lock(m_gates->m_mutex);
    Gate &gate = m_gates->m_gates[{m_service, m_operation}];
    ++gate.inFlight;
    gate.peak = std::max(gate.peak, gate.inFlight);
    m_gates->m_released.wait(lock, [this] { return !m_gates->m_gates[{m_service, m_operation}].held; });
}

HoldGates::Pass::~Pass()
{
    std::lock_guard lock(m_gates->m_mutex);
    --m_gates->m_gates[{m_service, m_operation}].inFlight;
}

void HoldGates::hold(const QString &service, const QString &operation)
{
    std::lock_guard lock(m_mutex);
    m_gates[{service, operation}].held = true;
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

} // namespace localcloud
