#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

class FaceData;
class FeatureDetector;
class GMCaseFile;

// Gives an editor page the face of its case's frontal photo in coordinates whose origin is the
// centre of the photo as displayed, with the measures the pages take from it. The landmarks are
// those stored in the case; the detector holds the centred copy.
class GMFeatureDetectorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool processingImage READ processingImage NOTIFY processingImageChanged)
    Q_PROPERTY(QVariant activeCase READ activeCase WRITE setActiveCase NOTIFY activeCaseChanged)

public:
    explicit GMFeatureDetectorController(QObject *parent = nullptr);
    ~GMFeatureDetectorController() override;

    bool processingImage() const;

    // The case object, or null when none was given or it has been deleted.
    QVariant activeCase() const;
    void setActiveCase(const QVariant &caseFile);
    void setActiveCaseFile(QObject *caseFile);

    const FaceData &faceData() const;
    void setFaceData(const FaceData &faceData);
    bool hasValidFaceData() const;
    // Keeps the current face with the active case in the pixels of its frontal photo as
    // displayed, origin top-left, as landmarks found on the photo are kept: the next
    // processActiveCase() gives back exactly this face.
    void storeFaceInActiveCase();

public slots:
    // The eye line's angle in degrees: from the right eye's centre to the left eye's, counter-
    // clockwise from the x axis in [0, 360), minus 180; 0 without both eyes.
    float calculateAngle() const;
    // The x of the jawline's centre truncated toward zero; 0 without a jawline.
    int calculateMidLineX() const;
    // Centres the case's stored face on its frontal photo; false when there is no case or its
    // face lacks an eye. cacheOnly is accepted for the pages' calls: the face always comes from
    // the stored record.
    bool processActiveCase(bool cacheOnly);

signals:
    void imageURLChanged(const QUrl &imageURL);
    void featuresDataReady();
    void featuresDataLoaded();
    void processingImageChanged(bool processingImage);
    void activeCaseChanged();
    void featureDetectionFailed();

private slots:
    void handleProcessingFinished();
    void handleProcessingError(const QString &error);

private:
    void endProcessingImage();

    bool m_processingImage = false;
    FeatureDetector *m_detector = nullptr;
    QPointer<GMCaseFile> m_activeCase;
};
