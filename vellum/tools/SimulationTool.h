#pragma once

#include "scene/SimulationtexTextureInfo.h"
#include "scene/Vector2.h"
#include "tools/AbstractTool.h"
#include "tools/UndoMacroGuard.h"

#include <QLatin1String>
#include <QString>

#include <memory>

namespace LibVellum {

class EffectTextureMixCommand;
class Scene;
class SimulationComponent;
class SimulationTransformManip;
class SmudgeTool;
class Stroke;
class ToolManager;
class UndoCommand;
class VirizSimulationLayer;
class WhiteningLightnessCommand;

// The editing tool of the smile simulation. Every closed tooth outline of the active design layer
// gets a fill that shows a material (four shades of a tooth image blended by a texture-mix
// effect) or the patient's photo (tiled, with a whitening effect). While the tool is active the
// design shows in simulation: the outlines are transparent and only the fills can be selected.
// The tool keeps the simulation mode, moves the whitening, brightness and highlights through
// undo commands, relays the signals of fills and strokes, and owns the smudge sub-tool.
//
// GUI thread only. Every operation that reads or changes the scene holds its lock.
class SimulationTool : public AbstractTool
{
    Q_OBJECT

public:
    enum Mode {
        InactiveMode = 0,
        WhiteningMode = 1,
        SmudgeMode = 2,
        FillsMode = 3,
    };

    // The material folder a tooth outline without one of its own gets.
    static constexpr QLatin1String DefaultMaterialFolder{":/SimulationMaterials/GMR-Frenalto"};

    SimulationTool(const QString &name, ToolManager *toolManager);
    ~SimulationTool() override;

    int toolType() const override;
    // The smudge sub-tool follows.
    void setDrawContext(const std::weak_ptr<DrawContext> &drawContext) override;
    bool wantsRawMouse(const MouseInputEvent &event) const override;
    bool wantsRawTouches(const TouchPointList &touches) const override;
    // Shows the simulation, creating the simulation layer when the content layer has none, and
    // gives every tagged closed outline its fill; ends in fills mode.
    void activate() override;
    void deactivate() override;
    void contextActionTriggered(int index) override;
    void touchesBegan(const TouchPointList &touches) override;
    void touchesMoved(const TouchPointList &touches) override;
    void touchesEnded(const TouchPointList &touches) override;
    void touchesCancelled(const TouchPointList &touches) override;
    // Outside smudge mode only a left click counts: its release selects the fill under it.
    void mousePressed(const MouseInputEvent &event) override;
    void mouseReleased(const MouseInputEvent &event) override;
    void mouseMoved(const MouseInputEvent &event) override;
    bool handleGestureEvent(const GestureEvent &event) override;
    bool gestureStarted(const GestureEvent &event) override;
    bool gestureUpdated(const GestureEvent &event) override;
    // A tap is always taken; in fills mode it selects the fill under it.
    bool gestureFinished(const GestureEvent &event) override;
    bool gestureCanceled(const GestureEvent &event) override;
    // "Select Material", then the toggles "Whitening" and "Smudge", which exclude each other.
    void createContextActions() override;
    bool isSimulationTool() const override;
    // Refuses (reason 1) when the active design layer has no closed stroke, tagged or not.
    bool canActivateTool(int *reason) override;

    int toolMode() const { return m_mode; }
    // Changing nothing announces nothing.
    void setToolMode(int mode);

    // Gives a fill to each closed, tagged stroke that has no child yet.
    void addMissingSimulationComponents();
    // The stroke's fill, made now unless it has one. photoTag names the folder of the case's
    // tooth images the fill's texture info points into.
    void addSimulationComponentForStroke(int photoTag, const std::shared_ptr<Stroke> &stroke);
    // Each fill and each stroke is connected once however often these run.
    void connectSimulationComponents();
    void connectStrokeSignals();

