/*
 * Shows a bar between two draggable handles and turns their distance into millimetres through
 * m_lengthFactor; in mode 1 it also draws a tick scale and offers a button that adds a
 * RulerDimension of the same span. The constructor makes only the tick strokes, and buildParts()
 * adds the handles, labels and button that most other methods need. Input moves the handles,
 * either singly or together when the body is dragged. Update() then derives the bar, ticks and
 * button position from the handle positions, and render() draws the ticks from the values Update()
 * left. m_placingHandles keeps the caliper's own placements from counting as drags.
 */
#include "scene/ScaleCaliper.h"

#include "render/GraphicsDevice.h"
#include "render/MouseInputEvent.h"
#include "render/StatePresets.h"
#include "render/TouchPoint.h"
#include "render/VellumLogging.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Math.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/RulerDimension.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/ManipButton.h"
#include "tools/NewRulerDimensionCommand.h"
#include "tools/RenderPanel.h"

#include <QScopedValueRollback>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace LibVellum {

namespace {

constexpr Color4ub BarColor(103, 253, 247, 255);
constexpr int LeftMouseButton = 1;
constexpr float PathEnd = 200.0f;
// The label handle and the add button stand this far (in device pixels) beside the bar.
constexpr float ButtonDistance = 104.0f;
constexpr float ButtonBaseline = 68.0f;
constexpr float TickRadius = 2.0f;
constexpr float TickLabelDistance = 55.0f;
constexpr float TickDrawDistance = 33.0f;
// Numbers stand on the longest ticks, every 5 mm while there is room for them; else every
// 10, 20, 50, … mm, the smallest of these steps at which they keep this gap (in device pixels
// at a content scale of 1) between them.
constexpr std::array<int, 9> LabelSteps{5, 10, 20, 50, 100, 200, 500, 1000, 2000};
constexpr float TickLabelGap = 8.0f;

// Halfway between the two handle anchors, on the button baseline.
Vector2 buttonBase(const Vector2 &anchorA, const Vector2 &anchorB)
{
    return Vector2((anchorA.x + anchorB.x) / 2.0f, ButtonBaseline);
}

// The event's own draw context is preferred, then the scene's. Without a context or an active
// panel the point comes back unconverted, in view coordinates.
Vector2 sceneOf(const Vector2 &viewPoint, const std::weak_ptr<DrawContext> &eventContext,
                const Scene *scene)
{
    std::shared_ptr<DrawContext> context = eventContext.lock();
    DrawContext *drawContext = context ? context.get() : (scene ? scene->drawContext() : nullptr);
    if (!drawContext)
        return viewPoint;
    const std::shared_ptr<RenderPanel> panel = drawContext->activeRenderPanel();
    return panel ? panel->view().viewToScene(viewPoint) : viewPoint;
}

} // namespace

const QString ScaleCaliper::AddMeasureImage = QStringLiteral(":/MeasureTool/add_dimension/Add_measure.png");
const QString ScaleCaliper::ButtonImage = QStringLiteral(":/Manip/manipButtonMedium.png");
const QString ScaleCaliper::ButtonPressedImage = QStringLiteral(":/Manip/manipButtonMedium_active.png");

ScaleCaliper::ScaleCaliper(int mode, float minimumLength)
    : Stroke(2), m_mode(mode), m_minimumLength(minimumLength)
{
    setDepth(0.000001f);
    setSizeMode(ScreenSize);
    setBrushColor(BarColor);
    setSelectable(false, true);
    setBrushRadius(barRadius());
    makeTickStrokes();
    updateGeometry();
}

ScaleCaliper::~ScaleCaliper() = default;

int ScaleCaliper::elementType() const
{
    return ScaleCaliperType;
}

bool ScaleCaliper::tracksModifications() const
{
    return false;
}

float ScaleCaliper::barRadius() const
{
    return m_mode != 0 ? 44.0f : 20.0f;
}

// The strokes get two points each, of which layOutTicks() later rewrites the second. They are not
// children of the caliper, so it has to prepare and draw them itself.
void ScaleCaliper::makeTickStrokes()
{
    for (auto &tick : m_tickStrokes) {
        tick = std::make_shared<Stroke>(2);
        tick->path()->append(Vector2(0.0f, 0.0f));
        tick->path()->append(Vector2(1.0f, 1.0f));
        tick->setBrushRadius(TickRadius);
        tick->setBrushColor(brushColor());
        tick->setDrawSpace(SceneSpace);
        tick->setDepth(depth());
    }
}

