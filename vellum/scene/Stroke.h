#pragma once

#include "render/StrokeDrawParameters.h"
#include "scene/Color4ub.h"
#include "scene/Path.h"
#include "scene/SceneElement.h"

#include <QColor>
#include <QString>

#include <memory>

namespace LibVellum {

class BrushDefinitionV2;
struct BlendPreset;
class MeshingStroke;

// A brushed line along a path: the tooth outlines, and through subclasses guides, calipers and
// manipulators. A closed stroke is a tooth outline; its tooth tag is the two-digit tooth number
// (quadrant, then position).
//
// The stroke owns the mesher that turns its path into GPU geometry. The mesh is rebuilt lazily in
// prepareResources(), at most once per frame and only when the path's revision moved (or an edit
// was batched); colour, width, line style and depth reach the GPU as shader parameters and never
// rebuild it.
class Stroke : public SceneElement
{
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ brushQColor WRITE setBrushQColor NOTIFY brushColorChanged)
    Q_PROPERTY(bool isTooth READ isTooth NOTIFY isToothChanged)
    Q_PROPERTY(QString toothTag READ toothTag NOTIFY userTagChanged)

public:
    // 1: the line keeps its width on screen; anything else: the radius is in scene units.
    enum SizeMode {
        ScreenSize = 1,
    };

    // meshingType: 0 polyline, 1 rectangle, 2 Catmull-Rom spline (Meshing::Type).
    explicit Stroke(int meshingType = 2);
    ~Stroke() override;

    int elementType() const override;
    void invalidate() override;
    Vector2 localCenter() const override;
    // Unlike other elements' local bounds, the stroke's box with its two corners already
    // through worldMatrix: selection bounds, anchors and the camera read it so.
    AABB localBounds() const override;
    // The stroke's own box through worldMatrix once, not localBounds() a second time.
    AABB boundingBox() const override;
    bool hitTest(const Vector2 &point, float tolerance) override;
    void updateGeometry() override;
    // Sizes the line for the panel's camera and the draw context's pixel scale.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    void prepareResources(const std::shared_ptr<RenderPanel> &panel) override;
    void render(RenderBuffer *buffer) override;
    void drawForPicking(quint32 pickValue) override;
    bool canReachPickArea(const PickArea &area) const override;
    void setLocked(bool locked) override;
    bool copyStateFrom(const Pointer &source) override;
    // A child handle edits the path point its user data names.
    void childControlPointDragStarted(const Pointer &controlPoint) override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    void childControlPointDragFinished(const Pointer &controlPoint) override;
    // Whether a child handle is being dragged.
    virtual bool isDragging() const { return m_dragging; }
    // Moves the child handle at index, when there is one, onto path point index.
    virtual void syncHandleToPoint(int index);

    const std::shared_ptr<Path> &path() const { return m_path; }
    const MeshingStroke *meshing() const { return m_meshing.get(); }
    bool isTooth() const { return m_path->isClosed(); }
    QString toothTag() const { return m_toothTag; }
    void setUserTag(const QString &tag);

    // Path edits. Each but insertPathPoint() ends in markPathChanged().
    // Appends p only when it lies farther than a quarter of the brush radius (in scene units)
    // from the last point; the path counts as changed either way.
    void appendPathPoint(const Vector2 &p);
    void insertPathPoint(int index, const Vector2 &p);
    void setPathPoint(int index, const Vector2 &p);
    void removePathPoint(int index);
    // Applies m to the geometry in the parent frame: the points (as position + point) and the
    // children's transforms. Ends a batch that markMeshDirty() began.
    void transformPath(const Matrix3 &m);
    // Moves the children placed in the scene on their own, as the simulation fill is, and has the
    // fill cut to the outline where it is now: a move of the stroke's position by delta, in its
    // parent's frame, takes them along with this, so that the tooth moves as one.
    void translateFill(const Vector2 &delta);
    // Batches later point edits: they only raise the pending flag instead of signalling, and
    // the next frame still rebuilds the mesh.
    void markMeshDirty();
    void markPathChanged();
    bool isPathChangePending() const { return m_pathChangePending; }
    bool arePathSignalsDeferred() const { return m_deferPathSignals; }
    int meshedRevision() const { return m_meshedRevision; }

