#pragma once

#include "FaceData.h"

#include <QObject>
#include <QString>

// A source of the landmarks of one face: it holds the current face record and may find one on
// an image of its own.
class FeatureDetector : public QObject
{
    Q_OBJECT

public:
    explicit FeatureDetector(QObject *parent = nullptr);
    ~FeatureDetector() override;

    // Looks for a face on the image; ends in featuresDataReady or processingError.
    virtual void processImage(const QString &imagePath) = 0;
    virtual void cancel() = 0;
    virtual bool isProcessing() const = 0;
    virtual FaceData &faceData() = 0;
    virtual const FaceData &faceData() const = 0;
    // Not processing and holding a non-empty face record.
    virtual bool hasValidData() const = 0;
    virtual void setFaceData(const FaceData &faceData) = 0;

signals:
    void featuresDataReady();
    void processingError(const QString &errorString);
};
