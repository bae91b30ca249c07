#pragma once

namespace firebase::firestore {

// The document database's error codes, as the futures and listeners report them.
enum Error {
    kErrorOk = 0,
    kErrorNone = 0,
    kErrorCancelled = 1,
    kErrorUnknown = 2,
    kErrorInvalidArgument = 3,
    kErrorDeadlineExceeded = 4,
    kErrorNotFound = 5,
    kErrorAlreadyExists = 6,
    kErrorPermissionDenied = 7,
    kErrorResourceExhausted = 8,
    kErrorFailedPrecondition = 9,
    kErrorAborted = 10,
    kErrorOutOfRange = 11,
    kErrorUnimplemented = 12,
    kErrorInternal = 13,
    kErrorUnavailable = 14,
    kErrorDataLoss = 15,
    kErrorUnauthenticated = 16,
};

} // namespace firebase::firestore
