#pragma once

#include <QtGlobal>

namespace LibVellum {

// Identity of an element within one program run and its scene file; 0 is never handed out.
using ElementId = quint32;

// Names a fixed part of a content layer; 0 means none.
enum ElementKey : qint32 {
    NoKey = 0,
    LegacyPrimaryPhotoKey = 1,
    LegacySecondaryPhotoKey = 2,
    HorizontalGuideKey = 4,
    FacialMidlineKey = 5,
    ProportionGuideKey = 7,
    ScaleCaliperKey = 9,
    SimulationLayerKey = 12,
    MouthShadowKey = 14,
    GuidesLayerKey = 15,
    MeasuresLayerKey = 16,
    LipMaskSpriteKey = 17,
    MaskLayerKey = 23,
    ManipLayerKey = 24,
};

} // namespace LibVellum
