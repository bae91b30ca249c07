/*
 * Makes the parts that the benchmark designs have in common: textures from image paths, a
 * synthetic photo on disk, and a set of guides added to a content layer's guides layer.
 */
#include "DesignParts.h"

#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/ContentLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"

#include <QImage>

using namespace LibVellum;

namespace designparts {

std::shared_ptr<Texture2D> resourceTexture(const QString &path)
{
    return Texture2D::fromFileHiDpi(path, FilterLinear, WrapClampToEdge);
}

QString writePhoto(const QString &path, int hueShift, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Red and green step once every 8 pixels, and each channel wraps at 256. At x 80, y 160
        // with a shift of 64, red is 10 + 64 = 74, green 20 and blue (80 ^ 160) / 16 = 15.
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x / 8 + hueShift) & 0xff, (y / 8) & 0xff, ((x ^ y) / 16) & 0xff);
    }
    return image.save(path, "JPEG", 90) ? path : QString();
}

void addGuides(ContentLayer &content)
{
    const auto guides = content.guidesLayer();
    const auto handle = resourceTexture(QStringLiteral(":/Manip/moveHandle.png"));
    auto midline = std::make_shared<GuideLine>(GuideLine::Vertical);
    midline->setupHandles(handle);
    midline->setLabel(QStringLiteral("Midline"));
    guides->addGuide(midline, GuidesLayer::MidlineGuideKey);
    auto horizontal = std::make_shared<GuideLine>(GuideLine::Horizontal);
    horizontal->setupHandles(handle);
    horizontal->setLabel(QStringLiteral("Occlusal"));
    guides->addGuide(horizontal, GuidesLayer::HorizontalGuideKey);

    // The proportion guide is given the midline's element id, so the midline has to be created
    // first.
    auto proportion = std::make_shared<ProportionGuide>(midline->elementId());
    proportion->createParts(resourceTexture(QStringLiteral(":/Manip/curve_manip.png")),
                            resourceTexture(QStringLiteral(":/Manip/scale_cp.png")));
    guides->addGuide(proportion, GuidesLayer::ProportionGuideKey);
}

} // namespace designparts
