/*
 * Carries out storage calls against the backend's local files and reports through futures. On the
 * caller's thread a call notes its device, user and any fault, then queues its work. The work
 * waits out a delay, answers with the fault if there is one, checks admission, passes the hold
 * gate and only then touches files. Uploads and downloads move their bytes through one chunked
 * copy, which reports progress and notices cancelling through a TransferState shared with the
 * caller's controller. Deleting and reading metadata follow the same steps without that state.
 */
#include "localcloud/StorageTransfer.h"

#include "firebase/storage/common.h"
#include "firebase/storage/controller.h"
#include "firebase/storage/listener.h"
#include "localcloud/Backend.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/Device.h"
#include "localcloud/FaultAnswer.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/ServiceTasks.h"
#include "localcloud/TransferState.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <cstring>
#include <memory>

namespace localcloud {

namespace fs = firebase::storage;

namespace {

constexpr qint64 chunkSize = 64 * 1024;

// Faults and hold gates are looked up under this name together with the operation's.
const QString service = QStringLiteral("storage");

const char *const cancelledMessage = "The transfer was cancelled.";
const char *const notFoundMessage = "No object exists at the requested path.";
const char *const closingMessage = "The backend is closing; the transfer is not retried.";

Device *callingDevice()
{
    Backend *backend = Backend::current();
    return backend ? backend->currentDevice() : nullptr;
}

// Matched against the token signed in at the time of the call, so this runs before the work is
// queued. Without a device there is no fault.
std::optional<Fault> takeFault(const Device *device, const QString &operation, const QString &path)
{
    return device ? device->backend()->faults().take(service, operation, path, device->signIn().token)
                  : std::nullopt;
}

// Runs a call's work as the backend's, which closing the backend waits for; a closing backend
// answers with refused instead, and without a backend the work only reports that.
void start(Device *device, std::function<void()> work, std::function<void()> refused)
{
    // Without a device the work still runs with a null pointer; it must not use the device before
    // admit has turned the call away.
    if (device)
        device->backend()->tasks().start(std::move(work), std::move(refused));
    else
        LayerThreads::run(std::move(work));
}

// The answer of a closing backend, which cannot be reached any more, as for a device offline.
template<typename T>
std::function<void()> refusal(const CompletionSource<T> &completion, std::shared_ptr<TransferState> state = {})
{
    return [completion, state = std::move(state)] {
        // Finished before the future fails, so whoever hears of the failure finds the transfer
        // ended. Calls without a transfer pass no state.
        if (state)
            state->finish();
        completion.fail(fs::kErrorRetryLimitExceeded, closingMessage);
    };
}

void waitOut(const Device *device, const std::optional<Fault> &fault)
{
    if (device)
        device->backend()->tasks().waitOut(fault);
}

// The outcome of the checks every call makes before it touches a file.
struct Admission
{
    // Zero means the call is admitted.
    int error = 0;
    std::string message;
};

// The user a call acts for: whoever was signed in when it was made, as a request carries the
// token it was made with, whoever signs in before it runs.
QString callingUser(const Device *device)
{
    return device ? device->signIn().uid : QString();
}

// Answers with the first check that fails: a device that is offline gets the retry error even if
// nobody is signed in. The connection is checked when the work runs, but the user is the one noted
// at the call.
Admission admit(Device *device, const QString &uid, const QString &path, FileStore::Access access)
{
    if (!device)
        return {fs::kErrorUnknown, "No backend is open."};
    if (!device->isOnline())
        return {fs::kErrorRetryLimitExceeded, "The device is offline; the transfer is not retried."};
    if (path.isEmpty())
        return {fs::kErrorObjectNotFound, "The root is no object."};
    switch (FileStore::accessError(path, uid, access)) {
    case fs::kErrorUnauthenticated:
        return {fs::kErrorUnauthenticated, "User is not signed in."};
    case fs::kErrorUnauthorized:
        return {fs::kErrorUnauthorized, "User does not have permission to access this object."};
    default:
        return {};
    }
}

enum class Copied { Done, Cancelled, Failed };

// Moves length bytes from source to sink in chunks, telling the listener after each one; fails
// when the source ends before.
Copied copyChunks(QIODevice &source, const std::function<bool(const char *, qint64)> &sink, qint64 length,
                  TransferState &state, fs::Listener *listener, fs::Controller &controller)
{
    // An object of 150000 bytes moves as 65536, 65536 and 18928. With a length of zero nothing is
    // read and the listener is not called.
    qint64 done = 0;
    QByteArray chunk;
    while (done < length) {
        if (state.isCancelled())
            return Copied::Cancelled;
        chunk = source.read(std::min(chunkSize, length - done));
        // An empty read means an error or an early end; without this check the loop would never
        // finish. A sink that does not take the whole chunk fails the copy too.
        if (chunk.isEmpty() || !sink(chunk.constData(), chunk.size()))
            return Copied::Failed;
        done += chunk.size();
        // Updated before the listener is told, so that the progress it reads already includes this
        // chunk. The listener runs on the thread doing the copy.
        state.setTransferred(done);
        if (listener)
            listener->OnProgress(&controller);
    }
    // Checked once more because the listener may have cancelled during the last chunk.
    return state.isCancelled() ? Copied::Cancelled : Copied::Done;
}

} // namespace

// Controllers made from the same state act on the same transfer, so the caller's copy can cancel
// what the listener's copy reports on.
StorageTransfer::Controller StorageTransfer::controllerFor(std::shared_ptr<TransferState> state)
{
    return Controller(std::move(state));
}

StorageTransfer::Metadata StorageTransfer::metadataOf(const QString &path, const QString &contentType, qint64 size)
{
    Metadata metadata;
    metadata.m_path = path.toStdString();
    // The name is the part after the last slash: "a/b/c.txt" gives "c.txt", and a path without a
    // slash is its own name.
    metadata.m_name = path.section(QLatin1Char('/'), -1).toStdString();
    metadata.m_contentType = contentType.toStdString();
    metadata.m_size = size;
    return metadata;
}

// The common path of putBytes and putFile, which differ only in the source they open. The source
// is shared with the queued work and so lives until that ends; the listener is a plain pointer and
// must stay valid as long.
firebase::Future<StorageTransfer::Metadata> StorageTransfer::upload(const QString &operation, const QString &path,
                                                                    std::shared_ptr<QIODevice> source,
                                                                    const QString &contentType, Listener *listener,
                                                                    Controller *controllerOut)
{
    Device *device = callingDevice();
    // Noted now, because someone else may have signed in by the time the work runs.
    const QString uid = callingUser(device);
    const std::optional<Fault> fault = takeFault(device, operation, path);
    // Returns before the controller is set or any work is queued.
    if (isFault(fault, Fault::Kind::InvalidFuture))
        return {};
    const CompletionSource<Metadata> completion;
    const auto state = std::make_shared<TransferState>();
    // Set before the work starts, so the caller has it even if the transfer ends at once.
    if (controllerOut)
        *controllerOut = controllerFor(state);
    // The copies of completion and state in the work belong to the future and controller the
    // caller holds.
    start(device, [=] {
        waitOut(device, fault);
        // The fault answers before admission is checked, so it also reaches calls that would be
        // refused.
        if (answeredByFault(fault, completion)) {
            state->finish();
            return;
        }
        const Admission admission = admit(device, uid, path, FileStore::Access::Write);
        if (admission.error != 0) {
            state->finish();
            completion.fail(admission.error, admission.message);
            return;
        }
        // Taken only after admission, so refused calls neither park nor count. It lasts to the end
        // of the work, so the upload is still in flight when its future completes.
        const HoldGates::Pass pass(&device->backend()->gates(), service, operation);
        FileStore &files = device->backend()->files();
        // A QSaveFile writes beside its target, so an existing object keeps its content until the
        // new one is finished.
        const std::unique_ptr<QSaveFile> target = files.beginWrite(path);
        // This is where a local file that putFile could not open becomes an error.
        if (!source->isOpen() || !target) {
            state->finish();
            completion.fail(fs::kErrorUnknown, source->isOpen() ? "The object cannot be written."
                                                                : "The local file cannot be read.");
            return;
        }
        Controller controller = controllerFor(state);
        state->setTotal(source->size());
        const Copied copied = copyChunks(
            *source, [&target](const char *data, qint64 size) { return target->write(data, size) == size; },
            source->size(), *state, listener, controller);
        state->finish();
        // After a cancelled or failed copy the partial data must not replace the object.
        if (copied != Copied::Done)
            target->cancelWriting();
        // finishWrite is reached only after a whole copy, because the cancelled and failed cases
        // are decided before it.
        if (copied == Copied::Cancelled) {
            completion.fail(fs::kErrorCancelled, cancelledMessage);
        } else if (copied == Copied::Failed || !files.finishWrite(path, *target, contentType)) {
            completion.fail(fs::kErrorUnknown, "The object cannot be written.");
        } else {
            // Describes the object as the store has it now; if it is no longer found there, the
            // answer uses the values that were sent.
            const std::optional<FileStore::Object> stored = files.object(path);
            completion.succeed(stored ? metadataOf(path, stored->contentType, stored->size)
                                      : metadataOf(path, contentType, source->size()));
        }
    }, refusal(completion, state));
    return completion.future();
}

firebase::Future<StorageTransfer::Metadata> StorageTransfer::putBytes(const QString &path, QByteArray data,
                                                                      const QString &contentType, Listener *listener,
                                                                      Controller *controllerOut)
{
    // The buffer owns its data, so the caller need not keep the bytes until the upload has run.
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(std::move(data));
    buffer->open(QIODevice::ReadOnly);
    return upload(QStringLiteral("putBytes"), path, std::move(buffer), contentType, listener, controllerOut);
}

firebase::Future<StorageTransfer::Metadata> StorageTransfer::putFile(const QString &path, const QString &localFile,
                                                                     const QString &contentType, Listener *listener,
                                                                     Controller *controllerOut)
{
    auto file = std::make_shared<QFile>(localFile);
    // A failed open is not reported here but through the future, by upload's check of the source.
    file->open(QIODevice::ReadOnly);
    return upload(QStringLiteral("putFile"), path, std::move(file), contentType, listener, controllerOut);
}

// The common path of getFile and getBytes. It finds and opens the object, while the receiver
// decides where the bytes go and returns the error or the number of bytes.
firebase::Future<size_t> StorageTransfer::download(const QString &operation, const QString &path,
                                                  Controller *controllerOut, Receiver receive)
{
    Device *device = callingDevice();
    const QString uid = callingUser(device);
    const std::optional<Fault> fault = takeFault(device, operation, path);
    if (isFault(fault, Fault::Kind::InvalidFuture))
        return {};
    const CompletionSource<size_t> completion;
    const auto state = std::make_shared<TransferState>();
    if (controllerOut)
        *controllerOut = controllerFor(state);
    start(device, [=] {
        waitOut(device, fault);
        if (answeredByFault(fault, completion)) {
            state->finish();
            return;
        }
        // The inner function gives every early return one exit, where the state is finished and
        // the future answered. Its pass and source file are gone by then, so a completed download
        // no longer counts as in flight.
        const Outcome outcome = [&]() -> Outcome {
            const Admission admission = admit(device, uid, path, FileStore::Access::Read);
            if (admission.error != 0)
                return {admission.error, admission.message};
            const HoldGates::Pass pass(&device->backend()->gates(), service, operation);
            const FileStore &files = device->backend()->files();
            QFile source(files.filePath(path));
            // Both the store's entry and a readable file are needed; lacking either counts as not
            // found.
            if (!files.object(path) || !source.open(QIODevice::ReadOnly))
                return {fs::kErrorObjectNotFound, notFoundMessage};
            // The object's size, whatever part of it the receiver takes: a reader that gets less
            // can tell.
            state->setTotal(source.size());
            Controller controller = controllerFor(state);
            return receive(source, files, *state, controller);
        }();
        state->finish();
        if (outcome.error == 0)
            completion.succeed(outcome.bytes);
        else
            completion.fail(outcome.error, outcome.message);
    }, refusal(completion, state));
    return completion.future();
}

firebase::Future<size_t> StorageTransfer::getFile(const QString &path, const QString &localFile, Listener *listener,
                                                  Controller *controllerOut)
{
    return download(QStringLiteral("getFile"), path, controllerOut,
                    [localFile, listener](QFile &source, const FileStore &, TransferState &state,
                                          Controller &controller) -> Outcome {
                        // Written through a QSaveFile, so a local file already there stays as it
                        // was unless the whole object arrives.
                        QSaveFile target(localFile);
                        if (!target.open(QIODevice::WriteOnly))
                            return {fs::kErrorUnknown, "The local file cannot be written."};
                        const Copied copied = copyChunks(
                            source,
                            [&target](const char *data, qint64 size) { return target.write(data, size) == size; },
                            source.size(), state, listener, controller);
                        // A commit that fails falls through to the write error below.
                        if (copied == Copied::Done && target.commit())
                            return {0, {}, size_t(source.size())};
                        target.cancelWriting();
                        if (copied == Copied::Cancelled)
                            return {fs::kErrorCancelled, cancelledMessage};
                        return {fs::kErrorUnknown, "The local file cannot be written."};
                    });
}

// The bytes go straight into the caller's buffer, which must stay valid until the future
// completes. After a cancelled or failed read it may be partly filled.
firebase::Future<size_t> StorageTransfer::getBytes(const QString &path, void *buffer, size_t bufferSize,
                                                   Listener *listener, Controller *controllerOut)
{
    return download(QStringLiteral("getBytes"), path, controllerOut,
                    [buffer, bufferSize, listener](QFile &source, const FileStore &files, TransferState &state,
                                                   Controller &controller) -> Outcome {
                        qint64 size = source.size();
                        // For an object of 100 bytes and a buffer of 40, the call fails unless
                        // oversized reads fill the buffer; then 40 bytes are copied and 40 is the
                        // result, while the state's total stays 100.
                        if (size > qint64(bufferSize)) {
                            if (!files.oversizedReadsFillBuffer())
                                return {fs::kErrorDownloadSizeExceeded, "The object is larger than the buffer."};
                            size = qint64(bufferSize);
                        }
                        char *const target = static_cast<char *>(buffer);
                        qint64 written = 0;
                        const Copied copied = copyChunks(
                            source,
                            [target, &written](const char *data, qint64 chunk) {
                                // copyChunks hands over at most size bytes in total, and size is
                                // no larger than the buffer, so the copy stays inside it.
                                std::memcpy(target + written, data, size_t(chunk));
                                written += chunk;
                                return true;
                            },
                            size, state, listener, controller);
                        if (copied == Copied::Done)
                            return {0, {}, size_t(size)};
                        if (copied == Copied::Cancelled)
                            return {fs::kErrorCancelled, cancelledMessage};
                        // This sink accepts every chunk, so a failure can only come from the
                        // source.
                        return {fs::kErrorUnknown, "The object cannot be read."};
                    });
}

firebase::Future<StorageTransfer::Metadata> StorageTransfer::metadata(const QString &path)
{
    // Faults and gates for this call must use this name, not the method's.
    const QString operation = QStringLiteral("getMetadata");
    Device *device = callingDevice();
    const QString uid = callingUser(device);
    const std::optional<Fault> fault = takeFault(device, operation, path);
    if (isFault(fault, Fault::Kind::InvalidFuture))
        return {};
    const CompletionSource<Metadata> completion;
    start(device, [=] {
        waitOut(device, fault);
        if (answeredByFault(fault, completion))
            return;
        const Admission admission = admit(device, uid, path, FileStore::Access::Read);
        if (admission.error != 0) {
            completion.fail(admission.error, admission.message);
            return;
        }
        // A held call looks the object up only after it is let through, so it sees changes made
        // while it waited.
        const HoldGates::Pass pass(&device->backend()->gates(), service, operation);
        const std::optional<FileStore::Object> stored = device->backend()->files().object(path);
        if (!stored)
            completion.fail(fs::kErrorObjectNotFound, notFoundMessage);
        else
            completion.succeed(metadataOf(path, stored->contentType, stored->size));
    }, refusal(completion));
    return completion.future();
}

firebase::Future<void> StorageTransfer::remove(const QString &path)
{
    // Faults and gates know this call as "delete".
    const QString operation = QStringLiteral("delete");
    Device *device = callingDevice();
    const QString uid = callingUser(device);
    const std::optional<Fault> fault = takeFault(device, operation, path);
    if (isFault(fault, Fault::Kind::InvalidFuture))
        return {};
    const CompletionSource<void> completion;
    start(device, [=] {
        waitOut(device, fault);
        if (answeredByFault(fault, completion))
            return;
        // Deleting needs the same access as uploading.
        const Admission admission = admit(device, uid, path, FileStore::Access::Write);
        if (admission.error != 0)
            return completion.fail(admission.error, admission.message);
        const HoldGates::Pass pass(&device->backend()->gates(), service, operation);
        // A path with nothing to remove is an error, so a second delete of the same object fails.
        if (!device->backend()->files().remove(path))
            completion.fail(fs::kErrorObjectNotFound, notFoundMessage);
        else
            completion.succeed();
    }, refusal(completion));
    return completion.future();
}

} // namespace localcloud
