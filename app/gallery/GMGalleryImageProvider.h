#pragma once

#include <QCache>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

// Serves "image://gallery/<case id>/<stamp>": each gallery case's thumbnail, from the images the
// gallery model has just built, else from the case's bundle, else from the thumbnail the
// gallery keeps for a case without a bundle. GUI thread only: the gallery page loads its images
// synchronously.
class GMGalleryImageProvider : public QQuickImageProvider
{
public:
    // Created on the first call; null once the QML engine has deleted it.
    static GMGalleryImageProvider *instance();
    ~GMGalleryImageProvider() override;

    // Keeps the most recently built thumbnails of a few cases.
    void cacheThumbnail(const QString &caseId, const QImage &thumbnail);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    GMGalleryImageProvider();

    // By the case id, percent-encoded as it appears in the image address.
    QCache<QString, QImage> m_cache;
};
