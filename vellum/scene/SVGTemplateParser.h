#pragma once

#include <QList>
#include <QObject>

#include <memory>

struct AABB;

namespace LibVellum {

class Stroke;

// Turns a smile template, an SVG image with one path per tooth whose id is the tooth number,
// into unplaced tooth strokes: one spline stroke per subpath through its curve anchors, closed
// when its ends meet, tagged with the path's id. Holds no state; make one per parse.
class SVGTemplateParser : public QObject
{
    Q_OBJECT

public:
    explicit SVGTemplateParser(QObject *parent = nullptr);

    // The strokes in document order, in the image's pixels. bounds gets the image's box: its
    // centre (half the image size) and half the image size as its offset; its valid flag stays
    // as the caller set it. Text without paths gives no strokes.
    QList<std::shared_ptr<Stroke>> parse(const QString &svgText, AABB &bounds) const;
};

} // namespace LibVellum
