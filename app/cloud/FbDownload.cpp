/*
 * Decides whether a finished download counts as a success by comparing its byte count with the
 * size the store announced, and turns a short one into a failure that names both numbers.
 */
#include "FbDownload.h"

#include "FbBridge.h"

namespace FbDownload {

bool isWhole(const firebase::Future<size_t> &done, const firebase::storage::Controller &transfer)
{
    const size_t *count = done.result();
    const int64_t announced = transfer.total_byte_count();
    // With 250 bytes announced, a count of 100 is not whole; with -1 announced, a count of 100 is.
    return done.error() == 0 && count && (announced < 0 || *count == size_t(announced));
}

FbResult<void> outcome(const firebase::Future<size_t> &done, const firebase::storage::Controller &transfer)
{
    if (done.error() != 0)
        return FbResult<void>::failure(done.error(), FbBridge::messageOf(done));
    if (isWhole(done, transfer))
        return FbResult<void>::success();
    const size_t *count = done.result();
    if (!count)
        return FbResult<void>::failure(-1, QStringLiteral("The download told no byte count"));
    return FbResult<void>::failure(-1, QStringLiteral("The download brought %1 of the object's %2 bytes")
                                           .arg(*count)
                                           .arg(transfer.total_byte_count()));
}

} // namespace FbDownload
