// The records of the scene file: how each stored class writes and reads itself, the registry of
// polymorphic classes and the binary count bound. Every record is one pair of functions generic
// over the archive, so JSON and portable binary hold the same values in the same order.

#include "serialization/SceneRecords.h"

#include "render/GraphicsDevice.h"
#include "render/LibraryGlobals.h"
#include "render/PostProcessEffect.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumLogging.h"
#include "scene/BasicText.h"
#include "scene/BasicTextVersioned.h"
#include "scene/CalibrationLine.h"
#include "scene/ControlPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/MouthShadow.h"
#include "scene/ProportionGuide.h"
#include "scene/ProportionMeasurmentCaliper.h"
#include "scene/RulerDimension.h"
#include "scene/RulerDimensionControlPoint.h"
#include "scene/ToothDefaults.h"
#include "scene/VirizCurveGuide.h"
#include "serialization/LoadContext.h"
#include "serialization/SaveContext.h"
#include "tools/MagnifierLoupe.h"
#include "tools/ManipButton.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <QBinaryJson>
#include <QDir>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>
#include <string_view>

void cereal::serialize(PortableBinaryInputArchive &archive, SizeTag<size_type &> &tag)
{
    archive(tag.size);
    LibVellum::LoadContext::requireBytes(tag.size, 1);
}

void cereal::load(PortableBinaryInputArchive &archive, bool &value)
{
    std::uint8_t byte = 0;
    archive(byte);
    if (byte > 1)
        throw Exception("Stored bool byte " + std::to_string(byte) + " is neither 0 nor 1");
    value = byte == 1;
}

namespace LibVellum {

namespace {

// The smallest binary encodings of the values our sequences hold: the polymorphic id of a
// pointer, the key and value of a guide entry.
constexpr std::uint64_t PointerBytes = 4;
constexpr std::uint64_t GuideEntryBytes = 8;

// Ids at or past 2^31 would wrap the element-id counter to 0; no scene ever made one.
constexpr ElementId FirstInvalidElementId = 0x80000000u;

LoadContext &loadContext()
{
    LoadContext *context = LoadContext::current();
    if (!context)
        throw cereal::Exception("Scene records are read only through SceneSerializer");
    return *context;
}

void checkLoaded(const std::shared_ptr<SceneElement> &element)
{
    if (element)
        loadContext().checkElement(element.get());
}

void checkLoaded(const std::shared_ptr<Effect> &effect)
{
    if (effect)
        loadContext().checkEffect(effect.get());
}

// A list of shared pointers written as a sequence of its own: an array in JSON, a count and
// the pointers in binary. Entries are checked as objects of this load of the declared kind.
template <class T>
struct PointerList
{
    QList<std::shared_ptr<T>> &items;
};

template <class Archive, class T>
void save(Archive &archive, const PointerList<T> &list)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(list.items.size())));
    for (const std::shared_ptr<T> &item : list.items)
        archive(item);
}

template <class Archive, class T>
void load(Archive &archive, PointerList<T> &list)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, PointerBytes);
    QList<std::shared_ptr<T>> items;
    for (cereal::size_type i = 0; i < count; ++i) {
        std::shared_ptr<T> item;
        archive(item);
        checkLoaded(item);
        items.append(std::move(item));
    }
    list.items = std::move(items);
}

// Whether element is start or lies on the parent chain above it. Every parent a load sets is
// checked with this first, so the chains stay free of cycles and the walk ends.
bool isOnParentChain(const SceneElement *element, SceneElement::Pointer start)
{
    for (; start; start = start->parent()) {
        if (start.get() == element)
            return true;
    }
    return false;
}

// Child lists and "Elements" own their entries: null entries are dropped, and an entry that is
// the owner itself, a record still being read or an element on the owner's parent chain (an
// ancestor) or an element of another list would make the tree a graph, so it fails the load.
SceneElement::List adoptElements(const SceneElement::List &entries, const SceneElement *owner)
{
    LoadContext &context = loadContext();
    SceneElement::List adopted;
    for (const SceneElement::Pointer &entry : entries) {
        if (!entry)
            continue;
        if (entry.get() == owner || context.isOpen(entry.get())
            || (owner && isOnParentChain(entry.get(), owner->parent())))
            throw cereal::Exception("Stored element list holds its own owner or an ancestor");
        context.adopt(entry.get());
        adopted.append(entry);
    }
    return adopted;
}

// The guides map of older files: read to keep the reading position, then dropped.
struct GuideEntries
{
};

template <class Archive>
void save(Archive &archive, const GuideEntries &)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(0)));
}

template <class Archive>
void load(Archive &archive, GuideEntries &)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, GuideEntryBytes);
    for (cereal::size_type i = 0; i < count; ++i) {
        quint32 key = 0;
        quint32 value = 0;
        archive(cereal::make_map_item(key, value));
    }
}

// A layer's post-process effect in the plain shared-pointer shape: the class is written as
// exactly PostProcessEffect, whatever virtual functions it has.
struct PostProcessSlot
{
    std::shared_ptr<PostProcessEffect> &effect;
};

template <class Archive>
void save(Archive &archive, const PostProcessSlot &slot)
{
    const std::shared_ptr<PostProcessEffect> &effect = slot.effect;
    archive(cereal::make_nvp("ptr_wrapper", cereal::memory_detail::make_ptr_wrapper(effect)));
}

template <class Archive>
void load(Archive &archive, PostProcessSlot &slot)
{
    std::shared_ptr<PostProcessEffect> effect;
    archive(cereal::make_nvp("ptr_wrapper", cereal::memory_detail::make_ptr_wrapper(effect)));
    if (effect)
        loadContext().checkPostProcessEffect(effect.get());
    slot.effect = std::move(effect);
}

} // namespace

// Records of classes with subclasses take exactly their class: a subclass reaching its base's
// functions through a conversion would have two records in cereal's eyes and lose its binding.
template <class Archive, std::same_as<SceneElement> Element>
void save(Archive &archive, const Element &element, std::uint32_t)
{
    archive(cereal::make_nvp("_id", quint32(element.m_elementId)),
            cereal::make_nvp("_key", quint32(element.m_key)),
            cereal::make_nvp("_inheritParentTransform", element.m_inheritParentTransform),
            cereal::make_nvp("Parent", element.m_parent),
            cereal::make_nvp("_anchor", element.m_anchor),
            cereal::make_nvp("_pos", element.m_position),
            cereal::make_nvp("_scale", element.m_scale),
            cereal::make_nvp("_angle", element.m_angle),
            cereal::make_nvp("_drawSpace", quint32(element.m_drawSpace)),
            cereal::make_nvp("_active", element.m_active),
            cereal::make_nvp("_selectable", element.m_selectable));
    // Handles, manipulators and other helpers that do not track modifications are rebuilt by
    // the editor, never stored.
    SceneElement::List children;
    for (const SceneElement::Pointer &child : element.m_children) {
        if (child->tracksModifications())
            children.append(child);
    }
    archive(PointerList<SceneElement>{children});
}

template <class Archive, std::same_as<SceneElement> Element>
void load(Archive &archive, Element &element, std::uint32_t version)
{
    // Open until its last value, so that its children cannot name it; a failed load drops the
    // whole context, so only the way out without an exception closes it.
    LoadContext &context = loadContext();
    context.addElement(&element);
    context.openElement(&element);

    quint32 id = 0;
    quint32 key = 0;
    archive(cereal::make_nvp(version >= 3 ? "_id" : "Id", id),
            cereal::make_nvp(version >= 3 ? "_key" : "Key", key));
    if (id >= FirstInvalidElementId)
        throw cereal::Exception("Stored element id " + std::to_string(id) + " is out of range");
    element.m_key = int(key);

    std::weak_ptr<SceneElement> parent;
    archive(cereal::make_nvp("_inheritParentTransform", element.m_inheritParentTransform),
            cereal::make_nvp("Parent", parent));
    const SceneElement::Pointer storedParent = parent.lock();
    checkLoaded(storedParent);
    // A parent read as a new record may itself name this element as its parent.
    if (isOnParentChain(&element, storedParent))
        throw cereal::Exception("Stored parent is the element itself or one of its descendants");
    element.m_parent = parent;

    archive(cereal::make_nvp("_anchor", element.m_anchor), cereal::make_nvp("_pos", element.m_position),
            cereal::make_nvp("_scale", element.m_scale), cereal::make_nvp("_angle", element.m_angle));
    if (version >= 3) {
        quint32 drawSpace = 0;
        archive(cereal::make_nvp("_drawSpace", drawSpace));
        element.m_drawSpace = int(drawSpace);
    } else {
        archive(cereal::make_nvp("m_drawSpace", element.m_drawSpace));
    }
    archive(cereal::make_nvp("_active", element.m_active),
            cereal::make_nvp("_selectable", element.m_selectable));

    SceneElement::List children;
    PointerList<SceneElement> childList{children};
    archive(childList);
    element.m_children = adoptElements(children, &element);
    element.finishLoading(id);
    context.closeElement(&element);
}

template <class Archive, std::same_as<Layer> Plain>
void save(Archive &archive, const Plain &layer)
{
    std::shared_ptr<PostProcessEffect> effect = layer.postProcessEffect();
    archive(cereal::base_class<SceneElement>(&layer),
            cereal::make_nvp("m_postProcessEffect", PostProcessSlot{effect}));
}

template <class Archive, std::same_as<Layer> Plain>
void load(Archive &archive, Plain &layer)
{
    std::shared_ptr<PostProcessEffect> effect;
    PostProcessSlot slot{effect};
    archive(cereal::base_class<SceneElement>(&layer), cereal::make_nvp("m_postProcessEffect", slot));
    layer.setPostProcessEffect(effect);
    layer.updateGeometry();
}

template <class Archive, std::same_as<GuidesLayer> Guides>
void save(Archive &archive, const Guides &layer)
{
    archive(cereal::base_class<Layer>(&layer), cereal::make_nvp("Guides", GuideEntries{}));
}

template <class Archive, std::same_as<GuidesLayer> Guides>
void load(Archive &archive, Guides &layer)
{
    GuideEntries guides;
    archive(cereal::base_class<Layer>(&layer), cereal::make_nvp("Guides", guides));
    layer.removeObsoleteGuides();
}

