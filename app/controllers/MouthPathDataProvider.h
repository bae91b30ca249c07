#pragma once

#include "tools/AbstractMouthPathDataProvider.h"

#include <QPointer>

class GMFeatureDetectorController;

// The lips' outline of the detected face, as the lip-mask tool's default mask: the inner mouth
// when the face has one, else the outer mouth.
class MouthPathDataProvider : public LibVellum::AbstractMouthPathDataProvider
{
public:
    explicit MouthPathDataProvider(GMFeatureDetectorController *detector);

    // Empty once the detector is gone or when its face has neither mouth.
    QList<Vector2> mouthPath() const override;

private:
    QPointer<GMFeatureDetectorController> m_detector;
};
