/*
 * Answers the Firebase Auth calls from the local backend. A sign-in looks the user up by email,
 * checks the password, stores a freshly signed token with the current device and then tells the
 * listeners; current_user() and GetToken() read that device state back. The longer work runs as
 * backend tasks that complete a CompletionSource shared with the returned future, each with a
 * second function that fails it with the closing message. Auth itself keeps only the listeners, as
 * the sign-in belongs to the device.
 */
#include "firebase/auth.h"

#include "firebase/app.h"
#include "localcloud/Backend.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/Device.h"
#include "localcloud/FaultAnswer.h"
#include "localcloud/Faults.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/PasswordHash.h"
#include "localcloud/ServiceTasks.h"
#include "localcloud/TokenSigner.h"

#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <mutex>
#include <vector>

namespace firebase::auth {

namespace {

// In seconds, like the iat and exp claims it is used for.
constexpr qint64 tokenLifetime = 3600;
// A token this close to its end is no longer handed out unforced.
constexpr qint64 tokenRefreshMargin = 300;

const QString service = QStringLiteral("auth");

const char *const offlineMessage = "A network error occurred: the device is offline.";
const char *const closingMessage = "A network error occurred: the backend is closing.";

localcloud::Device *currentDevice()
{
    // Null when no backend is open, so callers must check before they use the device.
    localcloud::Backend *backend = localcloud::Backend::current();
    return backend ? backend->currentDevice() : nullptr;
}

// Issues a new token for the signed-in user of device and stores it there.
QByteArray issueToken(localcloud::Device *device, localcloud::Device::SignIn signIn)
{
    const localcloud::Backend *backend = device->backend();
    const qint64 issuedAt = backend->now();
    // The random jti keeps two tokens apart even when they are issued to one user in the same
    // second.
    QJsonObject claims{
        {QStringLiteral("sub"), signIn.uid},
        {QStringLiteral("email"), signIn.email},
        {QStringLiteral("iat"), issuedAt},
        {QStringLiteral("exp"), issuedAt + tokenLifetime},
        {QStringLiteral("jti"), QUuid::createUuid().toString(QUuid::Id128)},
    };
    // Without a legacy id the claim is left out rather than written as null.
    if (signIn.legacyId.isValid())
        claims.insert(QStringLiteral("legacy_id"), QJsonValue::fromVariant(signIn.legacyId));
    signIn.token = backend->tokenSigner().sign(claims);
    signIn.tokenExpiresAt = issuedAt + tokenLifetime;
    // Stores the whole sign-in, not just the token, so the caller must pass one with uid, email
    // and legacy id filled in.
    device->setSignIn(signIn);
    return signIn.token;
}

} // namespace

class Auth::Listeners
{
public:
    // Held while listeners are called; recursive so that a listener may remove itself.
    std::recursive_mutex dispatch;
    // Guards the list alone and is released before a listener is called. Where both mutexes are
    // needed, dispatch is taken first; the other order could deadlock.
    std::mutex mutex;
    // Not owned: a listener must be removed before it is destroyed.
    std::vector<AuthStateListener *> listeners;
};

User::User(localcloud::Device *device, std::string uid, std::string email)
    : m_device(device)
    , m_uid(std::move(uid))
    , m_email(std::move(email))
{
}

Future<std::string> User::GetToken(bool force_refresh) const
{
    const localcloud::CompletionSource<std::string> source;
    localcloud::Device *device = m_device;
    if (!device || !is_valid()) {
        source.fail(kAuthErrorUserNotFound, "No user is signed in.");
        return source.future();
    }
    const localcloud::Device::SignIn signIn = device->signIn();
    // The uid is compared because this User may outlive its sign-in, and another user's token must
    // not be handed out. A token issued at 1000 expires at 4600 and is reused only while the time
    // is below 4300.
    if (!force_refresh && signIn.uid == QString::fromStdString(m_uid)
        && device->backend()->now() < signIn.tokenExpiresAt - tokenRefreshMargin) {
        source.succeed(signIn.token.toStdString());
        return source.future();
    }
    // The task takes copies instead of this, since the User may be gone by the time it runs.
    const std::string uid = m_uid;
    localcloud::Backend *backend = device->backend();
    // Backend work, so that closing the backend waits for it before the device goes.
    backend->tasks().start([source, backend, device, uid] {
        const localcloud::HoldGates::Pass pass(&backend->gates(), service, QStringLiteral("getToken"));
        // Read again, as the user may have signed out or changed since the call.
        const localcloud::Device::SignIn current = device->signIn();
        if (current.uid != QString::fromStdString(uid))
            source.fail(kAuthErrorUserNotFound, "The user is no longer signed in.");
        else if (!device->isOnline())
            source.fail(kAuthErrorNetworkRequestFailed, offlineMessage);
        else
            source.succeed(issueToken(device, current).toStdString());
    }, [source] { source.fail(kAuthErrorNetworkRequestFailed, closingMessage); });
    return source.future();
}

Auth::Auth(App *app)
    : m_app(app)
    , m_listeners(std::make_shared<Listeners>())
{
}

Auth::~Auth() = default;

Auth *Auth::GetAuth(App *app, InitResult *init_result_out)
{
    if (init_result_out)
        *init_result_out = kInitResultSuccess;
    if (!app)
        return nullptr;
    // One Auth for the process' app, made on first use and never destroyed: layer threads may
    // still call back into it while the process ends.
    static std::mutex mutex;
    static Auth *instance = nullptr;
    std::lock_guard lock(mutex);
    // Only the first non-null app counts; a later call with a different one gets the same Auth.
    if (!instance)
        instance = new Auth(app);
    return instance;
}

User Auth::current_user() const
{
    localcloud::Device *device = currentDevice();
    if (!device)
        return {};
    const localcloud::Device::SignIn signIn = device->signIn();
    if (!signIn.isValid())
        return {};
    return User(device, signIn.uid.toStdString(), signIn.email.toStdString());
}

Future<AuthResult> Auth::SignInWithEmailAndPassword(const char *email, const char *password)
{
    const localcloud::CompletionSource<AuthResult> source;
    localcloud::Device *device = currentDevice();
    const QString givenEmail = QString::fromUtf8(email ? email : "");
    const QString givenPassword = QString::fromUtf8(password ? password : "");
    if (!device) {
        localcloud::LayerThreads::run([source] { source.fail(kAuthErrorNetworkRequestFailed, "No backend is open."); });
        return source.future();
    }
    localcloud::Backend *backend = device->backend();
    // Taken during the call and not in the task, because an invalid future has to be returned
    // straight away, with no task started.
    const std::optional<localcloud::Fault> fault =
        backend->faults().take(service, QStringLiteral("signIn"), givenEmail);
    if (localcloud::isFault(fault, localcloud::Fault::Kind::InvalidFuture))
        return {};
    backend->tasks().start([this, source, backend, device, givenEmail, givenPassword, fault] {
        backend->tasks().waitOut(fault);
        // A fault that answers ends the task here, ahead of the online check, so it applies to an
        // offline device too.
        if (localcloud::answeredByFault(fault, source))
            return;
        if (!device->isOnline()) {
            source.fail(kAuthErrorNetworkRequestFailed, offlineMessage);
            return;
        }
        // Lives to the end of the task, so the pass is still held while the listeners are told.
        const localcloud::HoldGates::Pass pass(&backend->gates(), service, QStringLiteral("signIn"));
        const std::optional<localcloud::Backend::User> user = device->backend()->userByEmail(givenEmail);
        if (!user) {
            source.fail(kAuthErrorUserNotFound, "There is no user with this email address.");
            return;
        }
        // Nothing has been stored up to this point, so a failed attempt leaves an earlier sign-in
        // as it was.
        if (!localcloud::PasswordHash::matches(givenPassword, user->salt, user->hash)) {
            source.fail(kAuthErrorWrongPassword, "The password is wrong.");
            return;
        }
        localcloud::Device::SignIn signIn;
        signIn.uid = user->uid;
        signIn.email = user->email;
        signIn.legacyId = user->legacyId;
        // The order matters: the sign-in is stored before the future succeeds and before the
        // listeners hear of it, so both find the new user in current_user().
        issueToken(device, signIn);
        source.succeed(AuthResult{User(device, user->uid.toStdString(), user->email.toStdString())});
        notifyListeners();
    }, [source] { source.fail(kAuthErrorNetworkRequestFailed, closingMessage); });
    return source.future();
}

void Auth::SignOut()
{
    localcloud::Device *device = currentDevice();
    // Signing out with nobody signed in changes nothing and tells no listener.
    if (!device || !device->signIn().isValid())
        return;
    device->clearSignIn();
    localcloud::LayerThreads::run([this] { notifyListeners(); });
}

void Auth::AddAuthStateListener(AuthStateListener *listener)
{
    {
        std::lock_guard lock(m_listeners->mutex);
        // Adding a listener twice has no effect, so it is neither called twice per change nor
        // given a second first call.
        if (std::find(m_listeners->listeners.begin(), m_listeners->listeners.end(), listener)
            != m_listeners->listeners.end()) {
            return;
        }
        m_listeners->listeners.push_back(listener);
    }
    // A new listener gets one call of its own to learn the current state. It is looked up again
    // there because it may have been removed before this runs, and the captured list pointer keeps
    // the mutexes alive.
    localcloud::LayerThreads::run([this, listeners = m_listeners, listener] {
        std::lock_guard dispatch(listeners->dispatch);
        {
            std::lock_guard lock(listeners->mutex);
            if (std::find(listeners->listeners.begin(), listeners->listeners.end(), listener)
                == listeners->listeners.end()) {
                return;
            }
        }
        listener->OnAuthStateChanged(this);
    });
}

void Auth::RemoveAuthStateListener(AuthStateListener *listener)
{
    // Waits for a dispatch running on another thread, so once this returns the listener is no
    // longer called and may be destroyed.
    std::lock_guard dispatch(m_listeners->dispatch);
    std::lock_guard lock(m_listeners->mutex);
    std::erase(m_listeners->listeners, listener);
}

void Auth::notifyListeners()
{
    std::lock_guard dispatch(m_listeners->dispatch);
    std::vector<AuthStateListener *> current;
    {
        std::lock_guard lock(m_listeners->mutex);
        // Works on a copy, so listeners may add or remove others during the loop without breaking
        // the iteration.
        current = m_listeners->listeners;
    }
    for (AuthStateListener *listener : current) {
        // Checked just before each call, because an earlier listener may have removed, and even
        // destroyed, a later one.
        bool stillAdded = false;
        {
            std::lock_guard lock(m_listeners->mutex);
            stillAdded = std::find(m_listeners->listeners.begin(), m_listeners->listeners.end(), listener)
                != m_listeners->listeners.end();
        }
        if (stillAdded)
            listener->OnAuthStateChanged(this);
    }
}

} // namespace firebase::auth
