#pragma once

#include "controllers/GMViewControllerBase.h"

#include "scene/Path.h"
#include "scene/RulerDimension.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSequentialAnimationGroup>
#include <QSize>
#include <QVariantMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace LibVellum {
class DrawContext;
class LipMaskTool;
class ScaleCalibrationTool;
class SimulationTool;
class ToolManager;
} // namespace LibVellum

namespace LibVellum {
class SimulationTool;
class Stroke;
} // namespace LibVellum

class GMCaseDocumentController;
class GMObjectPropertyController;
class GMSnapshotListModel;
class MouthPathDataProvider;

// The controller of the design page: it shows the active case's current variation in the page's
// canvas, saves it on every path the page takes, creates, copies, deletes, renames and switches
// variations, and follows the changes another device makes to the shown scene or to the
// variation list. GUI thread.
//
// Loads, switches and remote reloads overlap with the user's work, so their results are handled
// only while they still concern the shown variation, remote variation changes wait until no load,
// reload or content-layer setup runs, and no save writes while the shown scene is being
// replaced by its remote state.
class GMDesignController : public GMViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QVariant objectPropertyController READ objectPropertyController
                   NOTIFY objectPropertyControllerChanged)
    Q_PROPERTY(bool isLoadingInProgress READ isLoadingInProgress NOTIFY loadingStatusChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY isReadOnlyChanged)
    Q_PROPERTY(bool scaleCalibrationMode READ scaleCalibrationMode WRITE setScaleCalibrationMode
                   NOTIFY scaleCalibrationModeChanged)

    Q_PROPERTY(double lineWeight READ lineWeight NOTIFY lineWeightChanged)
    Q_PROPERTY(int lineStyle READ lineStyle NOTIFY lineStyleChanged)
    Q_PROPERTY(QColor previewColor READ previewColor NOTIFY appearancePreviewChanged)
    Q_PROPERTY(bool previewColorMixed READ previewColorMixed NOTIFY appearancePreviewChanged)
    Q_PROPERTY(double previewLineWeight READ previewLineWeight NOTIFY appearancePreviewChanged)
    Q_PROPERTY(int previewLineStyle READ previewLineStyle NOTIFY appearancePreviewChanged)
    Q_PROPERTY(bool previewLineStyleMixed READ previewLineStyleMixed NOTIFY appearancePreviewChanged)

    Q_PROPERTY(bool simulationActive READ simulationActive WRITE setSimulationActive
                   NOTIFY simulationActiveChanged)
    Q_PROPERTY(int simulationMode READ getActiveSimulationMode WRITE setSimulationMode
                   NOTIFY simulationModeChanged)
    Q_PROPERTY(bool isCustomizeStrokeActive READ isCustomizeStrokeActive NOTIFY isCustomizeStrokeActiveChanged)

