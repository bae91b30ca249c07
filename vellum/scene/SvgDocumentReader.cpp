/*
 * Walks the SVG text once as a stream of XML tokens and collects the shapes' subpaths in image
 * pixels. The first start tag must be the root, whose viewport supplies the bottom entry of a
 * transform stack. Elements read after it push their own transform combined with their parent's,
 * and end tags pop it again. Outlines arrive in user units and are mapped through the top of the
 * stack. The image size is worked out last, because it may depend on the points collected.
 */
#include "scene/SvgDocumentReader.h"

#include "render/VellumLogging.h"
#include "scene/SvgLength.h"
#include "scene/SvgNumberScanner.h"
#include "scene/SvgShapeOutline.h"
#include "scene/SvgTransformParser.h"

#include <QRectF>
#include <QTransform>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace LibVellum {

namespace {

constexpr QLatin1StringView SvgNamespace("http://www.w3.org/2000/svg");

// A character outside Latin-1 becomes one '?', a surrogate pair included.
QString narrowedToLatin1(const QString &text)
{
    QString narrowed;
    narrowed.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0xff) {
            narrowed.append(c);
            continue;
        }
        narrowed.append(u'?');
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return narrowed;
}

// An element in no namespace counts as SVG, so a document without an xmlns declaration is still
// read.
bool isSvgElement(const QXmlStreamReader &xml)
{
    return xml.namespaceUri().isEmpty() || xml.namespaceUri() == SvgNamespace;
}

// Zero and negative lengths count as missing, like "100%", so the callers fall back to the view
// box and never scale by zero.
std::optional<double> positiveLength(QStringView text)
{
    const std::optional<double> pixels = SvgLength::toPixels(text);
    return pixels && *pixels > 0.0 ? pixels : std::nullopt;
}

// Four numbers, the last two positive; anything else counts as no view box.
std::optional<QRectF> viewBoxOf(QStringView text)
{
    SvgNumberScanner scanner(text);
    double values[4] = {};
    scanner.skipWhitespace();
    for (double &value : values) {
        if (!scanner.readNumber(value))
            return std::nullopt;
        scanner.skipSeparator();
    }
    // The sizes must be positive because mapping() divides by them. The separator skipped after
    // the last number means that "0 0 10 10," is still accepted.
    if (!scanner.atEnd() || values[2] <= 0.0 || values[3] <= 0.0)
        return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

// The root element's sizes and the mapping of its user units onto image pixels.
struct Viewport
{
    std::optional<double> width;
    std::optional<double> height;
    std::optional<QRectF> viewBox;

    explicit Viewport(const QXmlStreamAttributes &attributes)
        : width(positiveLength(attributes.value("width"_L1)))
        , height(positiveLength(attributes.value("height"_L1)))
        , viewBox(viewBoxOf(attributes.value("viewBox"_L1)))
    {
    }

    // The view box scaled uniformly to fit the image and centred in it.
    QTransform mapping() const
    {
        // Without a view box one user unit is one pixel.
        if (!viewBox)
            return QTransform();
        const QRectF box = *viewBox;
        const double w = width.value_or(box.width());
        const double h = height.value_or(box.height());
        // The smaller ratio lets both directions fit. An image of 200 by 100 with the view box "0
        // 0 50 50" has ratios 4 and 2, so the scale is 2 and the drawing is 100 wide. Half of the
        // 100 pixels left over shifts it right by 50, and (0, 0) lands on (50, 0).
        const double scale = std::min(w / box.width(), h / box.height());
        return QTransform(scale, 0.0, 0.0, scale,
                          (w - box.width() * scale) / 2.0 - box.x() * scale,
                          (h - box.height() * scale) / 2.0 - box.y() * scale);
    }

    // Missing sizes come from the view box, else from the extent of the points drawn.
    QSizeF size(const QList<SvgShapePath> &paths) const
    {
        QSizeF fallback;
        // This is the same fallback as in mapping(), taken per side: a width of 200 with a 50 by
        // 50 view box and no height gives 200 by 50.
        if (viewBox) {
            fallback = viewBox->size();
        } else if (!width || !height) {
            fallback = extentOf(paths);
        }
        return QSizeF(width.value_or(fallback.width()), height.value_or(fallback.height()));
    }

    // Control points count too, so the extent can be larger than the curves themselves. Only the
    // span matters, not the position: x from 10 to 30 gives a width of 20.
    static QSizeF extentOf(const QList<SvgShapePath> &paths)
    {
        bool any = false;
        Vector2 lo;
        Vector2 hi;
        for (const SvgShapePath &path : paths) {
            for (const Vector2 &p : path.cubicPoints) {
                if (!any) {
                    lo = hi = p;
                    any = true;
                }
                Vector2::min(lo, p, lo);
                Vector2::max(hi, p, hi);
            }
        }
        // The subtraction is done in double because two floats near opposite ends of their range
        // would overflow.
        return QSizeF(double(hi.x) - double(lo.x), double(hi.y) - double(lo.y));
    }
};

QTransform localTransform(const QXmlStreamAttributes &attributes)
{
    const QStringView text = attributes.value("transform"_L1);
    const std::optional<QTransform> transform = SvgTransformParser::parse(text);
    // A missing attribute parses as an empty list and gives the identity without this message. A
    // malformed one loses only this element's own transform; those of its ancestors still apply.
    if (!transform)
        qCDebug(lcVellum) << "SVG transform ignored:" << text;
    return transform.value_or(QTransform());
}

// A NaN fails the comparison as well, so it is rejected together with infinities and values too
// large.
bool fitsFloat(double value)
{
    return std::abs(value) <= double(std::numeric_limits<float>::max());
}

// Maps each subpath to image pixels; one that leaves the range of float is dropped.
void appendPaths(QList<SvgShapePath> &paths, const QString &id,
                 const QList<SvgCubicPathBuilder::Subpath> &subpaths, const QTransform &toImage)
{
    for (const SvgCubicPathBuilder::Subpath &subpath : subpaths) {
        // An element with several subpaths gives several entries that share its id.
        SvgShapePath path{id, {}};
        path.cubicPoints.reserve(subpath.size());
        for (const QPointF &point : subpath) {
            const QPointF mapped = toImage.map(point);
            if (!fitsFloat(mapped.x()) || !fitsFloat(mapped.y()))
                break;
            path.cubicPoints.append(Vector2(float(mapped.x()), float(mapped.y())));
        }
        // After the early break the counts differ. The whole subpath goes, since a shortened list
        // could end in the middle of a segment.
        if (path.cubicPoints.size() == subpath.size())
            paths.append(path);
    }
}

} // namespace

