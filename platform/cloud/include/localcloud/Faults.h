#pragma once

#include "localcloud/Fault.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace localcloud {

// The faults a test arms for the backend's services. A service asks for the fault of each
// call it answers, by service ("firestore", "storage", ...), operation ("get", "set", ...)
// and path, and applies what it gets.
class Faults
{
public:
    // Arms fault for calls of operation of service on path; an empty operation or path
    // matches any. It applies to the next `times` calls, or to every call when times is 0.
    void add(const QString &service, const QString &operation, const QString &path, Fault fault, int times = 1);
    void clear();

    // The fault to apply to this call, if any; it counts as applied. credentials are the
    // caller's token, which ends a DenyUntilRefresh fault once it changes.
    std::optional<Fault> take(const QString &service, const QString &operation, const QString &path,
                              const QByteArray &credentials = {});

private:
    struct Armed
    {
        QString service;
        QString operation;
        QString path;
        Fault fault;
        int remaining = 0;
        std::optional<QByteArray> deniedCredentials;
    };

    std::mutex m_mutex;
    std::vector<Armed> m_armed;
};

} // namespace localcloud
