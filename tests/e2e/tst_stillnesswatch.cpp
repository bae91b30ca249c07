#include "StillnessWatch.h"

#include <QTest>

#include <cmath>

namespace {

// How often the end-to-end check reads the screen: a screenshot, then a short pause.
constexpr qint64 ReadingIntervalMs = 250;
constexpr qint64 MinimumMs = 2000;
// Longer than any row needs, even at a frame every two seconds.
constexpr qint64 GiveUpMs = 3600 * 1000;

// A view that moves by a share of its remaining way each frame, as the canvas's view eases,
// from its first frame once the input that moves it has been taken.
struct EasingView
{
    double from = 0;
    double to = 100;
    qint64 takenAtMs = 0;
    qint64 frameMs = 16;

    double at(qint64 ms) const
    {
        if (ms < takenAtMs)
            return from;
        const qint64 frames = (ms - takenAtMs) / frameMs + 1;
        return to + (from - to) * std::pow(14.0 / 15.0, double(frames));
    }
    // What the check reads: where the view stands, to the pixel.
    int reading(qint64 ms) const { return int(std::lround(at(ms))); }
};

} // namespace

class TestStillnessWatch : public QObject
{
    Q_OBJECT

private slots:
    void restsWithinAPixelOfTheEnd_data();
    void restsWithinAPixelOfTheEnd();
    void restsOnlyAfterTheMinimum_data();
    void restsOnlyAfterTheMinimum();
};

void TestStillnessWatch::restsWithinAPixelOfTheEnd_data()
{
    QTest::addColumn<qint64>("frameMs");
    QTest::addColumn<qint64>("takenAtMs");

    QTest::newRow("60 frames a second") << qint64(16) << qint64(0);
    QTest::newRow("5 frames a second") << qint64(200) << qint64(0);
    QTest::newRow("2 frames a second") << qint64(500) << qint64(0);
    QTest::newRow("a frame a second") << qint64(1000) << qint64(0);
    QTest::newRow("a frame every two seconds") << qint64(2000) << qint64(0);
    // The input is taken only after several readings of the view where it stood.
    QTest::newRow("taken 5 s late, 60 frames a second") << qint64(16) << qint64(5000);
    QTest::newRow("taken 5 s late, a frame a second") << qint64(1000) << qint64(5000);
}

void TestStillnessWatch::restsWithinAPixelOfTheEnd()
{
    QFETCH(qint64, frameMs);
    QFETCH(qint64, takenAtMs);

    const EasingView view{0, 100, takenAtMs, frameMs};
    StillnessWatch<int> watch(MinimumMs, view.reading(0));
    qint64 ms = 0;
    while (ms < GiveUpMs && !watch.takeReading(view.reading(ms), ms))
        ms += ReadingIntervalMs;
    QVERIFY2(ms < GiveUpMs, "never at rest");
    QVERIFY2(std::abs(view.to - view.at(ms)) < 1.0,
             qPrintable(QStringLiteral("at rest after %1 ms at %2, %3 pixels from the end")
                            .arg(ms)
                            .arg(view.at(ms))
                            .arg(view.to - view.at(ms))));
}

void TestStillnessWatch::restsOnlyAfterTheMinimum_data()
{
    // One reading every ReadingIntervalMs; -1 for no reading (another screen).
    QTest::addColumn<QList<int>>("readings");
    QTest::addColumn<std::optional<int>>("movedFrom");
    // The index of the reading found at rest, or -1 for none.
    QTest::addColumn<int>("restsAt");

    const QList<int> still(12, 7);
    // The first reading past the minimum.
    QTest::newRow("the same from the first") << still << std::optional<int>() << 9;
    QTest::newRow("still where it stood before the step") << still << std::optional<int>(7) << -1;
    QTest::newRow("no reading") << QList<int>(12, -1) << std::optional<int>() << -1;
    // The minimum counts again from the reading after the other screen.
    QTest::newRow("another screen in between")
        << QList<int>(7, 7) + QList<int>{-1} + QList<int>(11, 7) << std::optional<int>() << 8 + 9;
    // Moved once after staying the same for 1750 ms: it must then stay so for twice as long.
    QTest::newRow("moved after a long pause")
        << QList<int>(7, 1) + QList<int>(20, 2) << std::optional<int>() << 7 + 2 * 7 + 1;
}

void TestStillnessWatch::restsOnlyAfterTheMinimum()
{
    QFETCH(QList<int>, readings);
    QFETCH(std::optional<int>, movedFrom);
    QFETCH(int, restsAt);

    StillnessWatch<int> watch(MinimumMs, movedFrom);
    int rested = -1;
    for (int index = 0; index < readings.size() && rested < 0; ++index) {
        const int value = readings.at(index);
        if (watch.takeReading(value < 0 ? std::nullopt : std::optional<int>(value), index * ReadingIntervalMs))
            rested = index;
    }
    QCOMPARE(rested, restsAt);
}

QTEST_GUILESS_MAIN(TestStillnessWatch)
#include "tst_stillnesswatch.moc"
