#include "tools/UpdateStrokePathCommand.h"

#include "render/VellumLogging.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"
#include "tools/ActiveLayerElement.h"

#include <cmath>
#include <utility>

namespace LibVellum {

namespace {

// A fit stops as failed after this many steps without reaching its target.
constexpr int MaximumFitSteps = 201;
constexpr float FitTolerance = 0.1f;

int digitValue(QChar c)
{
    return c.isDigit() ? c.digitValue() : 0;
}

// Scales the path along one axis (or both) in fixed steps until its half extent on that axis
// lies within the tolerance of target; answers false when it did not get there.
bool fitExtent(std::unique_ptr<Path> &path, float target, bool uniform)
{
    const auto extent = [&] {
        const AABB box = path->boundingBox();
        return uniform ? box.offset.x : box.offset.y;
    };
    int steps = 0;
    while (std::fabs(extent() - target) >= FitTolerance) {
        const float factor = extent() >= target ? 0.99f : 1.01f;
        path = UpdateStrokePathCommand::scaledPath(*path, uniform ? factor : 1.0f, factor);
        if (++steps > MaximumFitSteps)
            return false;
    }
    return true;
}

} // namespace

UpdateStrokePathCommand::UpdateStrokePathCommand(SynchronizingScene scene, ElementId strokeId,
                                                 const Path &path)
    : m_scene(scene.scene)
    , m_strokeId(strokeId)
{
    m_newPath.assign(path);
}

UpdateStrokePathCommand::~UpdateStrokePathCommand() = default;

std::shared_ptr<Stroke> UpdateStrokePathCommand::findStroke() const
{
    const std::shared_ptr<Scene> scene = m_scene.lock();
    const SceneLock lock(scene);
    return activeLayerElement<Stroke>(scene.get(), m_strokeId);
}

std::unique_ptr<Path> UpdateStrokePathCommand::scaledPath(const Path &path, float xFactor,
                                                          float yFactor)
{
    auto result = std::make_unique<Path>();
    result->setClosed(path.isClosed());
    const Vector2 centre = path.boundingBox().center;
    for (const Vector2 &p : path.points())
        result->append(centre + (p - centre) * Vector2(xFactor, yFactor));
    return result;
}

void UpdateStrokePathCommand::redo()
{
    m_applied = false;
    const std::shared_ptr<Stroke> stroke = findStroke();
    if (!stroke)
        return;
    // A tooth needs three points to enclose anything, an open line two. A shorter outline would
    // leave an empty stroke that the next load deletes for good.
    const int minimum = stroke->isTooth() ? 3 : 2;
    if (m_newPath.pointCount() < minimum) {
        qCDebug(lcVellum) << "Refusing an outline of" << m_newPath.pointCount()
                          << "points for stroke" << m_strokeId;
        return;
    }
    m_oldPath.assign(*stroke->path());
    applyPath(m_newPath);
    m_applied = true;
}

void UpdateStrokePathCommand::undo()
{
    if (m_applied)
        applyPath(m_oldPath);
}

void UpdateStrokePathCommand::applyPath(const Path &source)
{
    const std::shared_ptr<Stroke> stroke = findStroke();
    if (!stroke)
        return;
    const AABB reference = stroke->path()->boundingBox();
    auto working = std::make_unique<Path>();
    working->assign(source);

    const QString tag = stroke->toothTag();
    const int quadrant = tag.isEmpty() ? 0 : digitValue(tag.front());
    const int tooth = tag.isEmpty() ? 0 : digitValue(tag.back());
    // Upper front teeth keep their proportions; back teeth and lower teeth fit their height too.
    const bool fitHeight = tooth >= 4 || quadrant == 3 || quadrant == 4;

    bool fitted = fitExtent(working, reference.offset.x, true);
    if (fitHeight)
        fitted = fitExtent(working, reference.offset.y, false) && fitted;
    if (!fitted) {
        qCDebug(lcVellum).noquote() << QStringLiteral("Autoscale failed on tooth ") + tag
                + QStringLiteral(" stroke path size: %1").arg(stroke->path()->pointCount());
    }

    const Vector2 offset = reference.center - working->boundingBox().center;
    Path &outline = *stroke->path();
    outline.clear();
    for (const Vector2 &q : working->points())
        outline.append(q + offset);

    const SceneElement::List &children = stroke->children();
    if (!children.isEmpty() && children.first()->elementType() == SimulationComponentType)
        std::static_pointer_cast<SimulationComponent>(children.first())->setNeedsPathUpdate(true);

    const std::shared_ptr<Scene> scene = m_scene.lock();
    const SceneLock lock(scene);
    if (scene && scene->selection().contains(stroke)) {
        const SceneElement::List selection = scene->selection();
        scene->select(selection);
    }
}

} // namespace LibVellum
