#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <memory>
#include <utility>

// A future that always finishes: with the source's value when it comes within ms milliseconds,
// otherwise with fallback. The first of the source's value, its cancellation and the time limit
// decides; whatever comes later is dropped, and the source runs on regardless. A source that
// ends with an exception gives no value, so the limit decides. Every path runs on the context's
// thread; once the context is gone none of them completes the future.
template<typename T>
static QFuture<T> withTimeout(QFuture<T> source, int ms, T fallback, QObject *context)
{
    auto promise = std::make_shared<QPromise<T>>();
    auto done = std::make_shared<bool>(false);
    QFuture<T> result = promise->future();
    promise->start();

    auto complete = [promise, done](const T &value) {
        if (std::exchange(*done, true))
            return;
        promise->addResult(value);
        promise->finish();
    };

    source.then(context, [complete](const T &value) { complete(value); })
        .onCanceled(context, [complete, fallback] { complete(fallback); });
    QTimer::singleShot(ms, context, [complete, fallback] { complete(fallback); });
    return result;
}
