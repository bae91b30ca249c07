#pragma once

#include "FbResult.h"

#include "firebase/future.h"
#include "firebase/storage/controller.h"

#include <cstddef>

// Whether a download of the cloud file store brought the whole object. The store announces the
// object's size through the transfer's controller, and a store may end a download into a buffer
// smaller than the object without an error, the buffer holding the object's start; so the byte
// count of a download that ended without an error must come to that size. A success without a
// byte count is never whole; without an announced size, any count is.
namespace FbDownload {

bool isWhole(const firebase::Future<size_t> &done, const firebase::storage::Controller &transfer);

// Success for a whole download. Otherwise the store's code and message, or, for a success short
// of the whole object, -1 and what arrived of it: such a download fails as a broken one does.
FbResult<void> outcome(const firebase::Future<size_t> &done, const firebase::storage::Controller &transfer);

} // namespace FbDownload
