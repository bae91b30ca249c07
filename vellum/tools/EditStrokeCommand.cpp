/*
 * Swaps a stroke between two full sets of brush properties: the old one read in the constructor
 * and the new one given by the caller. Both go through apply, which writes all six fields.
 */
#include "tools/EditStrokeCommand.h"

#include "scene/Stroke.h"

namespace LibVellum {

EditStrokeCommand::StrokeState::StrokeState(const std::shared_ptr<Stroke> &stroke)
    : lineStyle(stroke->brushLineStyle())
    , brushRadius(stroke->brushRadius())
    , brushColor(stroke->brushColor())
    , stashedBrushColor(stroke->stashedBrushColor())
    , closed(stroke->path()->isClosed())
    , templateBasePath(stroke->templateBasePath())
{
}

// newState is best started from StrokeState(stroke): fields left at their defaults are written
// too, for example a radius of 1 and a white brush.
EditStrokeCommand::EditStrokeCommand(const std::shared_ptr<Stroke> &stroke,
                                     const StrokeState &newState)
    : m_stroke(stroke)
    , m_oldState(stroke)
    , m_newState(newState)
{
}

EditStrokeCommand::~EditStrokeCommand() = default;

void EditStrokeCommand::redo()
{
    apply(m_newState);
}

void EditStrokeCommand::undo()
{
    apply(m_oldState);
}

void EditStrokeCommand::apply(const StrokeState &state)
{
    // Each setter keeps its own change threshold, so an unchanged value touches nothing.
    m_stroke->setBrushColor(state.brushColor);
    m_stroke->setStashedBrushColor(state.stashedBrushColor);
    m_stroke->setBrushRadius(state.brushRadius);
    m_stroke->setBrushLineStyle(state.lineStyle);
    m_stroke->path()->setClosed(state.closed);
    m_stroke->setTemplateBasePath(state.templateBasePath);
}

} // namespace LibVellum
