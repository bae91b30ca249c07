/*
 * Implements the callable functions the local backend offers by itself and registers them by name.
 * The handlers get their data from the call and work on the backend's users, documents and files,
 * answering with a result or a functions error code. Sign-up depends on a client token key that is
 * set separately under a mutex, since calls may read it from another thread.
 */
#include "localcloud/BuiltinFunctions.h"

#include "firebase/functions/common.h"
#include "localcloud/Backend.h"
#include "localcloud/ClientToken.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"

#include <QJsonObject>

namespace localcloud {

namespace fn = firebase::functions;

namespace {

constexpr int minimumPasswordLength = 8;

CallableReply logActivity(const CallableCall &)
{
    // The registry's call log is the record.
    return {0, {}, QJsonObject()};
}

CallableReply detectFaceLandmarks(const CallableCall &)
{
    return CallableReply::failure(fn::kErrorUnimplemented,
                                  QStringLiteral("Face landmark detection is not available: "
                                                 "the local backend has no landmark model."));
}

} // namespace

BuiltinFunctions::BuiltinFunctions(Backend &backend)
    : m_backend(backend)
{
}

void BuiltinFunctions::setClientTokenKey(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_clientTokenKey = key;
}

QString BuiltinFunctions::clientTokenKey() const
{
    std::lock_guard lock(m_mutex);
    return m_clientTokenKey;
}

void BuiltinFunctions::registerAll(FunctionRegistry &registry)
{
    // The handler captures this, so the object must outlive the registry's use of it.
    registry.registerFunction(QStringLiteral("gmr-signup"), [this](const CallableCall &call) {
        const QJsonObject data = call.data.toObject();
        const QString key = clientTokenKey();
        // Taken from the backend's clock, so a clock set with setClock() also decides which client
        // token is accepted.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(m_backend.now(), Qt::UTC);
        // Until a key has been set, sign-up is refused whatever token the call carries.
        if (key.isEmpty() || data.value(QLatin1String("client_token")).toString() != ClientToken::forTime(key, now))
            return CallableReply::failure(fn::kErrorPermissionDenied, QStringLiteral("Invalid client token"));
        const QString email = data.value(QLatin1String("email")).toString();
        const QString password = data.value(QLatin1String("password")).toString();
        // QString::size() counts UTF-16 units, so a character outside the basic plane counts as
        // two.
        if (password.size() < minimumPasswordLength)
            return CallableReply::failure(fn::kErrorInvalidArgument,
                                          QStringLiteral("Password must be at least 8 characters"));
        // Answers a known email before addUser() spends time on hashing.
        if (m_backend.userByEmail(email))
            return CallableReply::failure(fn::kErrorAlreadyExists, QStringLiteral("Email already in use"));
        const QString uid = m_backend.addUser(email, password);
        // addUser() returns an empty uid when its insert fails, for instance because of a database
        // constraint; the caller gets the same answer as for a known email.
        if (uid.isEmpty())
            return CallableReply::failure(fn::kErrorAlreadyExists, QStringLiteral("Email already in use"));
        return CallableReply{0, {}, QJsonObject{{QStringLiteral("uid"), uid}}};
    });
    registry.registerFunction(QStringLiteral("gmr-logActivity"), logActivity);
    registry.registerFunction(QStringLiteral("gmr-detectFaceLandmarks"), detectFaceLandmarks);
    registry.registerFunction(QStringLiteral("gmr-deleteCase"), [this](const CallableCall &call) {
        if (call.uid.isEmpty())
            return CallableReply::failure(fn::kErrorUnauthenticated, QStringLiteral("User is not signed in."));
        const QString caseId = call.data.toObject().value(QLatin1String("caseId")).toString();
        // A slash would add path levels: "a/b" would address gmr_cases/a/b instead of a document
        // directly in gmr_cases.
        if (caseId.isEmpty() || caseId.contains(QLatin1Char('/')))
            return CallableReply::failure(fn::kErrorInvalidArgument, QStringLiteral("A case id is required."));
        const QString casePath = QStringLiteral("gmr_cases/%1").arg(caseId);
        const std::optional<firebase::firestore::MapFieldValue> caseDocument = m_backend.documents().document(casePath);
        if (!caseDocument)
            return CallableReply::failure(fn::kErrorNotFound, QStringLiteral("There is no such case."));
        const auto owner = caseDocument->find("owner_uid");
        // Compares typed field values, so an owner_uid that is not a string differs from the
        // caller's uid and is refused.
        if (owner != caseDocument->end() && owner->second != firebase::firestore::FieldValue::String(call.uid.toStdString()))
            return CallableReply::failure(fn::kErrorPermissionDenied, QStringLiteral("The case belongs to another user."));
        // Runs only after the checks, as nothing here restores removed documents.
        m_backend.documents().removeTree(casePath);
        // Files lie one level deeper than documents, under the caller's uid: case c1 of user u1
        // has the document gmr_cases/c1 and the files gmr_cases/u1/c1.
        m_backend.files().removeTree(QStringLiteral("gmr_cases/%1/%2").arg(call.uid, caseId));
        return CallableReply{0, {}, QJsonObject()};
    });
}

} // namespace localcloud
