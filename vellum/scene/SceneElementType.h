#pragma once

namespace LibVellum {

// The type code each concrete element class answers from elementType().
enum SceneElementType : int {
    StrokeType = 2,
    SpriteType = 3,
    BasicTextType = 4,
    ScaleCaliperType = 5,
    ControlPointType = 6,
    GuideLineType = 7,
    TransformManipType = 8,
    StrokeEditManipType = 9,
    CalibrationLineType = 10,
    MagnifierLoupeType = 11,
    ProportionGuideType = 12,
    VirizCurveGuideType = 14,
    ProportionMeasurmentCaliperType = 15,
    RulerDimensionType = 16,
    MouthShadowType = 18,
    VirizSimulationLayerType = 19,
    LayerType = 20,
    ContentLayerType = 21,
    DesignLayerType = 22,
    SimulationComponentType = 23,
    DistortionStrokeType = 24,
    ManipButtonType = 25,
    MaskLayerType = 26,
    SelectionBoxType = 28,
};

// 1: the element's world frame is the scene (photo) frame, mapped to the screen by the camera.
// 2: the world frame is device pixels from the viewport centre, fixed on screen at any zoom.
enum DrawSpace : int {
    SceneSpace = 1,
    DeviceSpace = 2,
};

} // namespace LibVellum