template <class Archive, std::same_as<DesignLayer> Design>
void save(Archive &archive, const Design &layer)
{
    archive(cereal::base_class<Layer>(&layer));
}

template <class Archive, std::same_as<DesignLayer> Design>
void load(Archive &archive, Design &layer)
{
    archive(cereal::base_class<Layer>(&layer));
    layer.ensureStackingOrder();
}

template <class Archive, std::same_as<ContentLayer> Content>
void save(Archive &archive, const Content &layer, std::uint32_t)
{
    archive(cereal::base_class<Layer>(&layer),
            cereal::make_nvp("primaryPhotoId", quint32(layer.primaryPhotoId())),
            cereal::make_nvp("secondaryPhotoId", quint32(layer.secondaryPhotoId())),
            cereal::make_nvp("tag", qint32(layer.tag())),
            cereal::make_nvp("activeDesignLayerIndex", quint32(layer.activeDesignLayerIndex())));
}

template <class Archive, std::same_as<ContentLayer> Content>
void load(Archive &archive, Content &layer, std::uint32_t version)
{
    quint32 primaryPhotoId = 0;
    quint32 secondaryPhotoId = 0;
    archive(cereal::base_class<Layer>(&layer), cereal::make_nvp("primaryPhotoId", primaryPhotoId),
            cereal::make_nvp("secondaryPhotoId", secondaryPhotoId));
    layer.m_primaryPhotoId = primaryPhotoId;
    layer.m_secondaryPhotoId = secondaryPhotoId;
    qint32 tag = 0;
    quint32 designLayerIndex = 0;
    if (version >= 1)
        archive(cereal::make_nvp("tag", tag));
    if (version >= 2)
        archive(cereal::make_nvp("activeDesignLayerIndex", designLayerIndex));
    layer.m_tag = tag;

    const SceneElement::List designLayers = layer.childrenOfType(DesignLayerType);
    SceneElement::Pointer target = designLayers.value(0);
    if (!target) {
        target = std::make_shared<DesignLayer>();
        layer.addChild(target);
    }

    // Strokes of older files lay in the content layer itself; only plain strokes move, guides
    // and other stroke classes stay where they are.
    const SceneElement::List looseStrokes = layer.children();
    for (const SceneElement::Pointer &child : looseStrokes) {
        if (child->elementType() == StrokeType) {
            layer.unregisterElement(child);
            target->addChild(child);
        }
    }
    const SceneElement::List withLayers3D = layer.children();
    for (const SceneElement::Pointer &child : withLayers3D) {
        if (std::dynamic_pointer_cast<Content3DLayer>(child))
            layer.removeChild(child);
    }

    for (const SceneElement::Pointer &child : layer.children()) {
        layer.registerKey(child, child->key());
        layer.m_idRegistry.insert(child->elementId(), child);
    }

    if (designLayerIndex >= quint32(layer.designLayerCount())) {
        qCWarning(lcVellum) << "Content layer" << layer.elementId() << "names design layer"
                            << designLayerIndex << "of" << layer.designLayerCount() << "; using the first";
        designLayerIndex = 0;
    }
    layer.m_activeDesignLayerIndex = int(designLayerIndex);

    layer.updateGeometry();
    layer.ensureStandardLayers();
}

template <class Archive, std::same_as<Effect> Pass>
void save(Archive &archive, const Pass &effect, std::uint32_t)
{
    archive(cereal::make_nvp("param0", effect.parameters()));
}

template <class Archive, std::same_as<Effect> Pass>
void load(Archive &archive, Pass &effect, std::uint32_t)
{
    loadContext().addEffect(&effect);
    Effect::Values values{};
    archive(cereal::make_nvp("param0", values));
    effect.setValues(values);
}

template <class Archive>
void save(Archive &archive, const EffectWhitening &effect, std::uint32_t)
{
    archive(cereal::base_class<Effect>(&effect));
}

template <class Archive>
void load(Archive &archive, EffectWhitening &effect, std::uint32_t)
{
    archive(cereal::base_class<Effect>(&effect));
}

template <class Archive>
void save(Archive &archive, const EffectEdgeAlphaFade &effect)
{
    archive(cereal::base_class<Effect>(&effect));
}

template <class Archive>
void load(Archive &archive, EffectEdgeAlphaFade &effect)
{
    archive(cereal::base_class<Effect>(&effect));
}

template <class Archive>
void save(Archive &archive, const EffectTextureMix &effect)
{
    archive(cereal::base_class<Effect>(&effect));
}

template <class Archive>
void load(Archive &archive, EffectTextureMix &effect)
{
    archive(cereal::base_class<Effect>(&effect));
}

template <class Archive>
void save(Archive &archive, const PostProcessEffect &effect)
{
    QList<std::shared_ptr<Effect>> passes = effect.passes();
    archive(cereal::make_nvp("EffectPasses", PointerList<Effect>{passes}),
            cereal::make_nvp("m_isEnabled", effect.isEnabled()));
}

template <class Archive>
void load(Archive &archive, PostProcessEffect &effect)
{
    loadContext().addPostProcessEffect(&effect);
    QList<std::shared_ptr<Effect>> passes;
    PointerList<Effect> passList{passes};
    bool enabled = true;
    archive(cereal::make_nvp("EffectPasses", passList), cereal::make_nvp("m_isEnabled", enabled));
    effect.setPasses(passes);
    effect.setEnabled(enabled);
}

namespace {

// Stored codes are unsigned 32-bit; the brush keeps them as int.
template <class Archive>
void saveBrush(Archive &archive, const BrushDefinition &brush)
{
    archive(cereal::make_nvp("m_MeshingType", quint32(brush.meshingType)),
            cereal::make_nvp("TextureRepeat", brush.textureRepeat),
            cereal::make_nvp("RadiusBounds", brush.radiusBounds),
            cereal::make_nvp("m_Color", brush.color),
            cereal::make_nvp("lineStyle", quint32(brush.lineStyle)),
            cereal::make_nvp("IsSampledTextureBrush", brush.isSampledTextureBrush));
}

// The stored texture path is never used to find a texture: the brush keeps the one its
// construction gave it, so a path from the file reaches no file.
template <class Archive, class Params>
void loadBrush(Archive &archive, BrushDefinition &brush)
{
    quint32 meshingType = 0;
    quint32 lineStyle = 0;
    archive(cereal::make_nvp("m_MeshingType", meshingType),
            cereal::make_nvp("TextureRepeat", brush.textureRepeat),
            cereal::make_nvp("RadiusBounds", brush.radiusBounds),
            cereal::make_nvp("m_Color", brush.color),
            cereal::make_nvp("lineStyle", lineStyle),
            cereal::make_nvp("IsSampledTextureBrush", brush.isSampledTextureBrush));
    brush.meshingType = int(meshingType);
    brush.lineStyle = int(lineStyle);
    if (brush.isSampledTextureBrush) {
        Params params{brush};
        archive(cereal::make_nvp("texParams", params));
    } else {
        std::string path;
        archive(cereal::make_nvp("path", path));
    }
}

template <class Archive, class Params>
void saveBrushTail(Archive &archive, const BrushDefinition &brush)
{
    if (brush.isSampledTextureBrush) {
        // One proxy type serves both directions, so that its class version is counted once;
        // saving only reads through it.
        archive(cereal::make_nvp("texParams", Params{const_cast<BrushDefinition &>(brush)}));
    } else {
        const QString path = brush.texture ? brush.texture->sourcePath() : QString();
        archive(cereal::make_nvp("path", path.toStdString()));
    }
}

template <class Archive>
void saveSampleParams(Archive &archive, const BrushDefinition &brush)
{
    archive(cereal::make_nvp("center", brush.textureCenter),
            cereal::make_nvp("rotation", brush.textureRotation),
            cereal::make_nvp("zoom", brush.textureZoom),
            cereal::make_nvp("texWidth", quint32(brush.textureWidth)),
            cereal::make_nvp("texHeight", quint32(brush.textureHeight)));
}

template <class Archive>
void loadSampleParams(Archive &archive, BrushDefinition &brush)
{
    quint32 width = 0;
    quint32 height = 0;
    archive(cereal::make_nvp("center", brush.textureCenter),
            cereal::make_nvp("rotation", brush.textureRotation),
            cereal::make_nvp("zoom", brush.textureZoom),
            cereal::make_nvp("texWidth", width), cereal::make_nvp("texHeight", height));
    brush.textureWidth = int(width);
    brush.textureHeight = int(height);
}

} // namespace

namespace BrushRecord {

template <class Archive>
void save(Archive &archive, const SampleParams &params, std::uint32_t)
{
    saveSampleParams(archive, params.brush);
}

template <class Archive>
void load(Archive &archive, SampleParams &params, std::uint32_t)
{
    loadSampleParams(archive, params.brush);
}

template <class Archive>
void save(Archive &archive, const SampleParamsV2 &params, std::uint32_t)
{
    saveSampleParams(archive, params.brush);
}

template <class Archive>
void load(Archive &archive, SampleParamsV2 &params, std::uint32_t)
{
    loadSampleParams(archive, params.brush);
}

} // namespace BrushRecord

// Every version of both brush records holds the same entries.
template <class Archive, std::same_as<BrushDefinition> Brush>
void save(Archive &archive, const Brush &brush, std::uint32_t)
{
    saveBrush(archive, brush);
    saveBrushTail<Archive, BrushRecord::SampleParams>(archive, brush);
}

template <class Archive, std::same_as<BrushDefinition> Brush>
void load(Archive &archive, Brush &brush, std::uint32_t)
{
    loadContext().addBrush(&brush);
    loadBrush<Archive, BrushRecord::SampleParams>(archive, brush);
}

template <class Archive, std::same_as<BrushDefinitionV2> Brush>
void save(Archive &archive, const Brush &brush, std::uint32_t)
{
    saveBrush(archive, brush);
    saveBrushTail<Archive, BrushRecord::SampleParamsV2>(archive, brush);
}

template <class Archive, std::same_as<BrushDefinitionV2> Brush>
void load(Archive &archive, Brush &brush, std::uint32_t)
{
    loadContext().addCurrentBrush(&brush);
    loadBrush<Archive, BrushRecord::SampleParamsV2>(archive, brush);
}