// Call this after a shared_ptr owns the caliper, since the parts take weak_from_this() as their
// parent, and while the path is empty: Update() rewrites path points 0 and 1, which are the two
// appended here.
void ScaleCaliper::buildParts(const std::shared_ptr<Texture2D> &textureA,
                              const std::shared_ptr<Texture2D> &textureB,
                              const std::shared_ptr<Texture2D> &textureC, const Vector2 &anchorA,
                              const Vector2 &anchorB)
{
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    appendPathPoint(Vector2(-PathEnd, 0.0f));
    appendPathPoint(Vector2(PathEnd, 0.0f));

    const auto makeHandle = [this](int userData, const std::shared_ptr<Texture2D> &texture,
                                   const Vector2 &anchor, const Vector2 &position) {
        auto handle = std::make_shared<ControlPointVersioned>(userData);
        handle->setTexture(texture);
        handle->setAnchor(anchor);
        handle->setPosition(position);
        handle->setUniformScale(1.0f);
        handle->setDrawSpace(SceneSpace);
        handle->setParent(weak_from_this(), true);
        return handle;
    };
    // The second handle is the start of the bar and the first handle its end; ticks are counted
    // from the second one.
    m_secondHandle = makeHandle(0, textureA, anchorA, Vector2(-PathEnd, 0.0f));
    m_firstHandle = makeHandle(1, textureB, anchorB, Vector2(PathEnd, 0.0f));

    const Vector2 base = buttonBase(anchorA, anchorB);
    m_labelHandle = std::make_shared<ControlPointVersioned>(2);
    m_labelHandle->setColor(Color4ub::White);
    m_labelHandle->setTexture(textureC);
    m_labelHandle->setParent(weak_from_this(), true);
    // The handle does not inherit the caliper's transform, so its position is a scene position;
    // Update() therefore maps it with mapToScene(). The add button is set up the same way.
    m_labelHandle->setInheritParentTransform(false);
    m_labelHandle->setPosition(base + Vector2(0.0f, ButtonDistance));
    m_labelHandle->setUniformScale(1.0f);
    m_labelHandle->setAllowMagnifier(false);
    m_labelHandle->setDrawSpace(SceneSpace);

    m_label = std::make_shared<BasicTextVersioned>(QString(), 12, 300);
    m_label->anchorCenter();
    m_label->setInheritParentTransform(false);
    m_label->setTextColor(Qt::darkGray);
    m_label->setPosition(base);
    m_label->setUniformScale(1.0f);
    m_label->setDrawSpace(SceneSpace);
    m_label->setParent(weak_from_this(), true);
    m_label->setActive(false, true);

    // Millimetres per unit of handle distance; 1 makes the text show the plain distance.
    m_lengthFactor = 1.0;
    setSelectable(false, true);
    setBrushRadius(barRadius());
    makeTickStrokes();

    m_addButton = std::make_shared<ManipButton>();
    m_addButton->setInheritParentTransform(false);
    m_addButton->setParent(weak_from_this(), true);
    m_addButton->setToggleButton(false);
    m_addButton->setUniformScale(2.0f);
    m_addButton->addStateTexture(0, AddMeasureImage);
    m_addButton->addStateTexture(1, AddMeasureImage);
    m_addButton->setButtonTextures(ButtonImage, ButtonPressedImage);
    connect(m_addButton.get(), &ManipButton::pressed, this, &ScaleCaliper::addDimension);
    m_addButton->setActive(m_mode == 1, false);
    updateGeometry();
}

Vector2 ScaleCaliper::firstHandlePosition() const
{
    return m_firstHandle ? m_firstHandle->position() : Vector2();
}

Vector2 ScaleCaliper::secondHandlePosition() const
{
    return m_secondHandle ? m_secondHandle->position() : Vector2();
}

// With notify unset, the handle is only placed: angles, text and the minimum length are left
// alone. Neither setting emits handlesMoved, which is kept for drags.
void ScaleCaliper::moveFirstHandle(const Vector2 &p, bool notify)
{
    if (!m_firstHandle || !m_secondHandle)
        return;
    {
        const QScopedValueRollback<bool> placing(m_placingHandles, true);
        m_firstHandle->setPositionIfMoved(p);
    }
    if (notify)
        followHandleMove(*m_secondHandle, *m_firstHandle);
}

