#pragma once

#include "FbHandOver.h"
#include "FbResult.h"

#include "firebase/future.h"
#include "firebase/storage/controller.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>

// Turns cloud futures into Qt futures of FbResult that finish on a context object's thread.
// The cloud's own codes and messages pass through unchanged; nothing here is thrown or logged.
class FbBridge
{
public:
    // transform reads the cloud's value on the cloud's thread and returns what the caller needs.
    template<typename T, typename Transform>
    static auto convert(const firebase::Future<T> &future, QObject *context, Transform transform)
        -> QFuture<FbResult<std::decay_t<std::invoke_result_t<Transform &, const T &>>>>;

    // keepAlive is held until the result is delivered; it may be empty.
    static QFuture<FbResult<void>> convertVoid(const firebase::Future<void> &future,
                                               QObject *context,
                                               std::shared_ptr<void> keepAlive = {});

    // Like convertVoid, discarding the cloud's value.
    template<typename T>
    static QFuture<FbResult<void>> convertIgnore(const firebase::Future<T> &future,
                                                 QObject *context,
                                                 std::shared_ptr<void> keepAlive = {});

    // Like convertIgnore for a download of the file store, which also fails, with -1, when it did
    // not bring the whole object (FbDownload).
    static QFuture<FbResult<void>> convertDownload(const firebase::Future<size_t> &future,
                                                   const firebase::storage::Controller &transfer,
                                                   QObject *context);

    static QString messageOf(const firebase::FutureBase &future);

private:
    template<typename R, typename T, typename Build>
    static QFuture<FbResult<R>> deliver(const firebase::Future<T> &future, QObject *context,
                                        std::shared_ptr<void> keepAlive, Build build);
};

template<typename R, typename T, typename Build>
QFuture<FbResult<R>> FbBridge::deliver(const firebase::Future<T> &future, QObject *context,
                                       std::shared_ptr<void> keepAlive, Build build)
{
    auto promise = std::make_shared<QPromise<FbResult<R>>>();
    promise->start();
    QFuture<FbResult<R>> result = promise->future();

    // A future without an operation never calls back: settle it now.
    if (future.status() == firebase::kFutureStatusInvalid) {
        promise->addResult(FbResult<R>::failure(-1, {}));
        promise->finish();
        return result;
    }

    const FbHandOver handOver(context);
    future.OnCompletion([promise, handOver, keepAlive = std::move(keepAlive),
                         build = std::move(build)](const firebase::Future<T> &done) mutable {
        handOver.post([promise, outcome = build(done), keepAlive = std::move(keepAlive)](QObject *) {
            promise->addResult(outcome);
            promise->finish();
        });
    });
    return result;
}

template<typename T, typename Transform>
auto FbBridge::convert(const firebase::Future<T> &future, QObject *context, Transform transform)
    -> QFuture<FbResult<std::decay_t<std::invoke_result_t<Transform &, const T &>>>>
{
    using R = std::decay_t<std::invoke_result_t<Transform &, const T &>>;
    return deliver<R>(future, context, {},
                      [transform = std::move(transform)](const firebase::Future<T> &done) mutable {
        if (done.error() != 0)
            return FbResult<R>::failure(done.error(), messageOf(done));
        const T *value = done.result();
        if (!value)
            return FbResult<R>::failure(-1, QStringLiteral("null Firebase result"));
        try {
            return FbResult<R>::success(transform(*value));
        } catch (const std::exception &exception) {
            return FbResult<R>::failure(-1, QString::fromUtf8(exception.what()));
        }
    });
}

template<typename T>
QFuture<FbResult<void>> FbBridge::convertIgnore(const firebase::Future<T> &future, QObject *context,
                                                std::shared_ptr<void> keepAlive)
{
    return deliver<void>(future, context, std::move(keepAlive), [](const firebase::Future<T> &done) {
        if (done.error() != 0)
            return FbResult<void>::failure(done.error(), messageOf(done));
        return FbResult<void>::success();
    });
}
