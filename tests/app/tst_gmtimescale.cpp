/*
 * Checks how durations in milliseconds are scaled by two process-wide factors, one for intervals
 * and one for limits. While no limit factor is set, limits use the time factor. Since the factors
 * outlive a test, they are reset after each one.
 */
#include "GMTimeScale.h"

#include <QTest>

#include <limits>

class TestGMTimeScale : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void scaledIntervalsAndLimits_data();
    void scaledIntervalsAndLimits();
    void limitsFollowTheTimeScaleAgain();
};

void TestGMTimeScale::cleanup()
{
    // Runs after every test and every data row, so a row that leaves the limit factor alone finds
    // it unset.
    setGmTimeScale(1.0);
    setGmLimitScale(std::nullopt);
}

void TestGMTimeScale::scaledIntervalsAndLimits_data()
{
    QTest::addColumn<double>("timeScale");
    // Invalid while the limits follow the time scale.
    QTest::addColumn<QVariant>("limitScale");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("limit");

    const QVariant follows;
    const int longest = std::numeric_limits<int>::max();
    QTest::newRow("program") << 1.0 << follows << 5000 << 5000 << 5000;
    // With no limit factor of its own the limit shrinks too: 30000 × 0.01 = 300 for both.
    QTest::newRow("limits follow a shrunk time scale") << 0.01 << follows << 30000 << 300 << 300;
    QTest::newRow("limits keep their length") << 0.01 << QVariant(1.0) << 30000 << 300 << 30000;
    QTest::newRow("limits shrink alone") << 1.0 << QVariant(0.1) << 30000 << 30000 << 3000;
    QTest::newRow("limits stretch") << 1.0 << QVariant(12.0) << 5000 << 5000 << 60000;
    // 1000 × 0.0015 = 1.5 rounds up to 2; cutting off the fraction would give 1.
    QTest::newRow("rounded") << 0.001 << QVariant(0.0015) << 1000 << 1 << 2;
    QTest::newRow("never below a millisecond") << 0.0 << QVariant(0.0) << 5000 << 1 << 1;
    QTest::newRow("negative factor counts as zero") << 1.0 << QVariant(-3.0) << 5000 << 5000 << 1;
    // 3600000 × 1e9 is far above what an int holds, so the result stops at the largest int instead
    // of overflowing.
    QTest::newRow("beyond the longest interval") << 1e9 << QVariant(1e9) << 3600000 << longest << longest;
}

void TestGMTimeScale::scaledIntervalsAndLimits()
{
    QFETCH(double, timeScale);
    QFETCH(QVariant, limitScale);
    QFETCH(int, milliseconds);
    QFETCH(int, interval);
    QFETCH(int, limit);

    setGmTimeScale(timeScale);
    if (limitScale.isValid())
        setGmLimitScale(limitScale.toDouble());
    QCOMPARE(gmScaledInterval(milliseconds), interval);
    QCOMPARE(gmScaledLimit(milliseconds), limit);
}

void TestGMTimeScale::limitsFollowTheTimeScaleAgain()
{
    setGmLimitScale(1.0);
    setGmTimeScale(0.5);
    // The limit's own factor of 1.0 wins over the time factor of 0.5, so 1000 stays 1000.
    QCOMPARE(gmScaledLimit(1000), 1000);
    setGmLimitScale(std::nullopt);
    QCOMPARE(gmScaledLimit(1000), 500);
    // The time scale counts as it is when a limit is scaled.
    setGmTimeScale(0.25);
    QCOMPARE(gmScaledLimit(1000), 250);
}

QTEST_GUILESS_MAIN(TestGMTimeScale)
#include "tst_gmtimescale.moc"
