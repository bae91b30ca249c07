// The records of scene elements and what they draw with: the element itself, sprites, strokes,
// brushes and the simulation layer's fills.

#include "serialization/SceneRecords.h"

#include "render/Effect.h"
#include "render/LibraryGlobals.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumLogging.h"
#include "scene/BrushDefinition.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/DistortionStroke.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/SceneElement.h"
#include "scene/SimulationComponent.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/ToothDefaults.h"
#include "serialization/LoadContext.h"
#include "serialization/RecordSupport.h"
#include "serialization/SaveContext.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <QDir>

namespace LibVellum {

namespace {

// Ids at or past 2^31 would wrap the element-id counter to 0; no scene ever made one.
constexpr ElementId FirstInvalidElementId = 0x80000000u;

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
    // Both sides cleaned: the setting may hold redundant separators that the texture's own path,
    // cleaned by its tile cache, has lost.
    const QString root = QDir::cleanPath(SaveContext::currentFolders().dataRoot);
    const QString path = QDir::cleanPath(info.texturePath);
    const bool written = info.initialized && path.startsWith(root + QLatin1Char('/'));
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

VELLUM_INSTANTIATE_VERSIONED_RECORD(SceneElement);
VELLUM_INSTANTIATE_VERSIONED_RECORD(Sprite);
VELLUM_INSTANTIATE_VERSIONED_RECORD(Stroke);
VELLUM_INSTANTIATE_VERSIONED_RECORD(DistortionStroke);
VELLUM_INSTANTIATE_VERSIONED_RECORD(BrushDefinition);
VELLUM_INSTANTIATE_VERSIONED_RECORD(BrushDefinitionV2);
VELLUM_INSTANTIATE_VERSIONED_RECORD(SimulationComponent);
VELLUM_INSTANTIATE_VERSIONED_RECORD(SimulationtexTextureInfo);

} // namespace LibVellum

// SceneElement is abstract and gets no bindings.
CEREAL_REGISTER_TYPE(LibVellum::SceneElement)
CEREAL_REGISTER_TYPE(LibVellum::Sprite)
CEREAL_REGISTER_TYPE(LibVellum::SimulationComponent)
CEREAL_REGISTER_TYPE(LibVellum::SimulationtexTextureInfo)
CEREAL_REGISTER_TYPE(LibVellum::Stroke)
CEREAL_REGISTER_TYPE(LibVellum::DistortionStroke)
CEREAL_REGISTER_TYPE(LibVellum::BrushDefinition)
CEREAL_REGISTER_TYPE(LibVellum::BrushDefinitionV2)

CEREAL_REGISTER_DYNAMIC_INIT(element_records)
