/*
 * Turns the selected element's box into millimetres and a ratio, and turns edits of those back
 * into a stroke transform. Nothing about the selection is cached: each getter and setter asks
 * singleSelectedElement afresh, so the only state that can go stale is the calibration scale. That
 * scale is taken when the window is set and again on refreshCalibrationScale. The setters work out
 * a target box in scene units, and applySize alone decides whether it may be applied.
 */
#include "controllers/GMObjectPropertyController.h"

#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"

#include "render/VellumItem.h"
#include "scene/Matrix3.h"
#include "scene/Scene.h"
#include "scene/SceneElement.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/TransformStrokeCommand.h"
#include "tools/UndoStack.h"

#include <array>
#include <cmath>

using LibVellum::Scene;
using LibVellum::SceneElement;
using LibVellum::VellumItem;

GMObjectPropertyController::GMObjectPropertyController(QObject *parent)
    : QObject(parent)
{
}

GMObjectPropertyController::~GMObjectPropertyController() = default;

QVariant GMObjectPropertyController::editorWindow() const
{
    return QVariant::fromValue(m_editorWindow.data());
}

void GMObjectPropertyController::setEditorWindow(const QVariant &window)
{
    // The window is held as a plain QObject; takeCalibrationScale casts it when it needs the
    // application controller.
    m_editorWindow = window.value<QObject *>();
    takeCalibrationScale();
}

QVariant GMObjectPropertyController::renderItem() const
{
    return QVariant::fromValue(m_renderItem.data());
}

void GMObjectPropertyController::setRenderItem(const QVariant &item)
{
    // The variant may hold the canvas as its own type or as a plain QObject pointer, and each
    // needs its own way of unpacking. Anything else ends as null, which the getters read as no
    // selection.
    m_renderItem = item.metaType() == QMetaType::fromType<VellumItem *>()
        ? item.value<VellumItem *>()
        : qobject_cast<VellumItem *>(item.value<QObject *>());
    Q_EMIT renderItemChanged();
    Q_EMIT sizeChanged();
}

// Walks from the canvas to the active panel's scene and gives an empty result at the first missing
// link, or when the selection is not exactly one element. Callers therefore need to test only
// element.
GMObjectPropertyController::Selected GMObjectPropertyController::singleSelectedElement() const
{
    if (!m_renderItem)
        return {};
    const std::shared_ptr<LibVellum::DrawContext> drawContext = m_renderItem->drawContext();
    if (!drawContext)
        return {};
    const std::shared_ptr<LibVellum::RenderPanel> panel = drawContext->activeRenderPanel();
    Selected selected;
    selected.scene = panel ? panel->scene() : nullptr;
    if (!selected.scene)
        return {};
    // The lock covers reading the selection and the box. The result outlives it, because it shares
    // ownership of scene and element and holds the box by value.
    const SceneLock lock(selected.scene);
    const SceneElement::List &selection = selected.scene->selection();
    if (selection.size() != 1)
        return {};
    selected.element = selection.front();
    selected.bounds = selected.element->localBounds();
    return selected;
}

bool GMObjectPropertyController::singleObjectSelected() const
{
    return singleSelectedElement().element != nullptr;
}

float GMObjectPropertyController::width() const
{
    const Selected selected = singleSelectedElement();
    // A box stores its half extents, hence the factor of 2. With offset.x 20 and a scale of 0.2 mm
    // per unit the width is 2 * 20 * 0.2 = 8 mm.
    return selected.element ? 2.0f * selected.bounds.offset.x * m_calibrationScale : 0.0f;
}

float GMObjectPropertyController::height() const
{
    const Selected selected = singleSelectedElement();
    return selected.element ? 2.0f * selected.bounds.offset.y * m_calibrationScale : 0.0f;
}

float GMObjectPropertyController::ratio() const
{
    const Selected selected = singleSelectedElement();
    if (!selected.element || selected.bounds.offset.y == 0.0f)
        return 0.0f;
    // The halves cancel out and so does the scale, so the ratio is right even without a
    // calibration: offsets 4 and 5 give 80.
    return selected.bounds.offset.x / selected.bounds.offset.y * 100.0f;
}

void GMObjectPropertyController::setWidth(float millimetres)
{
    const Selected selected = singleSelectedElement();
    if (!selected.element)
        return;
    // An unknown scale is 0, so this division gives infinity or NaN; applySize turns such a target
    // away.
    const float target = millimetres / m_calibrationScale;
    // Writing back the size already shown must not add an undo step. The comparison is relative,
    // since the value has been through a multiplication and a division by the scale.
    if (qFuzzyCompare(target, 2.0f * selected.bounds.offset.x))
        return;
    // Only the half extent changes. The centre is kept, so the stroke grows or shrinks evenly on
    // both sides.
    AABB to = selected.bounds;
    to.offset.x = target / 2.0f;
    applySize(selected, to);
}

