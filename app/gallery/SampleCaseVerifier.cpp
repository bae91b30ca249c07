#include "SampleCaseVerifier.h"

#include "GMLogging.h"
#include "cloud/FbDownload.h"
#include "cloud/FbHandOver.h"
#include "gallery/SampleManifestKey.h"
#include "storage/GMSafeFileWriter.h"

#include "firebase/app.h"
#include "firebase/storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString manifestName = QStringLiteral("samplesManifest.json");
const QString signatureName = QStringLiteral("samplesManifest.json.sig");
const QString sampleStoreFolder = QStringLiteral("/gmr_sample_cases/");
constexpr int manifestMaxSize = 1024 * 1024;
// Room for a signature of the wrong length, which is then refused as such.
constexpr int signatureMaxSize = 128;

// One download into a buffer of fixed size, kept alive until the store has answered.
struct StorageDownload
{
    firebase::storage::StorageReference reference;
    firebase::storage::Controller transfer;
    QByteArray buffer;
    QPromise<QByteArray> promise;
};

// Settles the download on the application's thread; off it, once the application is gone, the
// future ends cancelled, so no continuation runs on a thread of the store.
void settleDownload(const std::shared_ptr<StorageDownload> &download, const QByteArray &bytes, QObject *application)
{
    QPromise<QByteArray> &promise = download->promise;
    if (!application)
        promise.future().cancel();
    else if (!promise.isCanceled() && !promise.future().isFinished())
        promise.addResult(bytes);
    promise.finish();
}

// The object at path of the default app's file store when it is at most maxSize bytes; empty
// on any failure, a larger object included. The future finishes on the application's thread.
QFuture<QByteArray> getStorageBytes(const QString &path, int maxSize)
{
    auto download = std::make_shared<StorageDownload>();
    download->promise.start();
    QFuture<QByteArray> future = download->promise.future();

    firebase::App *app = firebase::App::GetInstance();
    firebase::storage::Storage *storage = app ? firebase::storage::Storage::GetInstance(app) : nullptr;
    if (!storage) {
        download->promise.addResult(QByteArray());
        download->promise.finish();
        return future;
    }
    download->reference = storage->GetReference(path.toUtf8().constData());
    download->buffer.resize(maxSize);

    QThreadPool::globalInstance()->start([download, handOver = FbHandOver(QCoreApplication::instance())] {
        const firebase::Future<size_t> bytes = download->reference.GetBytes(
            download->buffer.data(), size_t(download->buffer.size()), nullptr, &download->transfer);
        // A future without an operation never calls back.
        if (bytes.status() == firebase::kFutureStatusInvalid) {
            handOver.post([download](QObject *application) { settleDownload(download, {}, application); });
            return;
        }
        bytes.OnCompletion([download, handOver](const firebase::Future<size_t> &done) {
            // The store may fill the buffer with the start of a larger object without an error.
            const size_t *count = done.result();
            const QByteArray result =
                FbDownload::isWhole(done, download->transfer) && *count <= size_t(download->buffer.size())
                ? download->buffer.left(qsizetype(*count))
                : QByteArray();
            handOver.post([download, result](QObject *application) { settleDownload(download, result, application); });
        });
    });
    return future;
}

// The samples of a manifest's bytes; nothing when they are not JSON or not an array.
std::optional<QJsonArray> samplesOf(const QByteArray &manifest)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(manifest, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

void endCancelled(QPromise<bool> &promise)
{
    promise.future().cancel();
    promise.finish();
}

void endWith(QPromise<bool> &promise, bool outcome)
{
    promise.addResult(outcome);
    promise.finish();
}

} // namespace

SampleCaseVerifier::SampleCaseVerifier(QObject *parent, const Ed25519PublicKey &publicKey)
    : QObject(parent)
    , m_publicKey(publicKey)
{
}

Ed25519PublicKey SampleCaseVerifier::shippedPublicKey()
{
    return sampleManifestPublicKey;
}

QString SampleCaseVerifier::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sample_manifest");
}

