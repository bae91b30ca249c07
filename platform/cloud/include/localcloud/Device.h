#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <mutex>

namespace localcloud {

class Backend;

// One simulated device on a backend: its sign-in and its online flag. Its document cache and
// queued writes are kept by the backend's DocumentEngine under the device's number.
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

    // Takes the sign-in stored for its number, if any.
    Device(Backend *backend, int number);

    Backend *backend() const { return m_backend; }
    // The device's place in the order the backend made them; stable across process restarts.
    int number() const { return m_number; }

    // The calls of this process act as this device from now on.
    void makeCurrent();

    bool isOnline() const;
    // Going online sends the writes queued meanwhile and brings listeners up to date.
    void setOnline(bool online);

    // The program on this device restarts: its listeners and pending callbacks are dropped;
    // sign-in, document cache and queued writes stay, and those writes then commit.
    void restart();

    SignIn signIn() const;
    // A change of user is stored with the backend, and lasts across process restarts.
    void setSignIn(SignIn signIn);
    void clearSignIn();

private:
    void storeSignIn(const SignIn &signIn) const;
    void restoreSignIn();

    Backend *const m_backend;
    const int m_number;
    mutable std::mutex m_mutex;
    bool m_online = true;
    SignIn m_signIn;
};

} // namespace localcloud
