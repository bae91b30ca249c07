/*
 * Builds one undo step that sets the same brush radius on several strokes. addStrokes fills it
 * with children, and mergeWith folds in a later command over the same strokes in the same order.
 */
#include "tools/EditStrokeWidthCommand.h"

#include "scene/Stroke.h"
#include "tools/EditStrokeCommand.h"

#include <utility>
#include <vector>

namespace LibVellum {

EditStrokeWidthCommand::EditStrokeWidthCommand(float brushRadius)
    : m_brushRadius(brushRadius)
{
}

EditStrokeWidthCommand::~EditStrokeWidthCommand() = default;

void EditStrokeWidthCommand::addStrokes(const SceneElement::List &elements)
{
    for (const SceneElement::Pointer &element : elements) {
        if (!element || element->elementType() != StrokeType)
            continue;
        const auto stroke = std::static_pointer_cast<Stroke>(element);
        // Starting from the stroke's present state leaves the radius as the one difference between
        // old and new.
        EditStrokeCommand::StrokeState state(stroke);
        state.brushRadius = m_brushRadius;
        addChild(std::make_shared<EditStrokeCommand>(stroke, state));
    }
}

bool EditStrokeWidthCommand::mergeWith(const Pointer &other)
{
    const auto next = std::dynamic_pointer_cast<EditStrokeWidthCommand>(other);
    if (!next || next->childCount() != childCount())
        return false;

    // Pairs are collected first and changed afterwards, so a mismatch at a later child refuses the
    // merge with nothing altered. Changes from 4 to 6 and from 6 to 9 become 4 to 9.
    std::vector<std::pair<EditStrokeCommand *, const EditStrokeCommand *>> pairs;
    for (auto mine = children().cbegin(), theirs = next->children().cbegin();
         mine != children().cend(); ++mine, ++theirs) {
        auto *a = dynamic_cast<EditStrokeCommand *>(mine->get());
        const auto *b = dynamic_cast<const EditStrokeCommand *>(theirs->get());
        if (!a || !b || a->stroke()->elementId() != b->stroke()->elementId())
            return false;
        pairs.emplace_back(a, b);
    }
    // The old states stay: one undo goes back to the widths from before the first change.
    for (const auto &[mine, theirs] : pairs)
        mine->setNewBrushRadius(theirs->newBrushRadius());
    return true;
}

} // namespace LibVellum
