#pragma once

#include "firebase/app.h"
#include "firebase/future.h"

#include <memory>
#include <string>

namespace localcloud {
class Device;
}

namespace firebase {

class App;

namespace auth {

enum AuthError {
    kAuthErrorNone = 0,
    kAuthErrorWrongPassword = 12,
    kAuthErrorUserNotFound = 14,
    kAuthErrorNetworkRequestFailed = 19,
};

class Auth;

// The signed-in user as seen when it was read; invalid when nobody is signed in.
class User
{
public:
    User() = default;

    bool is_valid() const { return !m_uid.empty(); }
    std::string uid() const { return m_uid; }
    std::string email() const { return m_email; }

    // The ID token: a completed future while the current one is fresh, unless forced.
    Future<std::string> GetToken(bool force_refresh) const;

private:
    friend class Auth;
    User(localcloud::Device *device, std::string uid, std::string email);

    localcloud::Device *m_device = nullptr;
    std::string m_uid;
    std::string m_email;
};

struct AuthResult
{
    User user;
};

class AuthStateListener
{
public:
    virtual ~AuthStateListener() = default;
    virtual void OnAuthStateChanged(Auth *auth) = 0;
};

// Sign-in of the app's device. A listener hears once after it is added, then at every
// sign-in (after the sign-in's future completed) and sign-out, on a layer thread.
class Auth
{
public:
    ~Auth();
    Auth(const Auth &) = delete;
    Auth &operator=(const Auth &) = delete;

    static Auth *GetAuth(App *app, InitResult *init_result_out = nullptr);

    User current_user() const;
    Future<AuthResult> SignInWithEmailAndPassword(const char *email, const char *password);
    void SignOut();

    void AddAuthStateListener(AuthStateListener *listener);
    // After this returns no call to the listener starts; it may be called from the listener.
    void RemoveAuthStateListener(AuthStateListener *listener);

private:
    class Listeners;
    explicit Auth(App *app);
    void notifyListeners();

    App *const m_app;
    std::shared_ptr<Listeners> m_listeners;
};

} // namespace auth
} // namespace firebase
