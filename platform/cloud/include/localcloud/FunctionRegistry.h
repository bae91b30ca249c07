#pragma once

#include "localcloud/CallableCall.h"

#include <QHash>
#include <QLatin1String>
#include <QList>

#include <functional>
#include <mutex>

namespace localcloud {

class Store;

// The backend's callable functions by name, and the log of their calls in the database.
// Handlers run on the caller's thread (a layer thread or the endpoint's), several at a time.
class FunctionRegistry
{
public:
    using Handler = std::function<CallableReply(const CallableCall &call)>;

    struct LoggedCall
    {
        QString name;
        QString uid;
        QJsonValue data;
        int code = 0;
    };

    // What faults and hold gates know a function's calls by; a call's path is the function's name.
    static constexpr QLatin1String service{"functions"};
    static constexpr QLatin1String operation{"call"};

    explicit FunctionRegistry(Store &store);

    // Adds the function, or replaces the handler of that name.
    void registerFunction(const QString &name, Handler handler);
    bool contains(const QString &name) const;

    // Runs the function and logs the call; an unknown name gives the not-found code 5.
    CallableReply call(const CallableCall &call);

    // The calls in the order they were made; only those of name when it is given. Passwords
    // in the data are never stored.
    QList<LoggedCall> callLog(const QString &name = {}) const;

private:
    void log(const CallableCall &call, int code);

    Store &m_store;
    mutable std::mutex m_mutex;
    QHash<QString, Handler> m_handlers;
};

} // namespace localcloud