void ScaleCaliper::moveSecondHandle(const Vector2 &p, bool notify)
{
    if (!m_firstHandle || !m_secondHandle)
        return;
    {
        const QScopedValueRollback<bool> placing(m_placingHandles, true);
        m_secondHandle->setPositionIfMoved(p);
    }
    if (notify)
        followHandleMove(*m_firstHandle, *m_secondHandle);
}

// Brings angles, text and minimum length in line after one handle has moved; only the moved handle
// is ever corrected. A minimum length of 0 or less switches off both the limit and the millimetre
// text.
void ScaleCaliper::followHandleMove(ControlPointVersioned &fixed, ControlPointVersioned &moved)
{
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    const Vector2 span = m_firstHandle->position() - m_secondHandle->position();
    const float distance = span.length();
    const float angle = std::atan2(span.y, span.x);
    if (m_minimumLength > 0.0f) {
        if (distance < m_minimumLength) {
            const Vector2 away = moved.position() - fixed.position();
            // The moved handle is pushed out along its present direction to 1% beyond the minimum:
            // with a minimum of 100 and a distance of 50, the offset grows by 101 / 50 = 2.02 to
            // 101. Handles within one unit of each other give no dependable direction and a
            // divisor near zero, so the moved one then goes straight along x.
            if (away.length() > 1.0f)
                moved.setPositionIfMoved(fixed.position() + away * (m_minimumLength * 1.01f / distance));
            else
                moved.setPositionIfMoved(fixed.position() + Vector2(m_minimumLength, 0.0f));
        }
        if (m_label) {
            const QString text = QString::number(double(distance) * m_lengthFactor, 'f', 2)
                + QStringLiteral("mm");
            m_label->setText(text, 4, m_label->textDpi());
        }
    }
    m_secondHandle->setAngle(angle);
    m_firstHandle->setAngle(angle);
    if (m_labelHandle)
        m_labelHandle->setAngle(angle);
    if (m_label) {
        m_label->setAngle(angle);
        m_label->setActive(false, true);
    }
}

// Only the label handle works with steps from a remembered point; the end handles are read by
// their absolute positions.
void ScaleCaliper::childControlPointDragStarted(const Pointer &controlPoint)
{
    if (controlPoint && controlPoint == m_labelHandle)
        m_dragPoint = controlPoint->position();
}

void ScaleCaliper::childControlPointMoved(const Pointer &controlPoint, const Vector2 &position)
{
    if (m_placingHandles || !controlPoint || !m_firstHandle || !m_secondHandle)
        return;
    if (controlPoint == m_labelHandle) {
        const QScopedValueRollback<bool> placing(m_placingHandles, true);
        // Dragging the label handle shifts the caliper itself, by the step since the last move.
        // Advancing m_dragPoint afterwards keeps earlier steps from being added again.
        translateBy(position - m_dragPoint);
        m_dragPoint = position;
        return;
    }
    if (controlPoint == m_firstHandle)
        followHandleMove(*m_secondHandle, *m_firstHandle);
    else if (controlPoint == m_secondHandle)
        followHandleMove(*m_firstHandle, *m_secondHandle);
    else
        return;
    // Emitted after followHandleMove(), so that listeners get positions with the minimum length
    // already applied.
    Q_EMIT handlesMoved(QPointF(m_secondHandle->position().x, m_secondHandle->position().y),
                        QPointF(m_firstHandle->position().x, m_firstHandle->position().y));
}

// Waits for the first Update() because the content scale comes from its context. It must run only
// once, as m_laidOut ensures: the anchors are multiplied in place and would grow with each further
// run.
void ScaleCaliper::layOutOnce(const DrawContext &context)
{
    m_contentScale = context.contentScaleFactor();
    for (const auto &handle : {m_secondHandle, m_firstHandle}) {
        const Vector2 former = handle->position();
        handle->setAnchor(handle->anchor() * m_contentScale);
        // Written back after the anchor change, so that the handle ends up where it stood.
        handle->setPosition(former);
    }
    const Vector2 base = buttonBase(m_secondHandle->anchor(), m_firstHandle->anchor());
    const Vector2 buttonPosition = base + Vector2(0.0f, ButtonDistance * m_contentScale);
    if (m_labelHandle) {
        m_labelHandle->setActive(false, true);
        // At a content scale of 2 this is y = 68 + 104 * 2 = 276; Update() moves the parts beside
        // the bar right afterwards.
        m_labelHandle->setPosition(buttonPosition);
    }
    if (m_addButton)
        m_addButton->setPosition(buttonPosition);
    setBrushRadius(barRadius());
    for (const auto &tick : m_tickStrokes)
        tick->setBrushRadius(TickRadius * m_contentScale);
    m_laidOut = true;
}

