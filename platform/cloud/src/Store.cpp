/*
 * Keeps one SQLite connection on a thread of its own and lends it to callers as a function
 * argument. run() carries work to that thread and blocks until it is done, and commit() adds a
 * transaction on top. The constructor opens the database and creates the tables through run(), and
 * the destructor closes it the same way before it stops the thread, because Qt wants a connection
 * used on the thread that made it.
 */
#include "localcloud/Store.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

Q_LOGGING_CATEGORY(lcStore, "glimora.localcloud.store")

namespace localcloud {

class Store::Worker : public QObject
{
public:
    // Unique per store, so that two stores in one process do not replace each other in Qt's global
    // list of connections.
    QString connectionName = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

namespace {

const char *const schema[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=FULL",
    "CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value BLOB NOT NULL)",
    ("CREATE TABLE IF NOT EXISTS users (uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
     " salt BLOB NOT NULL, hash BLOB NOT NULL, legacy_id TEXT, legacy_id_is_number INTEGER NOT NULL DEFAULT 0)"),
    // Who is signed in on each device, so that a restarted program finds its user again. No
    // token: a restored sign-in gets a new one when it is first asked for.
    ("CREATE TABLE IF NOT EXISTS sign_ins (device INTEGER PRIMARY KEY, uid TEXT NOT NULL, email TEXT NOT NULL,"
     " legacy_id TEXT, legacy_id_is_number INTEGER NOT NULL DEFAULT 0)"),
};

} // namespace

Store::Store(const QString &databaseFile)
    : m_thread(std::make_unique<QThread>())
    , m_worker(new Worker)
{
    m_thread->setObjectName(QStringLiteral("localcloud store"));
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    // The connection does not exist yet, so the handle run() passes in is invalid and goes unused.
    // Capturing databaseFile by reference works because run() blocks.
    run([this, &databaseFile](QSqlDatabase &) {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_worker->connectionName);
        database.setDatabaseName(databaseFile);
        if (!database.open()) {
            qCCritical(lcStore) << "Cannot open the backend database:" << database.lastError().text();
            return;
        }
        QSqlQuery query(database);
        for (const char *statement : schema) {
            if (!query.exec(QString::fromLatin1(statement))) {
                qCCritical(lcStore) << "Cannot prepare the backend database:" << query.lastError().text();
                return;
            }
        }
        m_open = true;
    });
}

Store::~Store()
{
    run([this](QSqlDatabase &database) {
        database.close();
        // The handle must be dropped first: removeDatabase() expects that no QSqlDatabase still
        // refers to the connection.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_worker->connectionName);
    });
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

void Store::run(const std::function<void(QSqlDatabase &database)> &work)
{
    const auto onStoreThread = [this, &work] {
        // With false, a database that failed to open is not opened again on each call.
        QSqlDatabase database = QSqlDatabase::database(m_worker->connectionName, false);
        work(database);
    };
    // A blocking call queued to the current thread would deadlock, so nested work runs directly.
    if (QThread::currentThread() == m_thread.get())
        onStoreThread();
    else
        QMetaObject::invokeMethod(m_worker, onStoreThread, Qt::BlockingQueuedConnection);
}

bool Store::commit(const std::function<bool(QSqlDatabase &database)> &work)
{
    bool committed = false;
    run([&work, &committed](QSqlDatabase &database) {
        if (!database.transaction()) {
            qCWarning(lcStore) << "Cannot begin a transaction:" << database.lastError().text();
            return;
        }
        // A false from work undoes its changes and makes commit() return false, just as a failed
        // begin does.
        if (!work(database)) {
            database.rollback();
            return;
        }
        committed = database.commit();
        if (!committed) {
            qCWarning(lcStore) << "Cannot commit a transaction:" << database.lastError().text();
            database.rollback();
        }
    });
    return committed;
}

} // namespace localcloud
