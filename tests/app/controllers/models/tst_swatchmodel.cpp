/*
 * Fixes the palette of 28 swatches, six greys at 0 to 5 and 22 hues at 6 to 27, and the search
 * from a colour name back to its index. Both directions use lower case "#rrggbb" text, so what
 * get() returns can be handed to indexOfColor().
 */
#include "controllers/models/SwatchModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QTest>

class TestSwatchModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coloursInOrder();
    void indexOfColor_data();
    void indexOfColor();
};

void TestSwatchModel::coloursInOrder()
{
    SwatchModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.count(), 28);

    const QStringList greys{"#ffffff", "#cccccc", "#999999", "#666666", "#333333", "#000000"};
    for (int i = 0; i < greys.size(); ++i)
        QCOMPARE(model.get(i).toString(), greys.at(i));

    // Then hues in steps of 1/23 of the wheel, strongly saturated, at half lightness.
    for (int i = 6; i < 28; ++i) {
        const QColor colour(model.get(i).toString());
        QCOMPARE(model.get(i).toString(), colour.name());
        // Index 6 is expected at 360 / 23, about 15.7 degrees, and index 27 at about 344.3. The
        // margins here and below are needed because the name holds 8 bits per channel and hslHue()
        // gives whole degrees.
        QVERIFY2(qAbs(colour.hslHue() - (i - 5) * 360.0 / 23.0) <= 1.0, qPrintable(colour.name()));
        QVERIFY2(colour.hslSaturationF() > 0.85, qPrintable(colour.name()));
        QVERIFY2(qAbs(colour.lightnessF() - 0.5) < 0.01, qPrintable(colour.name()));
    }
    QCOMPARE(model.get(6).toString(), QColor::fromHslF(1.0f / 23.0f, 0.9f, 0.5f).name());
    QCOMPARE(model.get(27).toString(), QColor::fromHslF(22.0f / 23.0f, 0.9f, 0.5f).name());
}

void TestSwatchModel::indexOfColor_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("index");

    QTest::newRow("white") << "#ffffff" << 0;
    QTest::newRow("black") << "#000000" << 5;
    QTest::newRow("last hue") << QColor::fromHslF(22.0f / 23.0f, 0.9f, 0.5f).name() << 27;
    // The search compares text and not colours, so the same white in capitals is not found and
    // gives -1.
    QTest::newRow("upper case is another name") << "#FFFFFF" << -1;
    QTest::newRow("not a swatch") << "#123456" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestSwatchModel::indexOfColor()
{
    QFETCH(QString, colour);
    QFETCH(int, index);

    const SwatchModel model;
    QCOMPARE(model.indexOfColor(colour), index);
}

QTEST_GUILESS_MAIN(TestSwatchModel)
#include "tst_swatchmodel.moc"
