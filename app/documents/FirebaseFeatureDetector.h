#pragma once

#include "firebase/functions/callable_reference.h"

#include <QImage>
#include <QObject>
#include <QSize>

namespace firebase {
class Variant;
}

class FaceData;

// Asks the cloud function "gmr-detectFaceLandmarks" for the facial landmarks of one photo and
// answers in the photo's own pixels. One request runs at a time; the photo is sent down-scaled.
class FirebaseFeatureDetector : public QObject
{
    Q_OBJECT

public:
    explicit FirebaseFeatureDetector(QObject *parent = nullptr);
    ~FirebaseFeatureDetector() override;

    bool busy() const;
    // The tag of the running request; -1 when idle.
    int currentPhotoTag() const;

    Q_INVOKABLE void requestFaceLandmarks(const QImage &photo, int photoTag);

signals:
    void detectionStarted();
    // result lives only during the emission: receivers connect directly and copy it. A const
    // reference, so that the record is known to the meta-type system (spies, QML).
    void detectionFinished(int photoTag, bool hasFace, const FaceData &result);
    void detectionFailed(int photoTag, const QString &message);

private:
    void fail(const QString &message);
    void complete(int error, const QString &message, const firebase::Variant &data);
    void readResponse(const firebase::Variant &response);

    firebase::functions::HttpsCallableReference m_callable;
    bool m_busy = false;
    int m_currentPhotoTag = -1;
    QSize m_photoSize;
    QSize m_sentSize;
};
