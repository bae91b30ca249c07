/*
 * Turns an image id into a decoded picture, from the cache when it is there and otherwise by a
 * download into a fixed-size buffer. requestImageResponse runs on the image loader's thread and
 * only queues work: startDownload goes to the thread of m_dispatch, and downloaded then runs on a
 * cloud thread, where it decodes, fills the cache and answers. A RequestState held by the queued
 * calls and by the response ties these steps together, so the buffer stays valid even when the
 * response is destroyed first.
 */
#include "FirebaseStorageImageProvider.h"

#include "FbDownload.h"
#include "FirebaseStorageImageResponse.h"
#include "GMLogging.h"

#include "firebase/app.h"
#include "firebase/storage.h"

#include <QCache>
#include <QMutexLocker>
#include <QUrl>

namespace {

// That is 4,194,304 bytes, allocated in full for each download whatever the object's size.
constexpr qsizetype downloadBufferSize = 0x400000;
constexpr int cachedImages = 32;

FirebaseStorageImageProvider *theProvider = nullptr;

// Decoded images by path, shared by the loader thread and the cloud layer's threads.
QMutex cacheMutex;
// Each image is inserted at a cost of 1, so the limit counts images and not bytes.
QCache<QString, QImage> imageCache(cachedImages);

QImage cachedImage(const QString &path)
{
    const QMutexLocker lock(&cacheMutex);
    // The cache may delete its image on a later insert, so the caller gets a copy taken under the
    // lock.
    const QImage *image = imageCache.object(path);
    return image ? *image : QImage();
}

void cacheImage(const QString &path, const QImage &image)
{
    const QMutexLocker lock(&cacheMutex);
    imageCache.insert(path, new QImage(image), 1);
}

// Runs on a cloud layer thread once the download ended.
void downloaded(const firebase::Future<size_t> &future, const std::shared_ptr<RequestState> &state,
                const QString &path)
{
    if (future.error() != 0) {
        const char *text = future.error_message();
        const QString message = text ? QString::fromUtf8(text) : QString();
        qCWarning(lcGmr) << "Failed to download" << path << "from storage:" << message;
        FirebaseStorageImageResponse::answer(state, {}, message);
        return;
    }
    const size_t *count = future.result();
    if (!count || *count == 0 || *count > size_t(state->buffer.size())) {
        FirebaseStorageImageResponse::answer(state, {}, QStringLiteral("empty response for %1").arg(path));
        return;
    }
    const qsizetype received = qsizetype(*count);
    // The store may fill the buffer with the start of a larger object and report no error: only
    // a whole object is decoded.
    const bool whole = FbDownload::isWhole(future, state->transfer);
    const QImage image = whole ? QImage::fromData(QByteArrayView(state->buffer.constData(), received)) : QImage();
    // The response also holds the state, so the buffer is released here instead of lasting as long
    // as the response.
    state->buffer = QByteArray();
    if (!image.isNull()) {
        // Cached before answering, so the download serves later requests even when its own
        // response is gone.
        cacheImage(path, image);
        FirebaseStorageImageResponse::answer(state, image, {});
        return;
    }
    // An object that did not arrive whole, or that filled the buffer, may be larger than it.
    const QString error = !whole || received == downloadBufferSize
        ? QStringLiteral("%1 is larger than the %2 byte download buffer").arg(path, QString::number(downloadBufferSize))
        : QStringLiteral("could not decode %1").arg(path);
    qCWarning(lcGmr) << "Storage image unusable:" << error;
    FirebaseStorageImageResponse::answer(state, {}, error);
}

void startDownload(firebase::storage::Storage *storage, const std::shared_ptr<RequestState> &state,
                   const QString &path)
{
    state->buffer.resize(downloadBufferSize);
    state->reference = storage->GetReference((QStringLiteral("/gmr_sample_cases/") + path).toStdString());
    const auto future =
        state->reference.GetBytes(state->buffer.data(), size_t(state->buffer.size()), nullptr, &state->transfer);
    future.OnCompletion([state, path](const firebase::Future<size_t> &done) { downloaded(done, state, path); });
}

} // namespace

FirebaseStorageImageProvider::FirebaseStorageImageProvider()
    : m_dispatch(new QObject)
{
    if (firebase::App *app = firebase::App::GetInstance())
        m_storage = firebase::storage::Storage::GetInstance(app);
    else
        qCCritical(lcGmr) << "No Firebase app; cloud_storage images will not load";
}

FirebaseStorageImageProvider *FirebaseStorageImageProvider::instance()
{
    if (!theProvider)
        theProvider = new FirebaseStorageImageProvider;
    return theProvider;
}

FirebaseStorageImageProvider::~FirebaseStorageImageProvider()
{
    if (theProvider == this)
        theProvider = nullptr;
    // Deleted by its own thread's event loop; a download already queued on it holds the storage
    // pointer and not this provider.
    m_dispatch->deleteLater();
}

QQuickImageResponse *FirebaseStorageImageProvider::requestImageResponse(const QString &id, const QSize &)
{
    auto state = std::make_shared<RequestState>();
    auto *response = new FirebaseStorageImageResponse(state);
    // The decoded path is both cache key and object name: "a%20b.png" becomes "a b.png".
    const QString path = QUrl::fromPercentEncoding(id.toUtf8());
    const QImage image = cachedImage(path);

    if (image.isNull() && !path.isEmpty() && m_storage && m_dispatch) {
        QMetaObject::invokeMethod(
            m_dispatch, [storage = m_storage, state, path] { startDownload(storage, state, path); },
            Qt::QueuedConnection);
    } else {
        const QString error = image.isNull() ? QStringLiteral("no storage object for \"%1\"").arg(id) : QString();
        // Even a cached image is answered from the event loop, because the engine can connect to
        // finished only after this method has returned the response.
        QMetaObject::invokeMethod(
            response, [state, image, error] { FirebaseStorageImageResponse::answer(state, image, error); },
            Qt::QueuedConnection);
    }
    return response;
}
