#include "controllers/CalibrationWizardSteps.h"
#include "documents/FaceFeature.h"

#include <QJsonArray>
#include <QTest>

class TestCalibrationWizardSteps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void steps_data();
    void steps();
};

void TestCalibrationWizardSteps::steps_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("canSkip");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<QPoint>("last");

    QTest::newRow("jaw") << 0 << int(FaceFeature::Jawline) << true << "Define jaw contour" << 17
                         << QPoint(20, 0) << QPoint(2970, 115);
    // The right eye's text goes with the left_eye type, and the other way round.
    QTest::newRow("right eye") << 1 << int(FaceFeature::LeftEye) << true << "Define right eye contour" << 6
                               << QPoint(0, 110) << QPoint(140, 180);
    QTest::newRow("left eye") << 2 << int(FaceFeature::RightEye) << true << "Define left eye contour" << 6
                              << QPoint(0, 115) << QPoint(180, 165);
    QTest::newRow("outer lip") << 3 << int(FaceFeature::MouthOuter) << false << "Define outer lip contour"
                               << 12 << QPoint(0, 170) << QPoint(210, 375);
}

void TestCalibrationWizardSteps::steps()
{
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(bool, canSkip);
    QFETCH(QString, text);
    QFETCH(int, pointCount);
    QFETCH(QPoint, first);
    QFETCH(QPoint, last);

    QCOMPARE(calibrationWizardSteps.size(), 4);
    const QJsonObject step = calibrationWizardSteps.at(index);
    QCOMPARE(step.value(QStringLiteral("index")).toInt(-1), index);
    QCOMPARE(step.value(QStringLiteral("type")).toInt(-1), type);
    QVERIFY(step.value(QStringLiteral("canSkip")).isBool());
    QCOMPARE(step.value(QStringLiteral("canSkip")).toBool(), canSkip);
    QCOMPARE(step.value(QStringLiteral("text")).toString(), text);

    const QJsonArray points = step.value(QStringLiteral("points")).toArray();
    QCOMPARE(points.size(), pointCount);
    const auto pointAt = [&](qsizetype i) {
        const QJsonArray pair = points.at(i).toArray();
        return pair.size() == 2 && pair.at(0).isDouble() && pair.at(1).isDouble()
            ? QPoint(pair.at(0).toInt(-1), pair.at(1).toInt(-1))
            : QPoint(-1, -1);
    };
    QCOMPARE(pointAt(0), first);
    QCOMPARE(pointAt(points.size() - 1), last);
    // Every point is a pair of whole numbers inside the 6000 x 4000 reference frame.
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPoint point = pointAt(i);
        QVERIFY2(point.x() >= 0 && point.x() < 6000 && point.y() >= 0 && point.y() < 4000,
                 qPrintable(QString::number(i)));
    }
}

QTEST_GUILESS_MAIN(TestCalibrationWizardSteps)
#include "tst_calibrationwizardsteps.moc"
