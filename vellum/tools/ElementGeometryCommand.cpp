/*
 * Moves, turns and scales an element by relative steps, so undo works from whatever placement the
 * element has then, not from a saved one. The command keeps the element's id instead of a pointer
 * and looks it up through target() at each redo and undo; when nothing is found, the step does
 * nothing. Both public constructors pass on to the protected one, a plain move with rotation 0 and
 * scale (1, 1).
 */
#include "tools/ElementGeometryCommand.h"

#include "tools/ActiveLayerElement.h"

namespace LibVellum {

namespace {

ElementId idOf(const std::shared_ptr<SceneElement> &element)
{
    // A null element is taken down as id 0.
    return element ? element->elementId() : 0;
}

} // namespace

ElementGeometryCommand::ElementGeometryCommand(Scene *scene,
                                               const std::shared_ptr<SceneElement> &element,
                                               const Vector2 &translation)
    : ElementGeometryCommand(QStringLiteral("MoveElement"), scene, idOf(element), translation,
                             0.0f, Vector2(1.0f, 1.0f))
{
}

ElementGeometryCommand::ElementGeometryCommand(Scene *scene,
                                               const std::shared_ptr<SceneElement> &element,
                                               const Vector2 &translation, float rotation,
                                               const Vector2 &scale)
    : ElementGeometryCommand(QStringLiteral("MoveRotateScaleElement"), scene, idOf(element),
                             translation, rotation, scale)
{
}

ElementGeometryCommand::ElementGeometryCommand(const QString &name, Scene *scene,
                                               ElementId elementId, const Vector2 &translation,
                                               float rotation, const Vector2 &scale)
    : UndoCommand(name)
    , m_scene(scene)
    , m_elementId(elementId)
    , m_translation(translation)
    , m_scale(scale)
    , m_rotation(rotation)
{
}

ElementGeometryCommand::~ElementGeometryCommand() = default;

std::shared_ptr<SceneElement> ElementGeometryCommand::target() const
{
    return activeLayerElement(m_scene, m_elementId);
}

void ElementGeometryCommand::redo()
{
    if (const std::shared_ptr<SceneElement> element = target()) {
        element->translateBy(m_translation);
        element->rotateBy(m_rotation);
        element->scaleBy(m_scale);
    }
}

void ElementGeometryCommand::undo()
{
    if (const std::shared_ptr<SceneElement> element = target()) {
        element->translateBy(-m_translation);
        element->rotateBy(-m_rotation);
        // Scale is undone by its reciprocal: (2, 0.5) is reversed by (0.5, 2), while translation
        // and rotation just change sign.
        element->scaleBy(Vector2::reciprocalScaled(1.0f, m_scale));
    }
}

} // namespace LibVellum
