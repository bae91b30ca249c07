/*
 * Sets up a two-user cloud backend for a test and turns what its listeners and futures deliver
 * into values a test can compare. The fixture opens the backend on a temporary folder, signs both
 * devices in and closes the backend again when it is destroyed. Code that acts for a particular
 * user makes that user's device current first. The recorder hands out callbacks that append text
 * lines to one list guarded by a mutex, and tests read copies of that list.
 */
#pragma once

#include "firebase/app.h"
#include "firebase/auth.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A fresh backend with two signed-in devices: ada on the first (current), bob on the second.
class CloudFixture
{
public:
    CloudFixture()
    {
        m_backend = localcloud::Backend::open(m_folder.path());
        adaUid = m_backend->addUser(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
        bobUid = m_backend->addUser(QStringLiteral("bob@example.com"), QStringLiteral("correct horse"));
        QVERIFY2(!adaUid.isEmpty() && !bobUid.isEmpty(), "the backend did not store the users");
        ada = m_backend->currentDevice();
        bob = m_backend->addDevice();
        app = firebase::App::Create();
        firestore = firebase::firestore::Firestore::GetInstance(app);
        // The order matters: each sign-in leaves its device current, so ada comes last to be the
        // current one when the test starts.
        signIn(bob, "bob@example.com");
        signIn(ada, "ada@example.com");
    }

    // The destructor body runs before the members are destroyed, so the backend is closed while
    // its folder still exists on disk.
    ~CloudFixture()
    {
        // Closing ends the backend's own work first, delayed answers included.
        localcloud::Backend::close();
        localcloud::Backend::waitIdle(5000);
    }

    localcloud::Backend *backend() const { return m_backend; }
    QString folder() const { return m_folder.path(); }

    // Signs the device in and leaves it current.
    static void signIn(localcloud::Device *device, const char *email)
    {
        // The auth calls below name no device, so the switch has to come before them.
        device->makeCurrent();
        auto *auth = firebase::auth::Auth::GetAuth(firebase::App::GetInstance());
        const auto future = auth->SignInWithEmailAndPassword(email, "correct horse");
        QTRY_COMPARE(future.status(), firebase::kFutureStatusComplete);
        QVERIFY2(future.error() == 0, qPrintable(QStringLiteral("%1 could not sign in: error %2, %3")
                                                     .arg(QLatin1String(email))
                                                     .arg(future.error())
                                                     .arg(QString::fromUtf8(future.error_message()))));
    }

    firebase::App *app = nullptr;
    firebase::firestore::Firestore *firestore = nullptr;
    localcloud::Device *ada = nullptr;
    localcloud::Device *bob = nullptr;
    QString adaUid;
    QString bobUid;

private:
    QTemporaryDir m_folder;
    localcloud::Backend *m_backend = nullptr;
};

// Waits for a layer future and returns it completed.
template<typename T>
T finished(const T &future)
{
    // On failure the macro returns without a value, which a function returning T cannot do, so it
    // runs inside a lambda. After 10 seconds the test is marked as failed and the future is handed
    // back as it stands.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(future.status(), firebase::kFutureStatusComplete, 10000); }();
    return future;
}

// A short text of one field value, for comparing what listeners saw.
inline QString describe(const firebase::firestore::FieldValue &value)
{
    using firebase::firestore::FieldValue;
    switch (value.type()) {
    case FieldValue::Type::kNull:
        return QStringLiteral("null");
    case FieldValue::Type::kInteger:
        return QString::number(value.integer_value());
    case FieldValue::Type::kString:
        return QString::fromStdString(value.string_value());
    case FieldValue::Type::kTimestamp:
        // The time itself is left out, so expected lines do not depend on the clock.
        return QStringLiteral("time");
    default:
        return QStringLiteral("other");
    }
}

// Records what a document or query listener heard, one line per event: "error N", or the
// field "v" of each document ("-" when missing) followed by " pending" and " cache" flags.
class Recorder
{
public:
    // The callback holds a pointer to this recorder, which must therefore outlive the listener's
    // registration.
    firebase::firestore::DocumentReference::Listener forDocument()
    {
        return [this](const firebase::firestore::DocumentSnapshot &snapshot, firebase::firestore::Error error,
                      const std::string &) {
            if (error != firebase::firestore::kErrorOk)
                return add(QStringLiteral("error %1").arg(error));
            QString line = snapshot.exists() ? describe(snapshot.Get("v")) : QStringLiteral("-");
            add(line + flags(snapshot.metadata()));
        };
    }

    firebase::firestore::Query::Listener forQuery()
    {
        // Queries list document ids instead of field values: documents a and b, read from the
        // cache with a write pending, give "[a,b] pending cache", and an empty result starts with
        // "[]".
        return [this](const firebase::firestore::QuerySnapshot &snapshot, firebase::firestore::Error error,
                      const std::string &) {
            if (error != firebase::firestore::kErrorOk)
                return add(QStringLiteral("error %1").arg(error));
            QStringList ids;
            for (const auto &document : snapshot.documents())
                ids.append(QString::fromStdString(document.id()));
            add(QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']') + flags(snapshot.metadata()));
        };
    }

    QStringList lines() const
    {
        // The copy is made under the lock, so a caller can go through it while listeners keep
        // adding lines.
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    qsizetype count() const { return lines().size(); }

private:
    static QString flags(const firebase::firestore::SnapshotMetadata &metadata)
    {
        return QString(metadata.has_pending_writes() ? QStringLiteral(" pending") : QString())
            + (metadata.is_from_cache() ? QStringLiteral(" cache") : QString());
    }

    void add(const QString &line)
    {
        QMutexLocker lock(&m_mutex);
        m_lines.append(line);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
};
