#pragma once

namespace firebase::firestore {

// Whether a listener also hears changes of a snapshot's metadata alone.
enum class MetadataChanges {
    kExclude,
    kInclude,
};

} // namespace firebase::firestore