bool SampleCaseVerifier::loadCachedManifest()
{
    const QDir folder(cacheFolder());
    QFile manifestFile(folder.filePath(manifestName));
    QFile signatureFile(folder.filePath(signatureName));
    if (!manifestFile.open(QIODevice::ReadOnly) || !signatureFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray manifest = manifestFile.readAll();
    const QByteArray signature = signatureFile.readAll();
    manifestFile.close();
    signatureFile.close();

    if (!verifySignature(manifest, signature)) {
        qCWarning(lcGmr) << "Cached sample manifest signature failed; discarding";
        discardCache();
        return false;
    }
    const std::optional<QJsonArray> samples = samplesOf(manifest);
    if (!samples)
        return false;
    m_manifest = *samples;
    emit manifestReady();
    return true;
}

void SampleCaseVerifier::discardCache()
{
    const QDir folder(cacheFolder());
    QFile::remove(folder.filePath(manifestName));
    QFile::remove(folder.filePath(signatureName));
    m_manifest = QJsonArray();
}

QFuture<bool> SampleCaseVerifier::refreshManifest()
{
    auto outcome = std::make_shared<QPromise<bool>>();
    outcome->start();
    const QPointer<SampleCaseVerifier> guard(this);
    // The downloads finish on the GUI thread, so the continuations run there and may test guard.
    getStorageBytes(sampleStoreFolder + manifestName, manifestMaxSize)
        .then(QtFuture::Launch::Sync, [guard, outcome](const QByteArray &manifest) {
            if (!guard)
                return endCancelled(*outcome);
            if (manifest.isEmpty())
                return endWith(*outcome, false);
            getStorageBytes(sampleStoreFolder + signatureName, signatureMaxSize)
                .then(QtFuture::Launch::Sync, [guard, outcome, manifest](const QByteArray &signature) {
                    if (!guard)
                        return endCancelled(*outcome);
                    endWith(*outcome, guard->adoptDownloaded(manifest, signature));
                });
        });
    return outcome->future();
}

bool SampleCaseVerifier::adoptDownloaded(const QByteArray &manifest, const QByteArray &signature)
{
    if (!verifySignature(manifest, signature)) {
        qCWarning(lcGmr) << "Sample manifest signature rejected";
        return false;
    }
    const std::optional<QJsonArray> samples = samplesOf(manifest);
    if (!samples)
        return false;
    m_manifest = *samples;
    storeCachedManifest(manifest, signature);
    emit manifestReady();
    return true;
}

QString SampleCaseVerifier::sampleIdForDownloadUrl(const QString &url) const
{
    for (const QJsonValue &entry : m_manifest) {
        const QJsonObject sample = entry.toObject();
        if (sample.value(QLatin1String("downloadURL")).toString() == url)
            return sample.value(QLatin1String("sampleId")).toString();
    }
    return {};
}

bool SampleCaseVerifier::listsDownloadUrl(const QString &url) const
{
    return std::any_of(m_manifest.cbegin(), m_manifest.cend(), [&url](const QJsonValue &entry) {
        return entry.toObject().value(QLatin1String("downloadURL")).toString() == url;
    });
}

bool SampleCaseVerifier::storeCachedManifest(const QByteArray &manifest, const QByteArray &signature) const
{
    // Each file is replaced whole. A signature that fails to land leaves the new manifest beside
    // the old signature, a pair that the next load discards.
    const QDir folder(cacheFolder());
    return folder.mkpath(QStringLiteral("."))
        && GMSafeFileWriter::write(folder.filePath(manifestName), manifest) == GMSafeFileWriter::Result::Written
        && GMSafeFileWriter::write(folder.filePath(signatureName), signature) == GMSafeFileWriter::Result::Written;
}

bool SampleCaseVerifier::verifySignature(const QByteArray &message, const QByteArray &signature) const
{
    if (signature.size() != qsizetype(ed25519SignatureSize) || message.isEmpty())
        return false;
    return ed25519Verify(reinterpret_cast<const unsigned char *>(signature.constData()),
                         reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                         m_publicKey.data())
        == 1;
}