namespace {

// Template folders of older designs are gone; their teeth take the default material.
const QString OutdatedTemplatePrefix = QStringLiteral(":/VirizTemplates");
const QString DefaultMaterialFolder = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");

} // namespace

template <class Archive, std::same_as<Stroke> Line>
void save(Archive &archive, const Line &stroke, std::uint32_t)
{
    const AABB &box = stroke.m_initialBoundingBox;
    archive(cereal::base_class<SceneElement>(&stroke),
            cereal::make_nvp("m_depth", stroke.m_depth),
            cereal::make_nvp("m_SizeMode", quint32(stroke.m_sizeMode)),
            cereal::make_nvp("m_zoom", stroke.m_zoom),
            cereal::make_nvp("MeshingType", quint32(stroke.m_meshing->meshingType())),
            cereal::make_nvp("m_path", std::as_const(*stroke.m_path)),
            cereal::make_nvp("m_brush", stroke.m_brush),
            cereal::make_nvp("m_brushRadius", stroke.m_brushRadius),
            cereal::make_nvp("m_brushColor", stroke.m_brushColor),
            cereal::make_nvp("m_brushLineStyle", quint32(stroke.m_brushLineStyle)),
            stroke.m_toothTag.toStdString(),
            cereal::make_nvp("m_stashedBrushColor", stroke.m_stashedBrushColor),
            cereal::make_nvp("m_templateBasePath", stroke.m_templateBasePath.toStdString()),
            cereal::make_nvp("m_initialBoundingBox.center", box.center),
            cereal::make_nvp("m_initialBoundingBox.offset", box.offset));
}

template <class Archive, std::same_as<Stroke> Line>
void load(Archive &archive, Line &stroke, std::uint32_t version)
{
    const bool firstGeneration = version < 2;
    quint32 sizeMode = 0;
    archive(cereal::base_class<SceneElement>(&stroke), cereal::make_nvp("m_depth", stroke.m_depth),
            cereal::make_nvp("m_SizeMode", sizeMode), cereal::make_nvp("m_zoom", stroke.m_zoom));
    stroke.m_sizeMode = int(sizeMode);

    // Drawing and saving need a mesher, so a code no mesher answers to fails the load.
    qint64 meshingType = 0;
    if (firstGeneration) {
        qint32 code = 0;
        archive(cereal::make_nvp("MeshingType", code));
        meshingType = code;
    } else {
        quint32 code = 0;
        archive(cereal::make_nvp("MeshingType", code));
        meshingType = code;
    }
    std::unique_ptr<MeshingStroke> meshing;
    if (meshingType >= Meshing::PolylineMeshing && meshingType <= Meshing::CMRSplineMeshing)
        meshing = Meshing::create(int(meshingType));
    if (!meshing)
        throw cereal::Exception("Stored meshing type " + std::to_string(meshingType) + " is unknown");
    stroke.m_meshing = std::move(meshing);

    archive(cereal::make_nvp("m_path", *stroke.m_path));

    if (firstGeneration) {
        std::shared_ptr<BrushDefinition> brush;
        archive(cereal::make_nvp("Brush", brush));
        if (brush)
            loadContext().checkBrush(brush.get());
        stroke.m_brush = brush ? std::make_shared<BrushDefinitionV2>(*brush) : nullptr;
    } else {
        std::shared_ptr<BrushDefinitionV2> brush;
        archive(cereal::make_nvp("m_brush", brush));
        if (brush)
            loadContext().checkCurrentBrush(brush.get());
        stroke.m_brush = std::move(brush);
    }

    archive(cereal::make_nvp("m_brushRadius", stroke.m_brushRadius),
            cereal::make_nvp("m_brushColor", stroke.m_brushColor));
    if (firstGeneration) {
        qint32 lineStyle = 0;
        archive(cereal::make_nvp("BrushLineStyle", lineStyle));
        stroke.m_brushLineStyle = lineStyle;
    } else {
        quint32 lineStyle = 0;
        archive(cereal::make_nvp("m_brushLineStyle", lineStyle));
        stroke.m_brushLineStyle = int(lineStyle);
    }
    stroke.m_path->boundingBox();

    if (version >= 1) {
        std::string toothTag;
        std::string templateBasePath;
        archive(toothTag, cereal::make_nvp("m_stashedBrushColor", stroke.m_stashedBrushColor),
                cereal::make_nvp("m_templateBasePath", templateBasePath));
        stroke.m_toothTag = QString::fromStdString(toothTag);
        stroke.m_templateBasePath = QString::fromStdString(templateBasePath);
    } else {
        stroke.m_stashedBrushColor = Color4ub::White;
        stroke.m_templateBasePath = DefaultMaterialFolder;
    }
    if (stroke.m_templateBasePath.startsWith(OutdatedTemplatePrefix))
        stroke.m_templateBasePath = DefaultMaterialFolder;

    if (version >= 6) {
        archive(cereal::make_nvp("m_initialBoundingBox.center", stroke.m_initialBoundingBox.center),
                cereal::make_nvp("m_initialBoundingBox.offset", stroke.m_initialBoundingBox.offset));
    } else {
        stroke.m_initialBoundingBox = ToothDefaults::forToothTag(stroke.m_toothTag);
    }

    // Both revisions move, so the stroke is meshed before it is first drawn.
    stroke.updateGeometry();
    ++stroke.m_meshedRevision;
}

template <class Archive>
void save(Archive &archive, const DistortionStroke &stroke, std::uint32_t)
{
    archive(cereal::base_class<Stroke>(&stroke));
}

template <class Archive>
void load(Archive &archive, DistortionStroke &stroke, std::uint32_t)
{
    archive(cereal::base_class<Stroke>(&stroke));
}

namespace {

// The smallest binary path record: closed flag, box, point count.
constexpr std::uint64_t PathRecordBytes = 1 + 16 + 8;

// The mask outlines as a sequence of path records. Saved copies never compute their box, so
// every stored box is zeros; loading the box changes nothing, the entries report true bounds.
struct MaskPaths
{
    const Sprite &sprite;
};

template <class Archive>
void save(Archive &archive, const MaskPaths &masks)
{
    const int count = masks.sprite.maskPathCount();
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(count)));
    for (int i = 0; i < count; ++i) {
        const Path &stored = masks.sprite.maskPathAt(i).path;
        Path copy;
        copy.restore(stored.isClosed(), Vector2(), Vector2(), stored.points());
        archive(std::as_const(copy));
    }
}

struct LoadedMaskPaths
{
    Sprite &sprite;
};

template <class Archive>
void load(Archive &archive, LoadedMaskPaths &masks)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, PathRecordBytes);
    for (cereal::size_type i = 0; i < count; ++i) {
        Path path;
        archive(path);
        masks.sprite.addMaskPath(path, {});
    }
}

// Written for an absent texture or photo; any one-character value reads as absent.
const std::string AbsentPath = "_";

QString storedPathValue(const std::string &value)
{
    return value.size() <= 1 ? QString() : QString::fromStdString(value);
}

// The photo path relative to the save's case folder. A photo outside it keeps its full path,
// which the loader then refuses, rather than a cut that would name some other file.
std::string storedPhotoPath(const QString &fullPath)
{
    const CaseFolders folders = SaveContext::currentFolders();
    const QString &folder = folders.caseFolder.isEmpty() ? folders.fallbackCaseFolder : folders.caseFolder;
    // Both sides cleaned: the settings may hold redundant separators that the photo's own path,
    // cleaned by its tile cache, has lost.
    const QString root = QDir::cleanPath(folders.dataRoot + QLatin1Char('/') + folder) + QLatin1Char('/');
    const QString path = QDir::cleanPath(fullPath);
    if (!folder.isEmpty() && path.startsWith(root))
        return path.mid(root.size()).toStdString();
    qCWarning(lcVellum) << "Saving the photo" << fullPath << "outside the case folder" << root
                        << "with its full path";
    return fullPath.toStdString();
}

} // namespace

template <class Archive, std::same_as<Sprite> Picture>
void save(Archive &archive, const Picture &sprite, std::uint32_t)
{
    // A texture made in memory, such as a label's painted text, names no file and is written as
    // absent: a loaded sprite has no such texture until it is drawn, and its save must not
    // depend on whether it was.
    const QString textureSource = sprite.m_texture ? sprite.m_texture->sourcePath() : QString();
    const std::string texture = textureSource.isEmpty() ? AbsentPath : textureSource.toStdString();
    const std::string photo = sprite.m_tiledTexture
        ? storedPhotoPath(sprite.m_tiledTexture->coordinator()->sourcePath())
        : AbsentPath;
    archive(cereal::base_class<SceneElement>(&sprite),
            cereal::make_nvp("Width", quint32(sprite.m_width)),
            cereal::make_nvp("Height", quint32(sprite.m_height)),
            cereal::make_nvp("_color", sprite.m_color),
            cereal::make_nvp("path", texture),
            cereal::make_nvp("path", photo),
            cereal::make_nvp("maskPaths", MaskPaths{sprite}),
            cereal::make_nvp("innerMaskColor", sprite.m_innerMaskColor),
            cereal::make_nvp("outerMaskColor", sprite.m_outerMaskColor),
            cereal::make_nvp("effect", sprite.m_effect),
            cereal::make_nvp("showLoadingIndicator", sprite.m_showLoadingIndicator),
            cereal::make_nvp("photoTag", qint32(sprite.m_photoTag)),
            cereal::make_nvp("exifTag", qint32(sprite.m_exifTag)));
}

