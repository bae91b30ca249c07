/*
 * Runs the signed-in account from sign-in to sign-out on top of Firebase Auth. A signed-in notice
 * leads to an ID token request, the token to the minimum version check, and the passed check to
 * the session's start; a rejected version, or a first token that cannot be had, ends the session
 * instead. SDK completions copy their result into plain values and post them to the GUI thread
 * through FbHandOver, and token and version answers are dropped when m_signInGeneration has moved
 * on. init has to run first, since it supplies the Auth module without which no sign-in starts.
 * Ending a session announces the end, waits for the registered holds and only then signs out of
 * Firebase.
 */
#include "GMSessionController.h"

#include "CrashReporting.h"
#include "GMAnalyticsClient.h"
#include "GMLogging.h"
#include "GMPlatform.h"
#include "GMSecretMessageGuard.h"
#include "GMShuttingDown.h"
#include "GMTimeScale.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "cloud/FbHandOver.h"
#include "cloud/FbPermissionRetry.h"
#include "cloud/FirebaseVariant.h"
#include "cloud/GMCallable.h"
#include "cloud/GMClientToken.h"
#include "controllers/GMApplicationController.h"

#include "firebase/auth.h"
#include "firebase/firestore.h"
#include "firebase/functions.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QPromise>
#include <QTimeZone>
#include <QUrl>
#include <QVersionNumber>

namespace {

// 45 minutes in milliseconds, 2,700,000. A Firebase ID token is valid for one hour, so this leaves
// a quarter of an hour in which a failed refresh does no harm.
constexpr int tokenRefreshIntervalMs = 45 * 60 * 1000;
// As long as the final save at quit may take.
constexpr int signOutLimitMs = 8000;

// Set by init, not by the constructor, so instance() answers null until init has run.
QPointer<GMSessionController> s_instance;

// A plain copy of a token request's result that can travel to the GUI thread after the SDK's
// future is gone. The error starts at -1, so an outcome nobody filled in does not count as a
// success.
struct TokenOutcome
{
    int error = -1;
    QString token;
    QString message;

    // An error of 0 with an empty token is still a failure: there would be nothing to send.
    bool succeeded() const { return error == 0 && !token.isEmpty(); }
};

// SDK thread: copies what the GUI thread needs out of a finished token request.
TokenOutcome tokenOutcome(const firebase::Future<std::string> &done)
{
    TokenOutcome outcome;
    outcome.error = done.error();
    // A missing result with error 0 leaves the token empty, which succeeded() then turns down.
    if (outcome.error == 0 && done.result())
        outcome.token = QString::fromStdString(*done.result());
    if (done.error_message())
        outcome.message = QString::fromUtf8(done.error_message());
    return outcome;
}

// Whole numbers exactly, beyond the precision of a double too; a fraction is cut off, and a
// number beyond 64 bits gives 0, as a text beyond them does.
qint64 claimInteger(const QJsonValue &value)
{
    const double number = value.toDouble();
    // toInteger returns a whole number exactly and takes the given default for the rest, so 12.7
    // ends as the cut-off 12. The range is tested before the cast because converting a double of
    // 2^63 or more to qint64 is undefined behaviour.
    return value.toInteger(qAbs(number) < 0x1p63 ? static_cast<qint64>(number) : 0);
}

// The backend knows every desktop client by this name, whatever system it runs on.
QString platformName()
{
    return QStringLiteral("Windows");
}

// Serves both failures that bring no text of their own: no Functions instance, and an empty
// message from the backend. As a function it translates the text at the time of use.
QString signupFallbackMessage()
{
    return GMSessionController::tr("Unable to create account. Please try again.");
}

// The web site's sign-in page for the program, every query value percent-encoded in full.
QUrl handOffUrl(const QString &websiteBase, const QString &idToken, const QString &nextPath)
{
    // Both values sit inside the query, so an & or = in them would split it: "/cases?id=5" has to
    // go out as "%2Fcases%3Fid%3D5".
    const QByteArray query = "id_token=" + QUrl::toPercentEncoding(idToken) + "&next=" + QUrl::toPercentEncoding(nextPath);
    // fromEncoded keeps the escapes made above as they are. In strict mode a malformed base gives
    // an invalid address instead of a repaired one.
    return QUrl::fromEncoded(websiteBase.toUtf8() + "/sessions/from_app?" + query, QUrl::StrictMode);
}

} // namespace

