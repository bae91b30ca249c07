#include "scene/GuideLine.h"

#include "scene/BasicTextVersioned.h"
#include "scene/ControlPointVersioned.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QRectF>

#include <algorithm>
#include <limits>

namespace LibVellum {

namespace {

constexpr float EndReach = 9999.0f;
constexpr float LineReach = 99999.0f;
constexpr float QuarterTurnBack = -1.5707964f;
const Color4ub GuideColor(103, 253, 247, 128);

// The box of an element's child in the frame of another element, through the scene.
QRectF boxInFrame(SceneElement &frame, SceneElement &owner, const AABB &childBox)
{
    frame.worldTransform();
    owner.worldTransform();
    const QRectF local = AABB::toRect(childBox);
    qreal left = std::numeric_limits<qreal>::max();
    qreal top = left;
    qreal right = std::numeric_limits<qreal>::lowest();
    qreal bottom = right;
    for (const QPointF &corner : {local.topLeft(), local.topRight(), local.bottomLeft(), local.bottomRight()}) {
        const Vector2 p = frame.mapFromScene(owner.mapToScene(Vector2(float(corner.x()), float(corner.y()))));
        left = std::min(left, qreal(p.x));
        top = std::min(top, qreal(p.y));
        right = std::max(right, qreal(p.x));
        bottom = std::max(bottom, qreal(p.y));
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

GuideLine::GuideLine(int orientation)
    : Stroke(2)
    , m_orientation(orientation)
{
    setSizeMode(ScreenSize);
    setBrushColor(GuideColor);
    setBrushRadius(2.0f);
}

GuideLine::~GuideLine() = default;

std::shared_ptr<GuideLine> GuideLine::create()
{
    return std::make_shared<GuideLine>();
}

int GuideLine::elementType() const
{
    return GuideLineType;
}

bool GuideLine::tracksModifications() const
{
    return true;
}

void GuideLine::childControlPointMoved(const Pointer &, const Vector2 &)
{
}

std::shared_ptr<BasicTextVersioned> GuideLine::label() const
{
    if (!m_handle)
        return {};
    for (const Pointer &child : m_handle->children()) {
        if (child->elementType() == BasicTextType)
            return std::dynamic_pointer_cast<BasicTextVersioned>(child);
    }
    return {};
}

void GuideLine::setupHandles(const std::shared_ptr<Texture2D> &texture)
{
    const Vector2 first = isHorizontal() ? Vector2(-EndReach, 0) : Vector2(0, -EndReach);
    const Vector2 second = isHorizontal() ? Vector2(EndReach, 0) : Vector2(0, EndReach);
    m_handle = std::make_shared<ControlPointVersioned>(0);
    addChild(m_handle);
    appendPathPoint(first);
    appendPathPoint(second);

    m_handle->setColor(Color4ub::White);
    m_handle->setTexture(texture);
    m_handle->setPosition({0, 0});
    m_handle->setUniformScale(1.0f);
    m_handle->setDrawSpace(SceneSpace);
    m_handle->setAllowMagnifier(false);
    m_handle->setTracksModifications(true);
    setSelectable(false, true);
    updateGeometry();
}

void GuideLine::setPosition(const Vector2 &position)
{
    if (m_handle)
        m_handle->setPosition(position);
    Q_EMIT controlPosChanged();
}

float GuideLine::linePosition() const
{
    if (!m_handle)
        return 0.0f;
    return isHorizontal() ? m_handle->position().y : m_handle->position().x;
}

void GuideLine::setLinePosition(float value)
{
    if (!m_handle)
        return;
    Vector2 p = m_handle->position();
    if (isHorizontal())
        p.y = value;
    else
        p.x = value;
    m_handle->setPosition(p);
    Q_EMIT controlPosChanged();
}

void GuideLine::setLabel(const QString &text)
{
    if (!m_handle || label())
        return;
    auto created = std::make_shared<BasicTextVersioned>(text, LabelTextSize, LabelTextDpi);
    created->setAnchor({0, 0});
    created->setUniformScale(1.0f);
    created->setPosition({0, 0});
    created->setInheritParentTransform(true);
    created->setActive(true, true);
    m_handle->addChild(created);
}

void GuideLine::updateLabel()
{
    const std::shared_ptr<BasicTextVersioned> text = label();
    if (!text)
        return;
    text->setText(text->textString(), LabelTextSize, LabelTextDpi);
    if (isHorizontal()) {
        text->setAngle(0.0f);
        // The label is centred beside the handle; a long one moves out until it starts as far
        // past the handle as a vertical line's label does, instead of reaching under the handle.
        const float handleWidth = float(m_handle->width());
        text->setPosition(
            {std::max(handleWidth + 40.0f, handleWidth * 0.5f + float(text->width()) * 0.5f + 18.0f), 18.0f});
    } else {
        text->setAngle(QuarterTurnBack);
        text->setPosition(
            {12.0f, float(m_handle->height()) * 0.5f + float(text->width()) * 0.5f + 18.0f});
    }
    moveLabelPastEarlierLabels(*text);
}

// Two guides of one orientation at nearly the same place would draw their labels over each
// other, since every label keeps the same offset from its handle. A label therefore moves along
// its line past the labels of the guides before it in their layer, which have been laid out
// already in this frame.
void GuideLine::moveLabelPastEarlierLabels(BasicTextVersioned &text)
{
    const Pointer layer = parent();
    if (!layer)
        return;
    QList<QRectF> taken;
    const List siblings = layer->children();
    for (const Pointer &sibling : siblings) {
        if (sibling.get() == this)
            break;
        const auto guide = std::dynamic_pointer_cast<GuideLine>(sibling);
        if (!guide || guide->m_orientation != m_orientation || !guide->isActive() || !guide->m_handle
            || !guide->m_handle->isActive()) {
            continue;
        }
        if (const std::shared_ptr<BasicTextVersioned> other = guide->label(); other && other->isActive())
            taken.append(boxInFrame(*m_handle, *guide->m_handle, other->localBounds()));
    }
    if (taken.isEmpty())
        return;

    // A line's height between two labels tells them apart as two.
    const qreal spacing = text.height();
    QRectF box = AABB::toRect(text.localBounds());
    const QRectF placed = box;
    for (qsizetype pass = 0; pass <= taken.size(); ++pass) {
        bool moved = false;
        for (const QRectF &other : taken) {
            if (!other.intersects(box))
                continue;
            if (isHorizontal())
                box.moveLeft(other.right() + spacing);
            else
                box.moveTop(other.bottom() + spacing);
            moved = true;
        }
        if (!moved)
            break;
    }
    if (box != placed)
        text.setPosition(text.position() + Vector2(float(box.left() - placed.left()), float(box.top() - placed.top())));
}

void GuideLine::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    for (const Pointer &child : children())
        child->setActive(!locked, true);
    m_locked = locked;
    markModified();
}

void GuideLine::Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context)
{
    Stroke::Update(panel, context);
    if (!m_handle || !panel || !context || context->isOffscreen() || !isActive())
        return;

    const Vector2 h = m_handle->position();
    if (isHorizontal()) {
        setPathPoint(0, {-LineReach, h.y});
        setPathPoint(1, {LineReach, h.y});
    } else {
        setPathPoint(0, {h.x, -LineReach});
        setPathPoint(1, {h.x, LineReach});
    }

    if (m_handle->isActive())
        placeHandleAtViewEdge(*panel, *context);
    m_handle->Update(panel, context);
    // The label is placed last: clearing the labels of other guides needs this handle where
    // and as large as it is drawn in this frame.
    updateLabel();
}

// The handle sits on the left edge (horizontal line) or the top edge (vertical line) of the view,
// pushed along that edge past every control of the interface it would lie under.
void GuideLine::placeHandleAtViewEdge(const RenderPanel &panel, const DrawContext &context)
{
    const float c = context.contentScaleFactor();
    const float width = float(m_handle->width()) / c;
    const float height = float(m_handle->height()) / c;
    const Vector2 v = panel.view().sceneToView(m_handle->position());
    QRectF rect = isHorizontal() ? QRectF(0.0, v.y / c - height / 2.0f, width, height)
                                 : QRectF(v.x / c - width / 2.0f, 0.0, width, height);

    const QList<QRectF> controls = context.guiRectangles();
    for (qsizetype pass = 0; !controls.isEmpty() && pass <= controls.size(); ++pass) {
        bool moved = false;
        for (const QRectF &control : controls) {
            if (!control.intersects(rect))
                continue;
            if (isHorizontal())
                rect.moveLeft(control.right() + GuiClearance);
            else
                rect.moveTop(control.bottom() + GuiClearance);
            moved = true;
        }
        if (!moved)
            break;
    }

    const QPointF centre = rect.center();
    m_handle->setPositionIfMoved(
        panel.view().viewToScene(Vector2(float(centre.x()) * c, float(centre.y()) * c)));
    m_handle->clearModified();
}

} // namespace LibVellum
