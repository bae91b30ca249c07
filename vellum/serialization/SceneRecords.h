/*
 * Gives cereal's archives a save and a load overload for the stored classes. SceneSerializer hands
 * a shared pointer to the Scene to an archive, cereal finds the overload by argument-dependent
 * lookup, and values held inside go back through the same archive to their own records, so the
 * templates must stay in the namespace of the classes. Where a pair takes a version, save receives
 * the number registered for the class and load the number stored in the input. SceneSerializer
 * creates the SaveContext or LoadContext before the archive and keeps it until the archive is
 * gone.
 */
#pragma once

// The records of the scene file: how each stored class writes and reads itself. Every record is
// one pair of functions generic over the archive, so JSON and portable binary hold the same
// values in the same order. Declared here for every unit that writes or reads them; each family
// is defined, and instantiated for the four archives, in a unit of its own:
//   SceneRecords.cpp    the scene
//   ElementRecords.cpp  the scene element, sprites, strokes, brushes and simulation fills
//   LayerRecords.cpp    layers, the simulation layer's tooth transforms and post-process effects
//   GuideRecords.cpp    guide lines, the mouth shadow, calipers, proportion and curve guides,
//                       ruler dimensions and calibration lines
//   ControlRecords.cpp  labels, control points, buttons and the loupe
// Each unit also registers its polymorphic classes; the stored names are the class names as
// written there.

#include "serialization/ClassVersions.h"
#include "serialization/ValueRecords.h"

#include <concepts>
#include <cstdint>