GMSessionController::GMSessionController(QObject *parent)
    : QObject(parent)
{
}

GMSessionController::~GMSessionController()
{
    // Another controller may have run init since; its registration must survive the end of this
    // one.
    if (s_instance == this)
        s_instance = nullptr;
}

GMSessionController *GMSessionController::instance()
{
    return s_instance;
}

// Asks the Auth module, not m_sessionCreated: the answer is already true while the token and the
// version check are still under way.
bool GMSessionController::loggedIn() const
{
    return m_auth && m_auth->current_user().is_valid();
}

QString GMSessionController::userId() const
{
    return m_userId;
}

QString GMSessionController::fname() const
{
    return {};
}

QString GMSessionController::lname() const
{
    return {};
}

QString GMSessionController::email() const
{
    if (!m_auth)
        return {};
    // Comes from the Auth module and not from m_email, which signIn fills before the address has
    // been accepted.
    return QString::fromStdString(m_auth->current_user().email());
}

QString GMSessionController::cloudVersion() const
{
    return QStringLiteral("V2");
}

uint GMSessionController::cloudQuota() const
{
    return 300;
}

// Empty until storeIdToken has met a token with the legacy_id claim.
QString GMSessionController::legacyId() const
{
    return m_legacyId;
}

// Call it once, before any sign-in. With a null appController there is no Auth module, and
// loggedIn, login and fetchIdToken answer false or do nothing. A second call would connect the
// timer and the state handler again and double each refresh.
void GMSessionController::init(GMApplicationController *appController)
{
    s_instance = this;
    m_appController = appController;
    m_auth = appController ? appController->firebaseAuth() : nullptr;

    m_tokenTimer.setObjectName(QStringLiteral("idTokenRefreshTimer"));
    // Only set up here; onIdTokenResult starts the timer once a first token has arrived.
    m_tokenTimer.setInterval(gmScaledInterval(tokenRefreshIntervalMs));
    connect(&m_tokenTimer, &QTimer::timeout, this, [this] { fetchIdToken(true); });

    // The timer does not run while the computer sleeps, so the token may have expired by the time
    // the program is active again; the forced refresh covers that. A plain QCoreApplication has no
    // such signal, hence the cast.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && loggedIn())
                fetchIdToken(true);
        });
    }

    // The refresher outlives this object; it answers false once the session is gone.
    FbPermissionRetry::tokenRefresher() = [session = QPointer<GMSessionController>(this)]() -> QFuture<bool> {
        if (!session)
            return QtFuture::makeReadyFuture(false);
        return session->forceRefreshIdToken();
    };
}

QString GMSessionController::sessionToken() const
{
    if (!m_auth)
        return {};
    const firebase::auth::User user = m_auth->current_user();
    if (!user.is_valid())
        return {};
    const firebase::Future<std::string> future = user.GetToken(false);
    // The status is tested first, because a future still pending has no final error or result to
    // read. Its later answer is not picked up here; fetchIdToken is the way to wait for one.
    if (future.status() != firebase::kFutureStatusComplete || future.error() != 0 || !future.result())
        return {};
    return QString::fromStdString(*future.result());
}

// Signed in, it records the user and asks for the token that leads on to the session. Signed out,
// it takes the closing steps itself, as the sign-out may not have come from this controller. The
// notice of its own signOut arrives here as well, so receivers of the session-end signals must
// bear getting them twice.
void GMSessionController::onAuthStateChanged(firebase::auth::Auth *auth)
{
    // A null auth gives a default User, which is not valid, and so counts as signed out.
    const firebase::auth::User user = auth ? auth->current_user() : firebase::auth::User();
    if (user.is_valid()) {
        // The email address is personal data and stays out of the log.
        qDebug("OnAuthStateChanged: signed_in %s\n", user.uid().c_str());
        const QString userId = QString::fromStdString(user.uid());
        // A repeated notice for the same user keeps the generation, so answers on their way stay
        // good. Another user raises it, and then the check flag must be cleared here: the old
        // check's answer will be dropped and can no longer clear it.
        if (userId != m_userId) {
            ++m_signInGeneration;
            m_versionCheckInFlight = false;
        }
        m_email = QString::fromStdString(user.email());
        m_userId = userId;
        CrashReporting::updateUser(m_userId, m_email);
        emit userIdChanged();
        fetchIdToken(true);
        return;
    }

    m_tokenTimer.stop();
    // Sent before clearSessionState, so that receivers still find the user's id while they close
    // their work.
    emit sessionAboutToBeDestroyed();
    CrashReporting::clearUser();
    clearSessionState();
    emitSessionEnd();
    qDebug("OnAuthStateChanged: signed_out\n");
    signInAfterSignOut();
}

