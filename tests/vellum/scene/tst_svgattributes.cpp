/*
 * Runs the parsers for SVG transform lists and SVG lengths over tables of strings and compares
 * what comes back with expected values. Each _data function fills a table, and Qt Test calls the
 * function of the matching name once per row, where QFETCH reads the columns by name. Both parsers
 * return an optional, so rejected text shows up as an empty result and not as a default value. The
 * rows share no state, so their order does not matter.
 */
#include "scene/SvgLength.h"
#include "scene/SvgTransformParser.h"

#include <QPointF>
#include <QTest>
#include <QTransform>

#include <optional>

using LibVellum::SvgLength;
using LibVellum::SvgTransformParser;

class TestSvgAttributes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transform_data();
    void transform();
    void malformedTransform_data();
    void malformedTransform();
    void length_data();
    void length();
};

void TestSvgAttributes::transform_data()
{
    QTest::addColumn<QString>("text");
    // Where (0, 0), (1, 0) and (0, 1) go, which fixes an affine transform.
    QTest::addColumn<QPointF>("origin");
    // Three points are enough because an affine map has six unknowns and each point settles two of
    // them.
    QTest::addColumn<QPointF>("unitX");
    QTest::addColumn<QPointF>("unitY");

    QTest::newRow("empty") << "" << QPointF(0, 0) << QPointF(1, 0) << QPointF(0, 1);
    QTest::newRow("whitespace only") << " \n" << QPointF(0, 0) << QPointF(1, 0) << QPointF(0, 1);
    QTest::newRow("translate x only") << "translate(10)" << QPointF(10, 0) << QPointF(11, 0)
                                      << QPointF(10, 1);
    QTest::newRow("translate") << "translate(10 20)" << QPointF(10, 20) << QPointF(11, 20)
                               << QPointF(10, 21);
    QTest::newRow("uniform scale") << "scale(2)" << QPointF(0, 0) << QPointF(2, 0)
                                   << QPointF(0, 2);
    QTest::newRow("scale") << "scale(2,3)" << QPointF(0, 0) << QPointF(2, 0) << QPointF(0, 3);
    // y points down: a positive angle turns x towards y.
    QTest::newRow("rotate") << "rotate(90)" << QPointF(0, 0) << QPointF(0, 1) << QPointF(-1, 0);
    // The same as moving (10, 10) to the origin, turning, and moving back: (0, 0) becomes (-10,
    // -10), turns to (10, -10) and ends at (20, 0).
    QTest::newRow("rotate about a point") << "rotate(90 10 10)" << QPointF(20, 0)
                                          << QPointF(20, 1) << QPointF(19, 0);
    // x grows by y times the tangent of the angle, so at 45 degrees (0, 1) moves to (1, 1) while
    // (1, 0) stays put.
    QTest::newRow("skewX") << "skewX(45)" << QPointF(0, 0) << QPointF(1, 0) << QPointF(1, 1);
    QTest::newRow("skewY") << "skewY(45)" << QPointF(0, 0) << QPointF(1, 1) << QPointF(0, 1);
    // The six numbers fill the matrix column by column: x' = 1x + 3y + 5 and y' = 2x + 4y + 6, so
    // (1, 0) goes to (6, 8).
    QTest::newRow("matrix") << "matrix(1 2 3 4 5 6)" << QPointF(5, 6) << QPointF(6, 8)
                            << QPointF(8, 10);
    // The rightmost function applies first.
    QTest::newRow("translate then scale") << "translate(10,0) scale(2)" << QPointF(10, 0)
                                          << QPointF(12, 0) << QPointF(10, 2);
    QTest::newRow("scale then translate") << "scale(2) translate(10,0)" << QPointF(20, 0)
                                          << QPointF(22, 0) << QPointF(20, 2);
    // A sign or a second decimal point starts a new number, so these read as 1 and -2, then .5 and
    // .5.
    QTest::newRow("compact with commas") << "translate(1-2),scale(.5.5)" << QPointF(1, -2)
                                         << QPointF(1.5, -2) << QPointF(1, -1.5);
    QTest::newRow("space before parenthesis") << " translate (3, 4) " << QPointF(3, 4)
                                              << QPointF(4, 4) << QPointF(3, 5);
}

