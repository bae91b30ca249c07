#pragma once

namespace firebase::firestore {

class SnapshotMetadata
{
public:
    SnapshotMetadata() = default;
    SnapshotMetadata(bool has_pending_writes, bool is_from_cache)
        : m_hasPendingWrites(has_pending_writes)
        , m_isFromCache(is_from_cache)
    {
    }

    // This device wrote to the data and the backend has not confirmed the write yet.
    bool has_pending_writes() const { return m_hasPendingWrites; }
    // The data comes from this device's cache, not from the backend.
    bool is_from_cache() const { return m_isFromCache; }

    friend bool operator==(const SnapshotMetadata &, const SnapshotMetadata &) = default;

private:
    bool m_hasPendingWrites = false;
    bool m_isFromCache = false;
};

} // namespace firebase::firestore
