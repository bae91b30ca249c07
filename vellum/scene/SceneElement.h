#pragma once

#include "scene/AABB.h"
#include "scene/ElementId.h"
#include "scene/Matrix3.h"
#include "scene/Matrix4.h"
#include "scene/SceneElementType.h"
#include "scene/Vector2.h"

#include <QList>
#include <QObject>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>

namespace LibVellum {

class ContentLayer;
class DrawContext;
class GestureEvent;
class MouseInputEvent;
class RenderBuffer;
class RenderPanel;
class Scene;
class SceneView;
class ToolManager;
struct TouchPoint;

// The base of every node of a scene: layers, photos, strokes, guides, measures, handles and
// manipulators. Elements are always owned through std::shared_ptr (by their parent, by the
// content layer's registries, by commands and tools); the parent link is weak and never keeps
// the parent alive.
//
// The local transform is anchor, position, scale and angle; the world matrix is rebuilt lazily
// when this element's or its parent's transform version has moved.
class SceneElement : public QObject, public std::enable_shared_from_this<SceneElement>
{
    Q_OBJECT
    Q_PROPERTY(uint elementId READ elementId CONSTANT)

public:
    using Pointer = std::shared_ptr<SceneElement>;
    using List = QList<Pointer>;

    // The scene area a pick pass draws, and the scene units one pixel of its buffer spans.
    struct PickArea
    {
        AABB bounds;
        float pixelSize = 0.0f;
    };

    SceneElement();
    ~SceneElement() override;

    ElementId elementId() const { return m_elementId; }
    int key() const { return m_key; }
    void setKey(int key);
    int drawSpace() const { return m_drawSpace; }
    void setDrawSpace(int space);

    Vector2 anchor() const { return m_anchor; }
    Vector2 position() const { return m_position; }
    Vector2 scale() const { return m_scale; }
    float angle() const { return m_angle; }
    bool isActive() const { return m_active; }
    bool inheritsParentTransform() const { return m_inheritParentTransform; }
    int transformVersion() const { return m_transformVersion; }
    const Matrix4 &worldMatrix() const { return m_worldMatrix; }
    const Matrix4 &inverseWorldMatrix() const { return m_inverseWorldMatrix; }

    // The element tree. These hide QObject's own parent() and children(): scene elements never
    // have a QObject parent.
    const List &children() const { return m_children; }
    Pointer parent() const { return m_parent.lock(); }
    Scene *scene() const { return m_scene; }

    bool isModified() const { return m_modified; }
    bool isUnmodified() const;
    void clearModified() { m_modified = false; }

    // Depth-first pre-order search of the subtree that starts with this element.
    Pointer findChildByKey(int key) const;
    Pointer findChildById(ElementId id) const;
    // The nearest ancestor that is a content layer.
    std::shared_ptr<ContentLayer> contentLayer() const;
    void detachChild(const Pointer &child);

    virtual int elementType() const = 0;
    virtual void invalidate();
    virtual QString debugDescription(int depth) const;

    virtual void addChild(const Pointer &child);
    virtual void insertChild(const Pointer &child, int position);
    virtual void insertChildAt(const Pointer &child, int index);
    virtual void removeChild(const Pointer &child);
    virtual void setScene(Scene *scene, bool registerWithScene);
    virtual void setParent(SceneElement *parent, bool relink);
    virtual void setParent(const std::weak_ptr<SceneElement> &parent, bool relink);

    virtual void setAngle(float angle);
    virtual void setPosition(const Vector2 &position);
    virtual void setUniformScale(float scale);
    virtual void setScale(const Vector2 &scale);
    virtual void setAnchor(const Vector2 &anchor);
    virtual void rotateBy(float delta);
    virtual void translateBy(const Vector2 &delta);
    virtual void scaleBy(const Vector2 &factor);
    // Places the element only when p lies 1e-5 or more from where it is, through the virtual
    // setPosition(): owners lay their handles out every frame without needless changes.
    void setPositionIfMoved(const Vector2 &p);
    // Composes the local transform with m (this element's transform first) and takes the
    // position, angle and scale of the result; then refreshes the world matrix.
    void composeTransform(const Matrix3 &m);
    virtual void anchorTopLeft();
    virtual void anchorTopCenter();
    virtual void anchorTopRight();
    virtual void anchorBottomLeft();
    virtual void anchorBottomCenter();
    virtual void anchorBottomRight();
    virtual void anchorCenter();
    virtual void setActive(bool active, bool recursive);
    virtual void setInheritParentTransform(bool inherit);

    virtual Vector2 localCenter() const;
    virtual AABB localBounds() const = 0;
    virtual AABB boundingBox() const;
    virtual void worldTransform();

    virtual bool hitTest(const Vector2 &scenePoint, float tolerance);
    virtual void updateGeometry() = 0;
    // The per-frame step of the scene's draw walk.
    virtual void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context);
    virtual void prepareResources(const std::shared_ptr<RenderPanel> &panel);
    virtual void render(RenderBuffer *buffer);
    virtual void drawForPicking(quint32 pickValue);
    // Whether drawForPicking() can cover any pixel of the area: a pick pass skips the elements
    // that cannot, sparing their geometry. An element that cannot tell answers true.
    virtual bool canReachPickArea(const PickArea &area) const;

