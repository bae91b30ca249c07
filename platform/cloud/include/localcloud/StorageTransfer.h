#pragma once

#include "firebase/future.h"
#include "firebase/storage/metadata.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QFile;
class QIODevice;

namespace firebase::storage {
class Controller;
class Listener;
} // namespace firebase::storage

namespace localcloud {

class FileStore;
class TransferState;

// The work behind a storage reference's calls. Each call checks, on a layer thread, that the
// calling device is online and may reach the path, then moves the bytes in chunks: after each
// chunk the listener hears of the progress and a cancel through the controller takes effect.
// A failed or cancelled transfer leaves no file behind. Faults armed for service "storage"
// apply by operation ("putBytes", "putFile", "getFile", "getBytes", "getMetadata", "delete")
// and object path; the same names are the hold gates the file work passes.
class StorageTransfer
{
public:
    using Listener = firebase::storage::Listener;
    using Controller = firebase::storage::Controller;
    using Metadata = firebase::storage::Metadata;

    // The calls act for the backend's current device at the time of the call.
    static firebase::Future<Metadata> putBytes(const QString &path, QByteArray data, const QString &contentType,
                                               Listener *listener, Controller *controllerOut);
    static firebase::Future<Metadata> putFile(const QString &path, const QString &localFile,
                                              const QString &contentType, Listener *listener,
                                              Controller *controllerOut);
    static firebase::Future<size_t> getFile(const QString &path, const QString &localFile, Listener *listener,
                                            Controller *controllerOut);
    static firebase::Future<size_t> getBytes(const QString &path, void *buffer, size_t bufferSize,
                                             Listener *listener, Controller *controllerOut);
    static firebase::Future<Metadata> metadata(const QString &path);
    static firebase::Future<void> remove(const QString &path);

private:
    // How a download ended: code 0 with the bytes written, or a storage error code.
    struct Outcome
    {
        int error = 0;
        std::string message;
        size_t bytes = 0;
    };
    // Copies an admitted, opened object to where the caller wants it.
    using Receiver = std::function<Outcome(QFile &source, const FileStore &files, TransferState &state,
                                           Controller &controller)>;

    // operation names the call to faults and hold gates.
    static firebase::Future<size_t> download(const QString &operation, const QString &path,
                                             Controller *controllerOut, Receiver receive);
    static firebase::Future<Metadata> upload(const QString &operation, const QString &path,
                                             std::shared_ptr<QIODevice> source,
                                             const QString &contentType, Listener *listener,
                                             Controller *controllerOut);
    static Controller controllerFor(std::shared_ptr<TransferState> state);
    static Metadata metadataOf(const QString &path, const QString &contentType, qint64 size);
};

} // namespace localcloud
