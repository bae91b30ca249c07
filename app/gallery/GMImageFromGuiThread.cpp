/*
 * Lets one thread start an image future on another thread and block until its result arrives. The
 * start function and the waiting caller share a PendingImage, whose mutex guards both the flag and
 * the image. Whichever continuation runs first finishes it and wakes the waiter.
 */
#include "GMImageFromGuiThread.h"

#include "GMLogging.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <memory>

namespace {

// The answer the GUI thread hands to the waiting thread.
class PendingImage
{
public:
    void finish(const std::optional<QImage> &image)
    {
        const QMutexLocker lock(&m_mutex);
        // The first answer wins; a later one changes nothing.
        if (m_finished)
            return;
        m_image = image;
        m_finished = true;
        m_condition.wakeAll();
    }

    // False when the deadline passes first.
    bool wait(QDeadlineTimer deadline)
    {
        QMutexLocker lock(&m_mutex);
        // The flag is tested before waiting, so an answer that came early, as on a direct call, is
        // not missed. The loop also covers wake-ups without an answer.
        while (!m_finished) {
            if (!m_condition.wait(&m_mutex, deadline))
                return m_finished;
        }
        return true;
    }

    std::optional<QImage> image()
    {
        const QMutexLocker lock(&m_mutex);
        return m_image;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_finished = false;
    std::optional<QImage> m_image;
};

} // namespace

std::optional<QImage> gmImageFromGuiThread(QObject *context,
                                           const std::function<std::optional<QFuture<QImage>>()> &start,
                                           int timeout)
{
    // Shared ownership keeps the object alive for a continuation that runs after the caller has
    // timed out and returned.
    const auto pending = std::make_shared<PendingImage>();
    const bool onContextThread = QThread::currentThread() == context->thread();
    QMetaObject::invokeMethod(
        context,
        [start, pending] {
            std::optional<QFuture<QImage>> future = start();
            if (!future) {
                pending->finish(std::nullopt);
                return;
            }
            // A cancelled future skips then() and reaches onCanceled(); without that branch the
            // caller would wait out the whole timeout.
            future->then([pending](const QImage &image) { pending->finish(image); })
                .onCanceled([pending] { pending->finish(QImage()); });
        },
        onContextThread ? Qt::DirectConnection : Qt::QueuedConnection);
    if (!pending->wait(QDeadlineTimer(timeout))) {
        qCWarning(lcGmr) << "No image from the GUI thread within" << timeout << "ms";
        return QImage();
    }
    return pending->image();
}
