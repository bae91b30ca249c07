/*
 * Imports an SVG smile template through the view controller and compares the resulting strokes
 * with boxes worked out independently here. Each test gets a new design scene, controller and
 * analytics client, while the window, the canvas and the photos last for the whole run. The
 * expected boxes combine the template's drawn sizes with the proportion guide's sections and smile
 * curve as they stand at that moment, so the same calculation serves the import and the refit
 * after the guide moves. Other tests follow the undo stack, the analytics queue, the delayed
 * showing and the recognition of lower tooth numbers.
 */
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"

#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/GMViewControllerBase.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/RequiredImageType.h"

#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/UndoStack.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <optional>

using namespace LibVellum;

namespace {

constexpr QSize WindowSize(1000, 700);
const QString TemplateUrl = QStringLiteral("qrc:///templateimport/Smile/Wide/template.svg");
const QStringList TemplateTeeth = {"11", "21", "22", "16", "26", "13", "31", "41"};

// The template's own boxes (centre, half extent), as drawn in its 400 × 200 image.
struct DrawnTooth
{
    Vector2 center;
    Vector2 halfExtent;
};
// The tests that walk this map check just the teeth listed here. Tooth 11, for example, spans 184
// ± 14 by 60 ± 40, so x runs from 170 to 198 and y from 20 to 100. Tooth 13 has no width and is
// checked on its own.
const QMap<QString, DrawnTooth> DrawnTeeth = {
    {"11", {{184, 60}, {14, 40}}},   {"22", {{242, 62.5f}, {10, 32.5f}}}, {"16", {{80, 65}, {20, 25}}},
    {"26", {{320, 65}, {20, 25}}},   {"31", {{207.5f, 150}, {7.5f, 30}}}, {"41", {{192.5f, 150}, {7.5f, 30}}},
};
// Half of the 400 × 200 image, and so also its centre: subtracting it makes a drawn position
// relative to the middle of the template.
constexpr Vector2 TemplateHalfExtent(200, 100);

// The tolerance is a thousandth of the expected value, but at least 0.001: an expected 200 allows
// 0.2, an expected 0.5 allows 0.001. NaN on either side fails, since a comparison with NaN is
// false.
bool near(float actual, float expected)
{
    return std::abs(actual - expected) <= 1e-3f * std::max(1.0f, std::abs(expected));
}

bool near(const Vector2 &actual, const Vector2 &expected)
{
    return near(actual.x, expected.x) && near(actual.y, expected.y);
}

// What the fitting must give for a tooth: the box of its path in its own frame.
struct ExpectedBox
{
    Vector2 center;
    Vector2 halfExtent;
};

QByteArray describe(const QString &tag, const AABB &actual, const ExpectedBox &expected)
{
    return QStringLiteral("%1: centre (%2, %3) half (%4, %5), expected centre (%6, %7) half (%8, %9)")
        .arg(tag)
        .arg(actual.center.x).arg(actual.center.y).arg(actual.offset.x).arg(actual.offset.y)
        .arg(expected.center.x).arg(expected.center.y).arg(expected.halfExtent.x).arg(expected.halfExtent.y)
        .toUtf8();
}

// Catches the infinities and NaNs that a division by a zero width would leave in the path or the
// position. A path without points passes if the position is finite.
bool allPointsFinite(const Stroke &stroke)
{
    for (const Vector2 &point : stroke.path()->points()) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return false;
    }
    return std::isfinite(stroke.position().x) && std::isfinite(stroke.position().y);
}

} // namespace

// Importing a smile template into a design scene shown on a canvas in a real window: the teeth
// it adds in one step, their fit to the proportion guide, their layout without the guide, the
// delayed showing, and the refit when the guide moves.
class TestTemplateImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void importIsOneStepAndNamesTheTemplate();
    void unreadableTemplateChangesNothing();
    void lockedGuideFitsEveryTooth();
    void unlinkedGuideCentresTheTemplate();
    void hiddenImportIsShownLater();
    void movingTheGuideRefitsTheTeeth_data();
    void movingTheGuideRefitsTheTeeth();
    void lowerToothTag_data();
    void lowerToothTag();

