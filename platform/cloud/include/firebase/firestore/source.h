#pragma once

namespace firebase::firestore {

// Where a read takes its data: the backend when reachable, else the cache (kDefault); only
// the backend (kServer); only the cache (kCache).
enum class Source {
    kDefault,
    kServer,
    kCache,
};

} // namespace firebase::firestore
