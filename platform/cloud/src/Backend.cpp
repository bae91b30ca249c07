/*
 * Builds the local backend from its services over one data folder and keeps the process' current
 * instance. The database store is made before the parts that work through it: the signing key, the
 * files and the function registry. Opening, closing and looking up the current backend share a
 * registry under a mutex, and a replaced or closed backend is destroyed only after that mutex is
 * released. The idle and quiet waits pump the calling thread's events until the work on layer
 * threads has settled.
 */
#include "localcloud/Backend.h"

#include "localcloud/BuiltinFunctions.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/PasswordHash.h"
#include "localcloud/ServiceTasks.h"
#include "localcloud/Store.h"
#include "localcloud/TokenSigner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QLoggingCategory>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>

#include <openssl/rand.h>

#include <utility>

Q_LOGGING_CATEGORY(lcBackend, "glimora.localcloud.backend")

namespace localcloud {

namespace {

// The mutex guards both the folder and the owning pointer. It protects the lookup only: a raw
// pointer handed out by current() stays valid until open() or close() replaces that backend.
struct Registry
{
    QMutex mutex;
    QString dataFolder;
    std::unique_ptr<Backend> current;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Counts the queued calls and timer events that objects of its thread receive.
class QueuedCallCounter : public QObject
{
public:
    int count = 0;

protected:
    // Installed on the application object, the filter sees events before their receivers do.
    // Returning false passes them on, so counting does not change what is delivered.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall || event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

} // namespace

Backend::Backend(QString folder)
    : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
    m_store = std::make_unique<Store>(QDir(m_folder).filePath(QStringLiteral("backend.sqlite")));
    m_signer = std::make_unique<TokenSigner>(signingKey());
    m_faults = std::make_unique<Faults>();
    m_gates = std::make_unique<HoldGates>();
    m_tasks = std::make_unique<ServiceTasks>();
    m_documents = std::make_unique<DocumentEngine>(*this);
    m_files = std::make_unique<FileStore>(m_folder, *m_store);
    m_functions = std::make_unique<FunctionRegistry>(*m_store);
    m_builtins = std::make_unique<BuiltinFunctions>(*this);
    m_builtins->registerAll(*m_functions);
    // Comes last because addDevice() reports the device to m_documents. This first device has
    // index 0 and stays current until setCurrentDevice() picks another.
    m_currentDevice = addDevice();
}

Backend::~Backend()
{
    // The services' work refers to the devices and files, so it ends first; held calls are let
    // through and delayed ones answered at once.
    m_tasks->close();
    // Must precede waitForAll(): a task still held at a gate would not end, and the wait would not
    // return.
    m_gates->releaseAll();
    m_tasks->waitForAll();
    // Reset by hand once no task runs, so the engine goes while the devices it was told of still
    // exist.
    m_documents.reset();
}

bool Backend::waitIdle(int timeoutMs)
{
    return LayerThreads::waitIdle(timeoutMs);
}

bool Backend::isQuiet()
{
    // Meanwhile calls may come to wait at a gate, but none leaves one: only the calling thread
    // releases them. Counted first, the waiting calls then match the unfinished tasks only when
    // every one of those waits.
    const Backend *backend = current();
    // With three unfinished tasks and two waiting calls one task is still working, so the layer is
    // not quiet; with three of each it is. Without a backend the count is 0, and quiet means no
    // unfinished task.
    const int waiting = backend ? backend->gates().waiting() : 0;
    return LayerThreads::unfinishedTasks() == waiting;
}

bool Backend::waitQuiet(int timeoutMs)
{
    // Lives on the stack: Qt drops an event filter when the filter object is destroyed, so each
    // return path uninstalls it.
    QueuedCallCounter handled;
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(&handled);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A hand-over that a call posts precedes the call's end, so once the layer is quiet,
        // a round that handles nothing leaves nothing behind.
        const bool quiet = isQuiet();
        handled.count = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (quiet && handled.count == 0)
            return true;
        // Tested after a full round, so even a timeout of 0 handles the pending events once and
        // can succeed.
        if (deadline.hasExpired())
            return false;
        // Blocks for at most a millisecond instead of spinning while tasks run. When only events
        // were handled, the next round starts at once.
        if (!quiet)
            LayerThreads::pool()->waitForDone(1);
    }
}

void Backend::setClientTokenKey(const QString &key)
{
    m_builtins->setClientTokenKey(key);
}

QByteArray Backend::signingKey()
{
    // Made once per backend, at random, and kept with its data.
    QByteArray key;
    // Lookup and insert share one transaction, so no other store call can add a key between them.
    m_store->commit([&key](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("SELECT value FROM settings WHERE name = 'token_key'"));
        if (query.exec() && query.next()) {
            key = query.value(0).toByteArray();
            return true;
        }
        QByteArray created(32, Qt::Uninitialized);
        // Fills the uninitialized bytes; a result other than 1 means failure, and returning false
        // leaves the transaction uncommitted.
        if (RAND_bytes(reinterpret_cast<unsigned char *>(created.data()), int(created.size())) != 1)
            return false;
        query.prepare(QStringLiteral("INSERT INTO settings (name, value) VALUES ('token_key', ?)"));
        query.addBindValue(created);
        if (!query.exec())
            return false;
        key = created;
        return true;
    });
    return key;
}