public:
    explicit GMDesignController(QObject *parent = nullptr);
    ~GMDesignController() override;

    QVariant objectPropertyController() const;
    // Scenes load in the background while the canvas keeps showing the previous one.
    bool isLoadingInProgress() const { return false; }
    bool readOnly() const { return m_readOnly; }
    // A read-only page leaves no tool active; an editable one starts with the selection tool.
    void setReadOnly(bool readOnly);
    bool scaleCalibrationMode() const { return m_scaleCalibrationMode; }

    Q_INVOKABLE QString currentSceneId() const { return m_currentSceneId; }
    Q_INVOKABLE QString activeCaseId() const;

    bool allowsContentLayerSetup() const override;
    bool canZoom() const override;

    // Loads the case's active variation, or its first when the active one is unknown, and shows
    // it; a case without variations gets a default one.
    void loadCurrentVariation(bool initial);
    // Makes a loaded scene the one shown and edited, under the variation's id.
    void showScene(LibVellum::SynchronizingScene scene, const QString &sceneId);
    // Hands the shown scene to the case and saves it; done runs when the save has ended, at once
    // when there is nothing to save. done may be empty.
    void saveCurrentScene(const std::function<void()> &done);
    // Applies a remote variation change that had to wait, once nothing else is loading.
    void processDeferredRemoteVariations();

    // The brush of new strokes: the draw context's radius and line style; 1.0 and 1 without one.
    double lineWeight() const;
    int lineStyle() const;
    // The appearance the page's pickers show: that of the first selected stroke, else the
    // brush of new strokes. A colour, or a width or line style, that differs among the selected
    // strokes is flagged as mixed; the width has no flag of its own.
    QColor previewColor() const { return appearancePreview().color; }
    bool previewColorMixed() const { return appearancePreview().colorMixed; }
    double previewLineWeight() const { return appearancePreview().lineWeight; }
    int previewLineStyle() const { return appearancePreview().lineStyle; }
    bool previewLineStyleMixed() const { return appearancePreview().lineStyleMixed; }

    // The bounds of the selection in the canvas item's coordinates; null without a draw context.
    Q_INVOKABLE QRectF selectionScreenBounds() const;
    Q_INVOKABLE QVariant currentLineWeight() const;
    Q_INVOKABLE QVariant currentLineStyle() const;
    // Calibration mode holds only while the measure tool is active: its caliper then calibrates,
    // starts at the case's scale measure (or across the mouth) and reports its handle moves.
    void setScaleCalibrationMode(bool mode);
    // The face set-up's animation groups that have not been deleted yet.
    QList<QPointer<QSequentialAnimationGroup>> faceSetupAnimations() const { return m_faceSetupAnimations; }

    // Teeth of the active design layer that have no tooth number yet: closed strokes drawn before
    // teeth were numbered.
    Q_INVOKABLE bool hasUnidentifiedLegacyTeeth() const;
    // The picker's tasks for those teeth, left to right: each [element id, centre of its scene
    // box as a QPoint, preview zoom]. Listing a tooth gives a transparent one its colour back,
    // so that it shows in the picker's preview.
    Q_INVOKABLE QVariant getUnidentifierTeethTasks() const;
    // The one selected tooth, for the shape menu: {"id": element id, "number": tooth number, ""
    // when it has none}; an empty map unless exactly one closed stroke is selected.
    Q_INVOKABLE QVariantMap selectedTooth() const;

    // The simulation is on exactly while its tool is the active one; false without a canvas.
    bool simulationActive() const;
    // Switching on is refused, with the reason in simulationDoesNotMeetReqs, away from the
    // frontal photos or without a closed tooth outline; the active tool then stays.
    void setSimulationActive(bool active);
    // Only while the simulation is on.
    void setSimulationMode(int mode);
    // The selection tool adds and removes the points of a stroke.
    bool isCustomizeStrokeActive() const;

    // The sliders' page scales: whitening, highlights and mouth shadow 0 to 100, exposure -100
    // to 100. The shadow's values read 0 and -3 while there is no mouth shadow.
    Q_INVOKABLE float getWhiteningValue() const;
    Q_INVOKABLE float getHighlightsValue() const;
    Q_INVOKABLE float getBrightnessValue() const;
    Q_INVOKABLE float getLipShadowOpacity() const;
    Q_INVOKABLE float getLipShadowSize() const;
    // Puts a material (a resource folder) or one of the case's photos on the teeth of the active
    // design layer as one undo step; a photo keeps each tooth where it sits on that photo.
    Q_INVOKABLE void textureSelected(const QString &path);
    // The selected tooth outlines with a fill and the selected fills.
    Q_INVOKABLE int getNumberOfSimulationComponentsSelected() const;
    Q_INVOKABLE bool isUsingUserPhoto() const;
    Q_INVOKABLE bool hasAnyTemplateSimulationComponent() const;
    Q_INVOKABLE bool selectedComponentHasTemplateTexture() const;
    // The simulation tool's mode while it is active, else -1.
    Q_INVOKABLE int getActiveSimulationMode() const;
    // Creates the active content layer's mask layer when it has none.
    Q_INVOKABLE bool hasSimulationMaskDefined() const;

