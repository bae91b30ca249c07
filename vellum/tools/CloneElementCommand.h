#pragma once

#include "scene/Vector2.h"
#include "tools/UndoCommand.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace LibVellum {

class DeleteElementCommand;
class MirrorStrokeCommand;
class Scene;
class SceneElement;
class Stroke;

// A copy of a tooth stroke. With two line points more than one unit apart the copy is mirrored
// across that line (the facial midline), takes the tooth number of the other side and replaces
// the tooth that carries it; otherwise it is shifted by the offset and takes the next number of
// the same quadrant, when that number is still free. Undo also closes the manipulators opened on
// the copy.
class CloneElementCommand : public UndoCommand
{
public:
    CloneElementCommand(const std::shared_ptr<Scene> &scene,
                        const std::shared_ptr<SceneElement> &source, const Vector2 &offset,
                        const Vector2 &lineA, const Vector2 &lineB);
    ~CloneElementCommand() override;

    void redo() override;
    void undo() override;

    // The tag of the same tooth on the other side; empty for a tag of no quadrant.
    static QString mirroredToothTag(const QString &tag);
    // The stroke of the active design layer that carries the mirrored tag of the source's.
    std::shared_ptr<Stroke> findMirroredTooth(const std::shared_ptr<Stroke> &source) const;
    QStringList activeDesignLayerToothTags() const;

    // Empty when the source was no plain stroke.
    const std::shared_ptr<Stroke> &clone() const { return m_clone; }

private:
    // The tag of a copy shifted within the source's quadrant.
    QString duplicateToothTag(const QString &sourceTag) const;
    void restackDesignLayer() const;

    // Weak: the command lives on the scene's own undo stack.
    std::weak_ptr<Scene> m_scene;
    std::shared_ptr<Stroke> m_clone;
    std::shared_ptr<SceneElement> m_source;
    std::shared_ptr<MirrorStrokeCommand> m_pendingMirror;
    std::shared_ptr<DeleteElementCommand> m_pendingDelete;
};

} // namespace LibVellum