    virtual bool isSelectable() const;
    virtual void setSelectable(bool selectable, bool recursive);
    // A notification from the scene's selection operations.
    virtual void setSelected(bool selected);
    virtual bool tracksModifications() const;
    virtual void setTracksModifications(bool track);
    virtual bool isLocked() const;
    virtual void setLocked(bool locked);
    virtual bool copyStateFrom(const Pointer &source);

    // Mappings between the element's frame and the scene, view and device spaces of the
    // scene's active render panel. They use the cached matrices as they stand.
    virtual Vector2 mapFromView(const Vector2 &p) const;
    virtual Vector2 mapFromScene(const Vector2 &p) const;
    virtual Vector2 mapFromDevice(const Vector2 &p) const;
    virtual Vector2 mapToView(const Vector2 &p) const;
    virtual Vector2 mapToScene(const Vector2 &p) const;
    virtual Vector2 mapToDevice(const Vector2 &p) const;

    // What a child control point reports about its drag (see ControlPointVersioned).
    virtual void childControlPointDragStarted(const Pointer &controlPoint);
    virtual void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position);
    virtual void childControlPointDragFinished(const Pointer &controlPoint);

    virtual bool acceptsInput() const;
    virtual bool handleTouch(const TouchPoint &touch, ToolManager *manager);
    virtual bool touchBegan(const TouchPoint &touch, ToolManager *manager);
    virtual bool touchMoved(const TouchPoint &touch, ToolManager *manager);
    virtual bool touchEnded(const TouchPoint &touch, ToolManager *manager);
    virtual bool touchCancelled(const TouchPoint &touch, ToolManager *manager);
    virtual bool handleMouse(const MouseInputEvent &event, ToolManager *manager);
    virtual bool mousePressed(const MouseInputEvent &event, ToolManager *manager);
    virtual bool mouseReleased(const MouseInputEvent &event, ToolManager *manager);
    virtual bool mouseMoved(const MouseInputEvent &event, ToolManager *manager);
    virtual bool mouseCancelled(const MouseInputEvent &event, ToolManager *manager);
    virtual bool handleGesture(const GestureEvent &event, ToolManager *manager);
    virtual bool gestureNone(const GestureEvent &event, ToolManager *manager);
    virtual bool gestureStarted(const GestureEvent &event, ToolManager *manager);
    virtual bool gestureUpdated(const GestureEvent &event, ToolManager *manager);
    virtual bool gestureFinished(const GestureEvent &event, ToolManager *manager);
    virtual bool gestureCancelled(const GestureEvent &event, ToolManager *manager);
    virtual bool cancelInteraction();
    virtual void markModified();

    // After an element has been read from a scene file with the given id: adopts its children,
    // forces a world matrix rebuild and raises the id counter so the id is never handed out.
    void finishLoading(ElementId loadedId);

    // The scene file record reads and writes the state behind the setters, which would mark
    // the element modified, notify and run the subclasses' overrides.
    template <class Archive, std::same_as<SceneElement> Element>
    friend void save(Archive &archive, const Element &element, std::uint32_t version);
    template <class Archive, std::same_as<SceneElement> Element>
    friend void load(Archive &archive, Element &element, std::uint32_t version);

Q_SIGNALS:
    void geometryChanged();
    void positionChanged(Vector2 positionDelta);
    void parentElementChanged();
    void parentSceneChanged();
    void childAdded(uint elementID);
    void childRemoved(uint elementID);
    void activeChanged(bool active);

protected:
    void bumpTransformVersion() { ++m_transformVersion; }
    // The element's own shared reference; empty (and logged) when it is not owned by one.
    Pointer selfPointer() const;
    bool containsChild(const Pointer &child) const { return m_children.contains(child); }
    List &childList() { return m_children; }
    // The touch and mouse handlers by state and action, without asking acceptsInput().
    bool dispatchTouch(const TouchPoint &touch, ToolManager *manager);
    bool dispatchMouse(const MouseInputEvent &event, ToolManager *manager);
    // The box around the four corners of local through worldMatrix; the valid flag is local's.
    AABB mapBoxToWorld(const AABB &local) const;

private:
    SceneView currentView() const;
    void anchorAtOffset(float fx, float fy);
    Pointer findInSubtree(const std::function<bool(const SceneElement &)> &matches) const;

    int m_transformVersion = 0;
    int m_cachedVersion = 0;
    int m_cachedParentVersion = 0;
    ElementId m_elementId;
    int m_key = NoKey;
    std::weak_ptr<SceneElement> m_parent;
    Scene *m_scene = nullptr;
    Matrix4 m_worldMatrix;
    Matrix4 m_inverseWorldMatrix;
    Vector2 m_anchor;
    Vector2 m_position;
    Vector2 m_scale{1.0f, 1.0f};
    float m_angle = 0.0f;
    bool m_active = true;
    bool m_inheritParentTransform = true;
    int m_drawSpace = SceneSpace;
    bool m_modified = false;
    bool m_selectable = true;
    bool m_tracksModifications = true;
    List m_children;
};

} // namespace LibVellum