namespace LibVellum {

// Declarations are enough here, since the templates take objects by reference and std::same_as
// compares types without needing them complete. Classes used below but absent from this list, such
// as Scene and Sprite, must already be declared by the headers above.
class BasicText;
class BrushDefinition;
class CalibrationLine;
class ControlPoint;
class DesignLayer;
class Effect;
class GuideLine;
class GuidesLayer;
class Layer;
class MagnifierLoupe;
class PostProcessEffect;
class RulerDimension;

// The constraint compares the deduced type exactly: a class derived from Scene deduces its own
// type and is refused, where a plain const Scene & would accept it by conversion. A definition has
// to repeat the constraint, otherwise it declares another overload and leaves this one undefined.
template <class Archive, std::same_as<Scene> Document>
void save(Archive &archive, const Document &scene, std::uint32_t version);
// Fills an object that already exists. If a value fails halfway, the exception leaves through
// SceneSerializer's guardedLoad and the half-filled scene is dropped with its shared pointer.
template <class Archive, std::same_as<Scene> Document>
void load(Archive &archive, Document &scene, std::uint32_t version);

// cereal stores a class's version once per archive, ahead of the first record of that class. With
// three SceneElement records in an archive, only the first is preceded by the number, and load
// receives that same number for all three.
template <class Archive, std::same_as<SceneElement> Element>
void save(Archive &archive, const Element &element, std::uint32_t version);
template <class Archive, std::same_as<SceneElement> Element>
void load(Archive &archive, Element &element, std::uint32_t version);
template <class Archive, std::same_as<Sprite> Picture>
void save(Archive &archive, const Picture &sprite, std::uint32_t version);
template <class Archive, std::same_as<Sprite> Picture>
void load(Archive &archive, Picture &sprite, std::uint32_t version);
template <class Archive, std::same_as<Stroke> Line>
void save(Archive &archive, const Line &stroke, std::uint32_t version);
template <class Archive, std::same_as<Stroke> Line>
void load(Archive &archive, Line &stroke, std::uint32_t version);
// Without a constraint, an object of a class derived from DistortionStroke binds to this parameter
// too. An overload for the derived class itself would be the better match.
template <class Archive>
void save(Archive &archive, const DistortionStroke &stroke, std::uint32_t version);
template <class Archive>
void load(Archive &archive, DistortionStroke &stroke, std::uint32_t version);
template <class Archive, std::same_as<BrushDefinition> Brush>
void save(Archive &archive, const Brush &brush, std::uint32_t version);
template <class Archive, std::same_as<BrushDefinition> Brush>
void load(Archive &archive, Brush &brush, std::uint32_t version);
// Apart from the constraint, this declaration equals the one for BrushDefinition. std::same_as
// makes them separate overloads, of which at most one accepts a given type.
template <class Archive, std::same_as<BrushDefinitionV2> Brush>
void save(Archive &archive, const Brush &brush, std::uint32_t version);
template <class Archive, std::same_as<BrushDefinitionV2> Brush>
void load(Archive &archive, Brush &brush, std::uint32_t version);
template <class Archive, std::same_as<SimulationComponent> Fill>
void save(Archive &archive, const Fill &fill, std::uint32_t version);
template <class Archive, std::same_as<SimulationComponent> Fill>
void load(Archive &archive, Fill &fill, std::uint32_t version);
template <class Archive>
void save(Archive &archive, const SimulationtexTextureInfo &info, std::uint32_t version);
template <class Archive>
void load(Archive &archive, SimulationtexTextureInfo &info, std::uint32_t version);

// cereal insists on exactly one fitting way to save a type, counting overloads with and without a
// version together. Without std::same_as, a class derived from Layer that has a versioned record
// would also fit this one by conversion, and would not compile.
template <class Archive, std::same_as<Layer> Plain>
void save(Archive &archive, const Plain &layer);
template <class Archive, std::same_as<Layer> Plain>
void load(Archive &archive, Plain &layer);
// No version is stored for this record. Adding a version parameter changes the format: load would
// first expect a number, and in binary it would take the first four bytes of an older file's layer
// data for it.
template <class Archive, std::same_as<GuidesLayer> Guides>
void save(Archive &archive, const Guides &layer);
template <class Archive, std::same_as<GuidesLayer> Guides>
void load(Archive &archive, Guides &layer);
template <class Archive, std::same_as<DesignLayer> Design>
void save(Archive &archive, const Design &layer);
template <class Archive, std::same_as<DesignLayer> Design>
void load(Archive &archive, Design &layer);
template <class Archive, std::same_as<ContentLayer> Content>
void save(Archive &archive, const Content &layer, std::uint32_t version);
template <class Archive, std::same_as<ContentLayer> Content>
void load(Archive &archive, Content &layer, std::uint32_t version);
template <class Archive>
void save(Archive &archive, const MaskLayer &layer);
template <class Archive, std::same_as<MaskLayer> Mask>
void load(Archive &archive, Mask &layer);
template <class Archive>
void save(Archive &archive, const Content3DLayer &layer, std::uint32_t version);
template <class Archive>
void load(Archive &archive, Content3DLayer &layer, std::uint32_t version);
template <class Archive, std::same_as<VirizSimulationLayer> Simulation>
void save(Archive &archive, const Simulation &layer, std::uint32_t version);
template <class Archive, std::same_as<VirizSimulationLayer> Simulation>
void load(Archive &archive, Simulation &layer, std::uint32_t version);
template <class Archive>
void save(Archive &archive, const SimulationComponentTransform &transform, std::uint32_t version);
template <class Archive>
void load(Archive &archive, SimulationComponentTransform &transform, std::uint32_t version);
template <class Archive, std::same_as<Effect> Pass>
void save(Archive &archive, const Pass &effect, std::uint32_t version);
template <class Archive, std::same_as<Effect> Pass>
void load(Archive &archive, Pass &effect, std::uint32_t version);
// Versions are kept per type, so raising the one for EffectWhitening does not change the number
// that Effect's load receives.
template <class Archive>
void save(Archive &archive, const EffectWhitening &effect, std::uint32_t version);
template <class Archive>
void load(Archive &archive, EffectWhitening &effect, std::uint32_t version);
template <class Archive>
void save(Archive &archive, const EffectEdgeAlphaFade &effect);
template <class Archive>
void load(Archive &archive, EffectEdgeAlphaFade &effect);
template <class Archive>
void save(Archive &archive, const EffectTextureMix &effect);
template <class Archive>
void load(Archive &archive, EffectTextureMix &effect);
template <class Archive>
void save(Archive &archive, const PostProcessEffect &effect);
template <class Archive>
void load(Archive &archive, PostProcessEffect &effect);

template <class Archive, std::same_as<GuideLine> Guide>
void save(Archive &archive, const Guide &guide);
template <class Archive, std::same_as<GuideLine> Guide>
void load(Archive &archive, Guide &guide);
template <class Archive, std::same_as<MouthShadow> Shadow>
void save(Archive &archive, const Shadow &shadow);
template <class Archive, std::same_as<MouthShadow> Shadow>
void load(Archive &archive, Shadow &shadow);
// Change save and load together: portable binary stores no names, so a value written in another
// order, or under a condition that load does not repeat, shifts everything read after it. JSON can
// look values up by name, which may hide such a mismatch.
template <class Archive, std::same_as<ProportionMeasurmentCaliper> Caliper>
void save(Archive &archive, const Caliper &caliper, std::uint32_t version);
template <class Archive, std::same_as<ProportionMeasurmentCaliper> Caliper>
void load(Archive &archive, Caliper &caliper, std::uint32_t version);
template <class Archive>
void save(Archive &archive, const VirizCurveGuide &curve, std::uint32_t version);
template <class Archive>
void load(Archive &archive, VirizCurveGuide &curve, std::uint32_t version);
template <class Archive, std::same_as<ProportionGuide> Guide>
void save(Archive &archive, const Guide &guide, std::uint32_t version);
template <class Archive, std::same_as<ProportionGuide> Guide>
void load(Archive &archive, Guide &guide, std::uint32_t version);
template <class Archive, std::same_as<RulerDimension> Dimension>
void save(Archive &archive, const Dimension &dimension);
template <class Archive, std::same_as<RulerDimension> Dimension>
void load(Archive &archive, Dimension &dimension);
template <class Archive>
void save(Archive &archive, const CalibrationLine &line);
template <class Archive>
void load(Archive &archive, CalibrationLine &line);

template <class Archive>
void save(Archive &archive, const BasicText &label);
template <class Archive>
void load(Archive &archive, BasicText &label);
// Despite the class name, cereal passes no version to this pair and stores none for it.
template <class Archive, std::same_as<BasicTextVersioned> Label>
void save(Archive &archive, const Label &label);
template <class Archive, std::same_as<BasicTextVersioned> Label>
void load(Archive &archive, Label &label);
template <class Archive>
void save(Archive &archive, const ControlPoint &point);
template <class Archive>
void load(Archive &archive, ControlPoint &point);
template <class Archive, std::same_as<ControlPointVersioned> Point>
void save(Archive &archive, const Point &point);
template <class Archive, std::same_as<ControlPointVersioned> Point>
void load(Archive &archive, Point &point);
template <class Archive>
void save(Archive &archive, const RulerDimensionControlPoint &point, std::uint32_t version);
template <class Archive>
void load(Archive &archive, RulerDimensionControlPoint &point, std::uint32_t version);
template <class Archive, std::same_as<ManipButton> Button>
void save(Archive &archive, const Button &button, std::uint32_t version);
template <class Archive, std::same_as<ManipButton> Button>
void load(Archive &archive, Button &button, std::uint32_t version);
// A further archive type would compile against these declarations but fail to link until the
// record units instantiate their templates for it.
template <class Archive, std::same_as<MagnifierLoupe> Loupe>
void save(Archive &archive, const Loupe &loupe);
template <class Archive, std::same_as<MagnifierLoupe> Loupe>
void load(Archive &archive, Loupe &loupe);

} // namespace LibVellum