    // Attributes. The setters that change how the line is drawn bump the transform version, so
    // the draw state refreshes; none of them rebuilds the mesh.
    Color4ub brushColor() const { return m_brushColor; }
    void setBrushColor(Color4ub color);
    QColor brushQColor() const;
    void setBrushQColor(const QColor &color);
    float brushRadius() const { return m_brushRadius; }
    void setBrushRadius(float radius);
    float depth() const { return m_depth; }
    void setDepth(float depth);
    int brushLineStyle() const { return m_brushLineStyle; }
    void setBrushLineStyle(int style);
    int renderMode() const { return m_renderMode; }
    void setRenderMode(int mode);
    const std::shared_ptr<BrushDefinitionV2> &brush() const { return m_brush; }
    void setBrush(const std::shared_ptr<BrushDefinitionV2> &brush);
    int sizeMode() const { return m_sizeMode; }
    void setSizeMode(int mode) { m_sizeMode = mode; }
    Color4ub stashedBrushColor() const { return m_stashedBrushColor; }
    void setStashedBrushColor(Color4ub color) { m_stashedBrushColor = color; }
    // Scene units per unit of radius, and the half width in device pixels, both refreshed per
    // panel by the frame walk.
    float zoom() const { return m_zoom; }
    float effectiveRadius() const { return m_effectiveRadius; }

    QString templateBasePath() const { return m_templateBasePath; }
    void setTemplateBasePath(const QString &path);
    const AABB &initialBoundingBox() const { return m_initialBoundingBox; }
    void setToothParameters(const AABB &box) { m_initialBoundingBox = box; }

    // Transparent: the colour goes to the stash and becomes NoColor; back: the stashed colour
    // returns (white when there is none).
    void setTransparent(bool transparent);
    bool hasNoColor() const { return m_brushColor == Color4ub::NoColor; }
    // The first child is an active simulation fill.
    bool hasVisibleSimulationFill() const;

    // What the stroke draw operations read from this stroke and its mesh.
    StrokeDrawParameters drawParameters() const;

protected:
    // The mesher's box, or the path's when the mesher keeps none, in the stroke's own frame.
    AABB ownFrameBounds() const;

Q_SIGNALS:
    void strokePathModified();
    void strokeBoundsChanged();
    void simulationComponentTextureUpdated(LibVellum::ElementId parentStrokeID);
    void brushColorChanged();
    void isToothChanged();
    void userTagChanged();

private:
    // The scene file record reads and writes the state behind the setters, which would mark
    // the stroke modified, notify and rebuild its mesh.
    template <class Archive, std::same_as<Stroke> Line>
    friend void save(Archive &archive, const Line &stroke, std::uint32_t version);
    template <class Archive, std::same_as<Stroke> Line>
    friend void load(Archive &archive, Line &stroke, std::uint32_t version);

    // Stores value and bumps the transform version when changed(current, value) says so.
    template <typename T, typename Changed>
    void updateDrawAttribute(T &field, const T &value, Changed changed);
    template <typename T>
    void updateDrawAttribute(T &field, const T &value);
    void rebuildMesh();
    // Draws with the shared buffers bound, the given colour and blend; restores the colour.
    template <typename Draw>
    void drawMesh(Color4ub color, const BlendPreset *blend, Draw draw);

    int m_meshedRevision = 0;
    bool m_deferPathSignals = false;
    bool m_pathChangePending = false;
    int m_sizeMode = ScreenSize;
    float m_zoom = 1.0f;
    float m_effectiveRadius = 1.0f;
    std::unique_ptr<MeshingStroke> m_meshing;
    std::shared_ptr<Path> m_path;
    std::shared_ptr<BrushDefinitionV2> m_brush;
    float m_brushRadius = 1.0f;
    Color4ub m_brushColor = Color4ub::White;
    int m_brushLineStyle = StrokeDrawParameters::SolidLine;
    int m_renderMode = StrokeDrawParameters::CentredRibbon;
    Color4ub m_stashedBrushColor = Color4ub::White;
    QString m_toothTag;
    float m_depth;
    QString m_templateBasePath;
    AABB m_initialBoundingBox;
    bool m_dragging = false;
};

} // namespace LibVellum
