#include "scene/SVGTemplateParser.h"

#include "scene/AABB.h"
#include "scene/Meshing.h"
#include "scene/Stroke.h"
#include "scene/SvgDocumentReader.h"

namespace LibVellum {

namespace {

// Longer ids are cut to this many characters.
constexpr qsizetype ToothTagLength = 23;

// The start and end of every cubic segment; consecutive points that are equal up to float
// precision count once.
QList<Vector2> anchorsOf(const QList<Vector2> &cubicPoints)
{
    QList<Vector2> anchors;
    Vector2 last(-999.0f, -999.0f);
    for (qsizetype i = 0; i < cubicPoints.size(); i += 3) {
        const Vector2 &point = cubicPoints.at(i);
        if (Vector2::fuzzyEquals(last, point))
            continue;
        anchors.append(point);
        last = point;
    }
    return anchors;
}

std::shared_ptr<Stroke> strokeFor(const SvgShapePath &shapePath)
{
    auto stroke = std::make_shared<Stroke>(Meshing::CMRSplineMeshing);
    Path &path = *stroke->path();
    for (const Vector2 &anchor : anchorsOf(shapePath.cubicPoints))
        path.append(anchor);
    path.closeIfEndsMeet();
    path.touch();
    stroke->updateGeometry();
    stroke->setUserTag(shapePath.id.left(ToothTagLength));
    stroke->invalidate();
    stroke->setToothParameters(path.boundingBox());
    stroke->updateGeometry();
    return stroke;
}

} // namespace

SVGTemplateParser::SVGTemplateParser(QObject *parent)
    : QObject(parent)
{
}

QList<std::shared_ptr<Stroke>> SVGTemplateParser::parse(const QString &svgText, AABB &bounds) const
{
    const SvgDocument document = SvgDocumentReader::read(svgText);
    // The image's box: its centre is the template's middle, which the strokes' points are
    // taken about.
    bounds.offset = Vector2(float(document.size.width() * 0.5),
                            float(document.size.height() * 0.5));
    bounds.center = bounds.offset;

    QList<std::shared_ptr<Stroke>> strokes;
    strokes.reserve(document.paths.size());
    for (const SvgShapePath &shapePath : document.paths)
        strokes.append(strokeFor(shapePath));
    return strokes;
}

} // namespace LibVellum
