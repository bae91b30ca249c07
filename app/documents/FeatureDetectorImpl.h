#pragma once

#include "FeatureDetector.h"

#include <QFutureWatcher>

// The detector that holds the face record given to it. Its local path, run on the global thread
// pool, finds no face on its own: it always ends in an error, so the landmarks shown come from
// the cloud detector.
class FeatureDetectorImpl : public FeatureDetector
{
    Q_OBJECT

public:
    explicit FeatureDetectorImpl(QObject *parent = nullptr);
    ~FeatureDetectorImpl() override;

    // The landmark model file the local path is pointed at; empty at first.
    QString landmarkFile() const;
    void setLandmarkFile(const QString &path);

    void processImage(const QString &imagePath) override;
    void cancel() override;
    bool isProcessing() const override;
    FaceData &faceData() override;
    const FaceData &faceData() const override;
    bool hasValidData() const override;
    void setFaceData(const FaceData &faceData) override;

private:
    // Runs on a pool thread, so it touches no member.
    static FaceData detectFeatures(const QString &imagePath);
    void takeDetectionResult();

    QString m_landmarkFile;
    QFutureWatcher<FaceData> m_detectionWatcher;
    FaceData m_faceData;
};
