/*
 * Holds the non-template entry points of the bridge; both go through the shared delivery path, so
 * the caller gets an FbResult on the context's thread.
 */
#include "FbBridge.h"

#include "FbDownload.h"

QFuture<FbResult<void>> FbBridge::convertVoid(const firebase::Future<void> &future,
                                              QObject *context, std::shared_ptr<void> keepAlive)
{
    return convertIgnore(future, context, std::move(keepAlive));
}

QFuture<FbResult<void>> FbBridge::convertDownload(const firebase::Future<size_t> &future,
                                                  const firebase::storage::Controller &transfer, QObject *context)
{
    // transfer is captured by value because the announced size is read when the download ends,
    // after this call has returned.
    return deliver<void>(future, context, {}, [transfer](const firebase::Future<size_t> &done) {
        return FbDownload::outcome(done, transfer);
    });
}

QString FbBridge::messageOf(const firebase::FutureBase &future)
{
    const char *message = future.error_message();
    return message ? QString::fromUtf8(message) : QString();
}
