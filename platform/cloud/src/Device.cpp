#include "localcloud/Device.h"

#include "localcloud/Backend.h"
#include "localcloud/DocumentEngine.h"

namespace localcloud {

Device::Device(Backend *backend, int number)
    : m_backend(backend)
    , m_number(number)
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
    {
        std::lock_guard lock(m_mutex);
        if (m_online == online)
            return;
        m_online = online;
    }
    m_backend->documents().connectionChanged(this);
}

void Device::restart()
{
    m_backend->documents().restart(this);
}

Device::SignIn Device::signIn() const
{
    std::lock_guard lock(m_mutex);
    return m_signIn;
}

void Device::setSignIn(SignIn signIn)
{
    bool userChanged = false;
    {
        std::lock_guard lock(m_mutex);
        userChanged = m_signIn.uid != signIn.uid;
        m_signIn = std::move(signIn);
    }
    if (userChanged)
        m_backend->documents().connectionChanged(this);
}

void Device::clearSignIn()
{
    setSignIn({});
}

} // namespace localcloud
