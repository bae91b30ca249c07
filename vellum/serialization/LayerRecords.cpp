// The records of layers and what they hold of their own: the plain, guides, design, content,
// mask and 3D layers, the simulation layer with its tooth transforms, and the post-process
// effects a layer draws through.

#include "serialization/SceneRecords.h"

#include "render/Effect.h"
#include "render/EffectEdgeAlphaFade.h"
#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/PostProcessEffect.h"
#include "render/VellumLogging.h"
#include "scene/Content3DLayer.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/Layer.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/SimulationComponentTransform.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"
#include "serialization/LoadContext.h"
#include "serialization/RecordSupport.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>

#include <string_view>

namespace LibVellum {

namespace {

// The smallest binary encoding of a guide entry: its key and value.
constexpr std::uint64_t GuideEntryBytes = 8;

// The guides map of older files: read to keep the reading position, then dropped.
struct GuideEntries
{
};

// A current file still carries the "Guides" field, but with a size of 0, so load reads the count
// and its loop runs zero times.
template <class Archive>
void save(Archive &archive, const GuideEntries &)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(0)));
}

// The binary archive finds fields by position alone, so each pair has to be read even though
// nobody wants it; skipping the entries would make the next field start in the middle of them.
template <class Archive>
void load(Archive &archive, GuideEntries &)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    // The count comes straight from the file, so it is handed over with the smallest entry size
    // before the loop relies on it: 3 entries stand for at least 24 bytes.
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
    // A reference to the caller's pointer, which must outlive the slot. The load writes its result
    // through it.
    std::shared_ptr<PostProcessEffect> &effect;
};

template <class Archive>
void save(Archive &archive, const PostProcessSlot &slot)
{
    const std::shared_ptr<PostProcessEffect> &effect = slot.effect;
    // This is the field cereal writes for a shared pointer to a class without virtual functions.
    // Passing the shared pointer itself would pick the polymorphic overload, which puts a
    // "polymorphic_id" in front and so changes the layout.
    archive(cereal::make_nvp("ptr_wrapper", cereal::memory_detail::make_ptr_wrapper(effect)));
}

template <class Archive>
void load(Archive &archive, PostProcessSlot &slot)
{
    std::shared_ptr<PostProcessEffect> effect;
    archive(cereal::make_nvp("ptr_wrapper", cereal::memory_detail::make_ptr_wrapper(effect)));
    // When a pointer id repeats, cereal hands back the object stored under that id without
    // comparing its class. The check sets the result against the effects that entered themselves
    // in the context while loading. A null pointer is a layer without an effect and needs no
    // check.
    if (effect)
        loadContext().checkPostProcessEffect(effect.get());
    // Assigned last, so an exception from the read or the check leaves the caller's pointer as it
    // was.
    slot.effect = std::move(effect);
}

} // namespace

// The constraint binds this overload to exactly Layer. The derived layers have records of their
// own and reach this one through cereal::base_class<Layer>, so what is written here forms the
// start of each of their records.
template <class Archive, std::same_as<Layer> Plain>
void save(Archive &archive, const Plain &layer)
{
    // The slot takes a non-const reference, so the pointer is copied into a local that lives
    // through the archive call. The effect itself is not copied.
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
    // The setter is called for a null effect too, so the layer ends up with what the file says in
    // both cases. The geometry update follows once the base record and the effect are in place.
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
    // Works on the children that the base record has just brought in, so it cannot come before the
    // read.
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
    // The order is a matter of the loaded children, so it is put right only after the base record
    // has supplied them.
    layer.ensureStackingOrder();
}

// Writes the newest layout whatever the version. The two last fields are the ones load makes
// conditional, so a further field belongs at the end, with a higher class version and its own
// condition in load.
template <class Archive, std::same_as<ContentLayer> Content>
void save(Archive &archive, const Content &layer, std::uint32_t)
{
    archive(cereal::base_class<Layer>(&layer),
            cereal::make_nvp("primaryPhotoId", quint32(layer.primaryPhotoId())),
            cereal::make_nvp("secondaryPhotoId", quint32(layer.secondaryPhotoId())),
            cereal::make_nvp("tag", qint32(layer.tag())),
            cereal::make_nvp("activeDesignLayerIndex", quint32(layer.activeDesignLayerIndex())));
}

