#include "PageScreenshotFixture.h"

#include "controllers/GMDesignController.h"
#include "render/VellumItem.h"
#include "scene/AABB.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Path.h"
#include "scene/SVGTemplateParser.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"

#include <QFile>
#include <QLineF>
#include <QMap>
#include <QTest>

#include <memory>

using namespace LibVellum;
using pagescreenshottest::FrontalColour;

namespace {

const QString OvalTemplate = QStringLiteral(":/VirizTemplates/Classic/Oval/template.svg");

// The visible item of that name anywhere in the window, popups included.
QQuickItem *visibleItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = visibleItem(child, name))
            return found;
    }
    return nullptr;
}

// The outline's points within its own box, scaled to a unit square: its shape, whatever its size.
QList<QPointF> shapeOf(const Path &path)
{
    const AABB box = path.boundingBox();
    const float width = std::max(box.offset.x * 2, 1e-5f);
    const float height = std::max(box.offset.y * 2, 1e-5f);
    QList<QPointF> points;
    for (const Vector2 &point : path.points())
        points.append(QPointF((point.x - box.center.x) / width, (point.y - box.center.y) / height));
    return points;
}

bool sameShape(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (QLineF(a.at(i), b.at(i)).length() > 0.005)
            return false;
    }
    return true;
}

} // namespace

// What a clinician does first on the design page of a new case, by mouse in a real window: a
// smile template from the browser reshapes the default teeth, and the simulation shows them in
// a material.
class TestDesignPageUse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void templateAndMaterialByMouse();
    void draggedToothIsKept();

private:
    // Waits for the item to show, then clicks its centre; false when it never showed.
    bool click(const QString &name);
    std::shared_ptr<Scene> shownScene() const;
    QList<std::shared_ptr<Stroke>> teeth() const;

    pagescreenshottest::PageWindow m_window;
    std::unique_ptr<QQuickItem> m_page;
    GMDesignController *m_controller = nullptr;
};

void TestDesignPageUse::initTestCase()
{
    QVERIFY(m_window.open());
    m_page = m_window.loadPage(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/MainEditorPage.qml"));
    QVERIFY(m_page);
    m_controller = m_page->property("controller").value<GMDesignController *>();
    QVERIFY(m_controller);
    QSignalSpy smileShown(m_controller, &GMViewControllerBase::importedStrokesReady);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->currentSceneId().isEmpty(), 10000);
    // The new variation's default smile shows a moment after the scene, while the page draws its
    // first frames, which take a sanitized build on a loaded machine seconds.
    QVERIFY(QTest::qWaitFor([&smileShown] { return !smileShown.isEmpty(); }, 30000));
}

void TestDesignPageUse::cleanupTestCase()
{
    m_page.reset();
    QVERIFY(m_window.close());
}

bool TestDesignPageUse::click(const QString &name)
{
    QQuickItem *root = m_window.window().view()->contentItem();
    QQuickItem *item = nullptr;
    if (!QTest::qWaitFor([&] { return (item = visibleItem(root, name)) != nullptr; }, 5000)) {
        qWarning().noquote() << "Nothing named" << name << "showed";
        return false;
    }
    // Popups and lists settle their geometry on the next frames.
    m_window.window().frame();
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_window.window().view(), Qt::LeftButton, Qt::NoModifier, centre);
    m_window.window().frame();
    return true;
}

std::shared_ptr<Scene> TestDesignPageUse::shownScene() const
{
    const auto *canvas = m_page->property("renderItem").value<VellumItem *>();
    return canvas->drawContext()->activeRenderPanel()->scene();
}

QList<std::shared_ptr<Stroke>> TestDesignPageUse::teeth() const
{
    const std::shared_ptr<ContentLayer> layer = shownScene()->activeContentLayer();
    const std::shared_ptr<DesignLayer> design = layer->designLayers().value(layer->activeDesignLayerIndex());
    QList<std::shared_ptr<Stroke>> strokes;
    for (const SceneElement::Pointer &child : SceneElement::List(design->children())) {
        if (const auto stroke = std::dynamic_pointer_cast<Stroke>(child))
            strokes.append(stroke);
    }
    return strokes;
}

