#pragma once

#include <cstdint>
#include <string>

namespace localcloud {
class StorageTransfer;
}

namespace firebase::storage {

// What the store keeps about an object: handed to an upload for its content type, returned
// by uploads and metadata reads with the object's path and size.
class Metadata
{
public:
    Metadata() = default;

    const char *content_type() const { return m_contentType.c_str(); }
    void set_content_type(const char *contentType) { m_contentType = contentType ? contentType : ""; }

    // The object's path below the root, without a leading slash.
    const char *path() const { return m_path.c_str(); }
    // The last segment of the path.
    const char *name() const { return m_name.c_str(); }
    int64_t size_in_bytes() const { return m_size; }

private:
    friend class localcloud::StorageTransfer;

    std::string m_contentType;
    std::string m_path;
    std::string m_name;
    int64_t m_size = -1;
};

} // namespace firebase::storage