private:
    std::shared_ptr<Scene> scene() const { return m_canvas->drawContext()->activeRenderPanel()->scene(); }
    std::shared_ptr<DesignLayer> designLayer() const;
    std::shared_ptr<ProportionGuide> guide() const;
    float midlineX() const;
    // The strokes of the design layer by tooth number.
    QMap<QString, std::shared_ptr<Stroke>> teeth() const;
    void importTemplate(bool visible = true);
    // The box the fitting gives a tooth of the template with the guide as it stands; the molars
    // move outwards by their half width before the fit, which is the drawn one at the import.
    ExpectedBox fittedBox(const QString &tag, std::optional<float> halfWidthBefore = {}) const;

    CaseScenePhotos m_case;
    CanvasWindow m_window;
    QPointer<VellumItem> m_canvas;
    GMApplicationController m_application;
    QNetworkAccessManager m_network;
    // Made with a pointer to m_network, which is declared earlier and so is destroyed later.
    std::unique_ptr<QMixpanel> m_analytics;
    std::unique_ptr<GMViewControllerBase> m_controller;
    QString m_frontal;
    QString m_retracted;
};

void TestTemplateImport::initTestCase()
{
    QVERIFY(m_case.create());
    m_frontal = m_case.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(2000, 1300), QColor(150, 100, 80));
    m_retracted = m_case.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), QColor(40, 60, 160));
    QVERIFY(!m_frontal.isEmpty() && !m_retracted.isEmpty());
    QVERIFY2(m_window.create(WindowSize), m_window.error());
    m_canvas = m_window.addCanvas(WindowSize);
    QVERIFY2(m_canvas, m_window.error());
    QVERIFY(CaseScenePhotos::registerHandleImages());
}

void TestTemplateImport::cleanupTestCase()
{
    // The canvas goes before the window that shows it; the QPointer then reads as null.
    delete m_canvas;
    QVERIFY(m_window.destroy());
}

void TestTemplateImport::init()
{
    // A new client for each test starts with an empty event queue, so events can be counted
    // without those of earlier tests. It is installed before the controller is made.
    m_analytics = std::make_unique<QMixpanel>(&m_network, nullptr);
    m_analytics->token = QStringLiteral("analytics-token");
    m_analytics->distinctId = QStringLiteral("device-1");
    setAnalyticsClient(m_analytics.get());
    m_controller = std::make_unique<GMViewControllerBase>();
    m_controller->setAppController(QVariant::fromValue(&m_application));
    m_controller->setRenderItem(QVariant::fromValue(m_canvas.data()));
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    SynchronizingScene design{builder.buildDesignScene(m_frontal, m_retracted, true)};
    m_controller->initViewWithScene(design);
    m_window.frame();
}

void TestTemplateImport::cleanup()
{
    m_controller.reset();
    // The global client pointer is cleared before the client is destroyed, or it would dangle
    // until the next init.
    setAnalyticsClient(nullptr);
    m_analytics.reset();
    m_canvas->drawContext()->activeRenderPanel()->setScene(nullptr);
    m_window.frame();
}

std::shared_ptr<DesignLayer> TestTemplateImport::designLayer() const
{
    return scene()->activeContentLayer()->designLayers().constFirst();
}

std::shared_ptr<ProportionGuide> TestTemplateImport::guide() const
{
    return std::dynamic_pointer_cast<ProportionGuide>(
        scene()->activeContentLayer()->guidesLayer()->findChildByKey(GuidesLayer::ProportionGuideKey));
}

// The x from which fittedBox measures its distance along the smile curve, and on which an unlinked
// import centres the template.
float TestTemplateImport::midlineX() const
{
    const auto midline = std::dynamic_pointer_cast<GuideLine>(
        scene()->activeContentLayer()->guidesLayer()->findChildByKey(GuidesLayer::MidlineGuideKey));
    return midline->handle()->position().x;
}

// Children that are not strokes are skipped. Two strokes with the same number would leave one
// entry, so comparing the size of this map with the template's list also shows up duplicates.
QMap<QString, std::shared_ptr<Stroke>> TestTemplateImport::teeth() const
{
    QMap<QString, std::shared_ptr<Stroke>> byTag;
    for (const SceneElement::Pointer &child : designLayer()->children()) {
        if (const auto stroke = std::dynamic_pointer_cast<Stroke>(child))
            byTag.insert(stroke->toothTag(), stroke);
    }
    return byTag;
}

void TestTemplateImport::importTemplate(bool visible)
{
    SynchronizingScene shown{scene()};
    m_controller->importTemplateToScene(shown, TemplateUrl, visible);
}