template <class Archive, std::same_as<Sprite> Picture>
void load(Archive &archive, Picture &sprite, std::uint32_t version)
{
    archive(cereal::base_class<SceneElement>(&sprite));
    if (version < 2) {
        qint32 width = 0;
        qint32 height = 0;
        archive(width, height);
        sprite.m_width = width;
        sprite.m_height = height;
    } else {
        quint32 width = 0;
        quint32 height = 0;
        archive(cereal::make_nvp("Width", width), cereal::make_nvp("Height", height));
        sprite.m_width = int(width);
        sprite.m_height = int(height);
    }
    archive(cereal::make_nvp("_color", sprite.m_color));
    sprite.m_displayedColor = sprite.m_color;

    // Texture names are taken only as resources, photo paths only inside the case folder;
    // both checks log what they refuse, and a refused value counts as absent.
    std::string texture;
    std::string photo;
    archive(cereal::make_nvp("path", texture), cereal::make_nvp("path", photo));
    if (const QString name = storedPathValue(texture); !name.isEmpty())
        sprite.m_texture = Sprite::loadLegacyManipImage(name);
    if (const QString stored = storedPathValue(photo); !stored.isEmpty()) {
        const CaseFolders folders = LoadContext::currentFolders();
        if (const QString source = Sprite::photoSourceForStoredPath(stored, folders); !source.isEmpty())
            sprite.setPhotoSource(source);
    }

    LoadedMaskPaths masks{sprite};
    std::shared_ptr<Effect> effect;
    archive(cereal::make_nvp("maskPaths", masks),
            cereal::make_nvp("innerMaskColor", sprite.m_innerMaskColor),
            cereal::make_nvp("outerMaskColor", sprite.m_outerMaskColor),
            cereal::make_nvp("effect", effect));
    checkLoaded(effect);
    sprite.m_effect = std::move(effect);

    sprite.m_loadingAngle = 0.0f;
    archive(cereal::make_nvp("showLoadingIndicator", sprite.m_showLoadingIndicator));

    const QString photoSource = sprite.m_tiledTexture ? sprite.m_tiledTexture->coordinator()->sourcePath() : QString();
    qint32 photoTag = -1;
    if (version == 0) {
        if (!photoSource.isEmpty())
            photoTag = Sprite::requiredImageTypeForPath(photoSource);
    } else if (version == 1) {
        archive(photoTag);
    } else {
        archive(cereal::make_nvp("photoTag", photoTag));
    }
    sprite.m_photoTag = photoTag;

    if (version >= 3) {
        qint32 exifTag = 0;
        archive(cereal::make_nvp("exifTag", exifTag));
        sprite.m_exifTag = exifTag;
    } else if (!photoSource.isEmpty()) {
        sprite.m_exifTag = Sprite::readExifOrientation(photoSource);
    } else if (sprite.m_texture) {
        sprite.m_exifTag = Sprite::readExifOrientation(sprite.m_texture->sourcePath());
    }
}

namespace {

// Fills keep their texture relative to the data root. A stored path is joined to the root and
// taken only while it stays inside; anything else is handled as no path and logged.
QString textureInsideDataRoot(const QString &root, const QString &stored)
{
    const QString full = root + stored;
    const QString cleanRoot = QDir::cleanPath(root);
    if (!root.isEmpty() && QDir::cleanPath(full).startsWith(cleanRoot + QLatin1Char('/')))
        return full;
    qCWarning(lcVellum) << "Refused the fill texture" << stored << "outside the data root" << root;
    return {};
}

} // namespace

template <class Archive>
void save(Archive &archive, const SimulationtexTextureInfo &info, std::uint32_t)
{
    const QByteArray root = SaveContext::currentFolders().dataRoot.toUtf8();
    const QByteArray path = info.texturePath.toUtf8();
    const bool written = info.initialized && path.startsWith(root);
    archive(cereal::make_nvp("Initialized", written));
    if (!written)
        return;
    archive(cereal::make_nvp("TexturePath", path.mid(root.size()).toStdString()),
            cereal::make_nvp("Scale", info.scale), cereal::make_nvp("Angle", info.angle),
            cereal::make_nvp("AdjustPosition", info.adjustPosition),
            cereal::make_nvp("Position", info.position));
}

template <class Archive>
void load(Archive &archive, SimulationtexTextureInfo &info, std::uint32_t version)
{
    archive(cereal::make_nvp("Initialized", info.initialized));
    if (!info.initialized)
        return;
    std::string stored;
    archive(cereal::make_nvp("TexturePath", stored));
    if (!stored.empty()) {
        const QString root = LoadContext::currentFolders().dataRoot;
        if (const QString full = textureInsideDataRoot(root, QString::fromStdString(stored)); !full.isEmpty())
            info.texturePath = full;
    }
    if (version < 2) {
        std::string sourcePath;
        archive(cereal::make_nvp("TextureSourcePath", sourcePath));
    }
    archive(cereal::make_nvp("Scale", info.scale), cereal::make_nvp("Angle", info.angle),
            cereal::make_nvp("AdjustPosition", info.adjustPosition),
            cereal::make_nvp("Position", info.position));
}

namespace {

// The smallest binary stored-transforms entry: an empty key and an empty list.
constexpr std::uint64_t TransformEntryBytes = 16;

struct StoredTransforms
{
    QMap<QString, QList<Vector2>> &transforms;
};

template <class Archive>
void save(Archive &archive, const StoredTransforms &stored)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(stored.transforms.size())));
    for (auto entry = stored.transforms.cbegin(); entry != stored.transforms.cend(); ++entry) {
        std::string key = entry.key().toStdString();
        std::vector<Vector2> values(entry.value().cbegin(), entry.value().cend());
        archive(cereal::make_map_item(key, values));
    }
}

// The first of two entries with one key stays.
template <class Archive>
void load(Archive &archive, StoredTransforms &stored)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, TransformEntryBytes);
    stored.transforms.clear();
    for (cereal::size_type i = 0; i < count; ++i) {
        std::string key;
        std::vector<Vector2> values;
        archive(cereal::make_map_item(key, values));
        const QString name = QString::fromStdString(key);
        if (!stored.transforms.contains(name))
            stored.transforms.insert(name, QList<Vector2>(values.cbegin(), values.cend()));
    }
}

// Written for an absent texture variant; any value of one character reads as absent.
const std::string AbsentVariant = "-";

} // namespace

template <class Archive, std::same_as<SimulationComponent> Fill>
void save(Archive &archive, const Fill &fill, std::uint32_t)
{
    QMap<QString, QList<Vector2>> transforms = fill.m_storedTransforms;
    archive(cereal::base_class<Sprite>(&fill),
            cereal::make_nvp("associatedStrokeId", quint32(fill.m_associatedStrokeId)),
            cereal::make_nvp("storedTransforms", StoredTransforms{transforms}),
            cereal::make_nvp("TextureInfo", fill.m_textureInfo));
    for (const std::shared_ptr<Texture2D> &shade : fill.m_shades) {
        const bool present = shade && !shade->sourcePath().isEmpty();
        archive(present ? shade->sourcePath().toStdString() : AbsentVariant);
    }
}

template <class Archive, std::same_as<SimulationComponent> Fill>
void load(Archive &archive, Fill &fill, std::uint32_t version)
{
    quint32 strokeId = 0;
    StoredTransforms transforms{fill.m_storedTransforms};
    archive(cereal::base_class<Sprite>(&fill), cereal::make_nvp("associatedStrokeId", strokeId),
            cereal::make_nvp("storedTransforms", transforms));
    fill.m_associatedStrokeId = strokeId;
    if (version > 1)
        archive(cereal::make_nvp("TextureInfo", fill.m_textureInfo));
    if (version > 2) {
        // Variants are material images of our own resources; any other path counts as absent.
        for (std::shared_ptr<Texture2D> &shade : fill.m_shades) {
            std::string stored;
            archive(stored);
            const QString path = QString::fromStdString(stored);
            if (path.size() <= 1)
                continue;
            if (path.startsWith(QLatin1String(":/")))
                shade = std::make_shared<Texture2D>(path);
            else
                qCWarning(lcVellum) << "Refused the fill texture variant" << path << "outside the resources";
        }
    }
    fill.m_needsPathUpdate = true;
}

template <class Archive>
void save(Archive &archive, const SimulationComponentTransform &transform, std::uint32_t)
{
    archive(cereal::make_nvp("anchor", transform.anchor), cereal::make_nvp("scale", transform.scale),
            cereal::make_nvp("position", transform.position), cereal::make_nvp("angle", transform.angle));
}

template <class Archive>
void load(Archive &archive, SimulationComponentTransform &transform, std::uint32_t)
{
    loadContext().addFillTransform(&transform);
    archive(cereal::make_nvp("anchor", transform.anchor), cereal::make_nvp("scale", transform.scale),
            cereal::make_nvp("position", transform.position), cereal::make_nvp("angle", transform.angle));
}

namespace {

// The smallest binary encodings: a material with an empty folder and no teeth, a tooth with
// its id and a null pointer.
constexpr std::uint64_t MaterialEntryBytes = 16;
constexpr std::uint64_t ToothEntryBytes = 8;
constexpr std::uint64_t ElementIdBytes = 4;

using ToothTransforms = QMap<int, std::shared_ptr<SimulationComponentTransform>>;

struct ToothTransformList
{
    ToothTransforms &teeth;
};

template <class Archive>
void save(Archive &archive, const ToothTransformList &list)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(list.teeth.size())));
    for (auto entry = list.teeth.cbegin(); entry != list.teeth.cend(); ++entry) {
        qint32 id = entry.key();
        std::shared_ptr<SimulationComponentTransform> transform = entry.value();
        archive(cereal::make_map_item(id, transform));
    }
}

// A duplicate key keeps the first entry.
template <class Archive>
void load(Archive &archive, ToothTransformList &list)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, ToothEntryBytes);
    for (cereal::size_type i = 0; i < count; ++i) {
        qint32 id = 0;
        std::shared_ptr<SimulationComponentTransform> transform;
        archive(cereal::make_map_item(id, transform));
        if (transform)
            loadContext().checkFillTransform(transform.get());
        if (!list.teeth.contains(id))
            list.teeth.insert(id, std::move(transform));
    }
}

struct MaterialTransforms
{
    VirizSimulationLayer::TransformMap &materials;
};

template <class Archive>
void save(Archive &archive, const MaterialTransforms &stored)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(stored.materials.size())));
    for (auto entry = stored.materials.cbegin(); entry != stored.materials.cend(); ++entry) {
        std::string folder = entry.key().toStdString();
        ToothTransforms teeth = entry.value();
        ToothTransformList list{teeth};
        archive(cereal::make_map_item(folder, list));
    }
}

template <class Archive>
void load(Archive &archive, MaterialTransforms &stored)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, MaterialEntryBytes);
    for (cereal::size_type i = 0; i < count; ++i) {
        std::string folder;
        ToothTransforms teeth;
        ToothTransformList list{teeth};
        archive(cereal::make_map_item(folder, list));
        const QString material = QString::fromStdString(folder);
        if (!stored.materials.contains(material))
            stored.materials.insert(material, teeth);
    }
}

