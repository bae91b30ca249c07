#include "GMFeatureDetectorController.h"

#include "FaceData.h"
#include "FeatureDetectorImpl.h"
#include "GMExtensionDataPath.h"
#include "GMLogging.h"
#include "storage/GMCaseFile.h"

#include <QDir>
#include <QImageReader>
#include <QLineF>

#include <cmath>

namespace {

// The full landmark model when it has been downloaded, otherwise the small one, whether or not
// that one is there yet.
QString landmarkModelPath()
{
    const QString fullModel = QStringLiteral("shape_predictor_68_face_landmarks.dat");
    const QString mobileModel = QStringLiteral("shape_predictor_68_face_landmarks_for_mobile.dat");
    const QDir folder(extensionDataPath());
    const QStringList files = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    return folder.absoluteFilePath(files.contains(fullModel) ? fullModel : mobileModel);
}

// The size of the photo as displayed, read from its header: a stored quarter turn swaps the
// sides. (-1, -1) when the file cannot be read.
QSize displayedFrontalPhotoSize(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed()
                                                                                      : size;
}

// The photo pixel that centring (pixel - half, truncated toward zero) turns into centred. On a
// photo of odd size half ends in .5: two pixels then share the centred 0, and every other centred
// value comes from one pixel only, the one this finds.
int uncentred(int centred, float half)
{
    const double shifted = double(centred) + double(half);
    return int(centred > 0 ? std::ceil(shifted) : std::floor(shifted));
}

bool hasBothEyes(const FaceData &face)
{
    return face.hasFeature(FaceFeature::RightEye) && face.hasFeature(FaceFeature::LeftEye);
}

} // namespace

GMFeatureDetectorController::GMFeatureDetectorController(QObject *parent)
    : QObject(parent)
{
    auto *detector = new FeatureDetectorImpl(this);
    connect(detector, &FeatureDetector::featuresDataReady, this,
            &GMFeatureDetectorController::handleProcessingFinished);
    connect(detector, &FeatureDetector::processingError, this,
            &GMFeatureDetectorController::handleProcessingError);
    detector->setLandmarkFile(landmarkModelPath());
    m_detector = detector;
}

GMFeatureDetectorController::~GMFeatureDetectorController() = default;

bool GMFeatureDetectorController::processingImage() const
{
    return m_processingImage;
}

QVariant GMFeatureDetectorController::activeCase() const
{
    return QVariant::fromValue<QObject *>(m_activeCase.data());
}

void GMFeatureDetectorController::setActiveCase(const QVariant &caseFile)
{
    setActiveCaseFile(caseFile.value<QObject *>());
}

void GMFeatureDetectorController::setActiveCaseFile(QObject *caseFile)
{
    m_activeCase = qobject_cast<GMCaseFile *>(caseFile);
}

const FaceData &GMFeatureDetectorController::faceData() const
{
    return m_detector->faceData();
}

void GMFeatureDetectorController::setFaceData(const FaceData &faceData)
{
    m_detector->setFaceData(faceData);
}

bool GMFeatureDetectorController::hasValidFaceData() const
{
    return m_detector->hasValidData();
}

void GMFeatureDetectorController::storeFaceInActiveCase()
{
    if (!m_activeCase)
        return;
    const QSize size = displayedFrontalPhotoSize(m_activeCase->localCasePhotoPath(RequiredFrontal));
    if (!size.isValid()) {
        qCWarning(lcGmr) << "The frontal photo cannot be read; the face is not kept with the case";
        return;
    }
    const float halfWidth = float(size.width()) * 0.5f;
    const float halfHeight = float(size.height()) * 0.5f;
    const FaceData &centred = faceData();
    QMap<int, FaceFeature> features;
    for (int index = 0; index < centred.featureCount(); ++index) {
        const FaceFeature &feature = centred.featureAt(index);
        FaceFeature placed;
        placed.setType(feature.type());
        for (const QPoint &point : feature.points())
            placed.addPoint(QPoint(uncentred(point.x(), halfWidth), uncentred(point.y(), halfHeight)));
        features.insert(centred.featureTypeAt(index), placed);
    }
    FaceData face;
    face.setFeatures(features);
    face.setFaceRect(centred.faceRect().translated(double(halfWidth), double(halfHeight)));
    face.setHeadRotation(centred.headRotation());
    face.setHasFace(centred.hasFace());
    m_activeCase->setFrontalFaceData(face);
}

float GMFeatureDetectorController::calculateAngle() const
{
    const FaceData &face = faceData();
    if (!hasBothEyes(face))
        return 0.0f;
    const FaceFeature &rightEye = face.feature(FaceFeature::RightEye);
    const FaceFeature &leftEye = face.feature(FaceFeature::LeftEye);
    // Eye outlines on one spot or over each other, as the wizard places them and as a hand fit
    // may leave them, say nothing about the tilt: their centres may lie a point apart in any
    // direction, which would turn the photo by a quarter or half turn.
    if (rightEye.center() == leftEye.center() || rightEye.boundingRect().intersects(leftEye.boundingRect()))
        return 0.0f;
    const QLineF eyeLine(rightEye.center(), leftEye.center());
    return float(eyeLine.angle() - 180.0);
}

int GMFeatureDetectorController::calculateMidLineX() const
{
    const FaceData &face = faceData();
    if (!face.hasFeature(FaceFeature::Jawline))
        return 0;
    return int(face.feature(FaceFeature::Jawline).center().x());
}

bool GMFeatureDetectorController::processActiveCase([[maybe_unused]] bool cacheOnly)
{
    if (!m_activeCase)
        return false;
    if (!hasBothEyes(m_activeCase->frontalFaceData()))
        return false;
    endProcessingImage();
    handleProcessingFinished();
    return hasBothEyes(faceData());
}

void GMFeatureDetectorController::handleProcessingFinished()
{
    if (!m_activeCase)
        return;
    FaceData face = m_activeCase->frontalFaceData();
    const QSize size = displayedFrontalPhotoSize(m_activeCase->localCasePhotoPath(RequiredFrontal));
    face.translate(-float(size.width()) * 0.5f, -float(size.height()) * 0.5f);
    const QRectF photoRect(-size.width() * 0.5, -size.height() * 0.5, size.width(), size.height());

    const bool fullFace = face.isFullFace(photoRect);
    // A face that fails the check is kept all the same: the measures still work on it, but no
    // landmark strokes are drawn from it.
    m_detector->setFaceData(face);
    endProcessingImage();
    if (!fullFace) {
        qCDebug(lcGmr) << "Not drawing face landmark strokes (failed full-face check)";
        return;
    }
    emit featuresDataReady();
    emit featuresDataLoaded();
}

void GMFeatureDetectorController::handleProcessingError(const QString &error)
{
    endProcessingImage();
    qCCritical(lcGmr).noquote() << "Failed to process image:" << error;
    emit featureDetectionFailed();
}

void GMFeatureDetectorController::endProcessingImage()
{
    if (!m_processingImage)
        return;
    m_processingImage = false;
    emit processingImageChanged(false);
}