// Beyond reading the fields, this brings older layers to the current shape in a fixed order: make
// sure of a design layer, move loose strokes into it, drop 3D layers, fill the registries from
// what is left, and only then judge the active index.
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
    // Fields a version lacks keep the zeros set above: version 0 gives tag 0 and index 0, version
    // 1 reads the tag and keeps index 0, and version 2 or later reads both.
    if (version >= 1)
        archive(cereal::make_nvp("tag", tag));
    if (version >= 2)
        archive(cereal::make_nvp("activeDesignLayerIndex", designLayerIndex));
    layer.m_tag = tag;

    const SceneElement::List designLayers = layer.childrenOfType(DesignLayerType);
    SceneElement::Pointer target = designLayers.value(0);
    // On an empty list value(0) gives a null pointer. Making the design layer here means the
    // strokes below have somewhere to go.
    if (!target) {
        target = std::make_shared<DesignLayer>();
        layer.addChild(target);
    }

    // Strokes of older files lay in the content layer itself; only plain strokes move, guides
    // and other stroke classes stay where they are.
    const SceneElement::List looseStrokes = layer.children();
    // Walks a copy of the list, since moving a stroke changes the layer's own children during the
    // loop. The stroke is unregistered from this layer before the design layer takes it.
    for (const SceneElement::Pointer &child : looseStrokes) {
        if (child->elementType() == StrokeType) {
            layer.unregisterElement(child);
            target->addChild(child);
        }
    }
    // The list is fetched again because the loop above may have changed it. A 3D layer can only
    // come from an older file, as its save writes nothing.
    const SceneElement::List withLayers3D = layer.children();
    for (const SceneElement::Pointer &child : withLayers3D) {
        if (std::dynamic_pointer_cast<Content3DLayer>(child))
            layer.removeChild(child);
    }

    // The key and id registries are filled after the moves and removals, so that they get the
    // children that stay, and neither the strokes handed to the design layer nor the dropped 3D
    // layers.
    for (const SceneElement::Pointer &child : layer.children()) {
        layer.registerKey(child, child->key());
        layer.m_idRegistry.insert(child->elementId(), child);
    }

    // Compared as unsigned, before the conversion to int, so a huge stored value is caught here
    // instead of turning negative. With 2 design layers, index 1 is kept and index 2 becomes 0.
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
    // The effect enters itself in the context before its values are read. The derived effects load
    // through this base record as well, so they are entered by the address of their Effect part.
    loadContext().addEffect(&effect);
    // Read into a zeroed local and handed over in one call, so the effect changes only once the
    // whole set has been read.
    Effect::Values values{};
    archive(cereal::make_nvp("param0", values));
    effect.setValues(values);
}

// There are no fields beyond the base, but the version parameter matters: it makes cereal store a
// class version for this type. Removing it would shift each later field of a binary file.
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

// Without a version parameter cereal stores no class version for this type, nor for the texture
// mix below. Adding one would make the reader expect a number that existing files do not hold.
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
    // PointerList refers to a list it may change, so it gets a copy. The pointers in the copy
    // still name the same passes, which keeps cereal's tracking of shared objects intact.
    QList<std::shared_ptr<Effect>> passes = effect.passes();
    archive(cereal::make_nvp("EffectPasses", PointerList<Effect>{passes}),
            cereal::make_nvp("m_isEnabled", effect.isEnabled()));
}

