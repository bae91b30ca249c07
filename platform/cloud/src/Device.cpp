#include "localcloud/Device.h"

#include "localcloud/Backend.h"

namespace localcloud {

Device::Device(Backend *backend)
    : m_backend(backend)
{
}

void Device::makeCurrent()
{
    m_backend->setCurrentDevice(this);
}

bool Device::isOnline() const
{
    std::lock_guard lock(m_mutex);
    return m_online;
}

void Device::setOnline(bool online)
{
    std::lock_guard lock(m_mutex);
    m_online = online;
}

Device::SignIn Device::signIn() const
{
    std::lock_guard lock(m_mutex);
    return m_signIn;
}

void Device::setSignIn(SignIn signIn)
{
    std::lock_guard lock(m_mutex);
    m_signIn = std::move(signIn);
}

void Device::clearSignIn()
{
    std::lock_guard lock(m_mutex);
    m_signIn = {};
}

} // namespace localcloud
