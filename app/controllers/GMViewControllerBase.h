#pragma once

#include "scene/AABB.h"
#include "scene/ElementId.h"
#include "scene/SynchronizingScene.h"
#include "scene/VirizCurveGuide.h"
#include "tools/ViewControllerInterface.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVariant>

#include <memory>

namespace LibVellum {
class ContentLayer;
class DesignLayer;
class ProportionGuide;
class Scene;
class SceneElement;
class ScaleCalibrationTool;
class SelectTransformTool;
class Stroke;
class UndoStack;
class VellumItem;
} // namespace LibVellum

class GMApplicationController;
class GMCaseFile;
class GMFeatureDetectorController;
class GMLayersModel;
class GMSnapshotListModel;
class GuideListModel;

// The base of every controller behind a page with a drawing canvas. The page hands it the
// application controller and its VellumItem and drives it through a fixed life cycle; the base
// binds a scene to a render panel of the item, relays the scene's undo, measures, guide and
// mask notifications, fits the view to the face, and owns the list models the editor binds to.
//
// Every scene access goes through the item's draw context: the active render panel's scene,
// read and written under a SceneLock, because the item's frame pass reads it too. GUI thread.
//
// Each photo of the case has a content layer of its own, except the retracted photo, which
// shares the frontal one's. Switching the shown photo is an undoable edit; the scene library's
// command calls back the switching operations of the interface.
class GMViewControllerBase : public QObject, public LibVellum::ViewControllerInterface
{
    Q_OBJECT
    Q_INTERFACES(LibVellum::ViewControllerInterface)
    Q_PROPERTY(QVariant appController READ appController WRITE setAppController NOTIFY appControllerChanged)
    Q_PROPERTY(QVariant renderItem READ renderItem WRITE setRenderItem NOTIFY renderItemChanged)
    Q_PROPERTY(int focusPanel READ focusPanel WRITE setFocusPanel NOTIFY focusPanelChanged)
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor NOTIFY activeColorChanged)
    Q_PROPERTY(QVariant guideListModel READ guideListModel NOTIFY guideListModelChanged)
    Q_PROPERTY(QVariant snapshotListModel READ snapshotListModel NOTIFY snapshotListModelChanged)
    Q_PROPERTY(QVariant layersModel READ layersModel NOTIFY layersModelChanged)
    Q_PROPERTY(QVariant featureDetectorController READ featureDetectorControllerVariant CONSTANT)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    Q_PROPERTY(bool canZoom READ canZoom NOTIFY canZoomChanged)
    Q_PROPERTY(bool interactionLocked READ interactionLocked WRITE setInteractionLocked
                   NOTIFY interactionLockedChanged)
    Q_PROPERTY(bool isLayerSetupActive READ isLayerSetupActive NOTIFY isLayerSetupActiveChanged)
    Q_PROPERTY(bool hasSimulationLayer READ hasSimulationLayer NOTIFY hasSimulationLayerChanged)
    Q_PROPERTY(bool simulationLayerActive READ simulationLayerActive WRITE setSimulationLayerActive
                   NOTIFY simulationLayerActiveChanged)
    Q_PROPERTY(int activePhotoTag READ activePhotoTag WRITE setActivePhotoTag NOTIFY activePhotoTagChanged)
    Q_PROPERTY(float activePhotoOpacity READ activePhotoOpacity WRITE setActivePhotoOpacity
                   NOTIFY activePhotoOpacityChanged)
    Q_PROPERTY(bool guidesLayerActive READ guidesLayerActive WRITE setGuidesLayerActive
                   NOTIFY guidesLayerActiveChanged)
    Q_PROPERTY(bool guidesLayerLocked READ guidesLayerLocked WRITE setGuidesLayerLocked
                   NOTIFY guidesLayerLockedChanged)
    Q_PROPERTY(bool guideUnlinked READ guideUnlinked WRITE setGuideUnlinked NOTIFY guideUnlinkedChanged)
    Q_PROPERTY(bool hasMeasurements READ hasMeasurements NOTIFY hasMeasurementsChanged)
    Q_PROPERTY(bool measuresLayerActive READ measuresLayerActive WRITE setMeasuresLayerActive
                   NOTIFY measuresLayerActiveChanged)
    Q_PROPERTY(bool designLayersActive READ designLayersActive WRITE setDesignLayersActive
                   NOTIFY designLayersActiveChanged)
    Q_PROPERTY(int lipMaskMode READ lipMaskMode WRITE setLipMaskMode NOTIFY lipMaskModeChanged)
    Q_PROPERTY(bool hasLipMaskDefined READ hasLipMaskDefined NOTIFY hasLipMaskDefinedChanged)
    Q_PROPERTY(QRectF mouthBounds READ mouthBounds NOTIFY featureDataReady)
    Q_PROPERTY(bool mouthContentMasked READ mouthContentMasked WRITE setMouthContentMasked
                   NOTIFY mouthContentMaskedChanged)

    Q_PROPERTY(float scaleDistanceMM READ scaleDistanceMM WRITE setScaleDistanceMM NOTIFY scaleCalibrationChanged)
    Q_PROPERTY(QPointF scaleP1 READ scaleP1 NOTIFY scaleCalibrationChanged)
    Q_PROPERTY(QPointF scaleP2 READ scaleP2 NOTIFY scaleCalibrationChanged)

