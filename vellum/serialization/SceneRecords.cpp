// The records of the scene file: how each stored class writes and reads itself, the registry of
// polymorphic classes and the binary count bound. Every record is one pair of functions generic
// over the archive, so JSON and portable binary hold the same values in the same order.

#include "serialization/SceneRecords.h"

#include "render/GraphicsDevice.h"
#include "render/PostProcessEffect.h"
#include "render/VellumLogging.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "serialization/LoadContext.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>

#include <QMutexLocker>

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

// Child lists and "Elements" own their entries: null entries are dropped, and an entry that is
// the owner itself, a record still being read (an ancestor) or an element of another list
// would make the tree a graph, so it fails the load.
SceneElement::List adoptElements(const SceneElement::List &entries, const SceneElement *owner)
{
    LoadContext &context = loadContext();
    SceneElement::List adopted;
    for (const SceneElement::Pointer &entry : entries) {
        if (!entry)
            continue;
        if (entry.get() == owner || context.isOpen(entry.get()))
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
    checkLoaded(parent.lock());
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
    layer.removeKeyedGuides();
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
CEREAL_REGISTER_TYPE(LibVellum::EffectEdgeAlphaFade)
CEREAL_REGISTER_TYPE(LibVellum::EffectTextureMix)
CEREAL_REGISTER_TYPE(LibVellum::EffectWhitening)

CEREAL_REGISTER_DYNAMIC_INIT(legacy_serialization)