// The element id lists of older layers: read to keep the reading position, then dropped.
struct DroppedIds
{
};

template <class Archive>
void save(Archive &archive, const DroppedIds &)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(0)));
}

template <class Archive>
void load(Archive &archive, DroppedIds &)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, ElementIdBytes);
    for (cereal::size_type i = 0; i < count; ++i) {
        quint32 id = 0;
        archive(id);
    }
}

} // namespace

template <class Archive, std::same_as<VirizSimulationLayer> Simulation>
void save(Archive &archive, const Simulation &layer, std::uint32_t)
{
    VirizSimulationLayer::TransformMap transforms = layer.componentTransforms();
    archive(cereal::base_class<Layer>(&layer),
            cereal::make_nvp("GlobalWhitening", layer.globalWhitening()),
            cereal::make_nvp("GlobalHighlights", layer.globalHighlights()),
            cereal::make_nvp("GlobalBrightness", layer.globalBrightness()),
            cereal::make_nvp("MaskStrokePath", layer.maskStrokePath()),
            cereal::make_nvp("SimulationComponentTransformData", MaterialTransforms{transforms}));
}

// The global values reach the class-wide effect values through the setters, as they do while
// the user edits; the layer is then marked unmodified, since it shows what the file holds.
template <class Archive, std::same_as<VirizSimulationLayer> Simulation>
void load(Archive &archive, Simulation &layer, std::uint32_t version)
{
    archive(cereal::base_class<Layer>(&layer));
    if (version <= 3) {
        DroppedIds fills;
        DroppedIds hidden;
        DroppedIds others;
        quint32 mouthMask = 0;
        archive(cereal::make_nvp("Fills", fills), cereal::make_nvp("HiddenFills", hidden),
                cereal::make_nvp("OtherChildren", others), cereal::make_nvp("MouthMask", mouthMask));
    }
    float whitening = 0.0f;
    archive(cereal::make_nvp("GlobalWhitening", whitening));
    layer.setGlobalWhitening(whitening);
    float brightness = 0.0f;
    if (version <= 4) {
        archive(cereal::make_nvp("GlobalLightness", brightness));
    } else {
        float highlights = 0.0f;
        archive(cereal::make_nvp("GlobalHighlights", highlights));
        layer.setGlobalHighlights(highlights);
        archive(cereal::make_nvp("GlobalBrightness", brightness));
    }
    layer.setGlobalBrightness(brightness);

    // Read in place like every other path, so that the stored box stays in the cache; the
    // revision still moves, as the outline is new.
    archive(cereal::make_nvp("MaskStrokePath", layer.maskStrokePath()));
    layer.maskStrokePath().touch();

    if (version <= 1) {
        SimulationtexTextureInfo dropped;
        archive(cereal::make_nvp("TextureInfo", dropped));
    } else if (version >= 6) {
        layer.m_componentTransforms.clear();
        MaterialTransforms transforms{layer.m_componentTransforms};
        archive(cereal::make_nvp("SimulationComponentTransformData", transforms));
    }
    layer.clearModified();
    layer.worldTransform();
}

template <class Archive>
void save(Archive &archive, const BasicText &label)
{
    archive(cereal::base_class<Sprite>(&label),
            cereal::make_nvp("TextString", label.textString().toStdString()),
            cereal::make_nvp("TextSize", qint32(label.textSize())),
            cereal::make_nvp("TextDPI", label.textDpi()));
}

template <class Archive>
void load(Archive &archive, BasicText &label)
{
    std::string text;
    qint32 size = 0;
    qint32 dpi = 0;
    archive(cereal::base_class<Sprite>(&label), cereal::make_nvp("TextString", text),
            cereal::make_nvp("TextSize", size), cereal::make_nvp("TextDPI", dpi));
    label.setText(QString::fromStdString(text), quint32(size), dpi);
}

template <class Archive, std::same_as<BasicTextVersioned> Label>
void save(Archive &archive, const Label &label)
{
    archive(cereal::base_class<Sprite>(&label),
            cereal::make_nvp("TextString", label.textString().toStdString()),
            cereal::make_nvp("TextSize", label.textSize()),
            cereal::make_nvp("TextDPI", quint32(label.textDpi())));
}

// The stored image is the text as some earlier session painted it; the label paints it again.
template <class Archive, std::same_as<BasicTextVersioned> Label>
void load(Archive &archive, Label &label)
{
    std::string text;
    quint32 size = 0;
    quint32 dpi = 0;
    archive(cereal::base_class<Sprite>(&label), cereal::make_nvp("TextString", text),
            cereal::make_nvp("TextSize", size), cereal::make_nvp("TextDPI", dpi));
    label.setText(QString::fromStdString(text), size, qint32(dpi));
    label.setColor(Color4ub::White);
    label.forgetRendering();
}

template <class Archive>
void save(Archive &archive, const ControlPoint &point)
{
    archive(cereal::base_class<Sprite>(&point), cereal::make_nvp("UserData", qint32(point.userData())),
            cereal::make_nvp("AllowMagnifier", point.allowsMagnifier()));
}

template <class Archive>
void load(Archive &archive, ControlPoint &point)
{
    qint32 userData = 0;
    bool allowMagnifier = true;
    archive(cereal::base_class<Sprite>(&point), cereal::make_nvp("UserData", userData),
            cereal::make_nvp("AllowMagnifier", allowMagnifier));
    point.setUserData(userData);
    point.setAllowMagnifier(allowMagnifier);
}

template <class Archive, std::same_as<ControlPointVersioned> Point>
void save(Archive &archive, const Point &point)
{
    archive(cereal::base_class<Sprite>(&point), cereal::make_nvp("UserData", qint32(point.userData())),
            cereal::make_nvp("AllowMagnifier", point.allowsMagnifier()));
}

template <class Archive, std::same_as<ControlPointVersioned> Point>
void load(Archive &archive, Point &point)
{
    qint32 userData = 0;
    bool allowMagnifier = true;
    archive(cereal::base_class<Sprite>(&point), cereal::make_nvp("UserData", userData),
            cereal::make_nvp("AllowMagnifier", allowMagnifier));
    point.setUserData(userData);
    point.setAllowMagnifier(allowMagnifier);
}

template <class Archive>
void save(Archive &archive, const RulerDimensionControlPoint &point, std::uint32_t)
{
    archive(cereal::base_class<ControlPointVersioned>(&point));
}

template <class Archive>
void load(Archive &archive, RulerDimensionControlPoint &point, std::uint32_t)
{
    archive(cereal::base_class<ControlPointVersioned>(&point));
}

template <class Archive, std::same_as<ManipButton> Button>
void save(Archive &archive, const Button &button, std::uint32_t)
{
    const QJsonDocument states = button.statesToJson();
    qCDebug(lcVellum).noquote().nospace() << "serialized button: " << states.toJson(QJsonDocument::Indented);
    const QByteArray bytes = QBinaryJson::toBinaryData(states);
    archive(cereal::base_class<Sprite>(&button), cereal::make_nvp("UserData", qint32(button.userData())),
            cereal::make_nvp("IsToggleButton", button.isToggleButton()),
            cereal::make_nvp("buttonUncheckedTexture", button.uncheckedTexturePath().toStdString()),
            cereal::make_nvp("buttonCheckedTexture", button.checkedTexturePath().toStdString()),
            cereal::make_nvp("states", std::string(bytes.constData(), size_t(bytes.size()))));
}

namespace {

// Button images come only from our own resources; any other stored path is refused.
bool isResourcePath(const QString &path)
{
    if (path.startsWith(QLatin1String(":/")))
        return true;
    qCWarning(lcVellum) << "Refused the button image" << path << "outside the resources";
    return false;
}

} // namespace

// The images themselves are not loaded again: the button keeps the texture of its construction.
// Damaged state bytes add nothing.
template <class Archive, std::same_as<ManipButton> Button>
void load(Archive &archive, Button &button, std::uint32_t)
{
    qint32 userData = 0;
    std::string unchecked;
    std::string checked;
    std::string states;
    archive(cereal::base_class<Sprite>(&button), cereal::make_nvp("UserData", userData),
            cereal::make_nvp("IsToggleButton", button.m_toggleButton),
            cereal::make_nvp("buttonUncheckedTexture", unchecked),
            cereal::make_nvp("buttonCheckedTexture", checked), cereal::make_nvp("states", states));
    button.m_userData = userData;
    if (const QString path = QString::fromStdString(unchecked); isResourcePath(path))
        button.m_uncheckedTexturePath = path;
    if (const QString path = QString::fromStdString(checked); isResourcePath(path))
        button.m_checkedTexturePath = path;

    const QJsonDocument stored = QBinaryJson::fromBinaryData(
        QByteArray(states.data(), qsizetype(states.size())), QBinaryJson::Validate);
    QJsonObject accepted;
    const QJsonObject entries = stored.object();
    for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
        if (isResourcePath(entry.value().toVariant().toString()))
            accepted.insert(entry.key(), entry.value());
    }
    if (!accepted.isEmpty())
        button.setStatesFromJson(QJsonDocument(accepted));
}

// A loupe is editing state: it never writes anything of itself.
template <class Archive, std::same_as<MagnifierLoupe> Loupe>
void save(Archive &archive, const Loupe &loupe)
{
    if (!loupe.tracksModifications())
        return;
    archive(cereal::base_class<Sprite>(&loupe), cereal::make_nvp("ViewingScenePos", loupe.m_magnifiedPoint),
            cereal::make_nvp("ZoomFactor", loupe.m_zoomFactor));
}

template <class Archive, std::same_as<MagnifierLoupe> Loupe>
void load(Archive &archive, Loupe &loupe)
{
    archive(cereal::base_class<Sprite>(&loupe), cereal::make_nvp("ViewingScenePos", loupe.m_magnifiedPoint),
            cereal::make_nvp("ZoomFactor", loupe.m_zoomFactor));
}

template <class Archive, std::same_as<GuideLine> Guide>
void save(Archive &archive, const Guide &guide)
{
    archive(cereal::base_class<Stroke>(&guide), cereal::make_nvp("Orientation", quint32(guide.orientation())),
            cereal::make_nvp("IsLocked", guide.isLocked()));
}