public Q_SLOTS:
    void viewDidAppear() override;
    void initSceneContent() override;
    void viewWillDisappear() override;
    void saveData() override;
    void saveActiveScene() override;
    void flushSceneToCase() override;
    void lightWeigthSave() override;

    virtual void updateSceneContent();
    // -1 changes nothing.
    virtual void setActiveToolByIndex(int index);
    virtual void createNewSnapshot();
    virtual void deleteSnapshot(int index);
    virtual void duplicateSnapshot(int index);
    virtual void snapshotSelected(int index);
    virtual void renameSnapshot(int index, const QVariant &newName);
    virtual void setCurrentVariation(int index);
    virtual void deleteVariation(int index);

    // Tells the page where the selection is now, when something is selected.
    void updateUIOnScreen();
    void setLineWeight(double width);
    void setLineStyle(uint lineStyle);
    // Lets the selection tool add and remove the points of a stroke, or stop doing so; only
    // while the selection tool is active.
    void toggleEditStrokePoints();
    // Shows or hides the handles of the active content layer, e.g. while a slider is dragged.
    void setManipLayerActive(bool active);
    // Removes an element of the active content layer as one undoable step; an id of no element
    // does nothing.
    void deleteElement(uint elementId);
    // Frames the mouth for the page's calibration overlay, then enters calibration mode.
    void requestCalibrateScale();
    // Puts the case's first scale measure on the scene: the caliper's start and the scene's scale.
    void applyCalibrationScale();
    // Moves the midline to the calibrated one and the proportion guide onto the lips and nose.
    void applyFaceFeaturesSetup();
    void showProportionGuideAccept();

    // Gives a tooth stroke the tooth number the user picked: its tag, the tooth's default
    // proportions and a fill with the tooth's material, hidden while the simulation is.
    void setToothTagForStroke(uint strokeId, uint toothId);
    // Puts the teeth of the active design layer back into their drawing order.
    void ensureToothOrdering();

    // A drag of any of the three effect sliders between these is one undo step.
    void beginWhiteningInteraction();
    void endWhiteningInteraction();
    void setWhiteningValue(float value);
    void setHighlightsValue(float value);
    void setBrightnessValue(float value);
    void resetWhitening();
    // Both leave whitening and smudging for the fills' mode.
    void endWhitening();
    void endSmudge();
    // Toggles smudging.
    void beginSmudge();
    // Truncated to a whole brush size; not undoable.
    void setSmudgeSize(float value);
    // Clears the smudges of the first of the primary and secondary photo that is drawn.
    void resetSmudges();
    void endLipMaskEditing();
    // Hides the lip outline and its handles while the shadow is judged, and shows them again.
    void beginMaskEffectInteraction();
    void endMaskEffectInteraction();
    // Not undoable; nothing without a mouth shadow.
    void setLipShadowOpacity(float value);
    void setLipShadowSize(float value);
    void resetLipMask();

    // Brings a template chosen in the template browser into the active design layer: it updates
    // the teeth when the layer already has one of the template's teeth, else imports it as new
    // teeth. The lower template shows the design layers without the simulation.
    virtual void importTemplateToCurrentSceneRequested(const QString &path);
    void importTemplateToCurrentScene(const QString &path, bool visible) override;
    void importTemplateToCurrentScene(const QString &path) { importTemplateToCurrentScene(path, true); }
    void addAdditionalStrokesSelected(const QString &path);
    // Gives the teeth of the design the template's outlines, each keeping its identity, colour,
    // fill and place, and adds the template's teeth the design lacks, fitted to the proportion
    // guide; one undo step. Without a proportion guide to fit to, nothing changes.
    void updateExistingStrokesSelected(const QString &path);
    // Gives a tooth the outline of a single-tooth shape; applied symmetrically, the shaped tooth
    // is also mirrored about the midline onto its counterpart, as one undo step.
    void updateTemplatePathForStroke(uint strokeId, const QString &svgSource, bool applySymmetric);
    void updateTemplatePathForStroke(uint strokeId, const QString &svgSource)
    {
        updateTemplatePathForStroke(strokeId, svgSource, false);
    }