void ScaleCaliper::Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context)
{
    if (!panel || !context || !m_firstHandle || !m_secondHandle) {
        Stroke::Update(panel, context);
        return;
    }
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    if (!m_laidOut)
        layOutOnce(*context);
    Stroke::Update(panel, context);

    const Vector2 a = m_secondHandle->position();
    const Vector2 b = m_firstHandle->position();
    const float angle = Math::directionOf(a, b);
    const float zoom = panel->view().zoom();
    const float contextScale = context->contentScaleFactor();
    const float besideBar = m_mode != 0 ? 11.0f : 45.0f;
    const float quarter = angle + std::numbers::pi_v<float> / 2.0f;
    // The bar runs parallel to the line between the handles, set off by a quarter turn. With the
    // radii of barRadius() that is 11 + 44 = 55 in the modes other than 0 and 45 + 20 = 65 in mode
    // 0, times zoom and content scale.
    const Vector2 offset = Vector2(std::cos(quarter), std::sin(quarter))
        * (zoom * contextScale * (besideBar + brushRadius()));
    // Points backwards from a, so adding it at a and subtracting it at b lengthens the bar by 2 *
    // zoom at each end.
    const Vector2 overhang = Vector2(std::cos(angle), std::sin(angle)) * (-2.0f * zoom);
    setPathPoint(0, a + offset + overhang);
    setPathPoint(1, b + offset - overhang);

    if (m_mode == 1)
        layOutTicks(a, b, zoom);

    const Vector2 normal(-std::sin(angle), std::cos(angle));
    const Vector2 home = mapToScene((a + b) * 0.5f + normal * (ButtonDistance * m_contentScale * zoom));
    if (m_labelHandle)
        m_labelHandle->setPositionIfMoved(home);
    if (m_addButton)
        m_addButton->setPosition(home);
}

// Works out the tick values that render() uses and keeps one number label per labelled tick.
// Lengths and distances are multiplied by the zoom so that they keep their size on screen.
void ScaleCaliper::layOutTicks(const Vector2 &a, const Vector2 &b, float zoom)
{
    const Vector2 span = b - a;
    const float angle = std::atan2(span.y, span.x);
    m_tickDirection = Vector2(std::cos(angle), std::sin(angle));
    m_tickNormal = Vector2(-std::sin(angle), std::cos(angle));
    // Distance between two ticks, one millimetre in handle units. With a factor of 0.25 the step
    // is 4: a span of 202 gives 50.5, so a count of 51 and ticks 1 to 50. A span of 200 gives a
    // count of 50 and ticks 1 to 49, leaving none on the end handle.
    const double step = 1.0 / m_lengthFactor;
    const double count = std::ceil(double(span.length()) / step);
    // Converting a double beyond the range of int is undefined, so the count is capped first.
    // m_ticksShown is decided from the uncapped value.
    m_tickCount = count < double(std::numeric_limits<int>::max()) ? int(count)
                                                                  : std::numeric_limits<int>::max();
    m_ticksShown = count <= double(MaximumTickCount);
    m_viewZoom = zoom;
    const float c = m_contentScale;
    // Half-millimetre ticks appear once a millimetre is wider than 10 pixels at a content scale of
    // 1: a step of 24 at scale 2 and zoom 1 gives 12 and shows them.
    m_halfTicks = step / c / zoom > 10.0;

    // The entries follow the order of m_tickStrokes, which render() indexes by TickKind.
    const float lengths[3] = {16.0f, 32.0f, 10.0f};
    for (size_t i = 0; i < m_tickStrokes.size(); ++i) {
        m_tickStrokes[i]->setPathPoint(1, -m_tickNormal * (lengths[i] * c * zoom));
        m_tickStrokes[i]->setBrushRadius(zoom * c);
    }

    // Numbers stand on the ticks between the handles, the last one short of the tick count.
    const int labelStep = m_ticksShown ? tickLabelStep(float(step) / zoom) : 0;
    // m_ticksShown is tested before the division because labelStep is 0 when no ticks are shown. A
    // count of 51 with a step of 5 gives 50 / 5 = 10 labels, for 5 to 50.
    const int labelCount = m_ticksShown && m_tickCount > 0 ? (m_tickCount - 1) / labelStep : 0;
    // Surplus labels go from the end, so the remaining ones keep their indices; with ticks hidden,
    // all of them go.
    while (m_tickLabels.size() > labelCount)
        removeChild(m_tickLabels.takeLast());
    if (!m_ticksShown)
        return;

    Vector2 tick = a;
    const Vector2 tickStep = m_tickDirection * float(step);
    for (int j = 1; j < m_tickCount; ++j) {
        tick += tickStep;
        if (j % labelStep != 0)
            continue;
        // Ticks 5, 10, 15 at a step of 5 map to labels 0, 1, 2. The indices come in order without
        // gaps, so one beyond the list equals its size and a single append fills it.
        const int index = j / labelStep - 1;
        const QString text = QString::number(j);
        if (index >= m_tickLabels.size()) {
            auto label = std::make_shared<BasicTextVersioned>(text, 4, 300);
            label->anchorTopCenter();
            label->setTextColor(Qt::black);
            label->setDrawSpace(SceneSpace);
            label->setParent(weak_from_this(), true);
            m_tickLabels.append(label);
        } else if (m_tickLabels.at(index)->textString() != text) {
            const auto &label = m_tickLabels.at(index);
            // Happens when the step changes: going from 5 to 10, label 0 turns from "5" into "10".
            label->setText(text, label->textSize(), label->textDpi());
        }
        const auto &label = m_tickLabels.at(index);
        label->setUniformScale(zoom);
        label->setAngle(angle);
        label->setPosition(tick + m_tickNormal * (TickLabelDistance * zoom * c));
    }
}