// Older writers stored the handle as a ControlPoint; it is replaced by its live form, which
// then comes last among the children. Any other first child leaves the guide without a handle.
template <class Archive, std::same_as<GuideLine> Guide>
void load(Archive &archive, Guide &guide)
{
    quint32 orientation = 0;
    archive(cereal::base_class<Stroke>(&guide), cereal::make_nvp("Orientation", orientation),
            cereal::make_nvp("IsLocked", guide.m_locked));
    guide.m_orientation = int(orientation);
    const SceneElement::Pointer first = guide.children().value(0);
    if (!first)
        return;
    if (const auto earlier = std::dynamic_pointer_cast<ControlPoint>(first)) {
        auto handle = std::make_shared<ControlPointVersioned>(*earlier);
        guide.removeChild(first);
        handle->setParent(guide.shared_from_this(), true);
        guide.m_handle = std::move(handle);
    } else {
        guide.m_handle = std::dynamic_pointer_cast<ControlPointVersioned>(first);
    }
}

// No reader uses the sprite id; a fixed 0 keeps the record valid.
template <class Archive, std::same_as<MouthShadow> Shadow>
void save(Archive &archive, const Shadow &shadow)
{
    archive(cereal::base_class<Stroke>(&shadow), cereal::make_nvp("associatedSpriteId", quint32(0)),
            cereal::make_nvp("opacity", shadow.opacity()), cereal::make_nvp("size", shadow.size()));
}

template <class Archive, std::same_as<MouthShadow> Shadow>
void load(Archive &archive, Shadow &shadow)
{
    quint32 spriteId = 0;
    archive(cereal::base_class<Stroke>(&shadow), cereal::make_nvp("associatedSpriteId", spriteId),
            cereal::make_nvp("opacity", shadow.m_opacity), cereal::make_nvp("size", shadow.m_size));
}

template <class Archive>
void save(Archive &archive, const MaskLayer &layer)
{
    archive(cereal::base_class<Layer>(&layer), cereal::make_nvp("maskPath", layer.maskPath()));
}

template <class Archive, std::same_as<ProportionMeasurmentCaliper> Caliper>
void save(Archive &archive, const Caliper &caliper, std::uint32_t)
{
    const std::vector<float> dists(caliper.handleDists().cbegin(), caliper.handleDists().cend());
    archive(cereal::base_class<Stroke>(&caliper),
            cereal::make_nvp("CurrentAspect", qint32(caliper.currentAspect())),
            cereal::make_nvp("ContentScaleFactor", caliper.contentScaleFactor()),
            cereal::make_nvp("HandleDists", dists));
}

// The stored label and handles are dropped and made anew from the sizes. Width and height are
// always counted, so a shorter list is padded with 0.
template <class Archive, std::same_as<ProportionMeasurmentCaliper> Caliper>
void load(Archive &archive, Caliper &caliper, std::uint32_t)
{
    std::vector<float> dists;
    archive(cereal::base_class<Stroke>(&caliper),
            cereal::make_nvp("CurrentAspect", caliper.m_currentAspect),
            cereal::make_nvp("ContentScaleFactor", caliper.m_contentScaleFactor),
            cereal::make_nvp("HandleDists", dists));
    if (dists.size() < 2)
        dists.resize(2, 0.0f);
    // The label's font size is built from the scale before any draw replaces it: a scale no view
    // can have falls back to the constructor's.
    if (!ProportionMeasurmentCaliper::isUsableContentScale(caliper.m_contentScaleFactor))
        caliper.m_contentScaleFactor = 1.0f;
    caliper.m_handleDists = QList<float>(dists.cbegin(), dists.cend());
    // The new parts take the ids of the stored ones they replace, so that a save after a load
    // writes what the file held.
    ElementId labelId = 0;
    QList<ElementId> handleIds;
    const SceneElement::List stored = caliper.children();
    for (const SceneElement::Pointer &child : stored) {
        if (std::dynamic_pointer_cast<BasicTextVersioned>(child))
            labelId = labelId ? labelId : child->elementId();
        else if (std::dynamic_pointer_cast<ControlPointVersioned>(child))
            handleIds.append(child->elementId());
        caliper.removeChild(child);
    }
    caliper.createLabel();
    caliper.createHandles();
    if (labelId)
        caliper.m_label->finishLoading(labelId);
    QList<std::shared_ptr<ControlPointVersioned>> handles = caliper.m_handles;
    handles.append(caliper.m_moveHandle);
    for (qsizetype i = 0; i < handles.size() && i < handleIds.size(); ++i)
        handles.at(i)->finishLoading(handleIds.at(i));
}

template <class Archive>
void save(Archive &archive, const VirizCurveGuide &curve, std::uint32_t)
{
    archive(cereal::base_class<Stroke>(&curve), cereal::make_nvp("IsLocked", curve.isLocked()),
            cereal::make_nvp("MoveHandlePosition", curve.moveHandlePosition()),
            cereal::make_nvp("PositionInitialized", curve.isPositionInitialized()));
}

template <class Archive>
void load(Archive &archive, VirizCurveGuide &curve, std::uint32_t version)
{
    bool locked = false;
    Vector2 moveHandle;
    archive(cereal::base_class<Stroke>(&curve), cereal::make_nvp("IsLocked", locked),
            cereal::make_nvp("MoveHandlePosition", moveHandle));
    curve.setMoveHandlePosition(moveHandle);
    bool initialized = true;
    if (version >= 1)
        archive(cereal::make_nvp("PositionInitialized", initialized));
    curve.setPositionInitialized(initialized);
    curve.setLocked(locked);
}

namespace {

// The smallest binary section bounds: centre and offset.
constexpr std::uint64_t SectionBoundsBytes = 16;

// A part of an element read from the file must name an element of this load of the part's
// class, and one of the owner's children: the owner holds its parts, so a part elsewhere (the
// owner itself, an ancestor, a part of another owner that names this one) would close a cycle
// of owners that is never freed.
template <class T>
void checkLoadedPart(const SceneElement &owner, const std::shared_ptr<T> &part)
{
    if (!part)
        return;
    const SceneElement *loaded = loadContext().loadedElement(part.get());
    if (dynamic_cast<const T *>(loaded) != part.get())
        throw cereal::Exception("Stored pointer names an element of another class");
    const SceneElement::List children = owner.children();
    if (std::none_of(children.cbegin(), children.cend(),
                     [loaded](const SceneElement::Pointer &child) { return child.get() == loaded; }))
        throw cereal::Exception("Stored part is no child of its owner");
}

template <class T>
void loadPart(auto &archive, const SceneElement &owner, const char *name, std::shared_ptr<T> &part)
{
    std::shared_ptr<T> loaded;
    archive(cereal::make_nvp(name, loaded));
    checkLoadedPart(owner, loaded);
    part = std::move(loaded);
}

// The parts the guide cannot do without: the conversions and the connections need them.
template <class T>
void requirePart(const std::shared_ptr<T> &part, const char *name)
{
    if (!part)
        throw cereal::Exception(std::string("Stored proportion guide has no ") + name);
}

struct SectionBoundsList
{
    QList<AABB> &sections;
};

template <class Archive>
void save(Archive &archive, const SectionBoundsList &list)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(list.sections.size())));
    for (const AABB &box : std::as_const(list.sections))
        archive(PathRecord::Box{box.center, box.offset});
}

template <class Archive>
void load(Archive &archive, SectionBoundsList &list)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, SectionBoundsBytes);
    QList<AABB> sections;
    for (cereal::size_type i = 0; i < count; ++i) {
        PathRecord::Box box;
        archive(box);
        AABB section;
        section.center = box.center;
        section.offset = box.offset;
        sections.append(section);
    }
    list.sections = std::move(sections);
}

// The measure lines: every entry is a line among the owner's children.
struct MeasureLines
{
    QList<std::shared_ptr<Stroke>> &lines;
    const SceneElement &owner;
};

template <class Archive>
void save(Archive &archive, const MeasureLines &list)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(list.lines.size())));
    for (const std::shared_ptr<Stroke> &line : std::as_const(list.lines))
        archive(line);
}

template <class Archive>
void load(Archive &archive, MeasureLines &list)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, PointerBytes);
    QList<std::shared_ptr<Stroke>> lines;
    for (cereal::size_type i = 0; i < count; ++i) {
        std::shared_ptr<Stroke> line;
        archive(line);
        requirePart(line, "measure line in one of its entries");
        checkLoadedPart(list.owner, line);
        lines.append(std::move(line));
    }
    list.lines = std::move(lines);
}

const Color4ub MeasureLineColour(103, 253, 247, 128);

} // namespace

template <class Archive, std::same_as<ProportionGuide> Guide>
void save(Archive &archive, const Guide &guide, std::uint32_t)
{
    QList<std::shared_ptr<Stroke>> lines = guide.m_measureLines;
    QList<AABB> sections = guide.m_sectionBounds;
    archive(cereal::base_class<Stroke>(&guide), cereal::make_nvp("GuideLength", guide.m_guideLength),
            cereal::make_nvp("LengthHandleLastPos", guide.m_lengthHandleLastPos),
            cereal::make_nvp("MoveHandleStart", guide.m_moveHandleStart),
            cereal::make_nvp("IsLocked", guide.m_locked),
            cereal::make_nvp("MidlineBasePos", guide.m_midlineBasePos),
            cereal::make_nvp("HalfWidth", guide.m_halfWidth),
            cereal::make_nvp("MidlineGuideId", quint32(guide.m_midlineGuideId)),
            cereal::make_nvp("m_handleStart", guide.m_handleStart),
            cereal::make_nvp("m_handleEnd", guide.m_handleEnd),
            cereal::make_nvp("m_handleLength", guide.m_handleLength),
            cereal::make_nvp("m_handleMovement", guide.m_handleMovement),
            cereal::make_nvp("measureLines", MeasureLines{lines, guide}), cereal::make_nvp("m_label", guide.m_label),
            cereal::make_nvp("m_centralTopLine", guide.m_centralTopLine),
            cereal::make_nvp("m_sectionBounds", SectionBoundsList{sections}),
            cereal::make_nvp("m_virizCurve", guide.m_virizCurve),
            cereal::make_nvp("m_virizCurveHandleStart", guide.m_virizCurveHandleStart),
            cereal::make_nvp("m_virizCurveHandleEnd", guide.m_virizCurveHandleEnd),
            cereal::make_nvp("m_unlinkFromStrokes", guide.m_unlinkFromStrokes));
}