public:
    explicit GMViewControllerBase(QObject *parent = nullptr);
    ~GMViewControllerBase() override;

    QVariant appController() const;
    void setAppController(const QVariant &controller);
    QVariant renderItem() const override;
    void setRenderItem(const QVariant &item);
    int focusPanel() const;
    // The draw context's drawing colour; opaque white without one.
    QColor activeColor() const;
    QVariant guideListModel() const;
    QVariant snapshotListModel() const;
    QVariant layersModel() const;
    GMFeatureDetectorController *featureDetectorController() const { return m_featureDetectorController; }
    virtual bool isReady() const;
    bool canUndo() const;
    bool canRedo() const;
    virtual bool canZoom() const;
    bool interactionLocked() const { return m_interactionLocked; }
    bool isLayerSetupActive() const { return m_layerSetupActive; }
    bool hasSimulationLayer() const;
    bool simulationLayerActive() const;
    // The active scene's photo tag; -1 without a scene or an application controller.
    int activePhotoTag() const override;
    // The alpha of the active photo; 1.0 without one.
    float activePhotoOpacity() const;
    bool guidesLayerActive() const;
    // The lock of the active content layer's proportion guide; false without one.
    bool guidesLayerLocked() const;
    // True as well when the content layer has no proportion guide.
    bool guideUnlinked() const;
    // Ignored without a proportion guide.
    void setGuideUnlinked(bool unlinked);
    bool hasMeasurements() const;
    bool measuresLayerActive() const;
    // False while some design layer shows its strokes transparent.
    bool designLayersActive() const;
    // 0 no mask shown, 1 the mask being edited, 2 the mask shown, 3 shown with the mouth masked.
    int lipMaskMode() const;
    void setLipMaskMode(int mode);
    bool hasLipMaskDefined() const;
    // The mouth of the detected face, else the face, else the frontal photo, else a fixed box.
    QRectF mouthBounds() const;
    bool mouthContentMasked() const;
    // Ignored while the lip mask has no outline.
    void setMouthContentMasked(bool masked);

    Q_INVOKABLE virtual bool allowsContentLayerSetup() const;
    bool supportsContentLayerSetup() const override { return allowsContentLayerSetup(); }
    // The first selected element of the active scene, owned by the scene; null when nothing is
    // selected.
    Q_INVOKABLE QObject *selectedElement() const;
    // Whether the open case holds the photo of that slot; false without an open case.
    Q_INVOKABLE bool isPhotoSet(int tag) const;
    // Centres the face of the frontal photo and lets the photo fill the item's width; any other
    // view falls back to the item's own fit.
    Q_INVOKABLE void zoomFitToView();

    // The values of the editor's view that a page restores after it changed them for a while,
    // on the focus panel's scene; a photo that scene has no layer of is not restored.
    void saveViewState();
    void restoreViewState();
    // Whether the focus panel's scene has a content layer of that photo.
    bool hasContentLayerOfPhoto(int photoTag) const;
    // Queues the re-fit of a tooth stroke's simulation texture for the item's next frame.
    void requestTextureRescale(int elementId);

    // The active content layer's proportion guide; empty when there is none.
    std::shared_ptr<LibVellum::ProportionGuide> proportionGuide() const;
    // The open case of the application's document controller; empty when there is none.
    std::shared_ptr<GMCaseFile> activeCase() const;

    // Announces the values that follow the active content layer and connects this controller to
    // the layer's first design layer.
    void onActiveContentLayerChanged() override;

    // The content layer of a photo shown for the first time, built from the open case and made
    // the panel scene's active layer; empty without an open case or a scene in that panel.
    std::shared_ptr<LibVellum::ContentLayer> createContentLayerForPhoto(int panelIndex, int photoTag) override;
    void deactivateContentLayers(int panelIndex) override;
    void showLayersForPhotoTag(const std::shared_ptr<LibVellum::ContentLayer> &layer, int photoTag) override;
    // The alpha (0 to 255) of the frontal layer's photo, its distortions, lip mask and tooth
    // outlines; it fades the frontal photo into a reference while another photo is placed.
    void setFrontalOverlayAlpha(float alpha);

    // The length in millimetres of the case's first scale measure; 1.0 without an open case.
    float scaleDistanceMM() const;
    // Stores the length without saving the case; ignored without an open case.
    void setScaleDistanceMM(float distMM);
    // The ends of the scale measure: the measure tool's handles while it is active, else the
    // stored measure once the case is calibrated, else (-100, 0) and (100, 0).
    QPointF scaleP1() const;
    QPointF scaleP2() const;

    // Imports a smile template into the active panel's scene with the select tool active.
    Q_INVOKABLE virtual void importTemplateToCurrentScene(const QString &path, bool visible = true);
    // Fits a template tooth outline into its section of the proportion guide: width, height and
    // place, the upper teeth raised or lowered by the smile curve at the section's centre, the
    // lower ones lowered below the guide. Open outlines, tooth numbers without a section and
    // outlines without width or height are left as they are. Fitting twice gives the same.
    static void fitTemplateStroke(LibVellum::Stroke &stroke, const QList<AABB> &sections,
                                  const LibVellum::VirizCurveGuide::Parabola &smileCurve, float midlineX,
                                  float guideLength, float guideY);
    // The section box of a tooth number; an invalid box for numbers that have none.
    static AABB sectionForToothTag(const QString &toothTag, const QList<AABB> &sections);

