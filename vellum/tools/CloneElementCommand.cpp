/*
 * Copies a tooth stroke as an undoable step, either shifted or mirrored onto the other side. The
 * constructor makes the choice: it builds and tags the copy and prepares the mirror and delete
 * commands, but does not attach the copy itself. The first redo() of a mirrored copy hands those
 * commands to the base class as children; otherwise redo() puts the copy under its source's
 * parent. With a copy to work on, redo() and undo() both end by restacking the active design
 * layer.
 */
#include "tools/CloneElementCommand.h"

#include "scene/DesignLayer.h"
#include "scene/Layer.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "scene/ToothDefaults.h"
#include "tools/ActiveLayerElement.h"
#include "tools/DeleteElementCommand.h"
#include "tools/MirrorStrokeCommand.h"
#include "tools/StrokeEditManip.h"
#include "tools/TransformManip.h"

namespace LibVellum {

namespace {

// Line points closer than this (squared) name no line: the copy is a duplicate.
constexpr float MinimumLineLengthSquared = 1.0f;
// The last tooth of a quadrant.
constexpr int LastToothOfQuadrant = 8;

} // namespace

CloneElementCommand::CloneElementCommand(const std::shared_ptr<Scene> &scene,
                                         const std::shared_ptr<SceneElement> &source,
                                         const Vector2 &offset, const Vector2 &lineA,
                                         const Vector2 &lineB)
    : m_scene(scene)
    , m_source(source)
{
    // Any other input leaves m_clone null, which makes redo() and undo() return at once.
    if (!source || source->elementType() != StrokeType)
        return;
    const auto sourceStroke = std::static_pointer_cast<Stroke>(source);
    if (const std::shared_ptr<Stroke> opposite = findMirroredTooth(sourceStroke))
        m_pendingDelete = std::make_shared<DeleteElementCommand>(opposite);

    m_clone = std::make_shared<Stroke>(2);
    m_clone->copyStateFrom(source);
    m_clone->translateBy(offset);
    m_clone->worldTransform();
    m_clone->setUserTag(QString());
    m_clone->setTemplateBasePath(sourceStroke->templateBasePath());

    const QString sourceTag = sourceStroke->toothTag();
    if (!sourceTag.isEmpty())
        m_clone->setUserTag(mirroredToothTag(sourceTag));
    m_clone->setToothParameters(ToothDefaults::forToothTag(m_clone->toothTag()));

    // Points (0, 0) and (0, 1) give 1, which is not above the limit, so the copy is only shifted;
    // (0, 0) and (0, 2) give 4 and mirror it.
    if (Vector2::distanceSquared(lineA, lineB) > MinimumLineLengthSquared) {
        m_pendingMirror = std::make_shared<MirrorStrokeCommand>(scene, m_clone,
                                                                source->elementId(), lineA, lineB);
    } else {
        m_clone->setUserTag(duplicateToothTag(sourceTag));
    }
}

CloneElementCommand::~CloneElementCommand() = default;

// Swaps quadrant 1 with 2 and 3 with 4 and keeps the second character, so "13" becomes "23" and
// "46" becomes "36". Characters after the second are dropped, and a first character outside 1 to 4
// gives an empty tag.
QString CloneElementCommand::mirroredToothTag(const QString &tag)
{
    if (tag.isEmpty())
        return {};
    QChar quadrant;
    switch (tag.front().unicode()) {
    case '1':
        quadrant = QLatin1Char('2');
        break;
    case '2':
        quadrant = QLatin1Char('1');
        break;
    case '3':
        quadrant = QLatin1Char('4');
        break;
    case '4':
        quadrant = QLatin1Char('3');
        break;
    default:
        return {};
    }
    return QStringLiteral("%1%2").arg(quadrant).arg(tag.size() > 1 ? tag.at(1) : QChar());
}

QString CloneElementCommand::duplicateToothTag(const QString &sourceTag) const
{
    if (sourceTag.isEmpty())
        return {};
    const int n = sourceTag.toInt();
    // The last tooth of a quadrant has no next one: "x9" is no tooth.
    if (n % 10 >= LastToothOfQuadrant)
        return {};
    // A higher number in the quadrant blocks the copy even when it is not the next one: for "13",
    // a "14" or a "16" in the layer gives an empty tag, while "12" and "24" leave the result at
    // "14". Untagged strokes are listed as empty strings, hence the test before front().
    for (const QString &tag : activeDesignLayerToothTags()) {
        if (!tag.isEmpty() && tag.front() == sourceTag.front() && tag.toInt() > n)
            return {};
    }
    return QString::number(n + 1);
}

std::shared_ptr<Stroke> CloneElementCommand::findMirroredTooth(const std::shared_ptr<Stroke> &source) const
{
    if (!source || source->toothTag().isEmpty())
        return {};
    const QString wanted = mirroredToothTag(source->toothTag());
    // The strong reference is declared before the lock and so outlives it: the lock is released
    // while the scene still exists.
    const std::shared_ptr<Scene> scene = m_scene.lock();
    const SceneLock lock(scene);
    const std::shared_ptr<DesignLayer> layer = activeDesignLayer(scene.get());
    if (!layer)
        return {};
    for (const SceneElement::Pointer &child : layer->children()) {
        if (child->elementType() == StrokeType) {
            const auto stroke = std::static_pointer_cast<Stroke>(child);
            if (stroke->toothTag() == wanted)
                return stroke;
        }
    }
    return {};
}

QStringList CloneElementCommand::activeDesignLayerToothTags() const
{
    const std::shared_ptr<Scene> scene = m_scene.lock();
    const SceneLock lock(scene);
    QStringList tags;
    if (const std::shared_ptr<DesignLayer> layer = activeDesignLayer(scene.get())) {
        for (const SceneElement::Pointer &child : layer->children()) {
            if (child->elementType() == StrokeType)
                tags.append(std::static_pointer_cast<Stroke>(child)->toothTag());
        }
    }
    return tags;
}

void CloneElementCommand::restackDesignLayer() const
{
    const std::shared_ptr<Scene> scene = m_scene.lock();
    const SceneLock lock(scene);
    if (const std::shared_ptr<DesignLayer> layer = activeDesignLayer(scene.get()))
        layer->ensureStackingOrder();
}

void CloneElementCommand::redo()
{
    if (!m_clone)
        return;
    // True only on the first redo of a mirrored copy. Later ones find the commands already added
    // as children, and a shifted copy has no mirror, so both take the other branch; the delete is
    // thus added only together with a mirror.
    if (childCount() == 0 && m_pendingMirror) {
        // The mirror attaches the copy itself; the replaced tooth goes after it.
        addChild(std::move(m_pendingMirror));
        if (m_pendingDelete)
            addChild(std::move(m_pendingDelete));
        m_pendingMirror.reset();
        m_pendingDelete.reset();
    } else {
        const SceneLock lock(m_scene.lock());
        // The parent is read from the source at each redo, so the copy goes where the source is
        // now.
        m_clone->setParent(m_source->parent(), true);
        m_clone->updateGeometry();
    }
    UndoCommand::redo();
    restackDesignLayer();
}

void CloneElementCommand::undo()
{
    if (!m_clone)
        return;
    UndoCommand::undo();
    {
        const std::shared_ptr<Scene> scene = m_scene.lock();
        const SceneLock lock(scene);
        if (const SceneElement::Pointer parent = m_source->parent())
            parent->detachChild(m_clone);
        const std::shared_ptr<ContentLayer> content = scene ? scene->activeContentLayer() : nullptr;
        if (content) {
            // The manipulators live in the manipulator layer, not among the content layer's own
            // children that Scene::removeElement takes out, so they leave that layer directly.
            const std::shared_ptr<Layer> layer = content->manipLayer();
            const SceneElement::List manipulators = layer->children();
            for (const SceneElement::Pointer &manipulator : manipulators) {
                const auto editor = std::dynamic_pointer_cast<StrokeEditManip>(manipulator);
                const auto frame = std::dynamic_pointer_cast<TransformManip>(manipulator);
                // A cast to the wrong type gives null, so other manipulators stay. The stroke
                // editor is matched by id, the transform frame by the copy itself.
                if ((editor && editor->strokeId() == m_clone->elementId())
                    || (frame && frame->hasTarget(m_clone)))
                    layer->removeChild(manipulator);
            }
        }
    }
    restackDesignLayer();
}

} // namespace LibVellum