// Reads the guide at the time of the call, so it must be called after the guide has been moved.
// Except for tooth 11, the width comes from the guide's section and the height follows from the
// drawn proportions: tooth 22, drawn 10 by 32.5, keeps a ratio of 3.25. The tag must be one of
// those in DrawnTeeth.
ExpectedBox TestTemplateImport::fittedBox(const QString &tag, std::optional<float> halfWidthBefore) const
{
    const std::shared_ptr<ProportionGuide> proportion = guide();
    const QList<AABB> sections = proportion->sectionPositions();
    const VirizCurveGuide::Parabola curve = proportion->virizCurveCoefficients();
    const DrawnTooth drawn = DrawnTeeth.value(tag);
    const float aspect = drawn.halfExtent.y / drawn.halfExtent.x;
    // Height of the smile curve at x. On the midline the distance is 0 and only c0 remains.
    const auto smile = [&curve, this](float x) {
        const float d = x - midlineX();
        return curve.c0 + curve.c1 * d + curve.c2 * d * d;
    };
    const auto section = [&sections](int index) { return sections.at(index); };

    // The one tooth that fills its section in both directions, so its drawn proportions are lost.
    // The absolute value keeps the half height positive whatever the sign of the section's.
    if (tag == "11") {
        const AABB box = section(7);
        return {box.center, {box.offset.x, std::abs(box.offset.y)}};
    }
    if (tag == "22") {
        const AABB box = section(9);
        // The tooth is 7% wider than its section and shifted towards the midline. With a section
        // half width of 20 the half width is 21.4 and the centre moves by 0.7, so the box reaches
        // 22.1 inwards and 20.7 outwards; the half height is 21.4 × 3.25 = 69.55.
        const float half = box.offset.x * 1.07f;
        const float x = box.center.x - box.offset.x * 0.035f;
        return {{x, box.center.y + smile(x)}, {half, half * aspect}};
    }
    if (tag == "16" || tag == "26") {
        const AABB box = section(tag == "16" ? 2 : 13);
        const float half = box.offset.x * 0.85f * 0.85f;
        // The shift uses the half width the tooth had before this fit: 20 at the import, the
        // previously fitted one at a refit. Tooth 16 goes towards smaller x and 26 towards larger,
        // and the curve is read at the shifted x. A section half width of 20 gives a new half
        // width of 20 × 0.7225 = 14.45.
        const float shift = halfWidthBefore.value_or(drawn.halfExtent.x);
        const float x = box.center.x + (tag == "16" ? -shift : shift);
        return {{x, box.center.y + smile(x)}, {half, half * aspect}};
    }
    // The lower incisors take halves of the central incisors' boxes, below the guide.
    const AABB box = section(tag == "31" ? 8 : 7);
    // Each lower incisor covers the half of the section nearer the midline. With a section half
    // width of 20 around x = 100, tooth 31 gets a half width of 10 and a centre at 90, spanning 80
    // to 100; tooth 41 mirrors this in its own section.
    const float half = box.offset.x * 0.5f;
    const float x = tag == "31" ? box.center.x - half : box.center.x + half;
    // The guide's length plus 5%, counted from the guide's own position: a length of 100 at y = 0
    // moves the teeth down by 105. The smile curve plays no part here.
    const float drop = proportion->guideLength() * 1.05f + proportion->position().y;
    return {{x, box.center.y + drop}, {half, half * aspect}};
}

void TestTemplateImport::importIsOneStepAndNamesTheTemplate()
{
    UndoStack *undoStack = scene()->undoStack();
    const int steps = undoStack->count();
    const qsizetype before = designLayer()->children().size();

    importTemplate();

    QCOMPARE(undoStack->count(), steps + 1);
    // The command just done is expected at index() itself, not at the place before it.
    QCOMPARE(undoStack->command(undoStack->index())->name(), QStringLiteral("Import Template"));
    QStringList tags = teeth().keys();
    QStringList expected = TemplateTeeth;
    tags.sort();
    expected.sort();
    QCOMPARE(tags, expected);

    QList<const QMixpanelEvent *> imports;
    for (const QMixpanelEvent *event : m_analytics->eventQueue()) {
        if (event->event() == QLatin1String("Import Template"))
            imports.append(event);
    }
    QCOMPARE(imports.size(), 1);
    QCOMPARE(imports.constFirst()->properties().value(QStringLiteral("Template Name")).toString(),
             QStringLiteral("Smile/Wide"));

    m_controller->undo();
    QCOMPARE(designLayer()->children().size(), before);
    QVERIFY(teeth().isEmpty());
    m_controller->redo();
    QCOMPARE(teeth().size(), TemplateTeeth.size());
}

