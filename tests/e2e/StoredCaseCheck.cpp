#include "StoredCaseCheck.h"

#include "documents/CasePhotosModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCasePhoto.h"
#include "storage/GMLocalFileCaseDataProvider.h"
#include "storage/RequiredImageType.h"

#include <QImageReader>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int LoadTimeoutMs = 30000;

template<typename T>
bool finishedWithResult(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, LoadTimeoutMs) && !future.isCanceled()
        && future.resultCount() > 0;
}

QString photoProblem(const GMCaseFile &caseFile, RequiredImageType slot, const QString &name)
{
    const CasePhotosModel::PhotoList &photos = caseFile.photosModel()->photos();
    const auto photo = std::find_if(photos.cbegin(), photos.cend(),
                                    [slot](const auto &candidate) { return candidate->imageTag() == slot; });
    if (photo == photos.cend() || !(*photo)->isSet())
        return name + QStringLiteral(" photo not set");
    QImageReader reader(caseFile.localCasePhotoPath(slot));
    if (reader.read().isNull())
        return name + QStringLiteral(" photo unreadable: ") + reader.errorString();
    return {};
}

} // namespace

QString storedCaseProblem(const QString &bundlePath, const ExpectedCase &expected)
{
    GMCaseFile caseFile;
    const QFuture<bool> loaded = caseFile.loadCase(std::make_shared<GMLocalFileCaseDataProvider>(bundlePath));
    if (!finishedWithResult(loaded) || !loaded.result())
        return QStringLiteral("case information unreadable");

    if (caseFile.firstName() != expected.firstName || caseFile.lastName() != expected.lastName)
        return QStringLiteral("names are \"%1\" \"%2\"").arg(caseFile.firstName(), caseFile.lastName());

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
    const QString sceneId = caseFile.scenesMeta().first().sceneId;
    const QFuture<LibVellum::SynchronizingScene> scene = caseFile.getScene(sceneId);
    if (!finishedWithResult(scene) || scene.result().isEmpty())
        return QStringLiteral("scene of the variation does not load: ") + caseFile.lastSceneLoadError();
    return {};
}
