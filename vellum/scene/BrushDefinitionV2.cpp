/*
 * Converts an older brush through the base class's copy constructor, so a field added to
 * BrushDefinition is carried over without a change here.
 */
#include "scene/BrushDefinitionV2.h"

namespace LibVellum {

BrushDefinitionV2::BrushDefinitionV2() = default;

BrushDefinitionV2::BrushDefinitionV2(const BrushDefinition &other)
    : BrushDefinition(other)
{
}

BrushDefinitionV2::BrushDefinitionV2(const BrushDefinitionV2 &other) = default;
BrushDefinitionV2 &BrushDefinitionV2::operator=(const BrushDefinitionV2 &other) = default;
BrushDefinitionV2::~BrushDefinitionV2() = default;

} // namespace LibVellum