public Q_SLOTS:
    virtual void viewDidAppear();
    virtual void viewWillAppear();
    virtual void initSceneContent();
    virtual void initViewWithScene(LibVellum::SynchronizingScene &sceneToUse, uint panelIndex);
    virtual void initViewWithScene(LibVellum::SynchronizingScene &sceneToUse);
    virtual void viewWillDisappear();
    virtual void viewDidDisappear();
    virtual void unloadScene();
    void dbg_printVAOInfo();
    virtual void saveData();
    virtual void saveActiveScene();
    virtual void flushSceneToCase();
    virtual void lightWeigthSave();
    // Shows another photo of the case in that panel as one undoable step. Ignored for the photo
    // already shown, during a content-layer setup and without an application controller.
    void setActivePhotoTag(int targetPhotoTag, uint panelIndex);
    void setActivePhotoTag(int targetPhotoTag);
    // Lets the user move, scale and turn the active photo into line with the frontal one, which
    // is shown translucent above it; accepting keeps the new placement, aborting too.
    void startContentLayerSetup() override;
    void acceptContentLayerSetup();
    void abortContentLayerSetup();
    // Both let go of the selection first: its elements may not survive the step.
    void undo();
    void redo();
    // The drawing colour is always opaque: the alpha of col is ignored.
    void setActiveColor(const QColor &col);
    void clearSelection();
    void setInteractionLocked(bool locked);
    // Fades the active photo, and the lip mask with it while the frontal photo is shown.
    void setActivePhotoOpacity(float opacity);
    void setGuidesLayerActive(bool active);
    void setGuidesLayerActive();
    // Locking the guides unlocks the teeth of the active design layer, and the other way round.
    void setGuidesLayerLocked(bool locked);
    void setGuidesLayerLocked();
    // Hiding is refused while the measure tool is active.
    void setMeasuresLayerActive(bool active);
    void setMeasuresLayerActive();
    // Ignored without a simulation layer.
    void setSimulationLayerActive(bool active);
    void setSimulationLayerActive();
    // Hiding is refused while the tooth or the shape tool is active.
    void setDesignLayersActive(bool active);
    void setDesignLayersActive();
    // Ignores an index outside the panels, but still announces the active panel's values.
    void setFocusPanel(uint panelId);
    virtual void windowSizeUpdated(QSize newSize);
    virtual void itemSizeUpdated();
    virtual void updateUIRectanglesToVellum();

    // Adds the template's tooth outlines to the active design layer of the scene as one undoable
    // step; on the frontal photo with a locked proportion guide every tooth is fitted to the
    // guide, otherwise the template is centred on the midline and only lower teeth are fitted.
    // The design layer's strokes are shown shortly after, whatever visible says.
    void importTemplateToScene(LibVellum::SynchronizingScene &scene, const QString &path, bool visible = true);
    // Stores the caliper's ends and length as the case's first scale measure, sets the scene's
    // millimetres per unit from them and saves the case. A line without length sets no scale.
    void applyCalibration(QPointF p1, QPointF p2, float distMM);