template <class Archive>
void load(Archive &archive, PostProcessEffect &effect)
{
    // The counterpart of the check in PostProcessSlot: an effect has to enter itself here to be
    // recognised when a layer's pointer resolves to it, be it for the first time or by a repeated
    // id.
    loadContext().addPostProcessEffect(&effect);
    QList<std::shared_ptr<Effect>> passes;
    PointerList<Effect> passList{passes};
    bool enabled = true;
    archive(cereal::make_nvp("EffectPasses", passList), cereal::make_nvp("m_isEnabled", enabled));
    effect.setPasses(passes);
    effect.setEnabled(enabled);
}

// The order of the four fields is part of the binary format and must stay the same in save and
// load.
template <class Archive>
void save(Archive &archive, const SimulationComponentTransform &transform, std::uint32_t)
{
    archive(cereal::make_nvp("anchor", transform.anchor), cereal::make_nvp("scale", transform.scale),
            cereal::make_nvp("position", transform.position), cereal::make_nvp("angle", transform.angle));
}

template <class Archive>
void load(Archive &archive, SimulationComponentTransform &transform, std::uint32_t)
{
    // The counterpart of the check in the tooth list, which accepts a pointer by the transforms
    // entered here.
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
    // A reference to the owner's map: save reads through it, and load adds to it without clearing
    // it first.
    ToothTransforms &teeth;
};

template <class Archive>
void save(Archive &archive, const ToothTransformList &list)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(list.teeth.size())));
    // QMap runs in ascending key order, so the same teeth are written in the same order each time.
    for (auto entry = list.teeth.cbegin(); entry != list.teeth.cend(); ++entry) {
        qint32 id = entry.key();
        // Only the pointer is copied. If two teeth share a transform, cereal writes its values
        // once and refers to it by id the second time.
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
        // A null transform passes and is stored as such, so a tooth may be listed without a
        // transform. Other pointers must lead to a transform of this load.
        if (transform)
            loadContext().checkFillTransform(transform.get());
        // QMap::insert would replace an earlier value, hence the test. The repeated entry has been
        // read in full by now, so the position is right: ids 11, 12, 11 leave two teeth, with 11
        // from the first entry.
        if (!list.teeth.contains(id))
            list.teeth.insert(id, std::move(transform));
    }
}

struct MaterialTransforms
{
    VirizSimulationLayer::TransformMap &materials;
};

// Maps within a map: each folder is followed by a complete tooth list with a size of its own.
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

// Entries already in the map win over those in the file, so a caller that wants just the stored
// ones has to clear the map first, as the simulation layer does.
template <class Archive>
void load(Archive &archive, MaterialTransforms &stored)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, MaterialEntryBytes);
    for (cereal::size_type i = 0; i < count; ++i) {
        std::string folder;
        // A fresh map for each material, as the tooth list only adds to what it is given; a shared
        // one would carry teeth over from one folder to the next.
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

// The entries are bare numbers without names or keys, so 5 ids take up 20 bytes after the count.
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

// Writes the layout load expects from version 6 on: no id lists, highlights and brightness as
// separate fields, and the transforms at the end.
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
    // Up to version 3 these four fields sit between the base record and the whitening. They are
    // read for their position and none reaches the layer.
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
    // Up to version 4 there is a single lightness value, which becomes the brightness; the
    // highlights are then left as the layer has them. From version 5 on both are stored,
    // highlights first.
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

    // The tail of the record depends on the version: 0 and 1 end with a texture description that
    // is dropped, 2 to 5 end with the mask path, and 6 and later hold the tooth transforms.
    if (version <= 1) {
        SimulationtexTextureInfo dropped;
        archive(cereal::make_nvp("TextureInfo", dropped));
    } else if (version >= 6) {
        // The reader keeps an entry that is already there, so without this the layer's earlier
        // transforms would hide the stored ones.
        layer.m_componentTransforms.clear();
        MaterialTransforms transforms{layer.m_componentTransforms};
        archive(cereal::make_nvp("SimulationComponentTransformData", transforms));
    }
    // Has to follow the setters and the path read, so that changes made by loading do not count as
    // edits.
    layer.clearModified();
    layer.worldTransform();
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
        // The binary form holds all sixteen floats, so there "m14" must be read or the rest would
        // shift by four bytes. In JSON, asking for a missing name throws, so the key is passed
        // over. The string_view compares the text, not the addresses.
        if (cereal::traits::is_text_archive<Archive>::value && std::string_view(key) == "m14")
            continue;
        archive(cereal::make_nvp(key, value));
    }
}

