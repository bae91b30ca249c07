#pragma once

#include "firebase/future.h"
#include "firebase/storage/controller.h"

#include <QString>

#include <cstddef>

// Whether a download of the cloud file store that ended without an error brought the whole
// object. The store announces the object's size through the transfer's controller, and a store
// may end a download into a buffer smaller than the object without an error, the buffer holding
// the object's start; so the byte count the download reports must come to that size. A success
// without a byte count is never whole; without an announced size, any count is.
namespace FbDownload {

bool isWhole(const firebase::Future<size_t> &done, const firebase::storage::Controller &transfer);

// What arrived of the object, for the error text of a download that is not whole.
QString shortfall(const firebase::Future<size_t> &done, const firebase::storage::Controller &transfer);

} // namespace FbDownload
