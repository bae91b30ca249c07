#pragma once

#include <QCoreApplication>
#include <QLineF>
#include <QString>

#include <memory>

class GMCaseCalibrationInfo;

namespace LibVellum {
class ContentLayer;
class GuidesLayer;
class Scene;
} // namespace LibVellum

// Puts the editor's scenes together from a case: the content layers with their photo sprites,
// design and guides layers, the guide lines and the proportion guide, the calibration lines, and
// the case's calibration laid onto the photos. It also brings scenes of older files up to the
// current layout when they are loaded.
//
// A short-lived value over the active case's calibration record; every scene it builds belongs to
// the caller. Used on the GUI thread on scenes that no canvas shows yet, so it takes no lock.
class GMCaseSceneBuilder
{
    Q_DECLARE_TR_FUNCTIONS(GMCaseSceneBuilder)

public:
    // Element keys of the guides the builder places, beside those of the scene library.
    enum GuideKey : int {
        RightEyeGuideKey = 18,
        LeftEyeGuideKey = 19,
        LipCommissureGuideKey = 20,
        PupilsGuideKey = 21,
    };

    // Keys of the handle images in the texture registry (variant 0), which the application
    // registers at start-up.
    enum HandleTexture : int {
        CurveHandleTexture = 100,
        HorizontalHandleTexture = 101,
        VerticalHandleTexture = 102,
        MoveHandleTexture = 108,
    };

    // A null record counts as a new, empty one.
    explicit GMCaseSceneBuilder(std::shared_ptr<GMCaseCalibrationInfo> calibration);

    // The frontal photo with the retracted one over it (transparent until matched), a design
    // layer and the guides layer, with the default guides when withGuides is set.
    std::shared_ptr<LibVellum::Scene> buildDesignScene(const QString &primaryPath,
                                                       const QString &secondaryPath,
                                                       bool withGuides) const;
    // The frontal photo and, with withGuides, the midline and the four facial guides.
    std::shared_ptr<LibVellum::Scene> buildRotationCalibrationScene(const QString &photoPath,
                                                                    bool withGuides) const;
    // The retracted photo in its base orientation only, with its match line.
    std::shared_ptr<LibVellum::Scene> buildRetractedScene(const QString &retractedPath) const;
    // The frontal photo under the matched, transparent retracted photo, with the frontal match
    // line.
    std::shared_ptr<LibVellum::Scene> buildRetractedMatchScene(const QString &frontalPath,
                                                               const QString &retractedPath) const;
    // A further content layer for the photo of the slot tag, added to the scene.
    std::shared_ptr<LibVellum::ContentLayer> createContentLayer(const std::shared_ptr<LibVellum::Scene> &scene,
                                                                const QString &photoPath, int tag) const;

    // An empty path makes no sprite.
    void addPhotoSprite(const std::shared_ptr<LibVellum::ContentLayer> &layer,
                        const QString &primaryPath, const QString &secondaryPath) const;
    // Orientation 0 is a vertical line, 1 a horizontal one.
    void addGuideLine(const std::shared_ptr<LibVellum::GuidesLayer> &guides, int key, int orientation,
                      float x, float y, const QString &label) const;
    // The hidden horizontal guide and the midline, both at the origin.
    void addDefaultGuideLines(const std::shared_ptr<LibVellum::GuidesLayer> &guides) const;
    // Nothing without a midline to bind the guide to.
    void addProportionGuide(const std::shared_ptr<LibVellum::GuidesLayer> &guides) const;
    // An unset line gives the default line from (-100, 0) to (100, 0).
    void addCalibrationLine(const std::shared_ptr<LibVellum::Scene> &scene, const QLineF &line) const;

    // Rotates the photos of the scene's first content layer, places its secondary photo and sets
    // the scene's millimetres per unit from the first scale measure. The primary photo's quarter
    // turns come from the builder's own record, everything else from calibration.
    void applyPhotoCalibration(const std::shared_ptr<LibVellum::Scene> &scene,
                               const std::shared_ptr<GMCaseCalibrationInfo> &calibration) const;
    // Scenes saved before the guides layer existed: their guides move into a new one.
    void ensureGuidesLayer(const std::shared_ptr<LibVellum::Scene> &scene) const;
    // Scenes that kept the lip mask in the simulation layer: it moves into the mask layer.
    void migrateLipMask(const std::shared_ptr<LibVellum::Scene> &scene) const;

private:
    // The frontal photo with the retracted one over it, both under the case's calibration, the
    // retracted one transparent.
    std::shared_ptr<LibVellum::Scene> buildCalibratedPhotosScene(const QString &frontalPath,
                                                                 const QString &retractedPath) const;

    std::shared_ptr<GMCaseCalibrationInfo> m_calibration;
};