bool GMSessionController::isCurrentSignIn(quint64 signIn) const
{
    return signIn == m_signInGeneration;
}

// Returns at once; the answer arrives in onIdTokenResult on the GUI thread.
void GMSessionController::fetchIdToken(bool forceRefresh)
{
    if (!m_auth)
        return;
    const firebase::auth::User user = m_auth->current_user();
    if (!user.is_valid())
        return;
    const FbHandOver handOver(this);
    // Read now and not in the completion, so that the answer carries the sign-in that asked for it
    // even if another user has signed in by then.
    const quint64 signIn = m_signInGeneration;
    user.GetToken(forceRefresh).OnCompletion([handOver, signIn](const firebase::Future<std::string> &done) {
        handOver.post([signIn, outcome = tokenOutcome(done)](QObject *context) {
            if (auto *session = qobject_cast<GMSessionController *>(context))
                session->onIdTokenResult(signIn, outcome.error, outcome.token, outcome.message);
        });
    });
}

// Takes the first token of a sign-in, which leads to the session, as well as the later refreshes,
// which only replace the stored token and announce it.
void GMSessionController::onIdTokenResult(quint64 signIn, int error, const QString &token, const QString &message)
{
    if (!isCurrentSignIn(signIn))
        return;
    if (error == 0 && !token.isEmpty()) {
        storeIdToken(token);
        // A running timer is left alone, so refreshes for other reasons do not shift its beat.
        if (!m_tokenTimer.isActive())
            m_tokenTimer.start();
        if (m_sessionCreated)
            emit idTokenRefreshed();
        // Once the version has been admitted a refresh does not check it again, and startSession
        // returns at once for a session that is already running.
        if (m_versionVerified)
            startSession();
        else
            verifyApplicationVersion();
        return;
    }

    qCWarning(lcGmr).noquote() << "Error fetching ID token:" << message;
    // In a running session a failed refresh is only logged, and the next timer tick tries again.
    // Before the session there is no token to go on with, so the sign-in is undone.
    if (!m_sessionCreated)
        endSession(QStringLiteral("token_refresh_failed"), {});
}

// An ID token is a JWT, three Base64Url parts joined by dots, with the claims as JSON in the
// middle one. The token itself is kept even when no claims can be read from it.
void GMSessionController::storeIdToken(const QString &token)
{
    m_idToken = token;
    // Cleared before parsing, so that a token without the claim does not leave the id of an
    // earlier one behind.
    m_legacyId.clear();

    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return;
    const QByteArray claims = QByteArray::fromBase64(parts.at(1).toLatin1(),
                                                     QByteArray::Base64UrlEncoding);
    const QJsonValue legacy = QJsonDocument::fromJson(claims).object().value(QLatin1String("legacy_id"));
    // The claim may come as a number or as text; 42 and "42" both end as "42". Text that is no
    // whole number gives "0", and a missing claim leaves the id empty.
    if (legacy.isDouble())
        m_legacyId = QString::number(claimInteger(legacy));
    else if (legacy.isString())
        m_legacyId = QString::number(legacy.toString().toLongLong());
}

