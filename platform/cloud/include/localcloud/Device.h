#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <mutex>

namespace localcloud {

class Backend;

// One simulated device on a backend: its sign-in and its online flag.
class Device
{
public:
    struct SignIn
    {
        QString uid;
        QString email;
        QVariant legacyId;
        QByteArray token;
        qint64 tokenExpiresAt = 0;

        bool isValid() const { return !uid.isEmpty(); }
    };

    explicit Device(Backend *backend);

    Backend *backend() const { return m_backend; }

    // The calls of this process act as this device from now on.
    void makeCurrent();

    bool isOnline() const;
    void setOnline(bool online);

    SignIn signIn() const;
    void setSignIn(SignIn signIn);
    void clearSignIn();

private:
    Backend *const m_backend;
    mutable std::mutex m_mutex;
    bool m_online = true;
    SignIn m_signIn;
};

} // namespace localcloud
