#pragma once

#include "scene/Stroke.h"

namespace LibVellum {

// The rubber-band rectangle of the select tool: a faint dotted rectangle that is never picked,
// never saved as a change and starts hidden.
class SelectionBox : public Stroke
{
    Q_OBJECT

public:
    SelectionBox();
    ~SelectionBox() override;

    int elementType() const override;
};

} // namespace LibVellum