void TestTemplateImport::unreadableTemplateChangesNothing()
{
    UndoStack *undoStack = scene()->undoStack();
    const int steps = undoStack->count();
    // Must be announced before the import. QTest fails the test if the message never comes, so
    // this also checks that the failure is reported, with the resource path instead of the URL.
    QTest::ignoreMessage(QtWarningMsg, "Error reading SVG template: :/templateimport/Smile/None/template.svg");

    SynchronizingScene target{scene()};
    m_controller->importTemplateToScene(target, QStringLiteral("qrc:///templateimport/Smile/None/template.svg"));

    QCOMPARE(undoStack->count(), steps);
    QVERIFY(teeth().isEmpty());
    QVERIFY(m_analytics->eventQueue().isEmpty());
}

void TestTemplateImport::lockedGuideFitsEveryTooth()
{
    m_controller->setGuideUnlinked(false);
    QVERIFY(!m_controller->guideUnlinked());

    importTemplate();

    const QMap<QString, std::shared_ptr<Stroke>> imported = teeth();
    for (const QString &tag : DrawnTeeth.keys()) {
        const Stroke &stroke = *imported.value(tag);
        // The fit is written into the path's points and the stroke stays at the origin, so the
        // path's box can be compared with the guide's sections directly.
        QVERIFY2(near(stroke.position(), Vector2(0, 0)), qPrintable(tag));
        const AABB actual = stroke.path()->boundingBox();
        const ExpectedBox expected = fittedBox(tag);
        QVERIFY2(near(actual.center, expected.center) && near(actual.offset, expected.halfExtent),
                 describe(tag, actual, expected).constData());
    }
    // A tooth drawn without width cannot be scaled: it keeps its drawn outline.
    const Stroke &flat = *imported.value(QStringLiteral("13"));
    QVERIFY(allPointsFinite(flat));
    // Compared point by point with the template's own coordinates: the outline is neither scaled
    // nor moved to the guide.
    QCOMPARE(flat.path()->points(), QList<Vector2>({Vector2(140, 30), Vector2(140, 95)}));
}

void TestTemplateImport::unlinkedGuideCentresTheTemplate()
{
    m_controller->setGuideUnlinked(true);
    QVERIFY(m_controller->guideUnlinked());

    importTemplate();

    const std::shared_ptr<ProportionGuide> proportion = guide();
    // The middle of the template image lands here, at its drawn size. Tooth 11 is drawn at (184,
    // 60), which is (-16, -40) from the image's centre (200, 100), so it stands 16 left of the
    // midline and 40 less in y than the start handle.
    const Vector2 templateCentre(midlineX(), proportion->startHandle()->position().y);
    const QMap<QString, std::shared_ptr<Stroke>> imported = teeth();
    for (const QString &tag : {"11", "22", "16"}) {
        const Stroke &stroke = *imported.value(tag);
        const DrawnTooth drawn = DrawnTeeth.value(tag);
        const AABB outline = stroke.path()->boundingBox();
        const AABB placed{true, outline.center + stroke.position(), outline.offset};
        const ExpectedBox expected{drawn.center - TemplateHalfExtent + templateCentre, drawn.halfExtent};
        QVERIFY2(near(placed.center, expected.center) && near(placed.offset, expected.halfExtent),
                 describe(tag, placed, expected).constData());
    }
    // The lower incisors are fitted to the guide's sections even while the guide is unlinked, so
    // they have the same expected boxes as with a locked guide.
    for (const QString &tag : {"31", "41"}) {
        const AABB actual = imported.value(tag)->path()->boundingBox();
        const ExpectedBox expected = fittedBox(tag);
        QVERIFY2(near(actual.center, expected.center) && near(actual.offset, expected.halfExtent),
                 describe(tag, actual, expected).constData());
    }
}

void TestTemplateImport::hiddenImportIsShownLater()
{
    // The wait below counts only a signal that arrives after it has begun, so the showing has to
    // come after the import has returned.
    QSignalSpy shown(m_controller.get(), &GMViewControllerBase::importedStrokesReady);

    importTemplate(false);

    const QMap<QString, std::shared_ptr<Stroke>> imported = teeth();
    for (const std::shared_ptr<Stroke> &stroke : imported)
        QVERIFY2(!stroke->isActive(), qPrintable(stroke->toothTag()));
    // They show a moment later; the canvas draws meanwhile, a frame taking a sanitized build on a
    // loaded machine seconds.
    QVERIFY(shown.wait(30000));
    for (const std::shared_ptr<Stroke> &stroke : imported)
        QVERIFY2(stroke->isActive(), qPrintable(stroke->toothTag()));
}

