#pragma once

#include "RequiredImageType.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class GMCaseCalibrationInfo;

// The asynchronous storage of one case: case information, variation list, scene bytes, photos,
// thumbnails, processing images and tooth-texture folders. Every operation that returns a future
// returns at once; a failure ends the future with an exception carrying its message, while an
// empty value only means there was nothing to return. A write that did not reach the disk is a
// failure. Completion order between operations is not
// guaranteed: callers chain futures where they need one. Listener callbacks arrive on the
// provider object's thread.
class GMAbstractCaseDataProvider : public QObject
{
public:
    struct VariationsSnapshot
    {
        QJsonArray scenesMeta;
        QString activeSceneId;
        // Whether the remote case carried the list and the active variation; the values above
        // mean nothing without them.
        bool hasScenesMeta = false;
        bool hasActiveSceneId = false;
    };

    using SceneListener = std::function<void(const QUuid &sceneId, const QByteArray &sceneData)>;
    using VariationsListener = std::function<void(const VariationsSnapshot &snapshot)>;

    // The file name of a photo in the photo, thumbnail and processing-image folders.
    static QString photoFileName(RequiredImageType type);

    virtual QString bundlePath() const = 0;
    virtual QFuture<QJsonObject> readCaseMetaData() = 0;
    virtual QFuture<QJsonArray> readSceneMetaData() = 0;
    virtual QFuture<QByteArray> readSceneData(const QUuid &sceneId) = 0;
    virtual QFuture<QByteArray> readSceneDataJson(const QUuid &sceneId) = 0;
    virtual QFuture<bool> hasSceneFile() = 0;

    virtual QFuture<void> setCasePhoto(const QString &sourcePath, RequiredImageType type) = 0;
    virtual QFuture<void> setCasePhoto(const QImage &image, const QByteArray &exif,
                                       RequiredImageType type) = 0;
    virtual QFuture<void> removeCasePhoto(RequiredImageType type) = 0;
    virtual QFuture<QImage> casePhoto(RequiredImageType type) = 0;
    virtual QString casePhotoPath(RequiredImageType type) const = 0;

    virtual QString thumbnailPath(const QString &fileName) const = 0;
    virtual QFuture<QImage> thumbnailForScene(const QUuid &sceneId, const QSize &box) = 0;
    // Turned by the record's base orientation for the file name; the record must be present.
    virtual QFuture<QImage> thumbnailForCasePhoto(
        const QString &photoFileName,
        const std::shared_ptr<GMCaseCalibrationInfo> &calibration, const QSize &box) = 0;
    virtual QFuture<QImage> thumbnailForCasePhoto(const QString &photoFileName,
                                                  const QSize &box) = 0;
    virtual QFuture<QImage> thumbnailForCasePhoto(RequiredImageType type, const QSize &box) = 0;
    virtual QFuture<void> setThumbnailForScene(const QImage &image, const QUuid &sceneId) = 0;
    virtual QFuture<void> setThumbnailForCasePhoto(const QImage &image,
                                                   RequiredImageType type) = 0;
    virtual QFuture<void> deleteThumbnailForScene(const QUuid &sceneId) = 0;

    // The calibration record may be null.
    virtual QFuture<QImage> generateCVProcessingImage(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) = 0;
    virtual QFuture<QString> getCVProcessingImagePath(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) = 0;
    virtual QFuture<QImage> getCVProcessingImage(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) = 0;
    virtual QFuture<QImage> setCVProcessingImage(const QImage &image, RequiredImageType type) = 0;
    virtual QFuture<void> deleteCVProcessingImage(RequiredImageType type) = 0;

    virtual QFuture<QString> teethTextureLocalPath(const QUuid &sceneId, int number,
                                                   const QString &textureName) = 0;
    virtual QFuture<QString> teethTextureLocalPath(const QUuid &sceneId) = 0;

    virtual QFuture<void> writeCaseMetaData(const QJsonObject &caseInfo) = 0;
    virtual QFuture<void> writeScenesMetaData(const QJsonArray &scenesMeta) = 0;
    virtual QFuture<void> writeSceneData(const QUuid &sceneId, const QByteArray &sceneData) = 0;
    virtual QFuture<void> writeSceneDataJson(const QUuid &sceneId, const QByteArray &json) = 0;
    virtual QFuture<bool> deleteSceneData(const QUuid &sceneId) = 0;

    // What a provider with a remote side does; a provider without one keeps these: no action,
    // finished futures, and listeners dropped without a call.
    virtual void close();
    virtual QFuture<void> flush(int timeoutMs);
    virtual void startListeningToScene(const QUuid &sceneId, SceneListener listener);
    virtual void stopListeningToScene();
    virtual void startListeningToVariations(const QJsonArray &scenesMeta,
                                            const QString &activeSceneId,
                                            VariationsListener listener);
    virtual void stopListeningToVariations();
    virtual QFuture<void> writeActiveSceneId(const QString &sceneId);
    virtual void purgeSceneAssets(const QUuid &sceneId);
};