void GMObjectPropertyController::setHeight(float millimetres)
{
    setHeightInSceneUnits(millimetres / m_calibrationScale);
}

void GMObjectPropertyController::setRatio(float percent)
{
    const Selected selected = singleSelectedElement();
    // Inverts ratio() in scene units, without going through millimetres: a width of 8 units at 80
    // percent gives a height of 8 / 0.8 = 10 units.
    if (selected.element)
        setHeightInSceneUnits(2.0f * selected.bounds.offset.x / (percent / 100.0f));
}

void GMObjectPropertyController::setHeightInSceneUnits(float height)
{
    const Selected selected = singleSelectedElement();
    if (!selected.element)
        return;
    if (qFuzzyCompare(height, 2.0f * selected.bounds.offset.y))
        return;
    AABB to = selected.bounds;
    to.offset.y = height / 2.0f;
    applySize(selected, to);
}

void GMObjectPropertyController::applySize(const Selected &selected, const AABB &to)
{
    // Only strokes take a transform of their path; guides and measures keep their own shape.
    if (selected.element->elementType() != LibVellum::StrokeType)
        return;
    // The matrix maps three corners of one box onto the other's, so the first box needs area.
    // A target that is no finite positive size (a width or height written before the scale is
    // known, a ratio of 0 or below) would collapse or mirror the stroke, or fill it with
    // infinities.
    const AABB &from = selected.bounds;
    const bool fromHasArea = from.offset.x != 0.0f && from.offset.y != 0.0f;
    const bool toHasArea = std::isfinite(to.offset.x) && std::isfinite(to.offset.y) && to.offset.x > 0.0f
        && to.offset.y > 0.0f;
    if (!fromHasArea || !toHasArea)
        return;
    // Three corners that are not on one line fix an affine map. A box with centre (10, 10) and
    // offset (4, 5) gives (6, 5), (14, 5) and (14, 15); widened to offset.x 5 it gives (5, 5),
    // (15, 5) and (15, 15).
    const auto corners = [](const AABB &box) {
        return std::array<Vector2, 3>{box.center - box.offset,
                                      Vector2(box.center.x + box.offset.x, box.center.y - box.offset.y),
                                      box.center + box.offset};
    };
    const std::array<Vector2, 3> a = corners(from);
    const std::array<Vector2, 3> b = corners(to);
    const Matrix3 matrix = Matrix3::fromPointPairs(a[0], a[1], a[2], b[0], b[1], b[2]);
    {
        const SceneLock lock(selected.scene);
        selected.scene->undoStack()->push(std::make_shared<LibVellum::TransformStrokeCommand>(
            selected.scene, selected.element->elementId(), matrix));
    }
    // Sent after the lock's block has closed, because listeners that reread the size lock the
    // scene again.
    Q_EMIT selectionChanged();
    Q_EMIT sizeChanged();
}

void GMObjectPropertyController::takeCalibrationScale()
{
    if (!m_editorWindow)
        return;
    const auto *application = qobject_cast<GMApplicationController *>(m_editorWindow.data());
    // A window that is not the application controller counts as having no open case, so the scale
    // becomes 0.
    const GMCaseDocumentController *documents = application ? application->documentController() : nullptr;
    const std::shared_ptr<GMCaseFile> caseFile = documents ? documents->activeCaseFile() : nullptr;
    // Without an open case there is no scale to measure by.
    if (!caseFile) {
        m_calibrationScale = 0.0f;
        return;
    }
    // Dividing the first measure's millimetres by its length in scene units gives the scale: dx 30
    // and dy 40 make 50 units, so 10 mm gives 0.2.
    const GMCaseCalibrationInfo::ScaleMeasure measure = caseFile->calibrationInfo()->scaleCalibrationMeasure(0);
    const double length = std::hypot(measure.line.dx(), measure.line.dy());
    // A measure without length gives no scale: the editor reads 0 and resizes nothing.
    m_calibrationScale = length > 0.0 ? float(double(measure.distMM) / length) : 0.0f;
}

void GMObjectPropertyController::refreshCalibrationScale()
{
    if (!m_editorWindow)
        return;
    takeCalibrationScale();
    updateFromSelection();
}

void GMObjectPropertyController::updateFromSelection()
{
    Q_EMIT selectionChanged();
    // With no element or several selected, selectionChanged alone goes out, and size bindings keep
    // their last value until the next sizeChanged.
    if (singleObjectSelected())
        Q_EMIT sizeChanged();
}

void GMObjectPropertyController::updateBoundsFromScene()
{
    Q_EMIT sizeChanged();
}
