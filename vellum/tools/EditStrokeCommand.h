#pragma once

#include "scene/Color4ub.h"
#include "tools/UndoCommand.h"

#include <QString>

#include <memory>

namespace LibVellum {

class Stroke;

// Sets a stroke's brush properties; undo puts back those it had when the command was made.
class EditStrokeCommand : public UndoCommand
{
public:
    // The editable brush properties of a stroke.
    struct StrokeState
    {
        StrokeState() = default;
        explicit StrokeState(const std::shared_ptr<Stroke> &stroke);

        int lineStyle = 1;
        float brushRadius = 1.0f;
        Color4ub brushColor = Color4ub::White;
        Color4ub stashedBrushColor = Color4ub::White;
        bool closed = false;
        QString templateBasePath;
    };

    EditStrokeCommand(const std::shared_ptr<Stroke> &stroke, const StrokeState &newState);
    ~EditStrokeCommand() override;

    void redo() override;
    void undo() override;

    const std::shared_ptr<Stroke> &stroke() const { return m_stroke; }
    float newBrushRadius() const { return m_newState.brushRadius; }
    void setNewBrushRadius(float radius) { m_newState.brushRadius = radius; }

private:
    void apply(const StrokeState &state);

    std::shared_ptr<Stroke> m_stroke;
    StrokeState m_oldState;
    StrokeState m_newState;
};

} // namespace LibVellum
