#pragma once

#include "FbHandOver.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <memory>
#include <type_traits>
#include <utility>

namespace withtimeout_detail {
template<typename T, typename Step>
struct StepResult
{
    using type = std::invoke_result_t<Step, const T &>;
};
template<typename Step>
struct StepResult<void, Step>
{
    using type = std::invoke_result_t<Step>;
};
} // namespace withtimeout_detail

// Runs step with the value of source on the context's thread, unless the context is gone by
// then; the returned future gives what step returns. A source that is cancelled or ends with an
// exception cancels the returned future; a context that is gone leaves it without a value.
// Unlike a continuation bound to the context, this never touches a context that died first.
template<typename T, typename Step>
static auto continueOn(QObject *context, QFuture<T> source, Step step)
{
    constexpr bool voidSource = std::is_void_v<T>;
    using R = typename withtimeout_detail::StepResult<T, Step>::type;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    const FbHandOver handOver(context);
    const auto deliver = [promise, step](auto... value) {
        if constexpr (std::is_void_v<R>)
            step(value...);
        else
            promise->addResult(step(value...));
        promise->finish();
    };
    if constexpr (voidSource) {
        source.then(QtFuture::Launch::Sync, [handOver, deliver] {
            handOver.post([deliver](QObject *alive) {
                if (alive)
                    deliver();
            });
        });
    } else {
        source.then(QtFuture::Launch::Sync, [handOver, deliver](const T &value) {
            handOver.post([deliver, value](QObject *alive) {
                if (alive)
                    deliver(value);
            });
        });
    }
    return promise->future();
}

// A future that always finishes: with the source's value when it comes within ms milliseconds,
// otherwise with fallback. The first of the source's value, its cancellation and the time limit
// decides; whatever comes later is dropped, and the source runs on regardless. A source that
// ends with an exception gives no value, so the limit decides. Every path completes on the
// context's thread; once the context is gone none of them completes the future.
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
    const FbHandOver handOver(context);
    auto completeThere = [handOver, complete](const T &value) {
        handOver.post([complete, value](QObject *alive) {
            if (alive)
                complete(value);
        });
    };

    source.then(QtFuture::Launch::Sync, [completeThere](const T &value) { completeThere(value); })
        .onCanceled([completeThere, fallback] { completeThere(fallback); });
    QTimer::singleShot(ms, context, [complete, fallback] { complete(fallback); });
    return result;
}
