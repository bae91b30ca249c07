#pragma once

#include "firebase/functions/callable_reference.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace firebase::auth {
class Auth;
}

class GMApplicationController;
class QOperatingSystemVersion;

// The signed-in cloud account. A session starts only once the first ID token was obtained and
// the cloud's minimum program version admits this program; the token is kept fresh meanwhile.
class GMSessionController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY loggedInChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    Q_PROPERTY(QString fname READ fname NOTIFY fnameChanged)
    Q_PROPERTY(QString lname READ lname NOTIFY lnameChanged)
    Q_PROPERTY(QString email READ email NOTIFY userIdChanged)
    Q_PROPERTY(QString cloudVersion READ cloudVersion NOTIFY cloudVersionChanged)
    Q_PROPERTY(uint cloudQuota READ cloudQuota NOTIFY cloudQuotaChanged)

public:
    explicit GMSessionController(QObject *parent = nullptr);
    ~GMSessionController() override;

    static GMSessionController *instance();

    bool loggedIn() const;
    QString userId() const;
    QString fname() const;
    QString lname() const;
    QString email() const;
    QString cloudVersion() const;
    uint cloudQuota() const;
    QString legacyId() const;

    Q_INVOKABLE void init(GMApplicationController *appController);
    // The current ID token when it is at hand without waiting, else empty text.
    Q_INVOKABLE QString sessionToken() const;

    // What the end of a session waits for before it signs out: cloud writes under the signed-in
    // user must go out as that user. Called once the end has been announced, when the pages have
    // let go of the open case, a hold gives the work still under way; the sign-out follows once
    // every hold's work has finished, or once as much time has passed as the final save at quit
    // may take. One hold per owner; a later one replaces it, and the hold of an owner that is
    // gone is skipped.
    using SignOutHold = std::function<QFuture<void>()>;
    void setSignOutHold(QObject *owner, SignOutHold hold);
    // A sign-out that still waits for its holds happens now: the program quits. What the holds'
    // writes have not sent stays in the cloud client's queue for their user.
    void finishPendingSignOut();

    // GUI thread, for every sign-in state notification of the Auth module.
    void onAuthStateChanged(firebase::auth::Auth *auth);
    // Fetches a fresh ID token; true when one was obtained.
    QFuture<bool> forceRefreshIdToken();

    // Posts one account event to the cloud's activity log while a user is signed in and the
    // session has an ID token; otherwise the event is dropped. Failures are only logged.
    static void logActivity(const QString &activity, const QVariantMap &details, bool success);

    // Opens a page of the web site in the system browser, signed in as the current user: the
    // page address carries the ID token, so it never goes to the log.
    Q_INVOKABLE void openWebsite(const QString &nextPath);

    // What every request tells the backend about this program, its system and device.
    static QVariantMap clientInfo();
    static firebase::Variant clientInfoVariant();
    // "major[.minor[.micro]]", leaving out the parts the system does not report.
    static QString osVersionText(const QOperatingSystemVersion &version);
    // Today's token for sign-up requests.
    static QString signupClientToken();

public slots:
    // While the last session's sign-out waits for its holds, the sign-in follows that sign-out:
    // the writes of the user who left go out as theirs, never as the next user's.
    void login(const QString &userid, const QString &password);
    void logout();
    // Creates a cloud account; it does not sign the user in.
    void signup(const QString &username, const QString &password, const QString &firstName,
                const QString &lastName, const QString &country, const QString &phoneNumber);

signals:
    void sessionAboutToBeDestroyed();
    void sessionDestroyed();
    void sessionCreated();
    void loggedInChanged();
    void userIdChanged();
    void fnameChanged();
    void lnameChanged();
    void cloudVersionChanged();
    void cloudQuotaChanged();
    void loginFailed(const QString &errorMessage);
    void idTokenRefreshed();
    void applicationVersionUnsupported(const QString &requiredVersion, const QString &currentVersion);
    void signupSucceeded();
    void signupFailed(const QString &errors);

private:
    struct Credentials
    {
        QString email;
        QString password;
    };

    void signIn(const Credentials &credentials);
    // Starts the sign-in that waited for the sign-out, unless the program quits.
    void signInAfterSignOut();
    bool isCurrentSignIn(quint64 signIn) const;
    void fetchIdToken(bool forceRefresh);
    void onIdTokenResult(quint64 signIn, int error, const QString &token, const QString &message);
    void storeIdToken(const QString &token);
    void verifyApplicationVersion();
    void onMinimumVersionFetched(quint64 signIn, const QString &minVersion, const QString &errorText);
    void rejectUnsupportedVersion(const QString &requiredVersion, const QString &enforcedBy);
    void startSession();
    void endSession(const QString &reason, QVariantMap details);
    // The end's last steps: the state goes, the Auth module signs out, the end is announced.
    void signOut();
    void clearSessionState();
    void emitSessionEnd();
    void onLoginSucceeded();
    void onLoginError(const QString &message, const QString &code);
    void onSignupFinished(bool succeeded, const QString &message);

    GMApplicationController *m_appController = nullptr;
    firebase::auth::Auth *m_auth = nullptr;
    QString m_userId;
    QString m_email;
    QString m_idToken;
    QString m_legacyId;
    // Counts sign-ins and sign-outs: a token or version answer counts only for the sign-in
    // that asked for it, never for a later user.
    quint64 m_signInGeneration = 0;
    QTimer m_tokenTimer{this};
    firebase::functions::HttpsCallableReference m_signupCallable;
    // A sign-in by the user succeeded whose session has not started yet: its start records it.
    bool m_pendingLoginActivity = false;
    bool m_sessionCreated = false;
    bool m_versionVerified = false;
    bool m_versionCheckInFlight = false;
    QList<std::pair<QPointer<QObject>, SignOutHold>> m_signOutHolds;
    // The end was announced and the sign-out waits for the holds' work.
    bool m_signOutPending = false;
    // A sign-in asked for meanwhile; it starts once the sign-out is done.
    std::optional<Credentials> m_signInAfterSignOut;
};