void TestTemplateImport::movingTheGuideRefitsTheTeeth_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("locked guide") << true;
    QTest::newRow("unlocked guide") << false;
}

void TestTemplateImport::movingTheGuideRefitsTheTeeth()
{
    QFETCH(bool, locked);
    // Both rows import with the guide linked and so start from fitted teeth; the link is set to
    // the row's value only afterwards. The rows then differ in nothing but how they answer the
    // move.
    m_controller->setGuideUnlinked(false);
    importTemplate();
    // A lateral incisor drawn by hand has no template box to take its place from.
    auto drawn = std::make_shared<Stroke>();
    for (const Vector2 &corner : {Vector2(-40, 300), Vector2(-20, 300), Vector2(-20, 360), Vector2(-40, 360)})
        drawn->path()->append(corner);
    drawn->path()->setClosed(true);
    drawn->setUserTag(QStringLiteral("12"));
    {
        const SceneLock lock(scene());
        designLayer()->addChild(drawn);
    }
    m_controller->setGuideUnlinked(!locked);

    QMap<QString, QList<Vector2>> before;
    QMap<QString, float> halfWidthBefore;
    for (const std::shared_ptr<Stroke> &stroke : teeth()) {
        before.insert(stroke->toothTag(), stroke->path()->points());
        halfWidthBefore.insert(stroke->toothTag(), stroke->path()->boundingBox().offset.x);
    }

    const std::shared_ptr<ProportionGuide> proportion = guide();
    {
        const SceneLock lock(scene());
        // Makes the guide a quarter wider. The checks follow without waiting or drawing a frame,
        // so the refit has to be done by the time the guide lines are updated.
        proportion->setHalfWidth(proportion->halfWidth() * 1.25);
        proportion->UpdateGuideLines();
    }

    const QMap<QString, std::shared_ptr<Stroke>> moved = teeth();
    if (!locked) {
        for (const std::shared_ptr<Stroke> &stroke : moved)
            QCOMPARE(stroke->path()->points(), before.value(stroke->toothTag()));
        return;
    }
    for (const QString &tag : DrawnTeeth.keys()) {
        const AABB actual = moved.value(tag)->path()->boundingBox();
        // The half widths were recorded before the move because the refit overwrites them in the
        // paths. Only the molars use theirs: their outward shift is now the width the import gave
        // them, no longer the drawn 20.
        const ExpectedBox expected = fittedBox(tag, halfWidthBefore.value(tag));
        QVERIFY2(near(actual.center, expected.center) && near(actual.offset, expected.halfExtent),
                 describe(tag, actual, expected).constData());
    }
    // The hand-drawn tooth is held only to its section's horizontal centre and width; its height
    // is not compared, only that its points are finite.
    QVERIFY(allPointsFinite(*drawn));
    const AABB lateral = drawn->path()->boundingBox();
    const AABB section = GMViewControllerBase::sectionForToothTag(QStringLiteral("12"), proportion->sectionPositions());
    QVERIFY(near(lateral.center.x, section.center.x) && near(lateral.offset.x, section.offset.x));
}

void TestTemplateImport::lowerToothTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("lower");

    for (const char *tag : {"31", "35", "38", "41", "44", "48"})
        QTest::newRow(tag) << QString::fromLatin1(tag) << true;
    for (const char *tag : {"11", "18", "21", "28"})
        QTest::newRow(tag) << QString::fromLatin1(tag) << false;
    // Numbers beside the lower quadrants and text around a lower tooth's number.
    for (const char *tag : {"30", "39", "40", "49", "3", "4", "041", "41 ", " 41", "341", "", "4l"}) {
        // The quotes keep the empty text and the ones with a space readable, and distinct, as row
        // names.
        const QString quoted = QStringLiteral("\"%1\"").arg(QLatin1String(tag));
        QTest::newRow(qPrintable(quoted)) << QString::fromLatin1(tag) << false;
    }
}

void TestTemplateImport::lowerToothTag()
{
    QFETCH(QString, tag);
    QFETCH(bool, lower);

    // Starts as the wrong answer, so a call that never writes its result cannot pass. Calling by
    // name also requires the method to be known to the meta-object with this signature; otherwise
    // invokeMethod returns false.
    bool answer = !lower;
    QVERIFY(QMetaObject::invokeMethod(m_controller.get(), "isLowerToothTag", Q_RETURN_ARG(bool, answer),
                                      Q_ARG(QString, tag)));
    QCOMPARE(answer, lower);
}

QTEST_MAIN(TestTemplateImport)
#include "tst_templateimport.moc"