// Older records are brought to the current form: handles and label of their older classes are
// replaced by live ones, and before version 5 the guide's own position is folded into its
// midline. A record a later version wrote is read like the current one.
template <class Archive, std::same_as<ProportionGuide> Guide>
void load(Archive &archive, Guide &guide, std::uint32_t version)
{
    double halfWidth = 0.0;
    quint32 midlineGuideId = 0;
    archive(cereal::base_class<Stroke>(&guide), cereal::make_nvp("GuideLength", guide.m_guideLength),
            cereal::make_nvp("LengthHandleLastPos", guide.m_lengthHandleLastPos),
            cereal::make_nvp("MoveHandleStart", guide.m_moveHandleStart),
            cereal::make_nvp("IsLocked", guide.m_locked),
            cereal::make_nvp("MidlineBasePos", guide.m_midlineBasePos),
            cereal::make_nvp("HalfWidth", halfWidth), cereal::make_nvp("MidlineGuideId", midlineGuideId));
    // Narrower guides collapse onto the midline; the layout keeps the same minimum.
    guide.setHalfWidth(halfWidth);
    guide.m_midlineGuideId = midlineGuideId;

    const std::initializer_list<std::pair<const char *, std::shared_ptr<ControlPointVersioned> *>> handles{
        {"m_handleStart", &guide.m_handleStart},
        {"m_handleEnd", &guide.m_handleEnd},
        {"m_handleLength", &guide.m_handleLength},
        {"m_handleMovement", &guide.m_handleMovement}};
    if (version >= 4) {
        for (const auto &[name, handle] : handles) {
            loadPart(archive, guide, name, *handle);
            requirePart(*handle, name);
        }
    } else {
        for (const auto &[name, handle] : handles) {
            std::shared_ptr<ControlPoint> earlier;
            loadPart(archive, guide, name, earlier);
            requirePart(earlier, name);
            *handle = std::make_shared<ControlPointVersioned>(*earlier);
            guide.removeChild(earlier);
        }
        for (const auto &[name, handle] : handles)
            (*handle)->setParent(guide.weak_from_this(), true);
    }

    archive(cereal::make_nvp("measureLines", MeasureLines{guide.m_measureLines, guide}));
    for (const std::shared_ptr<Stroke> &line : std::as_const(guide.m_measureLines)) {
        line->setActive(true, true);
        line->setBrushColor(MeasureLineColour);
        line->setStashedBrushColor(MeasureLineColour);
    }

    if (version >= 3) {
        loadPart(archive, guide, "m_label", guide.m_label);
        loadPart(archive, guide, "m_centralTopLine", guide.m_centralTopLine);
    } else if (version == 2) {
        std::shared_ptr<BasicText> earlier;
        loadPart(archive, guide, "m_label", earlier);
        requirePart(earlier, "m_label");
        guide.m_label = std::make_shared<BasicTextVersioned>(*earlier);
        guide.m_label->setTextColor(QColor(103, 253, 247, 128));
        loadPart(archive, guide, "m_centralTopLine", guide.m_centralTopLine);
        guide.removeChild(earlier);
        guide.m_label->setParent(guide.weak_from_this(), true);
    } else {
        guide.createLabel();
        guide.m_centralTopLine = guide.createMeasureLine({-100, 100}, {100, 100});
        guide.m_centralTopLine->setInheritParentTransform(false);
        guide.m_centralTopLine->setActive(false, true);
    }

    if (version >= 5) {
        archive(cereal::make_nvp("m_sectionBounds", SectionBoundsList{guide.m_sectionBounds}));
        loadPart(archive, guide, "m_virizCurve", guide.m_virizCurve);
        loadPart(archive, guide, "m_virizCurveHandleStart", guide.m_virizCurveHandleStart);
        loadPart(archive, guide, "m_virizCurveHandleEnd", guide.m_virizCurveHandleEnd);
        if (version >= 6)
            archive(cereal::make_nvp("m_unlinkFromStrokes", guide.m_unlinkFromStrokes));
        else
            guide.m_unlinkFromStrokes = guide.m_locked;
    } else {
        guide.m_virizCurve.reset();
        guide.m_virizCurveHandleStart.reset();
        guide.m_virizCurveHandleEnd.reset();
        const Vector2 position = guide.position();
        guide.setPosition({0, 0});
        guide.m_midlineBasePos = guide.m_midlineBasePos + position;
        guide.m_needsLayout = true;
        Q_EMIT guide.midlineBasePosChanged();
        guide.m_unlinkFromStrokes = guide.m_locked;
    }

    guide.createAcceptButton();
    // The layout reads the parabola through points 0, 2 and 4 of five; a curve stored without
    // points has nowhere to insert and is laid out as it is.
    if (guide.m_virizCurve) {
        Path &curve = *guide.m_virizCurve->path();
        if (!curve.isEmpty() && curve.pointCount() < VirizCurveGuide::PointCount) {
            curve.insertPoint(1, Vector2(0, 0));
            curve.insertPoint(2, Vector2(0, 0));
        }
    }
    guide.m_followVirizCurve = true;
    guide.m_needsLayout = true;
    for (const auto &handle : {guide.m_handleStart, guide.m_handleEnd, guide.m_handleLength})
        guide.connectControlPoint(handle);
    for (const auto &handle : {guide.m_virizCurveHandleStart, guide.m_virizCurveHandleEnd}) {
        if (handle)
            guide.connectControlPoint(handle);
    }
    guide.clearModified();
    guide.m_acceptButton->clearModified();
}

namespace {

// The arch transform of older 3D layers: sixteen floats column after column in binary. The JSON
// reader looks its members up by name and requires all but "m14", which those files lack.
struct ArchTransform
{
};

constexpr const char *ArchTransformKeys[16] = {"m11", "m21", "m31", "m41", "m12", "m22", "m32", "m42",
                                               "m13", "m23", "m33", "m43", "m14", "m24", "m34", "m44"};

template <class Archive>
void save(Archive &archive, const ArchTransform &)
{
    for (const char *key : ArchTransformKeys)
        archive(cereal::make_nvp(key, 0.0f));
}

template <class Archive>
void load(Archive &archive, ArchTransform &)
{
    for (const char *key : ArchTransformKeys) {
        float value = 0.0f;
        if (cereal::traits::is_text_archive<Archive>::value && std::string_view(key) == "m14")
            continue;
        archive(cereal::make_nvp(key, value));
    }
}

// Every stored value of one arch, read and dropped.
template <class Archive>
void skipArch(Archive &archive, const char *path, const char *texture, const char *active, const char *transform)
{
    std::string dropped;
    bool shown = false;
    ArchTransform matrix;
    archive(cereal::make_nvp(path, dropped), cereal::make_nvp(texture, dropped),
            cereal::make_nvp(active, shown), cereal::make_nvp(transform, matrix));
}

} // namespace

// 3D layers are never written: the layer tracks no modifications, so no parent saves it.
template <class Archive>
void save(Archive &, const Content3DLayer &, std::uint32_t)
{
}

// Files of older versions hold the arch models; none of their values is kept.
template <class Archive>
void load(Archive &archive, Content3DLayer &layer, std::uint32_t)
{
    archive(cereal::base_class<Layer>(&layer));
    skipArch(archive, "upperArchPath", "upperArchTexPath", "upperArchActive", "upperArchTransform");
    skipArch(archive, "lowerArchPath", "lowerArchTexPath", "lowerArchActive", "lowerArchTransform");
    bool maskToLipLine = false;
    archive(cereal::make_nvp("maskToLipLine", maskToLipLine));
}

// The outline is read in place like every other path, so that the stored box stays in the
// cache; the change is still announced, and the points decide the next bounds. An empty outline
// hides the mask sprite and the shadow, whatever the file says of them.
template <class Archive, std::same_as<MaskLayer> Mask>
void load(Archive &archive, Mask &layer)
{
    archive(cereal::base_class<Layer>(&layer), cereal::make_nvp("maskPath", layer.m_maskPath));
    layer.maskPathChanged();
    const std::shared_ptr<Sprite> sprite = layer.maskSprite();
    if (!sprite || !layer.maskPath().points().isEmpty())
        return;
    sprite->setActive(false, false);
    if (const std::shared_ptr<MouthShadow> shadow = layer.mouthShadow())
        shadow->setActive(false, false);
}

template <class Archive, std::same_as<RulerDimension> Dimension>
void save(Archive &archive, const Dimension &dimension)
{
    archive(cereal::base_class<SceneElement>(&dimension), cereal::make_nvp("Distance", dimension.distance()),
            cereal::make_nvp("Angle", dimension.measuredAngle()),
            cereal::make_nvp("StartPoint", dimension.startPoint()),
            cereal::make_nvp("EndPosition", dimension.endPoint()));
}

namespace {

// The live label of a stored text child: a label of older files is converted and leaves its
// parent's children.
std::shared_ptr<BasicTextVersioned> takeLabel(SceneElement &parent, const SceneElement::Pointer &child)
{
    if (const auto earlier = std::dynamic_pointer_cast<BasicText>(child)) {
        auto label = std::make_shared<BasicTextVersioned>(*earlier);
        parent.removeChild(child);
        return label;
    }
    return std::dynamic_pointer_cast<BasicTextVersioned>(child);
}

} // namespace

