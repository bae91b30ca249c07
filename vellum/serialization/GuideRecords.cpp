// The records of guides and measures: guide lines, the mouth shadow, the proportion caliper and
// guide, the curve guide, ruler dimensions and calibration lines.

#include "serialization/SceneRecords.h"

#include "scene/BasicText.h"
#include "scene/BasicTextVersioned.h"
#include "scene/CalibrationLine.h"
#include "scene/ControlPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/GuideLine.h"
#include "scene/MouthShadow.h"
#include "scene/ProportionGuide.h"
#include "scene/ProportionMeasurmentCaliper.h"
#include "scene/RulerDimension.h"
#include "scene/RulerDimensionControlPoint.h"
#include "scene/Stroke.h"
#include "scene/VirizCurveGuide.h"
#include "serialization/LoadContext.h"
#include "serialization/RecordSupport.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/base_class.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/vector.hpp>

#include <algorithm>

namespace LibVellum {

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

VELLUM_INSTANTIATE_RECORD(GuideLine);
VELLUM_INSTANTIATE_RECORD(MouthShadow);
VELLUM_INSTANTIATE_VERSIONED_RECORD(ProportionMeasurmentCaliper);
VELLUM_INSTANTIATE_VERSIONED_RECORD(VirizCurveGuide);
VELLUM_INSTANTIATE_VERSIONED_RECORD(ProportionGuide);
VELLUM_INSTANTIATE_RECORD(RulerDimension);
VELLUM_INSTANTIATE_RECORD(CalibrationLine);

} // namespace LibVellum

CEREAL_REGISTER_TYPE(LibVellum::GuideLine)
CEREAL_REGISTER_TYPE(LibVellum::MouthShadow)
CEREAL_REGISTER_TYPE(LibVellum::ProportionMeasurmentCaliper)
CEREAL_REGISTER_TYPE(LibVellum::CalibrationLine)
CEREAL_REGISTER_TYPE(LibVellum::RulerDimension)
CEREAL_REGISTER_TYPE(LibVellum::ProportionGuide)
CEREAL_REGISTER_TYPE(LibVellum::VirizCurveGuide)

CEREAL_REGISTER_DYNAMIC_INIT(guide_records)
