#include "FbBridge.h"

QFuture<FbResult<void>> FbBridge::convertVoid(const firebase::Future<void> &future,
                                              QObject *context, std::shared_ptr<void> keepAlive)
{
    return convertIgnore(future, context, std::move(keepAlive));
}

QString FbBridge::messageOf(const firebase::FutureBase &future)
{
    const char *message = future.error_message();
    return message ? QString::fromUtf8(message) : QString();
}
