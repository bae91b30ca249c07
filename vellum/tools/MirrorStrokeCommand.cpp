/*
 * Mirrors a stroke's path points in place across a line given in scene space, then settles where
 * the stroke sits among the layers. Both directions of the command run reflect(), which keeps no
 * copy of the old points. Undo therefore gives the right result only while the points are still as
 * the last redo left them.
 */
#include "tools/MirrorStrokeCommand.h"

#include "scene/Matrix4.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "tools/ActiveLayerElement.h"

namespace LibVellum {

namespace {

// The slope that stands for a vertical line.
constexpr double VerticalSlope = 9999.0;

} // namespace

MirrorStrokeCommand::MirrorStrokeCommand(const std::shared_ptr<Scene> &scene,
                                         const std::shared_ptr<Stroke> &target,
                                         ElementId sourceId, const Vector2 &lineA,
                                         const Vector2 &lineB)
    : UndoCommand(QStringLiteral("MirrorStroke"))
    , m_scene(scene)
    , m_target(target)
    , m_sourceId(sourceId)
    , m_lineA(lineA)
    , m_lineB(lineB)
{
}

MirrorStrokeCommand::~MirrorStrokeCommand() = default;

void MirrorStrokeCommand::redo()
{
    reflect();
}

void MirrorStrokeCommand::undo()
{
    reflect();
}

void MirrorStrokeCommand::reflect()
{
    if (!m_target)
        return;
    const std::shared_ptr<Scene> scene = m_scene.lock();
    const SceneLock lock(scene);
    // In double: with the vertical slope the terms reach 1e6 to 1e7, where float cancellation
    // would shift the mirrored points by whole units.
    const double dx = double(m_lineB.x) - double(m_lineA.x);
    const double m = dx > 1e-5 ? (double(m_lineB.y) - double(m_lineA.y)) / dx : VerticalSlope;
    const double k = double(m_lineA.y) - double(m_lineA.x) * m;

    const SceneElement::Pointer source = activeLayerElement(scene.get(), m_sourceId);
    const int count = m_target->path()->pointCount();
    for (int i = 0; i < count; ++i) {
        Vector2 scenePoint;
        // The line is in scene space and path points are local, so each point goes out through the
        // world matrix and returns through its inverse.
        Matrix4::transformPoint(m_target->path()->pointAt(i), m_target->worldMatrix(), scenePoint);
        const double x = scenePoint.x;
        const double y = scenePoint.y;
        // l is the x of the point's foot on the line y = m * x + k, and the mirror image lies as
        // far beyond it. With m = 1 and k = 1, point (3, 2) gives l = 2 and becomes (1, 4).
        const double l = ((y - k) * m + x) / (m * m + 1.0);
        const Vector2 mirrored(float(2.0 * l - x), float(2.0 * l * m - y + 2.0 * k));
        Vector2 local;
        Matrix4::transformPoint(mirrored, m_target->inverseWorldMatrix(), local);
        m_target->setPathPoint(i, local);
        m_target->syncHandleToPoint(i);
    }
    // Without the source the points stay mirrored but the target keeps its parent.
    if (source) {
        m_target->setParent(source->parent(), true);
        m_target->updateGeometry();
    }
    if (const std::shared_ptr<DesignLayer> layer = activeDesignLayer(scene.get()))
        layer->ensureStackingOrder();
}

} // namespace LibVellum
