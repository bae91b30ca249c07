/*
 * Opens a saved bundle through the program's own storage classes and answers with a message on the
 * first thing that is wrong. Names, photos, calibration and scene are looked at in that order, on
 * one loaded case. A scene whose file is not in the bundle can be read from the local backend and
 * handed to the data provider, which then serves it in place of the file, so getScene() is called
 * the same way in both cases. Loading is waited for until the check's shared deadline.
 */
#include "StoredCaseCheck.h"

#include "CheckDeadline.h"

#include "documents/CasePhotosModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCasePhoto.h"
#include "storage/GMLocalFileCaseDataProvider.h"
#include "storage/RequiredImageType.h"

#include "localcloud/Backend.h"
#include "localcloud/DocumentEngine.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Callers may ask for result() only after a true answer: a future that was cancelled or holds no
// result has none to give. qWaitFor() keeps the event loop running, for work that reports back to
// this thread.
template<typename T>
bool finishedWithResult(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, millisecondsLeft(checkDeadline()))
        && !future.isCanceled() && future.resultCount() > 0;
}

QString photoProblem(const GMCaseFile &caseFile, RequiredImageType slot, const QString &name)
{
    const CasePhotosModel::PhotoList &photos = caseFile.photosModel()->photos();
    const auto photo = std::find_if(photos.cbegin(), photos.cend(),
                                    [slot](const auto &candidate) { return candidate->imageTag() == slot; });
    // A slot missing from the list and a photo not marked as set give the same message.
    if (photo == photos.cend() || !(*photo)->isSet())
        return name + QStringLiteral(" photo not set");
    // The mark alone does not show that the file is good, so the picture is decoded in full.
    QImageReader reader(caseFile.localCasePhotoPath(slot));
    if (reader.read().isNull())
        return name + QStringLiteral(" photo unreadable: ") + reader.errorString();
    return {};
}

// The bundle's files, and scenes given from elsewhere in place of missing scene files.
class SceneSuppliedCaseDataProvider : public GMLocalFileCaseDataProvider
{
public:
    using GMLocalFileCaseDataProvider::GMLocalFileCaseDataProvider;

    void supplyScene(const QUuid &sceneId, const QByteArray &bytes) { m_scenes.insert(sceneId, bytes); }

    QFuture<QByteArray> readSceneData(const QUuid &sceneId) override
    {
        // Whether a scene was supplied decides, not whether it has bytes: an empty one is handed
        // out as it is and the bundle is not asked.
        if (m_scenes.contains(sceneId))
            return QtFuture::makeReadyFuture(m_scenes.value(sceneId));
        return GMLocalFileCaseDataProvider::readSceneData(sceneId);
    }

private:
    QHash<QUuid, QByteArray> m_scenes;
};

// The scene's bytes in its scene document, empty when there is none.
QByteArray sceneDocumentData(const QString &backendFolder, const QString &caseId, const QString &sceneId)
{
    localcloud::Backend *backend = localcloud::Backend::open(backendFolder);
    if (!backend)
        return {};
    const std::optional<firebase::firestore::MapFieldValue> document = backend->documents().document(
        QStringLiteral("gmr_cases/%1/scenes/%2").arg(caseId, sceneId));
    QByteArray bytes;
    // The key is looked for first, as at() throws when it is missing.
    if (document && document->count("scene_data") && document->at("scene_data").is_blob()) {
        const firebase::firestore::FieldValue &value = document->at("scene_data");
        bytes = QByteArray(reinterpret_cast<const char *>(value.blob_value()), qsizetype(value.blob_size()));
    }
    // Reached with or without a document. The bytes were copied into the QByteArray, so they
    // outlast the backend.
    localcloud::Backend::close();
    return bytes;
}

} // namespace

QString storedCaseProblem(const QString &bundlePath, const ExpectedCase &expected, const QString &backendFolder)
{
    GMCaseFile caseFile;
    // Kept under its own type, because the scene can be supplied only once the loaded case has
    // told its id.
    const auto provider = std::make_shared<SceneSuppliedCaseDataProvider>(bundlePath);
    const QFuture<bool> loaded = caseFile.loadCase(provider);
    if (!finishedWithResult(loaded) || !loaded.result())
        return QStringLiteral("case information unreadable");

    if (caseFile.firstName() != expected.firstName || caseFile.lastName() != expected.lastName)
        return QStringLiteral("names are \"%1\" \"%2\"").arg(caseFile.firstName(), caseFile.lastName());

    // Both photos are examined before the loop starts; if both are bad, the frontal one is
    // reported.
    for (const QString &problem : {photoProblem(caseFile, RequiredFrontal, QStringLiteral("frontal")),
                                   photoProblem(caseFile, RequiredRetracted, QStringLiteral("retracted"))}) {
        if (!problem.isEmpty())
            return problem;
    }

    const GMCaseCalibrationInfo &calibration = *caseFile.calibrationInfo();
    if (!calibration.isMainPhotoRotationSet())
        return QStringLiteral("main photo rotation not set");
    if (!calibration.isMidlineSet())
        return QStringLiteral("midline not set");
    if (!GMCaseCalibrationInfo::isLineSet(calibration.primaryMatchLine()))
        return QStringLiteral("frontal match line not set");
    if (!GMCaseCalibrationInfo::isLineSet(calibration.secondaryMatchLine()))
        return QStringLiteral("retracted match line not set");

    if (caseFile.scenesMeta().isEmpty())
        return QStringLiteral("no variation");
    // Only the first variation's scene is loaded; further ones are not looked at.
    const QString sceneId = caseFile.scenesMeta().first().sceneId;
    // Has to happen before getScene() asks for the data. The backend is not opened when the bundle
    // has the scene's file.
    if (!backendFolder.isEmpty() && !QFile::exists(bundlePath + sceneId + QStringLiteral(".scene")))
        provider->supplyScene(QUuid::fromString(sceneId),
                              sceneDocumentData(backendFolder, caseFile.id().toString(), sceneId));
    const QFuture<LibVellum::SynchronizingScene> scene = caseFile.getScene(sceneId);
    // A scene found in neither place was supplied as empty bytes and is expected to end here, as
    // the test's "scene nowhere" row does.
    if (!finishedWithResult(scene) || scene.result().isEmpty())
        return QStringLiteral("scene of the variation does not load: ") + caseFile.lastSceneLoadError();
    return {};
}
