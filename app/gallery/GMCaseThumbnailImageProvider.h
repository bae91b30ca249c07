#pragma once

#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

#include <memory>

class GMCaseFile;

// Serves "image://thumbnails/<case id>/<kind>/<photo>/<stamp>": the photo thumbnails of the
// cases open in the program. <kind> is "photos" with a photo file name, or "requiredPhoto"
// with a slot number, where slot -1 means no picture at all.
//
// Cases come and go on the GUI thread while the image loader's thread looks them up; a case is
// asked for its thumbnail, and released, only on the GUI thread, where it lives.
class GMCaseThumbnailImageProvider : public QQuickImageProvider
{
public:
    // How long a request waits for the case's thumbnail, in milliseconds scaled by
    // gmScaledLimit(): the GUI thread may be busy, or the engine may delete the provider first.
    static constexpr int ThumbnailTimeout = 30000;

    // Created on the first call; null once the QML engine has deleted it.
    static GMCaseThumbnailImageProvider *instance();
    ~GMCaseThumbnailImageProvider() override;

    // The provider only refers to the case; a case released elsewhere shows the placeholder.
    void registerCase(const std::shared_ptr<GMCaseFile> &caseFile);
    void unregisterCase(const QString &caseId);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    GMCaseThumbnailImageProvider();

    std::weak_ptr<GMCaseFile> openCase(const QString &caseId) const;

    mutable QMutex m_openCasesMutex;
    // By the case id with braces.
    QHash<QString, std::weak_ptr<GMCaseFile>> m_openCases;
};
