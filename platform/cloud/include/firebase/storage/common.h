/*
 * Numbers the file store's outcomes separately from the document database's: kErrorCancelled is 11
 * here, 1 there.
 */
#pragma once

namespace firebase::storage {

enum Error {
    kErrorNone = 0,
    kErrorUnknown = 1,
    kErrorObjectNotFound = 2,
    kErrorUnauthenticated = 6,
    kErrorUnauthorized = 7,
    kErrorRetryLimitExceeded = 8,
    kErrorDownloadSizeExceeded = 10,
    kErrorCancelled = 11,
};

} // namespace firebase::storage
