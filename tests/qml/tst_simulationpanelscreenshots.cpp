#include "EditorPageTypes.h"
#include "ScreenshotView.h"
#include "WindowStyle.h"

#include <QTest>

namespace {

const QColor sceneBackground(0x10, 0x10, 0x10);
const QColor accent(0x7b, 0xd1, 0xe5);
const QColor themeBackground(0x39, 0x39, 0x39);
const QColor groove(0xbd, 0xbe, 0xbf);
const QColor chipBorder(0x80, 0x80, 0x80);
// The scene under the dialogs' grey overlay at half opacity.
const QColor dimmedScene((0x10 + 0x80) / 2, (0x10 + 0x80) / 2, (0x10 + 0x80) / 2);

} // namespace

// The simulation panel, the material picker, the colour chips and the refusal dialog as drawn
// by OpenGL, checked at points placed from the items' own geometry.
class TestSimulationPanelScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panelsAreDrawnInTheirColours_data();
    void panelsAreDrawnInTheirColours();
    void refusalDialog();

private:
    ScreenshotView m_view;
};

void TestSimulationPanelScreenshots::initTestCase()
{
    prepareControlsWindow();
    registerEditorPageTypes();
    QVERIFY(m_view.show(QUrl(QStringLiteral("qrc:/screenshots/SimulationPanelScene.qml"))));
}

void TestSimulationPanelScreenshots::panelsAreDrawnInTheirColours_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QPointF>("fraction");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("slider panel") << QByteArray("simulationPanel") << QPointF(0.5, 0.01) << themeBackground;
    // Whitening 30 of 100: the accent up to some 30 % of the groove, grey beyond.
    QTest::newRow("whitening value part") << QByteArray("whiteningSlider") << QPointF(0.15, 0.5) << accent;
    QTest::newRow("whitening rest") << QByteArray("whiteningSlider") << QPointF(0.85, 0.5) << groove;
    QTest::newRow("highlights full") << QByteArray("highlightsSlider") << QPointF(0.6, 0.5) << accent;
    QTest::newRow("material panel") << QByteArray("materials") << QPointF(0.9, 0.02) << themeBackground;
    QTest::newRow("white chip") << QByteArray("colorChip_0") << QPointF(0.5, 0.5) << QColor(Qt::white);
    QTest::newRow("black chip") << QByteArray("colorChip_5") << QPointF(0.5, 0.5) << QColor(Qt::black);
    // Chips are inset by 4; the selected one has a 3 wide accent border, the others a 1 wide grey one.
    QTest::newRow("selected chip border") << QByteArray("colorChip_5") << QPointF(5.5 / 40, 0.5) << accent;
    QTest::newRow("other chip border") << QByteArray("colorChip_4") << QPointF(4.25 / 40, 0.5) << chipBorder;
    QTest::newRow("between chips") << QByteArray("colorChip_4") << QPointF(1.5 / 40, 0.5) << sceneBackground;
}

void TestSimulationPanelScreenshots::panelsAreDrawnInTheirColours()
{
    QFETCH(QByteArray, item);
    QFETCH(QPointF, fraction);
    QFETCH(QColor, colour);

    const QPoint point = m_view.pointIn(QString::fromLatin1(item), fraction.x(), fraction.y());
    QVERIFY2(point.x() >= 0, item.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(m_view.grab().pixelColor(point), colour),
                              describeColour(point, m_view.grab().pixelColor(point), colour).constData(), 5000);
    m_view.grab().save(QStringLiteral("simulationpanel.png"));
}

// The refusal is the shared error dialog, centred over the dimmed scene.
void TestSimulationPanelScreenshots::refusalDialog()
{
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(m_view.view()->rootObject(), "openDialog", Q_RETURN_ARG(QVariant, opened)));
    auto *popup = opened.value<QObject *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(popup->property("userTitle").toString(), QStringLiteral("Simulation Not Available"));

    // Below the dialog the scene shows nothing but its background.
    const QPoint inside((1000 - 460) / 2 + 8, 350);
    const QPoint outside(500, (700 - 240) / 2 + 240 + 8);
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(m_view.grab().pixelColor(inside), themeBackground),
                              describeColour(inside, m_view.grab().pixelColor(inside), themeBackground).constData(), 5000);
    const QImage image = m_view.grab();
    image.save(QStringLiteral("simulationrefusal.png"));
    QVERIFY2(nearColour(image.pixelColor(outside), dimmedScene),
             describeColour(outside, image.pixelColor(outside), dimmedScene).constData());
}

QTEST_MAIN(TestSimulationPanelScreenshots)

#include "tst_simulationpanelscreenshots.moc"
