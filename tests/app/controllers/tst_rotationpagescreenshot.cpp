#include "../../qml/WindowStyle.h"
#include "DesignPageFixture.h"
#include "ViewControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMRotationCalibrationController.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

using designpagetest::DesignPage;
using viewcontrollertest::near;
using viewcontrollertest::countNear;

namespace {

constexpr QSize PageSize(1280, 800);
// The shared header bar is a tool bar in the window's primary colour.
const QColor HeaderColour(0x39, 0x39, 0x39);
// A point of the bar that no control covers, between the page's own controls and its next button.
constexpr QPoint HeaderPoint(700, 20);
const QColor FrontalColour(150, 100, 80);
const QColor OutlineColour(64, 224, 208);
// The lower half of the photo, left of the jaw outline, which starts at the photo's centre.
constexpr QPoint PhotoPoint(250, 650);

} // namespace

// The face setup page as the program shows it: the page document with its own controller and
// canvas in an OpenGL window, on a new case without landmarks, so that the wizard runs; then
// the wizard walked to its end by mouse.
class TestRotationPageScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wizardShowsTheJawOutline_data();
    void wizardShowsTheJawOutline();
    void acceptingEveryStepBringsBackTheRotationPanel();

private:
    QQuickItem *child(const char *name) const;
    void grab(const QString &name);

    DesignPage m_page;
    std::unique_ptr<QQuickItem> m_pageItem;
    GMRotationCalibrationController *m_controller = nullptr;
    QImage m_frame;
};

void TestRotationPageScreenshot::initTestCase()
{
    prepareControlsWindow();
    gmRegisterQmlTypes();
    QVERIFY(m_page.open());
    QVERIFY(m_page.startCase());
    m_page.activeCase()->setFrontalFaceData(FaceData());
    // The fixture's own canvas stays behind the page; the page brings its own.
    m_page.canvas()->setVisible(false);

    CanvasWindow &window = m_page.window();
    QQmlEngine *engine = window.view()->engine();
    engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), m_page.application());
    engine->rootContext()->setContextProperty(QStringLiteral("DocumentController"), m_page.documents());
    engine->rootContext()->setContextProperty(QStringLiteral("VellumEngine"), window.engine());
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/RotationCalibrationPage.qml")));
    m_pageItem.reset(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(m_pageItem, qPrintable(component.errorString()));
    window.view()->resize(PageSize);
    window.rootItem()->setSize(QSizeF(PageSize));
    m_pageItem->setParentItem(window.rootItem());
    m_pageItem->setSize(QSizeF(PageSize));

    m_controller = m_pageItem->property("controller").value<GMRotationCalibrationController *>();
    QVERIFY(m_controller);
    // The page takes its scene a moment after the canvas is ready.
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->wizardActive(), 10000);
    grab(QStringLiteral("glimora-rotationpage-wizard.png"));
}

void TestRotationPageScreenshot::cleanupTestCase()
{
    m_pageItem.reset();
    QVERIFY(m_page.endCase());
    m_page.close();
}

QQuickItem *TestRotationPageScreenshot::child(const char *name) const
{
    return m_pageItem->findChild<QQuickItem *>(QLatin1String(name));
}

void TestRotationPageScreenshot::grab(const QString &name)
{
    // The selected outline's highlight moves every frame, so the frames never settle: the frame
    // is taken once the photo's tiles have come in.
    const CanvasWindow &window = m_page.window();
    QVERIFY(QTest::qWaitFor(
        [this, &window] {
            m_frame = window.frame().scaled(PageSize);
            return near(m_frame.pixelColor(PhotoPoint), FrontalColour);
        },
        10000));
    const QString saved = QDir::temp().filePath(name);
    m_frame.save(saved);
    qInfo() << "face setup page grabbed to" << saved;
}

void TestRotationPageScreenshot::wizardShowsTheJawOutline_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("header bar") << HeaderPoint << HeaderColour;
    QTest::newRow("frontal photo") << PhotoPoint << FrontalColour;
    QTest::newRow("bottom panel") << QPoint(100, 760) << QColor(0xf2, 0xf2, 0xf2);
}

void TestRotationPageScreenshot::wizardShowsTheJawOutline()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_frame.pixelColor(point);
    QVERIFY2(near(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
    // The jaw template is drawn in the outline colour on the canvas.
    QVERIFY(countNear(m_frame, QRect(0, 56, PageSize.width(), 640), OutlineColour) > 100);
    QVERIFY(child("wizardPanel")->isVisible());
    QVERIFY(!child("rotationPanel")->isVisible());
    QVERIFY(!child("nextButton")->isEnabled());
}

void TestRotationPageScreenshot::acceptingEveryStepBringsBackTheRotationPanel()
{
    QQuickItem *accept = child("acceptStepButton");
    QVERIFY(accept);
    for (int step = 0; step < 4; ++step) {
        QCOMPARE(m_controller->currentWizardStep().value(QStringLiteral("index")).toInt(), step);
        const QPointF centre = accept->mapToScene(QPointF(accept->width() / 2, accept->height() / 2));
        QTest::mouseClick(m_page.window().view(), Qt::LeftButton, {}, centre.toPoint());
    }
    QVERIFY(!m_controller->wizardActive());
    QVERIFY(child("rotationPanel")->isVisible());
    QVERIFY(child("nextButton")->isEnabled());
    grab(QStringLiteral("glimora-rotationpage-levelled.png"));
    // All four fitted outlines stay drawn.
    QVERIFY(countNear(m_frame, QRect(0, 56, PageSize.width(), 640), OutlineColour) > 200);
}

QTEST_MAIN(TestRotationPageScreenshot)
#include "tst_rotationpagescreenshot.moc"
