/*
 * Maps storage references to transfers against the local file store. A reference is only a Storage
 * pointer and a path without the leading slash, so making one touches no file. Uploads, downloads,
 * metadata reads and deletes pass that path to StorageTransfer, which returns the future. A
 * Controller follows a transfer through a shared TransferState and copes with having none.
 */
#include "firebase/storage.h"

#include "localcloud/FileStore.h"
#include "localcloud/ModuleInstance.h"
#include "localcloud/StorageTransfer.h"
#include "localcloud/TransferState.h"

namespace firebase::storage {

namespace {

// A null pointer counts as empty text, since paths and content types arrive here as raw C strings.
QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

} // namespace

Storage::Storage(App *app)
    : m_app(app)
{
}

Storage::~Storage() = default;

Storage *Storage::GetInstance(App *app, InitResult *init_result_out)
{
    if (init_result_out)
        *init_result_out = kInitResultSuccess;
    return localcloud::moduleInstance<Storage>(app, [app] { return new Storage(app); });
}

// The empty path stands for the root.
StorageReference Storage::GetReference() const
{
    return StorageReference(const_cast<Storage *>(this), std::string());
}

// Paths are normalized here and in Child, before they are stored, so the other methods use m_path
// as it is.
StorageReference Storage::GetReference(const char *path) const
{
    return StorageReference(const_cast<Storage *>(this),
                            localcloud::FileStore::normalize(fromUtf8(path)).toStdString());
}

// The retry limits are accepted and ignored, so setting them changes nothing in a transfer.
void Storage::set_max_download_retry_time(double) {}
void Storage::set_max_upload_retry_time(double) {}
void Storage::set_max_operation_retry_time(double) {}

StorageReference::StorageReference(Storage *storage, std::string path)
    : m_storage(storage)
    , m_path(std::move(path))
{
}

// The slash is added only for display: "a/b.png" becomes "/a/b.png", and the root becomes "/".
std::string StorageReference::full_path() const
{
    return '/' + m_path;
}

std::string StorageReference::name() const
{
    // "a/b.png" gives "b.png", a path without a slash is its own name, and the root has an empty
    // name.
    const size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

StorageReference StorageReference::Child(const char *path) const
{
    // On the root the joined text starts with a slash, as in "/a", and normalize settles the
    // stored form.
    const QString joined = QString::fromStdString(m_path) + QLatin1Char('/') + fromUtf8(path);
    return StorageReference(m_storage, localcloud::FileStore::normalize(joined).toStdString());
}

Future<Metadata> StorageReference::PutBytes(const void *buffer, size_t buffer_size, Listener *listener,
                                            Controller *controller_out)
{
    return PutBytes(buffer, buffer_size, Metadata(), listener, controller_out);
}

// A null buffer counts as zero bytes whatever buffer_size says, so the copy never reads through a
// null pointer.
Future<Metadata> StorageReference::PutBytes(const void *buffer, size_t buffer_size, const Metadata &metadata,
                                            Listener *listener, Controller *controller_out)
{
    // The bytes are copied at once, so the caller's buffer may go when this returns.
    QByteArray data(static_cast<const char *>(buffer), qsizetype(buffer ? buffer_size : 0));
    return localcloud::StorageTransfer::putBytes(QString::fromStdString(m_path), std::move(data),
                                                 fromUtf8(metadata.content_type()), listener, controller_out);
}

Future<Metadata> StorageReference::PutFile(const char *path, Listener *listener, Controller *controller_out)
{
    return PutFile(path, Metadata(), listener, controller_out);
}

// Unlike PutBytes, this takes no copy of the contents and passes on only the local path.
Future<Metadata> StorageReference::PutFile(const char *path, const Metadata &metadata, Listener *listener,
                                           Controller *controller_out)
{
    return localcloud::StorageTransfer::putFile(QString::fromStdString(m_path), fromUtf8(path),
                                                fromUtf8(metadata.content_type()), listener, controller_out);
}

Future<size_t> StorageReference::GetFile(const char *path, Listener *listener, Controller *controller_out)
{
    return localcloud::StorageTransfer::getFile(QString::fromStdString(m_path), fromUtf8(path), listener,
                                                controller_out);
}

// The buffer is passed on without a copy, so it must stay valid for as long as the transfer may
// write to it.
Future<size_t> StorageReference::GetBytes(void *buffer, size_t buffer_size, Listener *listener,
                                          Controller *controller_out)
{
    return localcloud::StorageTransfer::getBytes(QString::fromStdString(m_path), buffer, buffer_size, listener,
                                                 controller_out);
}

Future<Metadata> StorageReference::GetMetadata()
{
    return localcloud::StorageTransfer::metadata(QString::fromStdString(m_path));
}

Future<void> StorageReference::Delete()
{
    return localcloud::StorageTransfer::remove(QString::fromStdString(m_path));
}

Controller::Controller(std::shared_ptr<localcloud::TransferState> state)
    : m_state(std::move(state))
{
}

// False without a state, otherwise the answer of the transfer itself.
bool Controller::Cancel()
{
    return m_state && m_state->cancel();
}

int64_t Controller::bytes_transferred() const
{
    return m_state ? m_state->transferred() : 0;
}

int64_t Controller::total_byte_count() const
{
    // Without a state the total is -1, which differs from the 0 of an empty transfer, while
    // bytes_transferred gives 0.
    return m_state ? m_state->total() : -1;
}

} // namespace firebase::storage
