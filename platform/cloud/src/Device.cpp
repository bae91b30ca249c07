/*
 * Holds the online state and the signed-in user of one numbered device, guarded by one mutex, and
 * tells the document engine when either changes. The sign-in is also kept in the store under the
 * device's number, and the constructor reads it back. The engine is told after the mutex is
 * released, because its refresh calls back into isOnline and signIn.
 */
#include "localcloud/Device.h"

#include "localcloud/Backend.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Store.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcDevice, "glimora.localcloud.device")

namespace localcloud {

namespace {

// The id is stored as text, so this flag is what lets restoreSignIn give back its type: the number
// 42 returns as a number, the string "42" as a string.
bool isLegacyIdNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
        || type == QMetaType::ULongLong;
}

} // namespace

Device::Device(Backend *backend, int number)
    : m_backend(backend)
    , m_number(number)
{
    restoreSignIn();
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
        // Only a different uid is stored and announced; a new token for the same user just
        // replaces the copy in memory.
        userChanged = m_signIn.uid != signIn.uid;
        m_signIn = std::move(signIn);
    }
    if (!userChanged)
        return;
    // The parameter has been moved from, so the new value is read back through the locked getter.
    storeSignIn(this->signIn());
    m_backend->documents().connectionChanged(this);
}

void Device::storeSignIn(const SignIn &signIn) const
{
    m_backend->store().commit([this, &signIn](QSqlDatabase &database) {
        QSqlQuery query(database);
        if (signIn.isValid()) {
            query.prepare(QStringLiteral("INSERT OR REPLACE INTO sign_ins (device, uid, email, legacy_id,"
                                         " legacy_id_is_number) VALUES (?, ?, ?, ?, ?)"));
            query.addBindValue(m_number);
            query.addBindValue(signIn.uid);
            query.addBindValue(signIn.email);
            // An id that is not set is stored as NULL, which restoreSignIn leaves unset.
            query.addBindValue(signIn.legacyId.isValid() ? signIn.legacyId.toString() : QVariant());
            query.addBindValue(isLegacyIdNumber(signIn.legacyId));
        } else {
            query.prepare(QStringLiteral("DELETE FROM sign_ins WHERE device = ?"));
            query.addBindValue(m_number);
        }
        if (query.exec())
            return true;
        qCWarning(lcDevice) << "Cannot store the sign-in of device" << m_number << ":"
                            << query.lastError().text();
        return false;
    });
}

// Runs from the constructor, so it fills m_signIn without the lock and does not notify the engine.
// The token is not among the stored columns.
void Device::restoreSignIn()
{
    m_backend->store().run([this](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("SELECT uid, email, legacy_id, legacy_id_is_number FROM sign_ins"
                                     " WHERE device = ?"));
        query.addBindValue(m_number);
        if (!query.exec()) {
            qCWarning(lcDevice) << "Cannot read the sign-in of device" << m_number << query.lastError().text();
            return;
        }
        if (!query.next())
            return;
        m_signIn.uid = query.value(0).toString();
        m_signIn.email = query.value(1).toString();
        const QVariant legacyId = query.value(2);
        if (!legacyId.isNull())
            m_signIn.legacyId =
                query.value(3).toBool() ? QVariant(legacyId.toLongLong()) : QVariant(legacyId.toString());
    });
}

void Device::clearSignIn()
{
    setSignIn({});
}

} // namespace localcloud
