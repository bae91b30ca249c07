#pragma once

// The class versions of the scene file, one table for every serialization unit: a version is
// written at the first record of a class and a unit that saw another number would write it.
// Only the classes whose records take the version ever carry one in a file.

#include "render/EffectEdgeAlphaFade.h"
#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "scene/BasicTextVersioned.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/Content3DLayer.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DistortionStroke.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/ProportionGuide.h"
#include "scene/ProportionMeasurmentCaliper.h"
#include "scene/RulerDimensionControlPoint.h"
#include "scene/Scene.h"
#include "scene/SceneElement.h"
#include "scene/SimulationComponent.h"
#include "scene/SimulationComponentTransform.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizCurveGuide.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/ManipButton.h"

#include <cereal/cereal.hpp>

namespace LibVellum::BrushRecord {

// The sampling values of a brush as the nested record of each brush generation: the brush keeps
// them as plain members, and the two generations carry different class versions.
struct SampleParams
{
    BrushDefinition &brush;
};

struct SampleParamsV2
{
    BrushDefinition &brush;
};

} // namespace LibVellum::BrushRecord

CEREAL_CLASS_VERSION(LibVellum::Scene, 6)
CEREAL_CLASS_VERSION(LibVellum::SceneElement, 3)
CEREAL_CLASS_VERSION(LibVellum::Sprite, 3)
CEREAL_CLASS_VERSION(LibVellum::Stroke, 6)
CEREAL_CLASS_VERSION(LibVellum::SimulationComponent, 3)
CEREAL_CLASS_VERSION(LibVellum::SimulationtexTextureInfo, 2)
CEREAL_CLASS_VERSION(LibVellum::SimulationComponentTransform, 1)
CEREAL_CLASS_VERSION(LibVellum::BrushDefinitionV2, 2)
CEREAL_CLASS_VERSION(LibVellum::BrushRecord::SampleParamsV2, 2)
CEREAL_CLASS_VERSION(LibVellum::ContentLayer, 3)
CEREAL_CLASS_VERSION(LibVellum::Content3DLayer, 1)
CEREAL_CLASS_VERSION(LibVellum::VirizSimulationLayer, 7)
CEREAL_CLASS_VERSION(LibVellum::EffectWhitening, 1)
CEREAL_CLASS_VERSION(LibVellum::MaskLayer, 1)
CEREAL_CLASS_VERSION(LibVellum::EffectEdgeAlphaFade, 1)
CEREAL_CLASS_VERSION(LibVellum::EffectTextureMix, 1)
CEREAL_CLASS_VERSION(LibVellum::BasicTextVersioned, 2)
CEREAL_CLASS_VERSION(LibVellum::ControlPointVersioned, 2)
CEREAL_CLASS_VERSION(LibVellum::RulerDimensionControlPoint, 1)
CEREAL_CLASS_VERSION(LibVellum::ManipButton, 1)
CEREAL_CLASS_VERSION(LibVellum::MouthShadow, 1)
CEREAL_CLASS_VERSION(LibVellum::ProportionGuide, 6)
CEREAL_CLASS_VERSION(LibVellum::VirizCurveGuide, 1)
CEREAL_CLASS_VERSION(LibVellum::ProportionMeasurmentCaliper, 0)