// Unlike fetchIdToken, it only stores the token and answers its caller: it starts neither timer
// nor session, and sends no idTokenRefreshed.
QFuture<bool> GMSessionController::forceRefreshIdToken()
{
    if (!m_auth || !m_auth->current_user().is_valid())
        return QtFuture::makeReadyFuture(false);

    // Shared because the completion is held in a copyable function object, while a QPromise can
    // only be moved.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> result = promise->future();
    const FbHandOver handOver(this);
    const quint64 signIn = m_signInGeneration;
    m_auth->current_user().GetToken(true).OnCompletion([handOver, promise, signIn](const firebase::Future<std::string> &done) {
        handOver.post([promise, signIn, outcome = tokenOutcome(done)](QObject *context) {
            auto *session = qobject_cast<GMSessionController *>(context);
            // False as well when the user has changed meanwhile, so that a retry does not go out
            // under another user. The promise is finished on either answer, or its caller would
            // wait for ever.
            const bool refreshed = session && session->isCurrentSignIn(signIn) && outcome.succeeded();
            if (refreshed)
                session->storeIdToken(outcome.token);
            promise->addResult(refreshed);
            promise->finish();
        });
    });
    return result;
}

void GMSessionController::verifyApplicationVersion()
{
    // Another token can arrive while the check runs, for instance when the program becomes active;
    // the running check serves both.
    if (m_versionCheckInFlight)
        return;
    firebase::firestore::Firestore *firestore = m_appController ? m_appController->firestore() : nullptr;
    // Without Firestore there is no minimum to read, and the program is admitted.
    if (!firestore) {
        m_versionVerified = true;
        startSession();
        return;
    }

    m_versionCheckInFlight = true;
    const FbHandOver handOver(this);
    const quint64 signIn = m_signInGeneration;
    firestore->Collection("gmr_config").Document("general").Get().OnCompletion(
        [handOver, signIn](const firebase::Future<firebase::firestore::DocumentSnapshot> &done) {
            // A missing document, a missing field or a field that is no text leaves minVersion
            // empty, which admits the program later on.
            QString minVersion;
            QString errorText;
            if (done.error() == 0) {
                const firebase::firestore::DocumentSnapshot *snapshot = done.result();
                if (snapshot && snapshot->exists()) {
                    const firebase::firestore::FieldValue value = snapshot->Get("min_application_version");
                    if (value.is_string())
                        minVersion = QString::fromStdString(value.string_value());
                }
            } else if (done.error_message()) {
                errorText = QString::fromUtf8(done.error_message());
            }
            handOver.post([signIn, minVersion, errorText](QObject *context) {
                if (auto *session = qobject_cast<GMSessionController *>(context))
                    session->onMinimumVersionFetched(signIn, minVersion, errorText);
            });
        });
}

void GMSessionController::onMinimumVersionFetched(quint64 signIn, const QString &minVersion, const QString &errorText)
{
    if (!isCurrentSignIn(signIn))
        return;
    m_versionCheckInFlight = false;
    if (!loggedIn())
        return;
    if (!errorText.isEmpty())
        qCWarning(lcGmr).noquote() << "Minimum version fetch failed, allowing session:" << errorText;

    // Trailing zeros are dropped because 2.1 would otherwise count as older than 2.1.0. An empty
    // or unreadable version is null, and with a null on either side nothing is rejected.
    const QVersionNumber required = QVersionNumber::fromString(minVersion).normalized();
    const QVersionNumber current = QVersionNumber::fromString(QCoreApplication::applicationVersion()).normalized();
    if (!required.isNull() && !current.isNull() && current < required) {
        rejectUnsupportedVersion(minVersion, QStringLiteral("client"));
        return;
    }

    m_versionVerified = true;
    // The login is recorded only now because a rejected version records it as failed instead. The
    // exchange makes sure it is recorded once.
    if (std::exchange(m_pendingLoginActivity, false))
        logActivity(QStringLiteral("login"), {}, true);
    startSession();
}

void GMSessionController::rejectUnsupportedVersion(const QString &requiredVersion, const QString &enforcedBy)
{
    const QString current = QCoreApplication::applicationVersion();
    // True when a login by the user led here, false when none is waiting to be recorded, as after
    // a sign-in that the Auth module restored by itself.
    const bool interactive = std::exchange(m_pendingLoginActivity, false);
    const QVariantMap details{
        {QStringLiteral("required_version"), requiredVersion},
        {QStringLiteral("current_version"), current},
        {QStringLiteral("interactive"), interactive},
        {QStringLiteral("enforced_by"), enforcedBy},
    };
    // Has to come before endSession, as logActivity drops events once the user is signed out.
    if (!m_sessionCreated)
        logActivity(QStringLiteral("login"), details, false);
    endSession(QStringLiteral("version_unsupported"), details);
    emit applicationVersionUnsupported(requiredVersion, current);
}