Q_SIGNALS:
    void loadingStatusChanged();
    void objectPropertyControllerChanged();
    void simulationActiveChanged();
    void deleteRulerMeasureRequested(QPoint screenPt, uint measureId);
    void toothIdentifierRequested(uint strokeId, QPointF sceneViewPos, float sceneViewZoom);
    void requestBeginIdentifyingLegacyTeeth();
    void simulationDoesNotMeetReqs(QString reason);
    void requestSimulationMaterialPicker();
    void selectionChanged(QRectF bounds, int selectedCount);
    void sceneSelectedBoundsUpdated(QRectF bounds, int selectedCount);
    void simulationModeChanged();
    void effectValuesChanged();
    void newSceneCreated();
    void isReadOnlyChanged();
    void scaleCalibrationModeChanged();
    void isCustomizeStrokeActiveChanged();
    void lineWeightChanged();
    void lineStyleChanged();
    void appearancePreviewChanged();
    void requestScaleCalibration(QSize size, QPointF center, float zoom);
    void caliperMoved(QPointF p1, QPointF p2);

protected Q_SLOTS:
    // Hooks of the selection, calibration and guide behaviour, which the page's later parts fill
    // in; the life cycle wires them.
    virtual void sceneSelectionBoundsDidChange();
    virtual void selectionDidChange();
    virtual void dimensionLongTapped(LibVellum::RulerDimension *dimension);
    virtual void queueAutoScaleRenderTasks();
    virtual void handleProportionGuideLockedChange(bool locked);

private Q_SLOTS:
    void onRemoteSceneUpdated(const QString &sceneId);
    void onRemoteVariationsChanged();
    void handleActiveToolChangedInternal();
    void refreshThumbnailForPhoto(int photoTag);

    // Fits the tooth textures once the guide the face set-up placed is first accepted.
    void proportionGuideFirstAccepted();
    // Once the face set-up has placed the guide: its smile curve made at the fitted width and
    // the default smile fitted into it, when it is still the shown scene's guide.
    void placeSmileOnFaceGuide(LibVellum::ProportionGuide *guide);
    // Fits the teeth of the frontal photo's active design layer into the shown scene's guide,
    // laid out where it stands now.
    void fitTeethToShownGuide();

    // A closed stroke without a tooth number asks the page to identify it.
    void handleIdentification(LibVellum::ElementId identifier);
    void closedStrokeWasCreated(uint identifier);
    // A numbered tooth arrived without a fill.
    void handleToothCompletion(LibVellum::ElementId identifier);
    // Closing a stroke makes it a tooth to identify; opening it makes it no tooth.
    void strokeClosedDidChange(uint identifier, bool closed);
    // A copy needs no identification of its own.
    void strokeDuplicated(uint identifier);

