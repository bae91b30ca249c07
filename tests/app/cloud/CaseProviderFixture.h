#pragma once

#include "../../platform/cloud/CloudTestSupport.h"
#include "cloud/SyncOutbox.h"
#include "GMCpuPool.h"
#include "gallery/CaseGalleryModel.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/Faults.h"
#include "localcloud/HoldGates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QSaveFile>
#include <QSemaphore>
#include <QString>
#include <QTest>
#include <QThreadPool>
#include <QUuid>

#include <memory>
#include <utility>

// What the cloud case provider's test suites share: the case under test and its paths, and
// helpers to wait for futures, count log lines and hold the CPU pool.
namespace caseprovidertest {

using firebase::firestore::FieldValue;

inline const QString userId = QStringLiteral("ada-uid");
inline const QString caseId = QStringLiteral("{6a0c1c4e-2f4b-4e57-9d1b-3b8a3c1e2f10}");
inline const QUuid sceneA = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
inline const QUuid sceneB = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));

inline QString casePath()
{
    return QStringLiteral("gmr_cases/") + caseId;
}

inline QString scenePath(const QUuid &sceneId)
{
    return casePath() + QStringLiteral("/scenes/") + sceneId.toString();
}

inline QString caseCacheFolder()
{
    return CaseGalleryModel::rootPath() + u'/' + caseId;
}

inline void writeCaseCacheFile(const QString &relativePath, const QByteArray &bytes)
{
    const QString path = caseCacheFolder() + u'/' + relativePath;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

// Undoes what a test did to the cloud's behaviour and waits until its work has settled.
inline void settleCloud()
{
    localcloud::Backend *backend = localcloud::Backend::current();
    backend->gates().releaseAll();
    backend->faults().clear();
    backend->currentDevice()->setOnline(true);
    QVERIFY(localcloud::Backend::waitIdle(10000));
}

// Opens the backend in folder and the default app, signs the user in on this device and on a
// second device, and returns the second; the calls of the process stay with this device.
inline localcloud::Device *openTwoDeviceBackend(const QString &folder, std::unique_ptr<firebase::App> &app)
{
    localcloud::Backend *backend = localcloud::Backend::open(folder);
    app.reset(firebase::App::Create());
    cloudtest::signInAs(userId);
    localcloud::Device *self = backend->currentDevice();
    localcloud::Device *other = backend->addDevice();
    other->makeCurrent();
    cloudtest::signInAs(userId);
    self->makeCurrent();
    return other;
}

inline FieldValue text(const char *value)
{
    return FieldValue::String(value);
}

inline FieldValue blob(const QByteArray &bytes)
{
    return FieldValue::Blob(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

template<typename T>
T resultOf(const QFuture<T> &future)
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000); }();
    return future.resultCount() == 1 ? future.result() : T();
}

// Counts the log lines that start with a text, from any thread, and passes every line on.
class LogWatch
{
public:
    explicit LogWatch(const QString &prefix)
    {
        const QMutexLocker locker(&s_mutex);
        s_prefix = prefix;
        s_count = 0;
        s_previous = qInstallMessageHandler(handle);
    }
    ~LogWatch() { qInstallMessageHandler(s_previous); }
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;

    int count() const
    {
        const QMutexLocker locker(&s_mutex);
        return s_count;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            const QMutexLocker locker(&s_mutex);
            if (message.startsWith(s_prefix))
                ++s_count;
            previous = s_previous;
        }
        previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QString s_prefix;
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Keeps every thread of the CPU pool busy until released or destroyed. The tasks share the
// semaphores, which outlive the block until the last task has woken.
class CpuPoolBlock
{
public:
    CpuPoolBlock()
    {
        const int threads = gmCpuPool()->maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            gmCpuPool()->start([state = m_state] {
                state->started.release();
                state->release.acquire();
            });
        }
        m_state->started.acquire(threads);
    }
    ~CpuPoolBlock() { release(); }
    CpuPoolBlock(const CpuPoolBlock &) = delete;
    CpuPoolBlock &operator=(const CpuPoolBlock &) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_state->release.release(gmCpuPool()->maxThreadCount());
    }

private:
    struct State
    {
        QSemaphore started;
        QSemaphore release;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_released = false;
};

// Runs the event loop until everything started so far has ended or waits at a held gate: the
// cloud's calls, the CPU pool's tasks and what they hand back to this thread. Gives whether that
// came within timeoutMs.
inline bool waitQuiet(int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const bool poolIdle = gmCpuPool()->waitForDone(0);
        if (!localcloud::Backend::waitQuiet(int(deadline.remainingTime())))
            return false;
        if (poolIdle && gmCpuPool()->waitForDone(0))
            return true;
        if (!gmCpuPool()->waitForDone(int(deadline.remainingTime())))
            return false;
    }
}

inline QList<SyncOutbox::Entry> outboxEntries(const QString &folder)
{
    SyncOutbox outbox(folder);
    outbox.load();
    return outbox.entries();
}

} // namespace caseprovidertest