// May be called again with each token; only the first call has an effect. loggedIn() has been true
// since the sign-in, but its change is announced only here, so bindings follow the admitted
// session.
void GMSessionController::startSession()
{
    if (m_sessionCreated)
        return;
    m_sessionCreated = true;
    emit loggedInChanged();
    emit sessionCreated();
}

void GMSessionController::setSignOutHold(QObject *owner, SignOutHold hold)
{
    // Entries of owners that are gone are swept out on the way. Passing an empty hold therefore
    // just removes the owner's entry.
    m_signOutHolds.removeIf([owner](const auto &entry) { return !entry.first || entry.first == owner; });
    if (owner && hold)
        m_signOutHolds.append({owner, std::move(hold)});
}

void GMSessionController::endSession(const QString &reason, QVariantMap details)
{
    // The end is under way; asking again changes nothing.
    if (m_signOutPending)
        return;
    details.insert(QStringLiteral("reason"), reason);
    // Logged first, while the user is signed in and m_idToken is still set.
    logActivity(QStringLiteral("logout"), details, true);

    m_tokenTimer.stop();
    emit sessionAboutToBeDestroyed();

    // The receivers have closed the open case: its save and its cloud writes are under way, and
    // signed out they would be refused, or sent as whoever signs in next.
    QList<QFuture<void>> work;
    // A copy, since a hold may register or remove holds while the list is walked.
    const auto holds = m_signOutHolds;
    for (const auto &[owner, hold] : holds) {
        if (!owner)
            continue;
        // Finished work is not collected; when nothing else is left, the sign-out happens within
        // this call.
        if (const QFuture<void> held = hold(); !held.isFinished())
            work.append(held);
    }
    if (work.isEmpty()) {
        signOut();
        return;
    }
    m_signOutPending = true;
    const quint64 signIn = m_signInGeneration;
    // Can be called twice, by the finished work and by the time limit. Whichever comes first signs
    // out, which clears the pending flag and raises the generation, so the later call finds
    // nothing to do, even if the next user's sign-out is pending by then.
    const auto finish = [this, signIn] {
        if (m_signOutPending && isCurrentSignIn(signIn))
            signOut();
    };
    auto *watcher = new QFutureWatcher<QList<QFuture<void>>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, finish] {
        watcher->deleteLater();
        finish();
    });
    watcher->setFuture(QtFuture::whenAll(work.begin(), work.end()));
    QTimer::singleShot(gmScaledLimit(signOutLimitMs), this, finish);
}

void GMSessionController::finishPendingSignOut()
{
    if (m_signOutPending)
        signOut();
}

void GMSessionController::signOut()
{
    m_tokenTimer.stop();
    // Cleared before the Auth module signs out: the raised generation drops the answers still on
    // their way, and the notice that follows finds the session already closed.
    clearSessionState();
    CrashReporting::clearUser();
    if (m_auth)
        m_auth->SignOut();
    emitSessionEnd();
    signInAfterSignOut();
}

void GMSessionController::signInAfterSignOut()
{
    // Taken out before use: the Auth module's own notice leads through here again and must not
    // sign in a second time.
    const std::optional<Credentials> next = std::exchange(m_signInAfterSignOut, std::nullopt);
    if (next && !gmShuttingDown())
        signIn(*next);
}

void GMSessionController::clearSessionState()
{
    // The flags below must be reset together with the generation, because dropped answers never
    // reach the handlers that would clear them. m_signInAfterSignOut is left standing, as
    // signInAfterSignOut reads it after this.
    ++m_signInGeneration;
    m_signOutPending = false;
    m_userId.clear();
    m_email.clear();
    m_legacyId.clear();
    m_sessionCreated = false;
    m_versionVerified = false;
    m_versionCheckInFlight = false;
    m_pendingLoginActivity = false;
    m_idToken.clear();
}

// Belongs after clearSessionState, so that receivers reading the user id get the empty one.
void GMSessionController::emitSessionEnd()
{
    emit loggedInChanged();
    emit userIdChanged();
    emit fnameChanged();
    emit lnameChanged();
    emit sessionDestroyed();
}

