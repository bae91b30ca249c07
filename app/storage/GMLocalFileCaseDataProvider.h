#pragma once

#include "GMAbstractCaseDataProvider.h"

#include <QMutex>

#include <memory>

class QDir;

// The storage of a case in a bundle folder on this computer. Every asynchronous operation runs on
// the global thread pool under the provider's mutex and keeps the provider alive until its future
// has finished, so the provider must be owned by a std::shared_ptr. Files are replaced through a
// temporary file and a rename, so a stop at any moment leaves each file whole, old or new.
class GMLocalFileCaseDataProvider : public GMAbstractCaseDataProvider,
                                    public std::enable_shared_from_this<GMLocalFileCaseDataProvider>
{
public:
    static constexpr char bundleMissingMessage[] = "Case bundle doesn't exist";
    static constexpr char noMetadataMessage[] = "Case bundle malformed: no metadata";
    static constexpr char legacyUnreadableMessage[] = "Error reading case metadata";
    static constexpr char openFailedMessage[] = "Cannot open file";
    static constexpr char caseInfoOpenFailedMessage[] = "Cannot open case info file for writing";
    static constexpr char writeFailedMessage[] = "Cannot write file";
    static constexpr char sourceUnreadableMessage[] = "Cannot read source photo";

    // The path ends with a separator; the folder and its parents are created when missing.
    explicit GMLocalFileCaseDataProvider(const QString &bundlePath);

    // The case information of the bundle at the path, read in the calling thread; an empty
    // object when there is none or it cannot be read. Never creates the folder.
    static QJsonObject readCaseMetaData(const QString &bundlePath);
    // The plain case information text of the bundle. A legacy "caseInfo.json" is converted to
    // "caseInfo.dat" and deleted once that is in place. Throws the failure's message; takes no
    // lock.
    static QByteArray readCaseInfoBytes(const QDir &bundle);
    // The image of the file turned and mirrored as its EXIF orientation says.
    static QImage loadOrientedImage(const QString &path, const QSize &box);

    QString bundlePath() const override;
    QFuture<QJsonObject> readCaseMetaData() override;
    QFuture<QJsonArray> readSceneMetaData() override;
    QFuture<QByteArray> readSceneData(const QUuid &sceneId) override;
    QFuture<QByteArray> readSceneDataJson(const QUuid &sceneId) override;
    QFuture<bool> hasSceneFile() override;

    QFuture<void> setCasePhoto(const QString &sourcePath, RequiredImageType type) override;
    QFuture<void> setCasePhoto(const QImage &image, const QByteArray &exif,
                               RequiredImageType type) override;
    QFuture<void> removeCasePhoto(RequiredImageType type) override;
    QFuture<QImage> casePhoto(RequiredImageType type) override;
    QString casePhotoPath(RequiredImageType type) const override;

    // Empty for a file name that is empty or names anything outside the thumbnail folder.
    QString thumbnailPath(const QString &fileName) const override;
    QFuture<QImage> thumbnailForScene(const QUuid &sceneId, const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(
        const QString &photoFileName, const std::shared_ptr<GMCaseCalibrationInfo> &calibration,
        const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(const QString &photoFileName, const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(RequiredImageType type, const QSize &box) override;
    QFuture<void> setThumbnailForScene(const QImage &image, const QUuid &sceneId) override;
    QFuture<void> setThumbnailForCasePhoto(const QImage &image, RequiredImageType type) override;
    QFuture<void> deleteThumbnailForScene(const QUuid &sceneId) override;

    QFuture<QImage> generateCVProcessingImage(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QString> getCVProcessingImagePath(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QImage> getCVProcessingImage(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QImage> setCVProcessingImage(const QImage &image, RequiredImageType type) override;
    QFuture<void> deleteCVProcessingImage(RequiredImageType type) override;

    // Empty for a texture name outside [0-9A-Za-z_-].
    QFuture<QString> teethTextureLocalPath(const QUuid &sceneId, int number,
                                           const QString &textureName) override;
    QFuture<QString> teethTextureLocalPath(const QUuid &sceneId) override;

    QFuture<void> writeCaseMetaData(const QJsonObject &caseInfo) override;
    QFuture<void> writeScenesMetaData(const QJsonArray &scenesMeta) override;
    QFuture<void> writeSceneData(const QUuid &sceneId, const QByteArray &sceneData) override;
    QFuture<void> writeSceneDataJson(const QUuid &sceneId, const QByteArray &json) override;
    QFuture<bool> deleteSceneData(const QUuid &sceneId) override;

private:
    class ProcessingImageJob;

    // What a processing-image generation needs, taken in the calling thread.
    struct Generation
    {
        QString sourcePath;
        QString targetPath;
        int quarterTurns = 0;
    };

    template<typename Work>
    auto runLocked(Work work);
    template<typename Work>
    auto runUnlocked(Work work);

    QDir existingBundle() const;
    QString folderPath(QLatin1StringView folderName, bool create) const;
    QString sceneThumbnailPath(const QUuid &sceneId) const;
    QString processingImagePath(RequiredImageType type) const;
    // The photo's file, its folder created; in the bundle folder itself when that fails.
    QString photoTarget(RequiredImageType type) const;
    // Replaces a photo file or its EXIF block; throws the failure's message.
    static void writePhotoFile(const QString &target, const QByteArray &bytes);
    Generation generationOf(RequiredImageType type,
                            const std::shared_ptr<GMCaseCalibrationInfo> &calibration);
    void writeFile(const QString &fileName, const QByteArray &bytes, const char *openFailed) const;
    QByteArray readSceneFile(const QUuid &sceneId, const QString &suffix) const;
    QImage generateProcessingImage(const Generation &generation);
    // Queues the generation and, when no pool thread has taken it yet, runs it here, so a pool
    // thread waiting for it never needs another one.
    QImage generateProcessingImageInline(const Generation &generation);

    QMutex m_mutex;
    const QString m_bundlePath;
};