Device *Backend::currentDevice() const
{
    std::lock_guard lock(m_deviceMutex);
    return m_currentDevice;
}

Device *Backend::addDevice()
{
    Device *device = nullptr;
    {
        std::lock_guard lock(m_deviceMutex);
        // The index is the size before the insertion: 0 for the first device, 1 for the second.
        // Held by unique_ptr, a device keeps its address when the vector grows.
        m_devices.push_back(std::make_unique<Device>(this, int(m_devices.size())));
        device = m_devices.back().get();
    }
    // Called after the lock is released, so the engine may ask for the current device from here.
    m_documents->deviceAdded(device);
    return device;
}

void Backend::setCurrentDevice(Device *device)
{
    std::lock_guard lock(m_deviceMutex);
    // A null device or one of another backend is ignored, and the current device stays as it was.
    if (device && device->backend() == this)
        m_currentDevice = device;
}

qint64 Backend::now() const
{
    std::lock_guard lock(m_clockMutex);
    // The clock runs under the lock, so it must not call now() or setClock() itself. The result is
    // in seconds since the epoch; an empty clock falls back to system time.
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void Backend::setClock(std::function<qint64()> clock)
{
    std::lock_guard lock(m_clockMutex);
    m_clock = std::move(clock);
}

QString Backend::addUser(const QString &email, const QString &password, const QVariant &legacyId)
{
    // The Id128 form has 32 hex digits without braces or dashes; the first 28 become the uid.
    const QString uid = QUuid::createUuid().toString(QUuid::Id128).left(28);
    const QByteArray salt = PasswordHash::newSalt();
    // Derived before the commit, so the slow hashing does not occupy the store's thread.
    const QByteArray hash = PasswordHash::derive(password, salt);
    const bool added = m_store->commit([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("INSERT INTO users (uid, email, salt, hash, legacy_id, legacy_id_is_number)"
                                     " VALUES (?, ?, ?, ?, ?, ?)"));
        query.addBindValue(uid);
        query.addBindValue(email);
        query.addBindValue(salt);
        query.addBindValue(hash);
        // The id is stored as text with a flag for its type: the number 42 and the string "42"
        // both become "42", and the flag lets userByEmail() restore the right one. An invalid
        // variant is stored as NULL.
        query.addBindValue(legacyId.isValid() ? legacyId.toString() : QVariant());
        query.addBindValue(legacyId.typeId() == QMetaType::Int || legacyId.typeId() == QMetaType::LongLong
                           || legacyId.typeId() == QMetaType::UInt || legacyId.typeId() == QMetaType::ULongLong);
        if (query.exec())
            return true;
        qCWarning(lcBackend) << "Cannot add a user:" << query.lastError().text();
        return false;
    });
    return added ? uid : QString();
}

std::optional<Backend::User> Backend::userByEmail(const QString &email) const
{
    std::optional<User> user;
    // run() waits for the work, so capturing locals by reference is sound. A failed query and an
    // unknown email both leave user empty, but only the failure is logged.
    m_store->run([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("SELECT uid, email, salt, hash, legacy_id, legacy_id_is_number"
                                     " FROM users WHERE email = ?"));
        query.addBindValue(email);
        if (!query.exec()) {
            qCWarning(lcBackend) << "Cannot look up a user:" << query.lastError().text();
            return;
        }
        if (!query.next())
            return;
        QVariant legacyId = query.value(4);
        if (!legacyId.isNull() && query.value(5).toBool())
            legacyId = legacyId.toLongLong();
        else if (!legacyId.isNull())
            legacyId = legacyId.toString();
        else
            legacyId = QVariant();
        user = User{query.value(0).toString(), query.value(1).toString(), query.value(2).toByteArray(),
                    query.value(3).toByteArray(), legacyId};
    });
    return user;
}

void Backend::setDataFolder(const QString &folder)
{
    QMutexLocker lock(&registry().mutex);
    registry().dataFolder = folder;
}

QString Backend::defaultFolder()
{
    QMutexLocker lock(&registry().mutex);
    const QString root = registry().dataFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : registry().dataFolder;
    return QDir(root).filePath(QStringLiteral("localcloud"));
}

Backend *Backend::current()
{
    QMutexLocker lock(&registry().mutex);
    return registry().current.get();
}

Backend *Backend::openDefault()
{
    if (Backend *open = current())
        return open;
    return Backend::open(defaultFolder());
}

Backend *Backend::open(const QString &folder)
{
    auto backend = std::make_unique<Backend>(folder);
    Backend *opened = backend.get();
    // Declared outside the locked block so that the old backend's destructor, which waits for its
    // tasks, runs after the mutex is free.
    std::unique_ptr<Backend> previous;
    {
        QMutexLocker lock(&registry().mutex);
        previous = std::exchange(registry().current, std::move(backend));
    }
    return opened;
}

void Backend::close()
{
    // The backend ends outside the lock: its last work may call back into code that asks for
    // the current backend, and closing waits for that work.
    std::unique_ptr<Backend> closing;
    {
        QMutexLocker lock(&registry().mutex);
        // Moving leaves the registry's pointer null, so current() returns null while the backend
        // shuts down.
        closing = std::move(registry().current);
    }
}

} // namespace localcloud
