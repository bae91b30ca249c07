#pragma once

#include <QFuture>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

// The thread on which the QML engine's image loader asks an asynchronous image provider for its
// images: a thread of its own. A provider waits there for the GUI thread, which completes its
// images on Qt's global thread pool; asked from a thread of that pool instead, it holds one of
// the pool's threads while it waits, on a machine with one processor the only one, and gets no
// image before its limit.
class ImageLoaderThread
{
public:
    ImageLoaderThread() { m_thread.setMaxThreadCount(1); }

    // The provider's answer; size is written as the provider answers.
    QFuture<QImage> request(QQuickImageProvider *provider, const QString &id, QSize *size, const QSize &requestedSize)
    {
        return QtConcurrent::run(&m_thread, [=] { return provider->requestImage(id, size, requestedSize); });
    }

private:
    QThreadPool m_thread;
};
