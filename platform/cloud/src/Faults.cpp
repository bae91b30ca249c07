/*
 * Holds faults armed in advance and hands them to the requests they match. The list is searched in
 * the order of arming under m_mutex, and the first match decides.
 */
#include "localcloud/Faults.h"

namespace localcloud {

// An empty operation or path matches any; the service must always match. With times at 0 or below
// the fault never runs out.
void Faults::add(const QString &service, const QString &operation, const QString &path, Fault fault, int times)
{
    std::lock_guard lock(m_mutex);
    m_armed.push_back(Armed{service, operation, path, std::move(fault), times, std::nullopt});
}

void Faults::clear()
{
    std::lock_guard lock(m_mutex);
    m_armed.clear();
}

std::optional<Fault> Faults::take(const QString &service, const QString &operation, const QString &path,
                                  const QByteArray &credentials)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
        if (it->service != service || (!it->operation.isEmpty() && it->operation != operation)
            || (!it->path.isEmpty() && it->path != path)) {
            continue;
        }
        // The first matching request fixes which credentials are denied. The first request with
        // different ones removes the entry and passes.
        if (it->fault.kind == Fault::Kind::DenyUntilRefresh) {
            if (!it->deniedCredentials)
                it->deniedCredentials = credentials;
            if (*it->deniedCredentials != credentials) {
                m_armed.erase(it);
                return std::nullopt;
            }
            return Fault::failing(it->fault.code, QStringLiteral("The request is denied until the token is refreshed."));
        }
        const Fault fault = it->fault;
        // With times 2, the second match brings the count to 0 and removes the entry.
        if (it->remaining > 0 && --it->remaining == 0)
            m_armed.erase(it);
        return fault;
    }
    return std::nullopt;
}

} // namespace localcloud