    // A fill shows the patient's photo.
    bool isUsingUserPhoto() const;
    QString teethTextureLocalPath() const { return m_teethTextureLocalPath; }
    void setTeethTextureLocalPath(const QString &path) { m_teethTextureLocalPath = path; }

    // The fill the sliders and the manipulator edit, also the scene's selection.
    std::shared_ptr<SimulationComponent> selectedFill() const { return m_selectedFill; }
    // Puts the one transform manipulator on the fill.
    void selectFill(const std::shared_ptr<SimulationComponent> &fill);
    // Announces the selection, changed or not.
    void clearFillSelection();
    // Selects the nearest fill at the scene point, or the fill of the outline there; the lip
    // mask stays out of the pick and keeps its state.
    void selectFillAt(const Vector2 &point);
    const std::shared_ptr<SimulationTransformManip> &transformManip() const { return m_transformManip; }
    SmudgeTool *smudgeTool() const { return m_smudgeTool.get(); }
    void setSmudgeSize(int size);

    // The values the sliders show: those of the selected photo fill, else the class-wide ones
    // of the kind of fill the design shows.
    float whiteningValue() const;
    float brightnessValue() const;
    float highlightsValue() const;
    // Each pushes undo commands: on the selected fill, else on the simulation layer for each
    // kind of fill the design shows.
    void setWhiteningValue(float value);
    void setBrightnessValue(float value);
    void setHighlightsValue(float value);
    // A slider drag between these is one undo step.
    void beginWhiteningInteraction();
    void endWhiteningInteraction();
    // One undo step back to the neutral brightness and the neutral values of every fill.
    void resetWhitening();

public Q_SLOTS:
    void simulationComponentCloned(uint clonedSimComponentId);

Q_SIGNALS:
    void toolModeChanged();
    void simulationTextureUpdated(QString texturePath);
    void effectValuesChanged();
    void activePhotoOpacityChanged();
    void strokeWasModified();
    void simulationComponentTextureWasUpdated(uint parentStrokeID);
    void lipMaskEditAccepted();
    void requestMaterialPicker();
    void selectionChanged();

private:
    using WhiteningLightnessSetter = WhiteningLightnessCommand &(WhiteningLightnessCommand::*)(float);
    using TextureMixSetter = EffectTextureMixCommand &(EffectTextureMixCommand::*)(float);

    std::shared_ptr<Scene> scene() const;
    std::shared_ptr<VirizSimulationLayer> simulationLayer() const;
    std::shared_ptr<SimulationComponent> fillForStroke(const std::shared_ptr<Stroke> &stroke,
                                                       const SimulationtexTextureInfo &info);
    std::shared_ptr<SimulationComponent> createFill(Stroke *stroke,
                                                    const SimulationtexTextureInfo &info);
    void makePhotoFill(SimulationComponent &fill, const Vector2 &maskCenter) const;
    void makeMaterialFill(SimulationComponent &fill, Stroke &stroke, const Vector2 &maskCenter) const;
    bool isUsingMaterialTexture() const;
    QString userPhotoTexturePath() const;
    void userPhotoPlacement(Vector2 &scale, Vector2 &anchor, Vector2 &position, float &angle) const;
    void removeTransformManip();
    // While a handle drag runs the scene selects nothing; afterwards the fill again.
    void transformManipInteractionStarted();
    void transformManipInteractionFinished();
    void untoggleAllActions();
    Vector2 viewToScene(const Vector2 &viewPoint) const;
    void setFillOrLayerValue(float value, WhiteningLightnessSetter photoSetter,
                             TextureMixSetter materialSetter);
    void push(const std::shared_ptr<UndoCommand> &command) const;

    QString m_teethTextureLocalPath;
    std::shared_ptr<SimulationComponent> m_selectedFill;
    std::shared_ptr<SimulationTransformManip> m_transformManip;
    int m_mode = InactiveMode;
    std::shared_ptr<SmudgeTool> m_smudgeTool;
    UndoMacroGuard m_whiteningDrag;
};

} // namespace LibVellum