// The parts are no fields of the record: they are found among the children. Files of older
// versions hold the label beside the points or under a plain control point, and older classes
// of both; those are converted. Parts a file lacks stay empty. The pass walks a copy of the
// list, since conversions take children out and put others in.
template <class Archive, std::same_as<RulerDimension> Dimension>
void load(Archive &archive, Dimension &dimension)
{
    archive(cereal::base_class<SceneElement>(&dimension), cereal::make_nvp("Distance", dimension.m_distance),
            cereal::make_nvp("Angle", dimension.m_measuredAngle));
    dimension.m_startPoint.reset();
    dimension.m_endPoint.reset();
    archive(cereal::make_nvp("StartPoint", dimension.m_startPosition),
            cereal::make_nvp("EndPosition", dimension.m_endPosition));

    const auto takeLabelHandle = [&dimension](const std::shared_ptr<ControlPointVersioned> &handle) {
        dimension.setLabelHandle(handle);
        if (const SceneElement::Pointer first = handle->children().value(0)) {
            if (auto label = takeLabel(*handle, first))
                dimension.m_label = std::move(label);
        }
    };
    const SceneElement::List children = dimension.children();
    for (const SceneElement::Pointer &child : children) {
        if (auto label = takeLabel(dimension, child)) {
            label->setTextColor(Qt::black);
            label->setInheritParentTransform(true);
            dimension.m_label = std::move(label);
        } else if (auto point = std::dynamic_pointer_cast<RulerDimensionControlPoint>(child)) {
            if (!dimension.m_startPoint)
                dimension.m_startPoint = std::move(point);
            else if (!dimension.m_endPoint)
                dimension.m_endPoint = std::move(point);
            else
                takeLabelHandle(point);
        } else if (const auto earlier = std::dynamic_pointer_cast<ControlPoint>(child)) {
            auto handle = std::make_shared<ControlPointVersioned>(*earlier);
            const int index = int(dimension.children().indexOf(child));
            dimension.removeChild(child);
            dimension.insertChildAt(handle, std::max(index, 0));
            takeLabelHandle(handle);
        } else if (const auto handle = std::dynamic_pointer_cast<ControlPointVersioned>(child)) {
            takeLabelHandle(handle);
        }
    }

    const std::shared_ptr<BasicTextVersioned> &label = dimension.m_label;
    const std::shared_ptr<ControlPointVersioned> &labelHandle = dimension.m_labelHandle;
    if (label && labelHandle) {
        const bool unmodified = label->isUnmodified();
        label->setParent(std::weak_ptr<SceneElement>(labelHandle), true);
        labelHandle->addChild(label);
        if (unmodified) {
            labelHandle->clearModified();
            label->clearModified();
        }
    }
    dimension.clearModified();
    dimension.connectControlPoints();
    dimension.markLabelDirty();
}

// A calibration line is drawn by the calibration pages only and never tracks modifications, so
// no element record writes it. Its record holds nothing and names no base class: a file naming
// it as an element fails to load.
template <class Archive>
void save(Archive &, const CalibrationLine &)
{
}

template <class Archive>
void load(Archive &, CalibrationLine &)
{
}

template <class Archive, std::same_as<Scene> Document>
void save(Archive &archive, const Document &scene, std::uint32_t)
{
    QMutexLocker locker(&scene.mutex());
    SceneElement::List contentLayers;
    for (int i = 0; i < scene.contentLayerCount(); ++i)
        contentLayers.append(scene.contentLayerAt(i));
    // A reloaded scene always opens on its frontal photo, so the active index is not kept.
    archive(cereal::make_nvp("ContentLayers", PointerList<SceneElement>{contentLayers}),
            cereal::make_nvp("ActiveContentLayer", qint32(0)),
            cereal::make_nvp("ActivePhotoTag", qint32(scene.activePhotoTag())),
            cereal::make_nvp("ContentScaleFactor", scene.contentScaleFactor()));
}

namespace {

// Files before version 5 kept the simulation layer, distortion strokes on the photos and the
// mouth shadow where the editor no longer has them, and may have no active design layer.
void repairOlderContentLayer(ContentLayer &layer)
{
    if (const SceneElement::Pointer simulation = layer.virizSimulationLayer())
        layer.removeChild(simulation);
    for (const std::shared_ptr<Sprite> &photo : {layer.primaryPhoto(), layer.secondaryPhoto()}) {
        if (!photo)
            continue;
        SceneElement::List distortions;
        for (const SceneElement::Pointer &child : photo->children()) {
            if (child->elementType() == DistortionStrokeType)
                distortions.append(child);
        }
        for (const SceneElement::Pointer &distortion : std::as_const(distortions))
            photo->removeChild(distortion);
    }
    if (const SceneElement::Pointer shadow = layer.elementByKey(MouthShadowKey))
        layer.removeChild(shadow);
    layer.designLayers().constFirst()->setActive(true, true);
}

} // namespace

template <class Archive, std::same_as<Scene> Document>
void load(Archive &archive, Document &scene, std::uint32_t version)
{
    LoadContext &context = loadContext();
    SceneElement::List looseElements;
    if (version >= 2) {
        SceneElement::List entries;
        PointerList<SceneElement> entryList{entries};
        qint32 activeIndex = 0;
        archive(cereal::make_nvp("ContentLayers", entryList),
                cereal::make_nvp("ActiveContentLayer", activeIndex));
        QList<Scene::ContentLayerPointer> contentLayers;
        for (const SceneElement::Pointer &entry : std::as_const(entries)) {
            auto layer = std::dynamic_pointer_cast<ContentLayer>(entry);
            if (!layer)
                throw cereal::Exception("Stored content layer list holds an entry that is no content layer");
            context.adopt(layer.get());
            // The scene owns its content layers; a stored parent would make one a child too.
            layer->setParent(static_cast<SceneElement *>(nullptr), false);
            contentLayers.append(layer);
        }
        scene.m_contentLayers = contentLayers;
        scene.m_activeContentLayerIndex = activeIndex;
        for (const Scene::ContentLayerPointer &layer : std::as_const(contentLayers)) {
            layer->setScene(&scene, false);
            layer->ensureStandardLayers();
        }
        if (version >= 3) {
            qint32 photoTag = 0;
            archive(cereal::make_nvp("ActivePhotoTag", photoTag));
        }
    } else {
        SceneElement::List entries;
        PointerList<SceneElement> entryList{entries};
        archive(cereal::make_nvp("Elements", entryList));
        looseElements = adoptElements(entries, nullptr);
    }
    scene.setActivePhotoTag(0);
    if (!looseElements.isEmpty())
        scene.normalizeAfterLoad(looseElements);
    if (version < 5) {
        for (const Scene::ContentLayerPointer &layer : std::as_const(scene.m_contentLayers))
            repairOlderContentLayer(*layer);
    }
    if (version >= 6) {
        float factor = 0.0f;
        archive(cereal::make_nvp("ContentScaleFactor", factor));
        scene.setContentScaleFactor(factor);
    } else {
        const GraphicsDevice *device = GraphicsDevice::instance();
        scene.setContentScaleFactor(device ? device->contentScale() : 2.0f);
    }

    if (scene.m_contentLayers.isEmpty())
        return;
    if (scene.m_activeContentLayerIndex < 0 || scene.m_activeContentLayerIndex >= scene.m_contentLayers.size())
        throw cereal::Exception("invalid vector subscript");
    scene.removeDegenerateStrokes();
    scene.setActiveContentLayerByTag(0);
    const Scene::ContentLayerPointer active = scene.activeContentLayer();
    if (!active)
        return;
    if (const std::shared_ptr<Sprite> photo = active->primaryPhoto())
        photo->setActive(true, false);
    if (const std::shared_ptr<Sprite> photo = active->secondaryPhoto())
        photo->setActive(false, false);
}

template void save<cereal::JSONOutputArchive, Scene>(cereal::JSONOutputArchive &, const Scene &, std::uint32_t);
template void save<cereal::PortableBinaryOutputArchive, Scene>(cereal::PortableBinaryOutputArchive &, const Scene &, std::uint32_t);
template void load<cereal::JSONInputArchive, Scene>(cereal::JSONInputArchive &, Scene &, std::uint32_t);
template void load<cereal::PortableBinaryInputArchive, Scene>(cereal::PortableBinaryInputArchive &, Scene &, std::uint32_t);

} // namespace LibVellum

// Stored names are the class names as written here. SceneElement is abstract and gets no
// bindings; Effect is never named in a file, an exact Effect is written as the declared class.
CEREAL_REGISTER_TYPE(LibVellum::Scene)
CEREAL_REGISTER_TYPE(LibVellum::SceneElement)
CEREAL_REGISTER_TYPE(LibVellum::Layer)
CEREAL_REGISTER_TYPE(LibVellum::ContentLayer)
CEREAL_REGISTER_TYPE(LibVellum::DesignLayer)
CEREAL_REGISTER_TYPE(LibVellum::GuidesLayer)
CEREAL_REGISTER_TYPE(LibVellum::Sprite)
CEREAL_REGISTER_TYPE(LibVellum::SimulationComponent)
CEREAL_REGISTER_TYPE(LibVellum::SimulationtexTextureInfo)
CEREAL_REGISTER_TYPE(LibVellum::VirizSimulationLayer)
CEREAL_REGISTER_TYPE(LibVellum::Stroke)
CEREAL_REGISTER_TYPE(LibVellum::DistortionStroke)
CEREAL_REGISTER_TYPE(LibVellum::BrushDefinition)
CEREAL_REGISTER_TYPE(LibVellum::BrushDefinitionV2)
CEREAL_REGISTER_TYPE(LibVellum::EffectEdgeAlphaFade)
CEREAL_REGISTER_TYPE(LibVellum::EffectTextureMix)
CEREAL_REGISTER_TYPE(LibVellum::EffectWhitening)
CEREAL_REGISTER_TYPE(LibVellum::BasicText)
CEREAL_REGISTER_TYPE(LibVellum::BasicTextVersioned)
CEREAL_REGISTER_TYPE(LibVellum::ControlPoint)
CEREAL_REGISTER_TYPE(LibVellum::ControlPointVersioned)
CEREAL_REGISTER_TYPE(LibVellum::RulerDimensionControlPoint)
CEREAL_REGISTER_TYPE(LibVellum::ManipButton)
CEREAL_REGISTER_TYPE(LibVellum::MagnifierLoupe)
CEREAL_REGISTER_TYPE(LibVellum::GuideLine)
CEREAL_REGISTER_TYPE(LibVellum::MouthShadow)
CEREAL_REGISTER_TYPE(LibVellum::MaskLayer)
CEREAL_REGISTER_TYPE(LibVellum::Content3DLayer)
CEREAL_REGISTER_TYPE(LibVellum::ProportionMeasurmentCaliper)
CEREAL_REGISTER_TYPE(LibVellum::CalibrationLine)
CEREAL_REGISTER_TYPE(LibVellum::RulerDimension)
CEREAL_REGISTER_TYPE(LibVellum::ProportionGuide)
CEREAL_REGISTER_TYPE(LibVellum::VirizCurveGuide)

CEREAL_REGISTER_DYNAMIC_INIT(legacy_serialization)
