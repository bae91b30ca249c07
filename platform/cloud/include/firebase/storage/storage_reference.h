#pragma once

#include "firebase/future.h"
#include "firebase/storage/metadata.h"

#include <cstddef>
#include <string>

namespace firebase::storage {

class Controller;
class Listener;
class Storage;

// Names one object. "/a/b", "a/b" and "a//b/" name the same object. The transfers run on
// layer threads; a listener hears of their progress, a controller can cancel them.
class StorageReference
{
public:
    StorageReference() = default;

    bool is_valid() const { return m_storage != nullptr; }
    Storage *storage() const { return m_storage; }
    // The object's path with a leading slash.
    std::string full_path() const;
    std::string name() const;

    StorageReference Child(const char *path) const;
    StorageReference Child(const std::string &path) const { return Child(path.c_str()); }

    Future<Metadata> PutBytes(const void *buffer, size_t buffer_size, Listener *listener = nullptr,
                              Controller *controller_out = nullptr);
    Future<Metadata> PutBytes(const void *buffer, size_t buffer_size, const Metadata &metadata,
                              Listener *listener = nullptr, Controller *controller_out = nullptr);
    Future<Metadata> PutFile(const char *path, Listener *listener = nullptr, Controller *controller_out = nullptr);
    Future<Metadata> PutFile(const char *path, const Metadata &metadata, Listener *listener = nullptr,
                             Controller *controller_out = nullptr);

    // Writes the object into the file at path; the number of bytes written.
    Future<size_t> GetFile(const char *path, Listener *listener = nullptr, Controller *controller_out = nullptr);
    // Writes the object into buffer, which must stay valid until the future completes; the
    // number of bytes written.
    Future<size_t> GetBytes(void *buffer, size_t buffer_size, Listener *listener = nullptr,
                            Controller *controller_out = nullptr);

    Future<Metadata> GetMetadata();
    Future<void> Delete();

private:
    friend class Storage;
    StorageReference(Storage *storage, std::string path);

    Storage *m_storage = nullptr;
    std::string m_path;
};

} // namespace firebase::storage