// Relies on m_tickCount and m_contentScale being set already. The space is measured with the
// largest multiple of 5 below the tick count, 50 for a count of 51. If that text is 22 wide at
// scale 1, 22 + 8 = 30 is needed: at 4 pixels per tick, step 5 gives only 20, so step 10 with 40
// is taken. When no step suffices, the largest is used. The result is never 0, which layOutTicks()
// needs for its divisions.
int ScaleCaliper::tickLabelStep(float pixelsPerTick) const
{
    const int largest = (m_tickCount - 1) / LabelSteps.front() * LabelSteps.front();
    const float needed = float(BasicTextVersioned::paintedWidth(QString::number(largest), m_contentScale))
        + TickLabelGap * m_contentScale;
    for (const int labelStep : LabelSteps) {
        if (float(labelStep) * pixelsPerTick >= needed)
            return labelStep;
    }
    return LabelSteps.back();
}

void ScaleCaliper::prepareResources(const std::shared_ptr<RenderPanel> &panel)
{
    Stroke::prepareResources(panel);
    if (m_mode == 1) {
        for (const auto &tick : m_tickStrokes)
            tick->prepareResources(panel);
    }
}

// Draws the whole scale from three shared tick meshes, moved by a separate view matrix for each
// tick. The LongTick mesh stands for the others in the check whether there is anything to draw,
// while each mesh is still tested for null before use.
void ScaleCaliper::render(RenderBuffer *buffer)
{
    Stroke::render(buffer);
    GraphicsDevice *device = GraphicsDevice::instance();
    const Stroke &first = *m_tickStrokes[LongTick];
    if (m_mode != 1 || !m_ticksShown || !isActive() || !device || !device->shaders()
        || !first.meshing() || first.meshing()->vertexCount() == 0 || !m_secondHandle) {
        return;
    }
    const Color4ub former = device->color();
    device->setPendingBlend(BlendAlpha);
    device->setPendingDepthStencil(DepthTestWrite);
    device->setColor(brushColor());
    Meshing::bindSharedBuffers();
    // With half ticks, a count of 3 gives i from 1 to 5, at 0.5, 1, 1.5, 2 and 2.5 mm. Starting at
    // 1 leaves the start handle without a tick.
    const int draws = (m_halfTicks ? 2 : 1) * m_tickCount;
    const float spacing = m_halfTicks ? 0.5f : 1.0f;
    const Vector2 lift = m_tickNormal * (TickDrawDistance * m_contentScale * m_viewZoom);
    for (int i = 1; i < draws; ++i) {
        const Vector2 at = m_secondHandle->position()
            + m_tickDirection * (float(i) * spacing / float(m_lengthFactor)) + lift;
        Matrix4 view = worldMatrix();
        // Elements 12 and 13 carry the translation, so the tick is shifted without touching the
        // rest of the world matrix.
        view.m[12] += at.x;
        view.m[13] += at.y;
        device->setViewMatrix(view);
        // With half ticks, i counts half millimetres: 1 is a short tick, 2 a whole millimetre and
        // 10 the 5 mm mark. Otherwise i counts millimetres and 5 is that mark.
        TickKind kind;
        if (m_halfTicks)
            kind = i % 10 == 0 ? LongestTick : (i % 2 == 1 ? ShortTick : LongTick);
        else
            kind = i % 5 == 0 ? LongestTick : LongTick;
        const Stroke &tick = *m_tickStrokes[kind];
        if (!tick.meshing())
            continue;
        device->applyState();
        tick.meshing()->render(tick);
    }
    // The device's colour is shared state, so it is put back for whatever is drawn next.
    device->setColor(former);
}