private:
    // Saves the shown scene, then loads and shows the variation; a failed load of a local switch
    // replaces or aborts as a failed initial load does, a remote one keeps the shown scene.
    void switchToVariation(const QString &sceneId, bool fromRemote);
    void createDefaultScene();
    LibVellum::SynchronizingScene buildDefaultDesignScene() const;
    void saveAfterVariationChange();
    // Deletes the variation of the list row index from the case.
    void removeVariation(GMCaseFile &caseFile, int index, const QString &sceneId);
    // Handles a load that gave no scene: an archive error aborts the case opening (false),
    // anything else replaces the variation with a default one.
    bool replaceUnreadableVariation(const std::shared_ptr<GMCaseFile> &caseFile, const QString &sceneId,
                                    const char *abortMessage);
    // One load or switch has been handled.
    void finishSceneLoad();
    void sendAnalyticsEvent(const QString &eventName) const;

    struct AppearancePreview
    {
        QColor color = Qt::white;
        bool colorMixed = false;
        double lineWeight = 1.0;
        int lineStyle = 1;
        bool lineStyleMixed = false;
    };
    AppearancePreview appearancePreview() const;
    // The canvas's draw context; empty without a canvas.
    std::shared_ptr<LibVellum::DrawContext> canvasDrawContext() const;
    // The number of elements selected in the shown scene.
    int selectedCount() const;

    LibVellum::VellumItem *canvas() const;
    LibVellum::ToolManager *toolManager() const;
    LibVellum::SynchronizingScene shownScene() const;
    // The shown scene, with the select tool activated, for a template to change its teeth; empty
    // without a canvas, its tools or a shown scene.
    LibVellum::SynchronizingScene sceneForTemplateChange();
    GMApplicationController *applicationController() const;
    GMCaseDocumentController *documentController() const;
    GMSnapshotListModel *snapshots() const;
    void resetSnapshots();
    // Announces the case's remote changes to this controller, once.
    void watchRemoteChanges(GMCaseFile *caseFile);
    // The case's first scale measure: millimetres per scene unit, when its line is long enough.
    std::optional<float> measurementScale() const;
    void wireSimulation(LibVellum::Scene &scene);
    void wireGuides(LibVellum::Scene &scene);
    void applyCarriedLipMaskPath(LibVellum::Scene &scene);
    // Deactivates and activates the active tool, so that it sees the scene now shown.
    void restartActiveTool();

    std::shared_ptr<GMObjectPropertyController> m_objectPropertyController;
    QString m_currentSceneId;
    bool m_remoteSceneReloadInProgress = false;
    bool m_showingRemoteVariation = false;
    bool m_pageAppeared = false;
    bool m_remoteVariationsChangePending = false;
    int m_pendingSceneLoads = 0;
    bool m_readOnly = false;
    bool m_scaleCalibrationMode = false;
    std::shared_ptr<MouthPathDataProvider> m_mouthPathProvider;
    LibVellum::Path m_carriedLipMaskPath;

    // The points the calibration framing covers: the mouth, else the proportion guide's span.
    QList<QPointF> calibrationFramePoints() const;
    LibVellum::ScaleCalibrationTool *scaleCalibrationTool() const;

    // Asks the page to identify a tooth stroke; previewMargin widens its box in the preview.
    void requestToothIdentifier(LibVellum::ElementId identifier, double previewMargin);
    // The tooth stroke of that id in the active content layer; empty when the id names none.
    // The scene is locked.
    static std::shared_ptr<LibVellum::Stroke> toothStroke(const LibVellum::Scene &scene,
                                                          LibVellum::ElementId identifier);
    // The tool that makes the teeth's fills, when the scene has an active design layer to hold
    // teeth. The scene is locked.
    LibVellum::SimulationTool *toothFillTool(LibVellum::Scene &scene) const;
    // Gives a numbered tooth its fill, lets the active design layer report the fill's texture
    // changes and fits a stock texture to the tooth. The scene is locked.
    void completeTooth(LibVellum::Scene &scene, const std::shared_ptr<LibVellum::Stroke> &stroke,
                       LibVellum::SimulationTool &simulation);

    // Whatever hands the shown scene on or replaces it ends its set-ups first. A photo placement
    // shows the frontal layer as a faded, shifted reference, no state to store or to carry into
    // another scene, so it is ended as leaving the page ends it. A new design's face set-up moves
    // the guides onto the face and then fits the default smile into them: a design stored or
    // replaced half way would keep the guides short of the lips and the smile far from them, so
    // it is brought to its end.
    void endSceneSetups();
    void endContentLayerSetup();
    void finishFaceSetup();
    bool isFaceSetupMoving() const;

    QList<QPointer<QSequentialAnimationGroup>> m_faceSetupAnimations;
    // The face set-up placed the guide but the default smile has not followed it yet.
    bool m_smileAwaitsGuide = false;

    LibVellum::SimulationTool *simulationTool() const;
    LibVellum::LipMaskTool *lipMaskTool() const;
    // Hides or shows the lip-mask tool's outline and handles with their children.
    void setLipMaskEditorActive(bool active);
};
