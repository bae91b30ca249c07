#pragma once

#include "scene/BrushDefinition.h"

namespace LibVellum {

// The current brush class, the one strokes hold: the same fields as BrushDefinition, which it
// converts from by copying every field (the textures shared, the blend state by value).
class BrushDefinitionV2 : public BrushDefinition
{
public:
    BrushDefinitionV2();
    explicit BrushDefinitionV2(const BrushDefinition &other);
    BrushDefinitionV2(const BrushDefinitionV2 &other);
    BrushDefinitionV2 &operator=(const BrushDefinitionV2 &other);
    ~BrushDefinitionV2() override;
};

} // namespace LibVellum
