/*
 * Derives a shadow stroke from the mask outline of the content layer and draws it with its own
 * shader program. rebuildFrom() copies a run of outline points into the path and keeps the mask's
 * bounds, which render() passes to the shader. Opacity and size are stored as given and turned
 * into brush colour and radius; the radius depends on the path's extent, so it is derived again
 * once new points are in place. prepareResources() fills the path when it is still empty.
 */
#include "scene/MouthShadow.h"

#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/StatePresets.h"
#include "render/StrokeDrawParameters.h"
#include "scene/ContentLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/Sprite.h"

#include <cmath>

namespace LibVellum {

namespace {

constexpr float OpacityThreshold = 0.001f;
constexpr float ShadowDepth = 0.005f;
constexpr float GreyPerOpacity = 127.0f;
constexpr float AlphaPerOpacity = 255.0f;

} // namespace

MouthShadow::MouthShadow()
    : Stroke(Meshing::CMRSplineMeshing)
{
    setSelectable(false, true);
    setTracksModifications(true);
    applyOpacity(DefaultOpacity);
    applySize(DefaultSize);
    setRenderMode(StrokeDrawParameters::NormalSideRibbon);
    setSizeMode(0);
}

MouthShadow::~MouthShadow() = default;

int MouthShadow::elementType() const
{
    return MouthShadowType;
}

void MouthShadow::applyOpacity(float opacity)
{
    m_opacity = opacity;
    // The casts cut off the fraction: 0.3 gives grey 38 and alpha 76. Opacity is expected within 0
    // to 1, where both fit a byte.
    const auto grey = quint8(opacity * GreyPerOpacity);
    setBrushColor(Color4ub(grey, grey, grey, quint8(opacity * AlphaPerOpacity)));
}

void MouthShadow::applySize(float size)
{
    // The size is kept even when no radius can be derived from it yet, so that rebuildFrom() can
    // apply it later. Half extents of 40 and 30 have length 50, so size 0.2 gives radius 10.
    m_size = size;
    // An empty path has no extent (its box spans an inverted infinity): the radius then waits
    // for the first rebuild instead of becoming infinite, in the ribbon and in the file.
    const float radius = size * localBounds().offset.length();
    if (std::isfinite(radius))
        setBrushRadius(radius);
}

void MouthShadow::setOpacity(float opacity)
{
    // Steps below the threshold are dropped without being stored, so the next call is still
    // measured against the old value.
    if (std::fabs(m_opacity - opacity) < OpacityThreshold)
        return;
    applyOpacity(opacity);
}

void MouthShadow::setSize(float size)
{
    if (size == m_size)
        return;
    applySize(size);
}

void MouthShadow::rebuild()
{
    if (const std::shared_ptr<ContentLayer> content = contentLayer())
        rebuildFrom(*content);
    else
        path()->clear();
}

void MouthShadow::rebuildFrom(ContentLayer &content)
{
    Path &shadow = *path();
    shadow.clear();
    // The mask slot may hold another class in a damaged file: the shadow then stays empty.
    const std::shared_ptr<MaskLayer> mask = content.maskLayer();
    if (!mask)
        return;
    const Path &outline = mask->maskPath();
    const int count = outline.pointCount();
    if (count < 2)
        return;
    m_maskBounds = outline.boundingBox();

    // The later point wins a tie, on both sides.
    int left = 0;
    int right = 0;
    for (int i = 0; i < count; ++i) {
        if (outline.pointAt(i).x <= outline.pointAt(left).x)
            left = i;
        if (outline.pointAt(i).x >= outline.pointAt(right).x)
            right = i;
    }
    // Walks forward from the leftmost point and wraps at the end of the outline: with 6 points,
    // left 4 and right 1 it copies 4, 5, 0, 1. Testing after the append keeps the rightmost point
    // in.
    for (int i = left;; i = (i + 1) % count) {
        shadow.append(outline.pointAt(i));
        if (i == right)
            break;
    }
    shadow.setClosed(false);
    updateGeometry();
    // Needs the new points, since the radius is relative to their extent.
    applySize(m_size);
    markModified();
}

void MouthShadow::prepareResources(const std::shared_ptr<RenderPanel> &panel)
{
    if (scene()) {
        if (const std::shared_ptr<ContentLayer> content = contentLayer()) {
            // A shadow of an older scene may sit directly in the content layer; moving it out
            // is a repair, not an edit.
            if (parent() == content) {
                const bool wasModified = content->isModified();
                content->removeChild(selfPointer());
                if (!wasModified)
                    content->clearModified();
            }
            if (path()->isEmpty()) {
                rebuildFrom(*content);
            } else if (!m_maskBounds.valid) {
                // A path that already has points keeps them; just the missing mask bounds are
                // taken from the outline.
                if (const std::shared_ptr<MaskLayer> mask = content->maskLayer()) {
                    const Path &outline = mask->maskPath();
                    if (outline.pointCount() >= 2)
                        m_maskBounds = outline.boundingBox();
                }
            }
        }
        setDepth(ShadowDepth);
    }
    Stroke::prepareResources(panel);
}

void MouthShadow::render(RenderBuffer *)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    const std::shared_ptr<ContentLayer> content = contentLayer();
    const std::shared_ptr<Sprite> photo = content ? content->primaryPhoto() : nullptr;
    if (!device || !device->shaders() || !photo || !photo->isActive() || !meshing()
        || !meshing()->hasGeometry()) {
        return;
    }
    // The device is shared, so its colour is put back after the draw.
    const Color4ub former = device->color();
    device->setColor(brushColor());
    device->setPendingBlend(BlendAlpha);
    device->setPendingDepthStencil(DepthTestWrite);
    device->setViewMatrix(worldMatrix());
    Meshing::bindSharedBuffers();
    const int points = path()->pointCount();
    if (points > 1) {
        StrokeDrawParameters parameters = drawParameters();
        parameters.shadowBounds = m_maskBounds.valid ? m_maskBounds : localBounds();
        // The whole ribbon: every segment's curve samples, two vertices each.
        const int segments = path()->isClosed() ? points : points - 1;
        // An open path of 5 points with 8 subdivisions draws 4 * 8 * 2 = 64 vertices.
        device->shaders()->drawMouthShadow(parameters, meshing()->primitiveMode(),
                                           meshing()->vertexBase(),
                                           segments * parameters.subdivisionCount * 2);
    }
    device->setColor(former);
}

void MouthShadow::drawForPicking(quint32)
{
}

} // namespace LibVellum
