#include "FbHandOver.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QThread>

namespace {

// One receiving object per thread that has had a context. A call is posted to it only while
// the registry's lock is held, and it is removed under the same lock before it goes away.
struct Anchors
{
    QMutex mutex;
    QHash<QThread *, QObject *> byThread;
};

Anchors &anchors()
{
    static Anchors instance;
    return instance;
}

void forgetApplication()
{
    Anchors &registry = anchors();
    QMutexLocker lock(&registry.mutex);
    for (auto it = registry.byThread.begin(); it != registry.byThread.end();) {
        if (it.value() == QCoreApplication::instance())
            it = registry.byThread.erase(it);
        else
            ++it;
    }
}

// Called with the registry locked.
void ensureAnchor(Anchors &registry, QThread *thread)
{
    if (registry.byThread.contains(thread))
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (application && thread == application->thread()) {
        registry.byThread.insert(thread, application);
        qAddPostRoutine(forgetApplication);
        return;
    }
    if (!thread->isRunning())
        return;
    auto *anchor = new QObject;
    anchor->moveToThread(thread);
    registry.byThread.insert(thread, anchor);
    // Runs on the ending thread itself, after its event loop has stopped: calls that reached
    // the anchor before it left the registry still run there, later ones run where they are made.
    QObject::connect(thread, &QThread::finished, thread, [thread, anchor] {
        {
            Anchors &current = anchors();
            QMutexLocker lock(&current.mutex);
            current.byThread.remove(thread);
        }
        QCoreApplication::sendPostedEvents(anchor);
        delete anchor;
    }, Qt::DirectConnection);
}

} // namespace

FbHandOver::FbHandOver(QObject *context)
    : m_context(context)
    , m_thread(context ? context->thread() : nullptr)
{
    if (!m_thread)
        return;
    Anchors &registry = anchors();
    QMutexLocker lock(&registry.mutex);
    ensureAnchor(registry, m_thread);
}

void FbHandOver::post(std::function<void(QObject *context)> call) const
{
    {
        Anchors &registry = anchors();
        QMutexLocker lock(&registry.mutex);
        if (QObject *anchor = registry.byThread.value(m_thread)) {
            QMetaObject::invokeMethod(
                anchor,
                [context = m_context, call = std::move(call)] { call(context.data()); },
                Qt::QueuedConnection);
            return;
        }
    }
    call(nullptr);
}
