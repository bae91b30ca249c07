#pragma once

#include "controllers/GMViewControllerBase.h"

#include <QPointF>
#include <QVariant>

#include <memory>

namespace LibVellum {
class CalibrationLine;
class Scene;
class VellumItem;
} // namespace LibVellum

// The controller of the page that lays the retracted photo over the frontal one. The user puts a
// line on two incisal edge points of the retracted photo (step 0), then on the same two points of
// the frontal photo (step 1); the retracted photo is turned, scaled and moved so that its line
// lies on the frontal one, and the case's calibration keeps that placement for every later scene.
// GUI thread; the scene is read and written under its lock.
class GMRetractedMatchController : public GMViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)

public:
    explicit GMRetractedMatchController(QObject *parent = nullptr);
    ~GMRetractedMatchController() override;

    // 0 places the line on the retracted photo, 1 matches it on the frontal photo.
    int step() const { return m_step; }
    // A new value rebuilds the scene.
    void setStep(int step);
    bool canZoom() const override;

public Q_SLOTS:
    // Places the retracted photo so that its stored line lies on the line shown now, and keeps
    // that placement in the calibration. A stored line too short to scale from changes nothing.
    void computeSecondaryPhotoTransform();
    // alpha from 0 to 1; the retracted photo's colour and alpha both become it.
    void setSecondaryPhotoAlpha(const QVariant &alpha);
    void initSceneContent() override;
    // Stores the shown line as the retracted photo's line in step 0, as the frontal one in step 1.
    void saveData() override;
    // A quit on this page keeps the line shown, as accepting it would.
    void flushSceneToCase() override;
    // The page needs nothing more once its scene is shown.
    void viewDidAppear() override;

Q_SIGNALS:
    void stepChanged();

private:
    LibVellum::VellumItem *canvas() const;
    std::shared_ptr<LibVellum::Scene> shownScene() const;
    // The first calibration line of the scene's active content layer; null without one.
    static std::shared_ptr<LibVellum::CalibrationLine> calibrationLineOf(const LibVellum::Scene &scene);

    int m_step = 0;
    // The stored line on the retracted photo, read at every scene build.
    float m_secondaryLineAngle = 0;
    QPointF m_secondaryLineCentre;
    float m_secondaryLineLength = 0;
};
