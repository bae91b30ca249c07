#pragma once

#include "controllers/GMViewControllerBase.h"

#include <QList>
#include <QMap>
#include <QVariantMap>

#include <memory>

namespace LibVellum {
class GuideLine;
class Scene;
class Sprite;
class Stroke;
class VellumItem;
} // namespace LibVellum

class FaceFeature;

// The controller of the face setup page: it levels the case's frontal photo, places the midline
// and the four face guides, draws the stored face landmarks as outlines and, when the case has no
// usable landmarks, walks the user through fitting template outlines of the jaw, the eyes and the
// outer lip. saveData() writes the rotation, midline and guides into the case's calibration and
// keeps the outlines as the case's face. GUI thread.
class GMRotationCalibrationController : public GMViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(float photoRotation READ photoRotation WRITE setPhotoAngle NOTIFY rotationChanged)
    Q_PROPERTY(float computedAngle READ computedAngle NOTIFY computedAngleChanged)
    Q_PROPERTY(bool hasStoredRotation READ hasStoredRotation NOTIFY computedAngleChanged)
    Q_PROPERTY(bool wizardActive READ wizardActive NOTIFY wizardActiveChanged)
    Q_PROPERTY(QVariantMap currentWizardStep READ currentWizardStep NOTIFY currentWizardStepChanged)
    Q_PROPERTY(float featureStrokesOpacity READ featureStrokesOpacity WRITE setFeatureStrokesOpacity
                   NOTIFY featureStrokesOpacityChanged)

public:
    explicit GMRotationCalibrationController(QObject *parent = nullptr);
    ~GMRotationCalibrationController() override;

    // The photo's turn past its quarter turns, in degrees; 0 without a photo.
    float photoRotation() const;
    float computedAngle() const;
    // Whether the case keeps a levelling of its own, which the loaded landmarks then leave as it is.
    bool hasStoredRotation() const;
    bool wizardActive() const { return m_wizardStepIndex >= 0; }
    // The current wizard step; empty while the wizard does not run.
    QVariantMap currentWizardStep() const;
    // The alpha of the face outlines, 0 to 1; 0 without outlines.
    float featureStrokesOpacity() const;
    void setFeatureStrokesOpacity(float opacity);
    bool canZoom() const override;

    // The outlines by face feature type; the scene owns them.
    const QMap<int, std::shared_ptr<LibVellum::Stroke>> &featureStrokes() const { return m_featureStrokes; }
    // The face guides of the shown scene: left eye, right eye, pupils, lip commissure.
    const QList<std::shared_ptr<LibVellum::GuideLine>> &faceGuides() const { return m_faceGuides; }

public Q_SLOTS:
    void requestNextWizardStep();
    // Drops the current step's outline and moves on.
    void skipWizardStep();
    void doAutoCalibration();
    void setPhotoAngle(float angle);
    void stepUpAngle();
    void stepDownAngle();
    void setMidlinePosX(float posX);

    void viewDidAppear() override;
    void initSceneContent() override;
    // Until the face is placed (its landmarks loaded or the wizard finished) the page shows
    // defaults and templates only, and nothing is written.
    void saveData() override;
    // A quit on this page keeps what Next would.
    void flushSceneToCase() override;

Q_SIGNALS:
    void rotationChanged();
    void computedAngleChanged();
    void featureStrokesOpacityChanged();
    void wizardActiveChanged();
    void currentWizardStepChanged();

private Q_SLOTS:
    void onFacePreprocessFinished();
    void onFeaturesLoaded();
    // An undo or redo lets go of the selection; the outline the step fits takes its frame back.
    void keepStepOutlineSelected();

private:
    LibVellum::VellumItem *canvas() const;
    // The quarter turns of the case's frontal photo as an angle in radians.
    float baseAngle() const;
    // Loads the case's stored landmarks; false when they cannot drive the page.
    bool preprocessFace();
    // Outlines drawn from the stored landmarks; false when they do not show a whole face.
    bool addLandmarkStrokes();
    void positionFaceGuides();
    void setFaceGuidesActive(bool active);
    // The outlines as face features, points in the frame of the design layer, which is the
    // centred frame of the photo whatever its rotation.
    QMap<int, FaceFeature> featuresFromStrokes() const;
    // A new outline of the given type in the active design layer.
    std::shared_ptr<LibVellum::Stroke> addFeatureStroke(LibVellum::Scene &scene, int type);
    // The outline alone in the selection, in the select tool's frame, to be fitted.
    void selectForFitting(LibVellum::Scene &scene, const std::shared_ptr<LibVellum::Stroke> &outline) const;
    // Ends the wizard: the fitted outlines become the face.
    void finishWizard(LibVellum::Scene &scene);

    int m_wizardStepIndex = -1;
    // The face guides, the midline and the rotation follow a face: stored landmarks or outlines
    // the user fitted.
    bool m_facePlaced = false;
    QMap<int, std::shared_ptr<LibVellum::Stroke>> m_featureStrokes;
    QList<std::shared_ptr<LibVellum::GuideLine>> m_faceGuides;
};
