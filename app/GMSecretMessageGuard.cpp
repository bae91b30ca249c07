#include "GMSecretMessageGuard.h"

#include <atomic>

namespace {

// Only the guarding thread's messages are checked: the secret belongs to the call it makes.
thread_local const QString *t_secret = nullptr;
// Other threads may log through the filter while a guard is being made or removed.
std::atomic<QtMessageHandler> s_nextHandler = nullptr;

void dropSecretMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_secret && !t_secret->isEmpty() && message.contains(*t_secret))
        return;
    if (const QtMessageHandler next = s_nextHandler.load())
        next(type, context, message);
}

} // namespace

GMSecretMessageGuard::GMSecretMessageGuard(const QString &secret)
    : m_secret(secret)
    , m_outerSecret(t_secret)
    , m_previousHandler(qInstallMessageHandler(dropSecretMessages))
{
    // An inner guard finds the filter installed already and keeps the handler behind it.
    if (m_previousHandler != dropSecretMessages)
        s_nextHandler.store(m_previousHandler);
    t_secret = &m_secret;
}

GMSecretMessageGuard::~GMSecretMessageGuard()
{
    t_secret = m_outerSecret;
    qInstallMessageHandler(m_previousHandler);
}
