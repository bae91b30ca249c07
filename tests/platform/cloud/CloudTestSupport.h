#pragma once

#include "firebase/future.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/LayerThreads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace cloudtest {

// Waits for a layer future and returns it completed.
template<typename T>
firebase::Future<T> finished(const firebase::Future<T> &future)
{
    [&] { QTRY_COMPARE_WITH_TIMEOUT(future.status(), firebase::kFutureStatusComplete, 10000); }();
    return future;
}

// Waits until the backend has answered everything asked so far and every hand-over to the GUI
// thread queued before has run.
inline void drainHandOvers()
{
    QVERIFY(localcloud::Backend::waitIdle(10000));
    bool drained = false;
    QMetaObject::invokeMethod(qApp, [&drained] { drained = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(drained);
}

// Signs the current device in as uid without a password, or signs it out for an empty uid.
inline void signInAs(const QString &uid)
{
    localcloud::Device *device = localcloud::Backend::current()->currentDevice();
    if (uid.isEmpty()) {
        device->clearSignIn();
        return;
    }
    localcloud::Device::SignIn signIn;
    signIn.uid = uid;
    signIn.email = uid + QStringLiteral("@example.com");
    device->setSignIn(signIn);
}

// Keeps every layer thread busy, so that no cloud work runs, until released or destroyed.
class LayerBlock
{
public:
    LayerBlock()
        : m_threads(localcloud::LayerThreads::pool()->maxThreadCount())
    {
        // The tasks own the semaphores with the block: a task woken by release() may still be
        // inside acquire() when the block is gone, and would then wait on freed memory.
        for (int i = 0; i < m_threads; ++i) {
            localcloud::LayerThreads::run([semaphores = m_semaphores] {
                semaphores->started.release();
                semaphores->release.acquire();
            });
        }
        m_semaphores->started.acquire(m_threads);
    }
    ~LayerBlock() { release(); }
    LayerBlock(const LayerBlock &) = delete;
    LayerBlock &operator=(const LayerBlock &) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_semaphores->release.release(m_threads);
    }

private:
    struct Semaphores
    {
        QSemaphore started;
        QSemaphore release;
    };

    const int m_threads;
    const std::shared_ptr<Semaphores> m_semaphores = std::make_shared<Semaphores>();
    bool m_released = false;
};

} // namespace cloudtest