void TestDesignPageUse::templateAndMaterialByMouse()
{
    QFile file(OvalTemplate);
    QVERIFY(file.open(QIODevice::ReadOnly));
    AABB bounds;
    const QList<std::shared_ptr<Stroke>> oval = SVGTemplateParser().parse(QString::fromUtf8(file.readAll()), bounds);
    QCOMPARE(oval.size(), 12);
    QMap<QString, QList<QPointF>> ovalShapes;
    for (const std::shared_ptr<Stroke> &shape : oval)
        ovalShapes.insert(shape->toothTag(), shapeOf(*shape->path()));

    QMap<ElementId, QPointF> defaultCentres;
    {
        const SceneLock lock(shownScene());
        for (const std::shared_ptr<Stroke> &tooth : teeth()) {
            const Vector2 centre = tooth->mapToScene(tooth->path()->boundingBox().center);
            defaultCentres.insert(tooth->elementId(), QPointF(centre.x, centre.y));
            QVERIFY(!sameShape(shapeOf(*tooth->path()), ovalShapes.value(tooth->toothTag())));
        }
    }
    QCOMPARE(defaultCentres.size(), 12);

    // Classic, then Oval: the default teeth stay where they are and take the template's outlines.
    QVERIFY(click(QStringLiteral("templatesButton")));
    QVERIFY(click(QStringLiteral("templateCollection_Classic")));
    QVERIFY(click(QStringLiteral("templateItem_Oval")));
    QTRY_COMPARE(shownScene()->undoStack()->command(shownScene()->undoStack()->index())->name(),
                 QStringLiteral("Update Template"));
    {
        const SceneLock lock(shownScene());
        const QList<std::shared_ptr<Stroke>> strokes = teeth();
        QCOMPARE(strokes.size(), 12);
        for (const std::shared_ptr<Stroke> &tooth : strokes) {
            QVERIFY(defaultCentres.contains(tooth->elementId()));
            const Vector2 centre = tooth->mapToScene(tooth->path()->boundingBox().center);
            QVERIFY(QLineF(QPointF(centre.x, centre.y), defaultCentres.value(tooth->elementId())).length() < 1.0);
            QVERIFY2(sameShape(shapeOf(*tooth->path()), ovalShapes.value(tooth->toothTag())),
                     qPrintable(tooth->toothTag()));
        }
    }

    // The simulation's tool button, then a material from its panel.
    // The browser closes once a template is chosen.
    const QObject *browser = m_page->property("templateBrowser").value<QObject *>();
    QVERIFY(browser);
    QTRY_VERIFY((m_window.window().frame(), !browser->property("visible").toBool()));
    QVERIFY(click(QStringLiteral("toolButton4")));
    QTRY_VERIFY(m_controller->simulationActive());
    QVERIFY(click(QStringLiteral("material_SS1")));
    QString centralTexture;
    QPointF centralCentre;
    {
        const SceneLock lock(shownScene());
        for (const std::shared_ptr<Stroke> &tooth : teeth()) {
            if (tooth->toothTag() != QLatin1String("11"))
                continue;
            QVERIFY(SimulationComponent::ofStroke(*tooth));
            centralTexture = tooth->templateBasePath();
            const Vector2 centre = tooth->mapToScene(tooth->path()->boundingBox().center);
            centralCentre = QPointF(centre.x, centre.y);
        }
    }
    QCOMPARE(centralTexture, QStringLiteral(":/SimulationMaterials/QUIX-SS1"));

    const QImage frame = m_window.grab(QStringLiteral("glimora-designpage-use.png"));
    QVERIFY(!frame.isNull());

    // The central incisor is drawn in its material, light against the photo around it.
    const auto *canvas = m_page->property("renderItem").value<VellumItem *>();
    const QPoint tooth = canvas->mapToScene(canvas->mapSceneToItem(centralCentre)).toPoint();
    const QColor seen = frame.pixelColor(tooth);
    QVERIFY2(!nearColour(seen, FrontalColour, 30) && seen.lightness() > QColor(FrontalColour).lightness(),
             qPrintable(seen.name()));
    // Away from the teeth the photo shows unchanged.
    const QPoint photo = canvas->mapToScene(QPointF(canvas->width() * 0.1, canvas->height() * 0.9)).toPoint();
    QVERIFY2(nearColour(frame.pixelColor(photo), FrontalColour), qPrintable(frame.pixelColor(photo).name()));
}

