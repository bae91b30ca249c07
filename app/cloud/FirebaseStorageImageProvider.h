#pragma once

#include <QQuickAsyncImageProvider>

namespace firebase::storage {
class Storage;
}

// Serves "image://cloud_storage/<path>" from the sample cases' folder in cloud Storage, with a
// small process-wide cache of decoded images. The QML engine owns the one provider.
class FirebaseStorageImageProvider : public QQuickAsyncImageProvider
{
public:
    static FirebaseStorageImageProvider *instance();
    ~FirebaseStorageImageProvider() override;

    // Called on the image loader's thread; requestedSize is ignored: images come at their
    // stored size.
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    FirebaseStorageImageProvider();

    firebase::storage::Storage *m_storage = nullptr;
    // Lives on the GUI thread, where the cloud layer's calls are started.
    QObject *m_dispatch = nullptr;
};
