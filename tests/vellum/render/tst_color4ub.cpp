/*
 * Checks the equality of colours and their modulated() product, channel by channel. A table of
 * colour pairs feeds one test, which multiplies each pair in both orders and expects every channel
 * as a * b / 255 rounded down. The metatype declaration and the toString() specialisation stand
 * before the tests because the table columns and the failure messages rely on them.
 */
#include "scene/Color4ub.h"

#include <QTest>

using LibVellum::Color4ub;

Q_DECLARE_METATYPE(LibVellum::Color4ub)

namespace QTest {
// QCOMPARE prints a mismatch through this and frees the text with delete[], so the text has to
// come from qstrdup().
template<>
char *toString(const Color4ub &color)
{
    return qstrdup(QString::asprintf("(%d, %d, %d, %d)", color.r, color.g, color.b, color.a)
                       .toLatin1()
                       .constData());
}
} // namespace QTest

class TestColor4ub : public QObject
{
    Q_OBJECT

private slots:
    void equalityTakesEveryChannel();
    void modulateTruncates_data();
    void modulateTruncates();
};

void TestColor4ub::equalityTakesEveryChannel()
{
    const Color4ub base(10, 20, 30, 40);
    QVERIFY(base == Color4ub(10, 20, 30, 40));
    QVERIFY(base != Color4ub(11, 20, 30, 40));
    QVERIFY(base != Color4ub(10, 21, 30, 40));
    QVERIFY(base != Color4ub(10, 20, 31, 40));
    QVERIFY(base != Color4ub(10, 20, 30, 41));
    QVERIFY(Color4ub::Black != Color4ub::NoColor);
    QCOMPARE(Color4ub(), Color4ub::NoColor);
}

void TestColor4ub::modulateTruncates_data()
{
    QTest::addColumn<Color4ub>("color");
    QTest::addColumn<Color4ub>("other");
    QTest::addColumn<Color4ub>("expected");

    QTest::newRow("white keeps") << Color4ub(12, 34, 56, 78) << Color4ub::White
                                 << Color4ub(12, 34, 56, 78);
    QTest::newRow("no colour clears") << Color4ub(12, 34, 56, 78) << Color4ub::NoColor
                                      << Color4ub::NoColor;
    // Red is 128 * 128 / 255 = 64.25, kept as 64; alpha is 254 * 254 / 255 = 253.004, kept as 253.
    QTest::newRow("products") << Color4ub(128, 200, 255, 254) << Color4ub(128, 100, 1, 254)
                              << Color4ub(64, 78, 1, 253);
    // 2 * 200 / 255 = 1.57 and 100 * 254 / 255 = 99.6: rounding would give 2 and 100.
    QTest::newRow("fractions drop") << Color4ub(3, 2, 100, 250) << Color4ub(127, 200, 254, 253)
                                    << Color4ub(1, 1, 99, 248);
}

void TestColor4ub::modulateTruncates()
{
    QFETCH(Color4ub, color);
    QFETCH(Color4ub, other);
    QFETCH(Color4ub, expected);
    QCOMPARE(color.modulated(other), expected);
    // The product must not depend on which colour is the receiver.
    QCOMPARE(other.modulated(color), expected);
}

QTEST_GUILESS_MAIN(TestColor4ub)
#include "tst_color4ub.moc"