void GMSessionController::login(const QString &userid, const QString &password)
{
    // The writes the holds wait for were made by the user who left; signed out before they have
    // gone, they would be refused, or sent as the new user.
    if (m_signOutPending) {
        // Another login during the wait replaces this one; the last wins.
        m_signInAfterSignOut = Credentials{userid, password};
        return;
    }
    signIn({userid, password});
}

void GMSessionController::signIn(const Credentials &credentials)
{
    m_email = credentials.email;
    if (!m_auth)
        return;
    const QByteArray email = credentials.email.toUtf8();
    const QByteArray password = credentials.password.toUtf8();

    // The completion may run on an SDK thread after this object is gone (quitting during a
    // sign-in): it reaches the object only through a guarded hand-over.
    const FbHandOver handOver(this);
    m_auth->SignInWithEmailAndPassword(email.constData(), password.constData())
        .OnCompletion([handOver](const firebase::Future<firebase::auth::AuthResult> &done) {
            const int error = done.error();
            if (error == 0) {
                qCDebug(lcGmr) << "Login successful";
                handOver.post([](QObject *context) {
                    if (auto *session = qobject_cast<GMSessionController *>(context))
                        session->onLoginSucceeded();
                });
                return;
            }
            // A wrong password has a text of its own; other errors show the SDK's text followed by
            // the error number.
            const QString message = error == firebase::auth::kAuthErrorWrongPassword
                ? GMSessionController::tr("Password Incorrect")
                : QString::fromUtf8(done.error_message()) + QLatin1Char(' ') + QString::number(error);
            qCDebug(lcGmr).nospace().noquote() << "Login failed: " << message;
            handOver.post([message, code = QString::number(error)](QObject *context) {
                if (auto *session = qobject_cast<GMSessionController *>(context))
                    session->onLoginError(message, code);
            });
        });
}

// Only records the login; the session itself comes from onAuthStateChanged. Otherwise the flag
// leaves the record to the version check.
void GMSessionController::onLoginSucceeded()
{
    // The sign-in's session may have started already: a notice of the Auth module sent before,
    // of the last session's sign-out, can find the new user signed in and start it.
    if (m_sessionCreated && m_versionVerified)
        logActivity(QStringLiteral("login"), {}, true);
    else
        m_pendingLoginActivity = true;
}

void GMSessionController::onLoginError(const QString &message, const QString &code)
{
    if (QMixpanel *client = analyticsClient()) {
        auto *event = new QMixpanelEvent(client);
        event->setEvent(QStringLiteral("Login Error"));
        // The properties take the record's token and id as they are when the properties are set.
        event->setToken(client->token);
        event->setDistinctId(client->distinctId);
        event->setProperties({
            {QStringLiteral("LoginErrorReason"), message},
            {QStringLiteral("FirebaseAuthErrorCode"), code},
        });
        event->setTime(QDateTime::currentSecsSinceEpoch());
        // When the client does not take the event it still belongs to this method, which has to
        // delete it.
        if (!client->insertEvent(event, false, true))
            delete event;
    }
    emit loginFailed(tr("Error: %1").arg(message));
}

void GMSessionController::logout()
{
    endSession(QStringLiteral("user"), {});
}

void GMSessionController::signup(const QString &username, const QString &password, const QString &firstName,
                                 const QString &lastName, const QString &country, const QString &phoneNumber)
{
    firebase::App *app = firebase::App::GetInstance();
    firebase::functions::Functions *functions = app ? firebase::functions::Functions::GetInstance(app) : nullptr;
    if (!functions) {
        emit signupFailed(signupFallbackMessage());
        return;
    }
    // Held in a member so that the reference outlives this method while the call is under way.
    m_signupCallable = functions->GetHttpsCallable("gmr-signup");

    const GMPlatform *platform = GMPlatform::instance();
    const QVariantMap data{
        {QStringLiteral("email"), username},
        {QStringLiteral("password"), password},
        {QStringLiteral("first_name"), firstName},
        {QStringLiteral("last_name"), lastName},
        {QStringLiteral("country"), country},
        {QStringLiteral("phone_number"), phoneNumber},
        {QStringLiteral("client_token"), signupClientToken()},
        {QStringLiteral("device_id"), platform->deviceIdentifier()},
        {QStringLiteral("device_name"), platform->deviceName()},
        {QStringLiteral("device_model"), platform->deviceModel()},
        {QStringLiteral("platform"), platformName()},
        {QStringLiteral("os_version"), osVersionText(QOperatingSystemVersion::current())},
    };
    const FbHandOver handOver(this);
    m_signupCallable.Call(toFirebaseVariant(data))
        .OnCompletion([handOver](const firebase::Future<firebase::functions::HttpsCallableResult> &done) {
            const bool succeeded = done.error() == 0;
            const QString message = done.error_message() ? QString::fromUtf8(done.error_message()) : QString();
            handOver.post([succeeded, message](QObject *context) {
                if (auto *session = qobject_cast<GMSessionController *>(context))
                    session->onSignupFinished(succeeded, message);
            });
        });
}