void TestSvgAttributes::transform()
{
    QFETCH(QString, text);
    QFETCH(QPointF, origin);
    QFETCH(QPointF, unitX);
    QFETCH(QPointF, unitY);

    const std::optional<QTransform> transform = SvgTransformParser::parse(text);

    // Must come before the comparisons, which dereference the optional. Empty text has to pass
    // here too: it parses to the identity, not to a failure.
    QVERIFY(transform);
    QCOMPARE(transform->map(QPointF(0, 0)), origin);
    QCOMPARE(transform->map(QPointF(1, 0)), unitX);
    QCOMPARE(transform->map(QPointF(0, 1)), unitY);
}

void TestSvgAttributes::malformedTransform_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("unknown function") << "shear(1)";
    QTest::newRow("no parenthesis") << "translate 1 2";
    QTest::newRow("unclosed") << "translate(1 2";
    QTest::newRow("no arguments") << "scale()";
    QTest::newRow("rotate with two arguments") << "rotate(1 2)";
    QTest::newRow("matrix too short") << "matrix(1 2 3)";
    QTest::newRow("too many arguments") << "translate(1 2 3)";
    // One comma may separate two arguments, but a second one leaves a gap that is not read as
    // zero.
    QTest::newRow("empty argument") << "translate(1,,2)";
    QTest::newRow("trailing garbage") << "translate(1) x";
    // The largest double is about 1.8e308, so this number cannot be represented and fails the
    // whole list.
    QTest::newRow("number out of range") << "scale(1e999)";
}

void TestSvgAttributes::malformedTransform()
{
    QFETCH(QString, text);

    QVERIFY(!SvgTransformParser::parse(text));
}

void TestSvgAttributes::length_data()
{
    QTest::addColumn<QString>("text");
    // An empty optional marks text that has to be rejected. The rows spell out the type because a
    // plain 10 would be stored as an int and not match the column.
    QTest::addColumn<std::optional<double>>("pixels");

    QTest::newRow("no unit") << "10" << std::optional<double>(10);
    QTest::newRow("px") << "10px" << std::optional<double>(10);
    // This row and the four after it all describe one inch, which is 96 pixels: 2.54cm, 25.4mm,
    // 72pt or 6pc.
    QTest::newRow("in") << "1in" << std::optional<double>(96);
    QTest::newRow("cm") << "2.54cm" << std::optional<double>(96);
    QTest::newRow("mm") << "25.4mm" << std::optional<double>(96);
    QTest::newRow("pt") << "72pt" << std::optional<double>(96);
    QTest::newRow("pc") << "6pc" << std::optional<double>(96);
    QTest::newRow("exponent") << "1e2px" << std::optional<double>(100);
    QTest::newRow("negative") << "-4" << std::optional<double>(-4);
    QTest::newRow("surrounding whitespace") << " 5 " << std::optional<double>(5);
    // Percentages and em depend on a viewport or a font size, and toPixels is given the text
    // alone, so both yield no value.
    QTest::newRow("percent") << "50%" << std::optional<double>();
    QTest::newRow("em") << "1em" << std::optional<double>();
    QTest::newRow("unknown unit") << "3furlongs" << std::optional<double>();
    QTest::newRow("space before unit") << "10 px" << std::optional<double>();
    QTest::newRow("unit only") << "px" << std::optional<double>();
    QTest::newRow("empty") << "" << std::optional<double>();
}

void TestSvgAttributes::length()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, pixels);

    const std::optional<double> actual = SvgLength::toPixels(text);

    // Once both sides agree on having a value, testing one of them is enough to dereference both.
    QCOMPARE(actual.has_value(), pixels.has_value());
    // Comparing the plain doubles uses QCOMPARE's approximate comparison, which absorbs rounding
    // in conversions such as 2.54cm. Comparing the optionals themselves would demand exact
    // equality.
    if (pixels)
        QCOMPARE(*actual, *pixels);
}

QTEST_APPLESS_MAIN(TestSvgAttributes)

#include "tst_svgattributes.moc"
