#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>

namespace benchfutures {

// Spins the event loop until the future has finished: the case file's continuations run on
// this thread, as they run on the GUI thread in the application.
template<typename T>
T resultOf(const QFuture<T> &future)
{
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

} // namespace benchfutures