// Every stored value of one arch, read and dropped.
template <class Archive>
void skipArch(Archive &archive, const char *path, const char *texture, const char *active, const char *transform)
{
    // One string serves both the path and the texture, the second read overwriting the first.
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
    // The base record is loaded as usual. The arch fields after it are read in file order, upper
    // arch before lower, so that whatever follows this layer in a binary file is found at the
    // right place.
    archive(cereal::base_class<Layer>(&layer));
    skipArch(archive, "upperArchPath", "upperArchTexPath", "upperArchActive", "upperArchTransform");
    skipArch(archive, "lowerArchPath", "lowerArchTexPath", "lowerArchActive", "lowerArchTransform");
    bool maskToLipLine = false;
    archive(cereal::make_nvp("maskToLipLine", maskToLipLine));
}

template <class Archive>
void save(Archive &archive, const MaskLayer &layer)
{
    archive(cereal::base_class<Layer>(&layer), cereal::make_nvp("maskPath", layer.maskPath()));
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
    // A mask with points keeps the states the file gave its sprite and shadow. Without a sprite
    // the function ends here too, so the shadow is not touched even if the outline is empty.
    if (!sprite || !layer.maskPath().points().isEmpty())
        return;
    // Comes after the change was announced, so that hiding has the last word over the stored
    // state.
    sprite->setActive(false, false);
    if (const std::shared_ptr<MouthShadow> shadow = layer.mouthShadow())
        shadow->setActive(false, false);
}

// The versioned form goes with the classes whose save and load take a version number, the plain
// form with the others. A class that gains or loses that parameter must change its line here as
// well.
VELLUM_INSTANTIATE_RECORD(Layer);
VELLUM_INSTANTIATE_RECORD(GuidesLayer);
VELLUM_INSTANTIATE_RECORD(DesignLayer);
VELLUM_INSTANTIATE_VERSIONED_RECORD(ContentLayer);
VELLUM_INSTANTIATE_VERSIONED_RECORD(Effect);
VELLUM_INSTANTIATE_VERSIONED_RECORD(EffectWhitening);
VELLUM_INSTANTIATE_RECORD(EffectEdgeAlphaFade);
VELLUM_INSTANTIATE_RECORD(EffectTextureMix);
VELLUM_INSTANTIATE_RECORD(PostProcessEffect);
VELLUM_INSTANTIATE_VERSIONED_RECORD(SimulationComponentTransform);
VELLUM_INSTANTIATE_VERSIONED_RECORD(VirizSimulationLayer);
VELLUM_INSTANTIATE_VERSIONED_RECORD(Content3DLayer);
VELLUM_INSTANTIATE_RECORD(MaskLayer);

} // namespace LibVellum

// Effect is never named in a file: an exact Effect is written as the declared class.
CEREAL_REGISTER_TYPE(LibVellum::Layer)
CEREAL_REGISTER_TYPE(LibVellum::ContentLayer)
CEREAL_REGISTER_TYPE(LibVellum::DesignLayer)
CEREAL_REGISTER_TYPE(LibVellum::GuidesLayer)
CEREAL_REGISTER_TYPE(LibVellum::VirizSimulationLayer)
CEREAL_REGISTER_TYPE(LibVellum::EffectEdgeAlphaFade)
CEREAL_REGISTER_TYPE(LibVellum::EffectTextureMix)
CEREAL_REGISTER_TYPE(LibVellum::EffectWhitening)
CEREAL_REGISTER_TYPE(LibVellum::MaskLayer)
CEREAL_REGISTER_TYPE(LibVellum::Content3DLayer)

CEREAL_REGISTER_DYNAMIC_INIT(layer_records)
