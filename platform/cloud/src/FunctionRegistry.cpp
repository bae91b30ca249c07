/*
 * Keeps named handlers in memory and a log of the calls made to them in the store. A call looks
 * its handler up, runs it and then writes a row with the name, the user, the data and the reply's
 * code; an unknown name is answered with an error and logged as well. The mutex guards only the
 * handlers, while database work goes through the store.
 */
#include "localcloud/FunctionRegistry.h"

#include "firebase/functions/common.h"
#include "localcloud/Store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

namespace localcloud {

namespace {

Q_LOGGING_CATEGORY(lcFunctions, "localcloud.functions")

// Passwords in a call's data are replaced before the call is logged.
QJsonValue withoutSecrets(const QJsonValue &data)
{
    if (!data.isObject())
        return data;
    QJsonObject object = data.toObject();
    if (object.contains(QLatin1String("password")))
        object.insert(QLatin1String("password"), QStringLiteral("(not logged)"));
    return object;
}

QByteArray jsonText(const QJsonValue &value)
{
    // A document holds only objects and arrays; any other value is wrapped.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

// Undoes jsonText: the value 5 is stored as [5] and comes back as element 0. Text that does not
// parse gives an empty array, and so an undefined value.
QJsonValue fromJsonText(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).array().at(0);
}

} // namespace

FunctionRegistry::FunctionRegistry(Store &store)
    : m_store(store)
{
    m_store.run([](QSqlDatabase &database) {
        QSqlQuery query(database);
        // IF NOT EXISTS lets a registry open on a store that already has the table and keeps its
        // rows. The rising id is what callLog sorts by.
        query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS function_calls (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                  " name TEXT NOT NULL, uid TEXT, data TEXT NOT NULL, code INTEGER NOT NULL)"));
    });
}

void FunctionRegistry::registerFunction(const QString &name, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // Registering a name again replaces its earlier handler.
    m_handlers.insert(name, std::move(handler));
}

bool FunctionRegistry::contains(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_handlers.contains(name);
}

CallableReply FunctionRegistry::call(const CallableCall &call)
{
    // The handler is copied out under the lock and run without it, so a slow handler blocks no
    // other call and a handler may use the registry itself.
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // An unknown name gives an empty handler, which the next statement turns into the
        // not-found reply.
        handler = m_handlers.value(call.name);
    }
    const CallableReply reply = handler
        ? handler(call)
        : CallableReply::failure(firebase::functions::kErrorNotFound, QStringLiteral("Function not found."));
    // Logging comes after the handler because the row holds its code. A row that cannot be written
    // leaves the reply as it is.
    log(call, reply.code);
    return reply;
}

void FunctionRegistry::log(const CallableCall &call, int code)
{
    m_store.commit([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("INSERT INTO function_calls (name, uid, data, code) VALUES (?, ?, ?, ?)"));
        query.addBindValue(call.name);
        query.addBindValue(call.uid);
        query.addBindValue(QString::fromUtf8(jsonText(withoutSecrets(call.data))));
        query.addBindValue(code);
        if (query.exec())
            return true;
        qCWarning(lcFunctions) << "Cannot log a call of" << call.name << query.lastError().text();
        return false;
    });
}

QList<FunctionRegistry::LoggedCall> FunctionRegistry::callLog(const QString &name) const
{
    QList<LoggedCall> calls;
    m_store.run([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        // An empty name selects the calls of all functions.
        if (name.isEmpty()) {
            query.prepare(QStringLiteral("SELECT name, uid, data, code FROM function_calls ORDER BY id"));
        } else {
            query.prepare(QStringLiteral("SELECT name, uid, data, code FROM function_calls"
                                         " WHERE name = ? ORDER BY id"));
            query.addBindValue(name);
        }
        // A failed query leaves the list empty, just as when nothing was logged.
        if (!query.exec())
            return;
        while (query.next()) {
            calls.append({query.value(0).toString(), query.value(1).toString(),
                          fromJsonText(query.value(2).toString().toUtf8()), query.value(3).toInt()});
        }
    });
    return calls;
}

} // namespace localcloud
