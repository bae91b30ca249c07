/*
 * Configures a stroke once, in its constructor, as the rubber band, and reports an element type of
 * its own for type checks.
 */
#include "tools/SelectionBox.h"

namespace LibVellum {

SelectionBox::SelectionBox()
    : Stroke(1)
{
    setBrushColor(Color4ub(230, 230, 230, 160));
    setBrushRadius(1.0f);
    setBrushLineStyle(1);
    setSelectable(false, true);
    setTracksModifications(false);
    setActive(false, true);
}

SelectionBox::~SelectionBox() = default;

int SelectionBox::elementType() const
{
    return SelectionBoxType;
}

} // namespace LibVellum
