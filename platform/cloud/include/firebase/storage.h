#pragma once

#include "firebase/app.h"
#include "firebase/storage/common.h"
#include "firebase/storage/controller.h"
#include "firebase/storage/listener.h"
#include "firebase/storage/metadata.h"
#include "firebase/storage/storage_reference.h"

#include <string>

namespace firebase::storage {

// The file store of the app: files under the local backend's folder, with owner checks.
class Storage
{
public:
    ~Storage();
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;

    static Storage *GetInstance(App *app, InitResult *init_result_out = nullptr);

    App *app() const { return m_app; }

    StorageReference GetReference() const;
    StorageReference GetReference(const char *path) const;
    StorageReference GetReference(const std::string &path) const { return GetReference(path.c_str()); }

    // The local store never retries: an offline transfer fails at once, whatever these say.
    void set_max_download_retry_time(double max_transfer_retry_seconds);
    void set_max_upload_retry_time(double max_transfer_retry_seconds);
    void set_max_operation_retry_time(double max_transfer_retry_seconds);

private:
    explicit Storage(App *app);

    App *const m_app;
};

} // namespace firebase::storage