SvgDocument SvgDocumentReader::read(const QString &svgText)
{
    QXmlStreamReader xml(narrowedToLatin1(svgText));
    SvgDocument document;
    // Empty until the root element has been read, which is also how the loop tells the root from
    // its descendants.
    std::optional<Viewport> viewport;
    // The mapping of each open element's user units onto image pixels.
    QList<QTransform> toImage;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Popping the root's entry empties the stack, and that marks the root as closed.
            if (!toImage.isEmpty())
                toImage.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (!viewport) {
            if (xml.name() != u"svg" || !isSvgElement(xml)) {
                qCDebug(lcVellum) << "Not an SVG document, root element" << xml.name();
                return {};
            }
            viewport.emplace(attributes);
            // QTransform applies the left factor first: the root's own transform works in user
            // units, then the view box is mapped to pixels.
            toImage.append(localTransform(attributes) * viewport->mapping());
            continue;
        }
        // Elements after the root are malformed XML; the reader reports that next.
        if (toImage.isEmpty())
            break;
        if (xml.name() == u"defs") {
            // This also consumes the end tag of defs, so nothing may be pushed for it or the stack
            // would lose its balance.
            xml.skipCurrentElement();
            continue;
        }
        // Pushed for shapes and other elements alike, because the end tag of each pops one entry.
        // This is also how a group hands its transform down.
        toImage.append(localTransform(attributes) * toImage.last());
        if (isSvgElement(xml) && SvgShapeOutline::isShape(xml.name())) {
            appendPaths(document.paths, attributes.value("id"_L1).toString(),
                        SvgShapeOutline::of(xml.name(), attributes), toImage.last());
        }
    }
    if (xml.hasError()) {
        qCDebug(lcVellum) << "SVG read stopped after" << document.paths.size()
                          << "paths:" << xml.errorString();
    }
    // Without any start tag there is no viewport, and the size stays 0 by 0.
    if (viewport)
        document.size = viewport->size(document.paths);
    return document;
}

} // namespace LibVellum