Q_SIGNALS:
    void appControllerChanged();
    void renderItemChanged();
    void activeColorChanged();
    void isReadyChanged();
    void focusPanelChanged();
    void activeSceneDidChange();
    void activePhotoTagChanged();
    void activePhotoOpacityChanged();
    void guidesLayerActiveChanged();
    void guidesLayerLockedChanged();
    void guideUnlinkedChanged();
    void measuresLayerActiveChanged();
    void designLayersActiveChanged();
    void guideListModelChanged();
    void snapshotListModelChanged();
    void layersModelChanged();
    void scaleCalibrationChanged();
    void canUndoChanged();
    void canRedoChanged();
    void canZoomChanged();
    void undoStackIndexChanged();
    void interactionLockedChanged();
    void isLayerSetupActiveChanged();
    void contentLayerSetupStarted();
    void contentLayerSetupFinished();
    void hasSimulationLayerChanged();
    void simulationLayerActiveChanged();
    void hasMeasurementsChanged();
    void lipMaskModeChanged();
    void hasLipMaskDefinedChanged();
    void mouthContentMaskedChanged();
    void mouthPathChanged();
    void toothRequiresIdentification(LibVellum::ElementId identifier);
    void uncompleteToothWasAdded(LibVellum::ElementId identifier);
    void simulationComponentTextureWasUpdated(LibVellum::ElementId identifier);
    void featureDataReady();

    void importedStrokesReady();

protected:
    // Gives a template tooth the drawing context's colour, brush and line style and adds it to the
    // design layer with the layer's signals blocked, so that the layer asks for neither a number
    // nor a fill before the caller has placed the tooth. A brush sized in screen pixels is scaled
    // by the view's zoom.
    void addTemplateStroke(LibVellum::DesignLayer &design, const std::shared_ptr<LibVellum::Stroke> &stroke) const;

private Q_SLOTS:
    void updateProportionGuide();
    void acceptProportionGuide();
    void vellumGeometryChanged();
    void onFeatureDataReady();
    // Moves tooth fills that still name a texture folder of an older resource layout onto the
    // default material set.
    void maybeMigrateSimulationTexture(LibVellum::SynchronizingScene &scene);
    void setTeethLocked(bool locked);

    void showImportedStrokes();
    // Whether the tag is the number of a lower tooth, "31" to "38" or "41" to "48", exactly.
    bool isLowerToothTag(const QString &userTag) const;
    void forceUpdateProportionGuide();
    // The guide's sections or smile curve moved: the guide is marked for saving and, while it is
    // locked, the teeth of the frontal photo's active design layer are fitted to it again.
    void onProportionGuideChanged(bool forceUpdate);

private:
    QVariant featureDetectorControllerVariant() const;
    // The active render panel's scene; empty without a render item or draw context.
    LibVellum::SynchronizingScene activeScene() const;
    // Runs function(scene, contentLayer) on the active scene under its lock and answers its
    // result; answers fallback without a scene or content layer.
    template <typename Result, typename Function>
    Result withContentLayer(Result fallback, Function function) const;
    template <typename Function>
    void withContentLayer(Function function) const;
    // Undoes or redoes one step of the active scene's history, letting go of the selection.
    void stepUndoStack(void (LibVellum::UndoStack::*step)());
    // The active tool's type code; 0 without a render item or an active tool.
    int activeToolType() const;
    // The notify signals of the layer, measure and lip-mask state, which follow the scene.
    void emitLayerStateChanged();
    // The scene of a render panel; empty for a panel that does not exist or holds no scene.
    std::shared_ptr<LibVellum::Scene> panelScene(int panelIndex) const;
    // Activates the select tool, whose transform frame places a photo; null when it is not one.
    LibVellum::SelectTransformTool *activateSelectTool();
    // The frontal layer becomes the translucent reference above the photo being placed; what it
    // hides is remembered for the end of the setup.
    void prepareFrontalReference(LibVellum::Scene &scene, const std::shared_ptr<LibVellum::ContentLayer> &active);
    // The end of a setup: accepted, the frontal layer goes back to what it was, else it is shown.
    void finishContentLayerSetup(bool accepted);
    void restoreFrontalLayer(LibVellum::Scene &scene, const std::shared_ptr<LibVellum::ContentLayer> &active,
                             bool accepted);
    bool savedSetupState(const std::shared_ptr<LibVellum::SceneElement> &element) const;

    // The first measure tool of the render item; null without one.
    LibVellum::ScaleCalibrationTool *measureTool() const;
    // A scale point: the caliper's while the measure tool is active, else the stored measure's.
    QPointF scalePoint(bool first, const QPointF &fallback) const;

    GMApplicationController *m_appController = nullptr;
    LibVellum::VellumItem *m_renderItem = nullptr;
    bool m_interactionLocked = false;
    bool m_layerSetupActive = false;
    std::shared_ptr<GuideListModel> m_guideListModel;
    std::shared_ptr<GMSnapshotListModel> m_snapshotListModel;
    std::shared_ptr<GMLayersModel> m_layersModel;
    GMFeatureDetectorController *m_featureDetectorController = nullptr;
    QList<QMetaObject::Connection> m_designLayerConnections;
    QList<QPair<QMetaProperty, QVariant>> m_savedViewState;
    QMap<LibVellum::ElementId, bool> m_savedSetupStates;
};