void ScaleCaliper::addDimension()
{
    Scene *owner = scene();
    DrawContext *context = owner ? owner->drawContext() : nullptr;
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    const std::shared_ptr<Scene> target = panel ? panel->scene() : nullptr;
    // This strong reference keeps the caliper alive while it is taken out of its parent and added
    // again below.
    const Pointer self = selfPointer();
    if (!target || !self || !m_firstHandle || !m_secondHandle) {
        qCWarning(lcVellum) << "A caliper outside a drawn scene adds no dimension";
        return;
    }
    const SceneLock lock(target);
    const auto dimension =
        std::make_shared<RulerDimension>(m_secondHandle->position(), m_firstHandle->position());
    // Builds the dimension's handles and label before the command puts it into the scene.
    dimension->invalidate();
    target->undoStack()->push(std::make_shared<NewRulerDimensionCommand>(target.get(), dimension));
    // Drawn last, the caliper stays above the new dimension.
    if (const Pointer owner = parent()) {
        owner->removeChild(self);
        owner->addChild(self);
    }
}

void ScaleCaliper::setAddButtonShown(bool shown)
{
    if (m_addButton)
        m_addButton->setActive(shown, false);
}

bool ScaleCaliper::acceptsInput() const
{
    return true;
}

// Moves both handles by the same step, so length and angle stay as they are and followHandleMove()
// is not needed. The guard suppresses the reaction to each single handle, so handlesMoved goes out
// once, with both already in place.
void ScaleCaliper::dragBodyTo(const Vector2 &scenePoint)
{
    const Vector2 delta = scenePoint - m_dragPoint;
    m_dragPoint = scenePoint;
    if (!m_firstHandle || !m_secondHandle)
        return;
    {
        const QScopedValueRollback<bool> placing(m_placingHandles, true);
        m_secondHandle->translateBy(delta);
        m_firstHandle->translateBy(delta);
    }
    // The page's length controls stand beside the caliper and follow it.
    Q_EMIT handlesMoved(QPointF(m_secondHandle->position().x, m_secondHandle->position().y),
                        QPointF(m_firstHandle->position().x, m_firstHandle->position().y));
}

bool ScaleCaliper::mousePressed(const MouseInputEvent &event, ToolManager *)
{
    if (event.button != LeftMouseButton)
        return false;
    // Sets the point the following moves are measured from; mouse and touch share it, so a move
    // without a press before it would jump from an old point.
    m_dragPoint = sceneOf(event.position, event.drawContext, scene());
    m_activeTouch = 0;
    return true;
}

bool ScaleCaliper::mouseMoved(const MouseInputEvent &event, ToolManager *)
{
    if (event.button != LeftMouseButton)
        return false;
    dragBodyTo(sceneOf(event.position, event.drawContext, scene()));
    return true;
}

bool ScaleCaliper::mouseReleased(const MouseInputEvent &event, ToolManager *)
{
    return event.button == LeftMouseButton;
}

// A later touch takes over the drag: its id and point replace the earlier ones, and moves of the
// first finger are then refused by touchMoved().
bool ScaleCaliper::touchBegan(const TouchPoint &touch, ToolManager *)
{
    m_dragPoint = sceneOf(touch.position, touch.drawContext, scene());
    m_activeTouch = touch.id;
    return true;
}

bool ScaleCaliper::touchMoved(const TouchPoint &touch, ToolManager *)
{
    if (touch.id != m_activeTouch)
        return false;
    dragBodyTo(sceneOf(touch.position, touch.drawContext, scene()));
    return true;
}

bool ScaleCaliper::touchEnded(const TouchPoint &touch, ToolManager *)
{
    if (touch.id != m_activeTouch)
        return false;
    m_activeTouch = 0;
    return true;
}

// A cancelled touch ends like a lifted one; the caliper stays where the drag had brought it.
bool ScaleCaliper::touchCancelled(const TouchPoint &touch, ToolManager *manager)
{
    return touchEnded(touch, manager);
}

} // namespace LibVellum
