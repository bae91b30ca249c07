#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <array>

// Small pictures the shader tests feed the GLSL programs, shared by the source-level tests and
// the device-level ones so both check the same arithmetic against the same texels.
namespace ShaderTestImages {

using Rgba = std::array<int, 4>;

// The side of the square target the shader tests draw into.
constexpr int TargetSize = 16;

// Colours that survive the trip through 8 bits exactly: 51, 102, 153.
constexpr Rgba Drawn{51, 102, 153, 255};
constexpr Rgba Blank{0, 0, 0, 0};

inline QImage image(int width, int height, Rgba rgba)
{
    QImage result(width, height, QImage::Format_RGBA8888);
    result.fill(QColor(rgba[0], rgba[1], rgba[2], rgba[3]));
    return result;
}

inline QImage texel(Rgba rgba)
{
    return image(1, 1, rgba);
}

inline void setTexel(QImage &target, int x, int y, Rgba rgba)
{
    target.setPixelColor(x, y, QColor(rgba[0], rgba[1], rgba[2], rgba[3]));
}

inline QImage coordinateTexture()
{
    // Each texel tells where it is: red = 16 x, green = 16 y.
    QImage result = image(TargetSize, TargetSize, Blank);
    for (int y = 0; y < TargetSize; ++y) {
        for (int x = 0; x < TargetSize; ++x)
            setTexel(result, x, y, {16 * x, 16 * y, 0, 255});
    }
    return result;
}

inline QImage selectionMask()
{
    // Red square over texels 4 .. 11 in both directions.
    QImage mask = image(TargetSize, TargetSize, Blank);
    for (int y = 4; y <= 11; ++y) {
        for (int x = 4; x <= 11; ++x)
            setTexel(mask, x, y, {255, 0, 0, 255});
    }
    return mask;
}

inline QImage edgeFadeSource()
{
    // Opaque everywhere but one transparent texel at (8, 7); the pass flips v, so it lands on
    // target pixel (8, 8).
    QImage source = image(TargetSize, TargetSize, {60, 120, 180, 255});
    setTexel(source, 8, 7, Blank);
    return source;
}

inline QImage smudgePicture()
{
    // Read at (across, along): texel (0, 1) lies at small across and large along.
    QImage picture = image(2, 2, Blank);
    setTexel(picture, 0, 0, {90, 90, 90, 0});
    setTexel(picture, 1, 0, {200, 10, 10, 255});
    setTexel(picture, 0, 1, {10, 200, 10, 255});
    setTexel(picture, 1, 1, {10, 10, 200, 255});
    return picture;
}

inline QImage smudgeMask()
{
    QImage mask = image(4, 1, Blank);
    setTexel(mask, 0, 0, {255, 255, 255, 40});
    setTexel(mask, 1, 0, {255, 255, 255, 80});
    setTexel(mask, 2, 0, {255, 255, 255, 160});
    setTexel(mask, 3, 0, {255, 255, 255, 240});
    return mask;
}

// The stripes texture the selection outline is drawn with, as the renderer loads it.
inline QImage stripesImage()
{
    return QImage(QStringLiteral(":/shaders/stripes.png")).convertToFormat(QImage::Format_RGBA8888);
}

} // namespace ShaderTestImages
