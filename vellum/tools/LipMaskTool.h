#pragma once

#include "scene/Path.h"
#include "scene/Vector2.h"
#include "tools/AbstractTool.h"

#include <memory>

namespace LibVellum {

class AbstractMouthPathDataProvider;
class ContentLayer;
class MaskLayer;
class MouthShadow;
class Scene;
class SceneElement;
class Stroke;
class StrokeEditManip;
class ToolManager;

// Edits the lip mask of the active photo: the closed outline of the mouth opening. Activation
// makes sure the mask exists and shows its outline with vertex handles; every change of the
// outline is copied at once into the mask layer, the mask sprite, the primary photo's mask and
// the mouth shadow.
class LipMaskTool : public AbstractTool
{
    Q_OBJECT

public:
    // Answered by insertPointAt() for a press on a stroke other than the lip outline.
    static constexpr int NothingInserted = 2147483647;

    LipMaskTool(const QString &name, ToolManager *toolManager);
    ~LipMaskTool() override;

    int toolType() const override;
    bool wantsRawMouse(const MouseInputEvent &event) const override;
    // Builds the default mask when there is none and shows the outline's editor.
    void activate() override;
    // Takes the outline and its editor away; the mask stays.
    void deactivate() override;
    void contextActionTriggered(int index) override;
    void touchesBegan(const TouchPointList &touches) override;
    void touchesMoved(const TouchPointList &touches) override;
    void touchesEnded(const TouchPointList &touches) override;
    void touchesCancelled(const TouchPointList &touches) override;
    void mousePressed(const MouseInputEvent &event) override;
    void mouseReleased(const MouseInputEvent &event) override;
    void mouseMoved(const MouseInputEvent &event) override;

    void setMouthPathDataProvider(const std::shared_ptr<AbstractMouthPathDataProvider> &provider);
    // A copy of the mask layer's outline; empty without a mask layer.
    std::shared_ptr<Path> lipMaskPath() const;
    // 0 without a mouth shadow; the setters then do nothing. Not undoable.
    float lipShadowOpacity() const;
    float lipShadowSize() const;
    void setLipShadowOpacity(float opacity);
    void setLipShadowSize(float size);
    // Deletes the mask layer with its sprite, shadow and path as one undo step.
    void resetLipMask();

    const std::shared_ptr<Stroke> &lipStroke() const { return m_lipStroke; }
    const std::shared_ptr<StrokeEditManip> &editManip() const { return m_editManip; }

Q_SIGNALS:
    void lipMaskEditAccepted();
    void activePhotoOpacityChanged();
    void strokeWasModified();
    void simulationComponentTextureWasUpdated(uint parentStrokeID);

private Q_SLOTS:
    void onLipStrokeModified();

private:
    std::shared_ptr<Scene> scene() const;
    Vector2 toScene(const Vector2 &viewPoint) const;
    // The mask layer under its key; never created.
    static std::shared_ptr<MaskLayer> existingMaskLayer(const ContentLayer &content);
    std::shared_ptr<MouthShadow> mouthShadow() const;
    // Appends the default outline's points to path.
    void defaultOutline(ContentLayer &content, Path &path) const;
    void createDefaultMask(const std::shared_ptr<Scene> &scene,
                           const std::shared_ptr<ContentLayer> &content,
                           const std::shared_ptr<MaskLayer> &maskLayer);
    void bringGuidesToFront(ContentLayer &content) const;
    std::shared_ptr<SceneElement> pickAt(const Vector2 &scenePoint) const;
    int insertPointAt(const Vector2 &scenePoint);
    // The shared steps of mouse and touch; the element a press or release passes on to.
    std::shared_ptr<SceneElement> pressAt(const Vector2 &viewPoint);
    void moveTo(const Vector2 &viewPoint);
    std::shared_ptr<SceneElement> releaseAt(const Vector2 &viewPoint);
    // Closes the "Insert point" step of a press that is still open.
    void closeInsertMacro();
    void clearPressState();

    std::shared_ptr<StrokeEditManip> m_editManip;
    std::shared_ptr<Stroke> m_lipStroke;
    Vector2 m_pressPoint;
    bool m_pointPressed = false;
    bool m_insertMacroOpen = false;
    bool m_cleanBeforeInsert = false;
    bool m_moved = false;
    int m_activeTouchId = 0;
    int m_activeIndex = -1;
    ToolManager *m_toolManager;
    std::weak_ptr<AbstractMouthPathDataProvider> m_mouthPathProvider;
};

} // namespace LibVellum