void GMSessionController::onSignupFinished(bool succeeded, const QString &message)
{
    if (succeeded)
        emit signupSucceeded();
    else
        emit signupFailed(message.isEmpty() ? signupFallbackMessage() : message);
}

void GMSessionController::logActivity(const QString &activity, const QVariantMap &details, bool success)
{
    GMSessionController *session = instance();
    // Static, so callers need no controller at hand; without a signed-in user the event is
    // dropped.
    if (!session || !session->loggedIn())
        return;

    const QJsonObject data{
        {QStringLiteral("event"), activity},
        {QStringLiteral("success"), success},
        {QStringLiteral("details"), QJsonObject::fromVariantMap(details)},
        {QStringLiteral("client"), QJsonObject::fromVariantMap(clientInfo())},
    };
    GMCallable::post(QStringLiteral("gmr-logActivity"), data, session->m_idToken, session, [](QNetworkReply *reply) {
        if (!reply)
            return;
        // The reply, not the session, receives: it is released even when the session ends first.
        connect(reply, &QNetworkReply::finished, reply, [reply] {
            if (reply->error() != QNetworkReply::NoError)
                qCWarning(lcGmr).noquote() << "Activity log failed:" << reply->errorString()
                                           << QString::fromUtf8(reply->readAll());
            reply->deleteLater();
        });
    });
}

void GMSessionController::openWebsite(const QString &nextPath)
{
    if (!m_auth || !m_appController)
        return;
    const firebase::auth::User user = m_auth->current_user();
    if (!user.is_valid())
        return;

    const FbHandOver handOver(this);
    user.GetToken(false).OnCompletion(
        [handOver, base = m_appController->websiteBaseURL(), nextPath](const firebase::Future<std::string> &done) {
            const TokenOutcome outcome = tokenOutcome(done);
            if (!outcome.succeeded())
                return;
            handOver.post([url = handOffUrl(base, outcome.token, nextPath), token = outcome.token](QObject *context) {
                // With the controller gone no browser window is opened any more.
                if (!context)
                    return;
                // A browser that cannot be started makes Qt warn with the whole address.
                const GMSecretMessageGuard guard(token);
                QDesktopServices::openUrl(url);
            });
        });
}

QVariantMap GMSessionController::clientInfo()
{
    return {
        {QStringLiteral("platform"), platformName()},
        {QStringLiteral("os_version"), osVersionText(QOperatingSystemVersion::current())},
        {QStringLiteral("app_version"), QCoreApplication::applicationVersion()},
        {QStringLiteral("device_id"), GMPlatform::instance()->deviceIdentifier()},
    };
}

firebase::Variant GMSessionController::clientInfoVariant()
{
    return toFirebaseVariant(clientInfo());
}

// Qt reports -1 for a part it does not know: 10, 0 and 19045 give "10.0.19045", while 14, -1 and
// -1 give "14".
QString GMSessionController::osVersionText(const QOperatingSystemVersion &version)
{
    QString text = QString::number(version.majorVersion());
    if (version.minorVersion() >= 0)
        text += QLatin1Char('.') + QString::number(version.minorVersion());
    if (version.microVersion() >= 0)
        text += QLatin1Char('.') + QString::number(version.microVersion());
    return text;
}

QString GMSessionController::signupClientToken()
{
    // The moment goes in as UTC with the token's zone beside it, so the computer's own time zone
    // plays no part.
    return GMClientToken::forTime(GMClientToken::key(), QDateTime::fromSecsSinceEpoch(GMClientToken::now(), Qt::UTC),
                                  GMClientToken::tokenZone());
}
