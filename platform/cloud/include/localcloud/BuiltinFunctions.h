#pragma once

#include <QString>

#include <mutex>

namespace localcloud {

class Backend;
class FunctionRegistry;

// The functions a backend offers from the start: "gmr-signup", "gmr-logActivity",
// "gmr-detectFaceLandmarks" and "gmr-deleteCase". Tests may replace any of them.
class BuiltinFunctions
{
public:
    explicit BuiltinFunctions(Backend &backend);

    void registerAll(FunctionRegistry &registry);

    // The key the program builds its daily sign-up token from; sign-ups are refused until
    // it is set.
    void setClientTokenKey(const QString &key);

private:
    QString clientTokenKey() const;

    Backend &m_backend;
    mutable std::mutex m_mutex;
    QString m_clientTokenKey;
};

} // namespace localcloud
