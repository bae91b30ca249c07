/*
 * Chains a write, a token refresh and one repeat without blocking, and settles a single promise on
 * whichever branch ends the chain. The decisions are taken on the context's thread through the
 * hand-over, since the futures may finish on another one.
 */
#include "FbPermissionRetry.h"

#include "FbHandOver.h"

#include <QPromise>

#include <memory>

namespace {

bool refusedForToken(const FbResult<void> &result)
{
    return !result.ok && (result.error == 6 || result.error == 7);
}

} // namespace

FbPermissionRetry::TokenRefresher &FbPermissionRetry::tokenRefresher()
{
    static TokenRefresher refresher;
    return refresher;
}

QFuture<FbResult<void>> FbPermissionRetry::run(Write write, QObject *context)
{
    auto promise = std::make_shared<QPromise<FbResult<void>>>();
    promise->start();
    QFuture<FbResult<void>> outcome = promise->future();
    // The branches below exclude one another, so the promise receives one result and is finished
    // once.
    const auto settle = [promise](const FbResult<void> &result) {
        promise->addResult(result);
        promise->finish();
    };
    const FbHandOver handOver(context);

    write().then(QtFuture::Launch::Sync, [=](const FbResult<void> &first) {
        handOver.post([=](QObject *alive) {
            const TokenRefresher &refresher = tokenRefresher();
            if (!alive || !refusedForToken(first) || !refresher) {
                settle(first);
                return;
            }
            refresher().then(QtFuture::Launch::Sync, [=](bool refreshed) {
                handOver.post([=](QObject *stillAlive) {
                    // Without a fresh token the caller sees the original refusal, not the failure
                    // of the refresh.
                    if (!stillAlive || !refreshed) {
                        settle(first);
                        return;
                    }
                    write().then(QtFuture::Launch::Sync,
                                 [settle](const FbResult<void> &second) { settle(second); });
                });
            });
        });
    });
    return outcome;
}