// A tooth is picked and dragged by mouse: it follows the pointer, and the page's saves made while
// its frame is shown (the auto-save after a move, Next, Quit) store it where it was put.
void TestDesignPageUse::draggedToothIsKept()
{
    auto *canvas = m_page->property("renderItem").value<VellumItem *>();
    QVERIFY(click(QStringLiteral("toolButton0")));
    // The whole photo in view, and a little more: the default smile of a case without face
    // landmarks sits high on it, where the bars above the canvas would cover it.
    m_controller->zoomFitToView();
    const SceneView &camera = canvas->drawContext()->activeRenderPanel()->view();
    QTRY_VERIFY((m_window.window().frame(), camera.zoom() == camera.targetZoom()));
    canvas->zoomRelative(1.5f, false);
    QTRY_VERIFY((m_window.window().frame(), camera.zoom() == camera.targetZoom()));

    const auto centreOf = [](const Stroke &tooth) {
        const Vector2 centre = tooth.mapToScene(tooth.path()->boundingBox().center);
        return QPointF(centre.x, centre.y);
    };
    std::shared_ptr<Stroke> central;
    QPointF before;
    {
        const SceneLock lock(shownScene());
        for (const std::shared_ptr<Stroke> &tooth : teeth()) {
            if (tooth->toothTag() == QLatin1String("11"))
                central = tooth;
        }
        QVERIFY(central);
        before = centreOf(*central);
    }
    QQuickWindow *view = m_window.window().view();
    const QPoint pressAt = canvas->mapToScene(canvas->mapSceneToItem(before)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, pressAt);
    QTRY_VERIFY((m_window.window().frame(), shownScene()->selection() == SceneElement::List{central}));
    QPointF fillBefore;
    {
        const SceneLock lock(shownScene());
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*central);
        QVERIFY(fill);
        fillBefore = QPointF(fill->position().x, fill->position().y);
    }

    const QPoint offset(30, 20);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, pressAt);
    m_window.window().frame();
    for (int step = 1; step <= 5; ++step) {
        QTest::mouseMove(view, pressAt + offset * step / 5);
        m_window.window().frame();
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, pressAt + offset);
    m_window.window().frame();

    const QPointF expected = canvas->mapItemToScene(canvas->mapFromScene(QPointF(pressAt + offset)))
                             - canvas->mapItemToScene(canvas->mapFromScene(QPointF(pressAt))) + before;
    QPointF after;
    {
        const SceneLock lock(shownScene());
        after = centreOf(*central);
        // The tooth stays selected in its frame, and its fill went with it.
        const std::shared_ptr<ContentLayer> layer = shownScene()->activeContentLayer();
        QCOMPARE(layer->manipLayer()->children().size(), 1);
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*central);
        const QPointF fillMove = QPointF(fill->position().x, fill->position().y) - fillBefore;
        QVERIFY(QLineF(fillMove, after - before).length() < 0.01);
    }
    QVERIFY2(QLineF(after, expected).length() < 2.0,
             qPrintable(QStringLiteral("(%1, %2)").arg(after.x()).arg(after.y())));

    const std::shared_ptr<GMCaseFile> caseFile = m_window.documents()->activeCaseFile();
    m_controller->lightWeigthSave();
    QTRY_VERIFY(!caseFile->isSavingInProgress());
    m_controller->saveData();
    m_controller->flushSceneToCase();
    QVERIFY(documentcontrollertest::finished(caseFile->save(false)));
    QTRY_VERIFY(!caseFile->isSavingInProgress());

    // The stored design, read back as a reopened case reads it.
    const QFuture<SynchronizingScene> read = caseFile->getScene(m_controller->currentSceneId());
    QVERIFY(documentcontrollertest::finished(read));
    const SynchronizingScene stored = read.result();
    QVERIFY(!stored.isEmpty());
    const SceneLock lock(stored.scene);
    const std::shared_ptr<ContentLayer> layer = stored.scene->activeContentLayer();
    QVERIFY(layer->manipLayer()->children().isEmpty());
    const std::shared_ptr<DesignLayer> design = layer->designLayers().value(layer->activeDesignLayerIndex());
    bool found = false;
    for (const SceneElement::Pointer &child : design->children()) {
        const auto tooth = std::dynamic_pointer_cast<Stroke>(child);
        if (!tooth || tooth->toothTag() != QLatin1String("11"))
            continue;
        found = true;
        QVERIFY(QLineF(centreOf(*tooth), after).length() < 0.01);
    }
    QVERIFY(found);
}

QTEST_MAIN(TestDesignPageUse)

#include "tst_designpageuse.moc"
