/*
 * Runs the local detection as a pool task and turns its outcome into a signal. processImage starts
 * the task under a watcher, whose finished signal leads to takeDetectionResult on this object's
 * thread, where the result replaces the held record. setFaceData fills the same record directly,
 * so a later run overwrites what was set there.
 */
#include "FeatureDetectorImpl.h"

#include "render/VellumLogging.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

const QString detectionFailedMessage = QStringLiteral("Dlib Internal Error");

} // namespace

FeatureDetectorImpl::FeatureDetectorImpl(QObject *parent)
    : FeatureDetector(parent)
{
    connect(&m_detectionWatcher, &QFutureWatcherBase::finished, this,
            &FeatureDetectorImpl::takeDetectionResult);
}

FeatureDetectorImpl::~FeatureDetectorImpl() = default;

QString FeatureDetectorImpl::landmarkFile() const
{
    return m_landmarkFile;
}

void FeatureDetectorImpl::setLandmarkFile(const QString &path)
{
    m_landmarkFile = path;
}

void FeatureDetectorImpl::processImage(const QString &imagePath)
{
    if (m_landmarkFile.isEmpty()) {
        emit processingError(QStringLiteral("Path to landmark file is empty."));
        return;
    }
    // The static function gets its own copy of the path, so the task needs nothing from this
    // object while it runs.
    m_detectionWatcher.setFuture(QtConcurrent::run(&FeatureDetectorImpl::detectFeatures, imagePath));
}

void FeatureDetectorImpl::cancel()
{
}

bool FeatureDetectorImpl::isProcessing() const
{
    return m_detectionWatcher.isRunning();
}

FaceData &FeatureDetectorImpl::faceData()
{
    return m_faceData;
}

const FaceData &FeatureDetectorImpl::faceData() const
{
    return m_faceData;
}

bool FeatureDetectorImpl::hasValidData() const
{
    return !isProcessing() && !m_faceData.isEmpty();
}

void FeatureDetectorImpl::setFaceData(const FaceData &faceData)
{
    m_faceData = faceData;
}

FaceData FeatureDetectorImpl::detectFeatures(const QString &imagePath)
{
    Q_UNUSED(imagePath);
    return FaceData();
}

void FeatureDetectorImpl::takeDetectionResult()
{
    // Reading the results rethrows here what the task threw. The assignment is then skipped, so
    // the record held before stays in place.
    try {
        // A future that ended without a result gives an empty record, which fails below.
        m_faceData = m_detectionWatcher.future().results().value(0);
    } catch (const std::exception &error) {
        qCCritical(lcVellum) << "Face detection failed:" << error.what();
        emit processingError(detectionFailedMessage);
        return;
    }
    if (m_faceData.isEmpty())
        emit processingError(detectionFailedMessage);
    else
        emit featuresDataReady();
}
