/*
 * Checks what happens to a design when a smile template is chosen: without numbered teeth the
 * template is imported as new strokes, with them the outlines are replaced and the missing teeth
 * added. Tests put box-shaped teeth into the shown scene, call the controller with a template's
 * address, and then compare the tooth numbers, the outlines, the undo steps and the queued
 * analytics events. The last test follows the render tasks to see when, and whether, the fill
 * textures are fitted to the changed teeth. The analytics client is a global that init() sets and
 * cleanup() takes back.
 */
#include "DesignPageFixture.h"

#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"

#include "render/RenderTask.h"
#include "render/Texture2DSplit.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/UndoStack.h"

#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

const QString OvalTemplate = QStringLiteral("qrc:///VirizTemplates/Classic/Oval/template.svg");
const QString LowerTemplate = QStringLiteral("qrc:///VirizTemplates/Classic/Lower/template.svg");
// Kept in ascending order, because the tests sort the numbers they find before comparing them with
// this list.
const QStringList OvalTeeth = {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"),
                               QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16"),
                               QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23"),
                               QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("26")};

} // namespace

// When an update fits the fill textures to the teeth, if at all.
enum class TextureFit { None, AtOnce, Later };
// Needed for the data column that tells which of the three outcomes a row expects.
Q_DECLARE_METATYPE(TextureFit)

// The design page's controller and the smile templates: a template chosen in the browser is
// imported as new teeth, or updates the teeth the design already has.
class TestDesignTemplates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newDesignStartsFromTheDefaultSmile();
    void importsIntoDesignWithoutNumberedTeeth_data();
    void importsIntoDesignWithoutNumberedTeeth();
    void updateReplacesOutlinesAndAddsMissingTeeth();
    void updateWithoutProportionGuideChangesNothing();
    void lowerTemplateHidesSimulation();
    void toothShapeApplied_data();
    void toothShapeApplied();
    void updateFitsTheFillTextures_data();
    void updateFitsTheFillTextures();

private:
    // A closed 100 x 40 box around the centre, with that tooth number unless it is empty.
    std::shared_ptr<Stroke> addTooth(const QPointF &center, const QString &tag) const;
    std::shared_ptr<DesignLayer> designLayer() const;
    // Read afresh from the shown scene, since a new snapshot brings another scene with a stack of
    // its own.
    UndoStack *undoStack() const { return m_page.shownScene()->undoStack(); }
    // The tooth numbers of the design's strokes, in order; untagged ones as empty texts.
    QStringList toothTags() const;
    QStringList eventsNamed(const QString &name) const;
    // The centre of the box around the stroke's outline in scene coordinates.
    QPointF sceneCentre(const Stroke &stroke) const;
    std::shared_ptr<Stroke> strokeTagged(const QString &tag) const;
    void addSimulationLayer() const;
    // Every one of the teeth has its fill.
    static bool filled(const QList<std::shared_ptr<Stroke>> &teeth);
    // The patient's photo as the texture of the tooth's fill, or the stock texture again.
    // False when the tooth has no fill.
    bool usePhotoOnTooth(const Stroke &tooth, bool photo) const;
    // The element ids of the teeth whose textures were fitted, in order, after two more frames.

    DesignPage m_page;
    // Declared before m_analytics, which is built with a pointer to it: members are destroyed in
    // reverse order, so the manager outlives its user.
    QNetworkAccessManager m_network;
    // Collects the events in its queue, where eventsNamed() reads them.
    std::unique_ptr<QMixpanel> m_analytics;
    std::unique_ptr<GMDesignController> m_controller;
};

void TestDesignTemplates::initTestCase()
{
    QVERIFY(m_page.open());
}

void TestDesignTemplates::cleanupTestCase()
{
    m_page.close();
}

void TestDesignTemplates::init()
{
    // A new client for each test starts with an empty queue, so events of an earlier test cannot
    // be counted.
    m_analytics = std::make_unique<QMixpanel>(&m_network, nullptr);
    m_analytics->token = QStringLiteral("analytics-token");
    m_analytics->distinctId = QStringLiteral("device-1");
    QVERIFY(m_page.startCase());
    m_controller = m_page.controller();
    QVERIFY(m_page.showWithoutDefaultSmile(*m_controller));
    // Set last, so that nothing logged while the case is prepared lands in the queue the test
    // examines.
    setAnalyticsClient(m_analytics.get());
}

void TestDesignTemplates::cleanup()
{
    m_controller.reset();
    QVERIFY(m_page.endCase());
    // The global pointer is cleared before the client it points to is destroyed.
    setAnalyticsClient(nullptr);
    m_analytics.reset();
}

std::shared_ptr<Stroke> TestDesignTemplates::addTooth(const QPointF &center, const QString &tag) const
{
    auto stroke = std::make_shared<Stroke>();
    // The box lies around the stroke's own origin, with four points. The tests use that count to
    // tell a drawn outline from a template's, which has more.
    for (const Vector2 &corner : {Vector2(-50, -20), Vector2(50, -20), Vector2(50, 20), Vector2(-50, 20)})
        stroke->path()->append(corner);
    stroke->path()->setClosed(true);
    stroke->setPosition(Vector2(float(center.x()), float(center.y())));
    if (!tag.isEmpty())
        stroke->setUserTag(tag);
    // Added straight to the layer and not through the controller's commands. The tests read the
    // undo count after drawing, so undoing an import leaves these teeth in place.
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    designLayer()->addChild(stroke);
    return stroke;
}

std::shared_ptr<DesignLayer> TestDesignTemplates::designLayer() const
{
    const std::shared_ptr<ContentLayer> layer = m_page.shownScene()->activeContentLayer();
    return layer->designLayers().value(layer->activeDesignLayerIndex());
}

QStringList TestDesignTemplates::toothTags() const
{
    // Takes the lock itself; the tests call this while they hold none.
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    QStringList tags;
    for (const SceneElement::Pointer &child : SceneElement::List(designLayer()->children())) {
        // Children that are not strokes are left out, while strokes without a number stay in as
        // empty texts so that they can be counted.
        if (const auto stroke = std::dynamic_pointer_cast<Stroke>(child))
            tags.append(stroke->toothTag());
    }
    return tags;
}

QStringList TestDesignTemplates::eventsNamed(const QString &name) const
{
    // Returns the template names instead of a count, so one comparison checks how often the event
    // was logged and for which template. An empty list means it was not logged.
    QStringList templateNames;
    for (const QMixpanelEvent *event : m_analytics->eventQueue()) {
        if (event->event() == name)
            templateNames.append(event->properties().value(QStringLiteral("Template Name")).toString());
    }
    return templateNames;
}

void TestDesignTemplates::newDesignStartsFromTheDefaultSmile()
{
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    QStringList visibleWhenCreated;
    // Records which teeth are visible at the very moment the new scene is announced; looking after
    // createNewSnapshot() would be too late to notice teeth that flashed up early.
    connect(m_controller.get(), &GMDesignController::newSceneCreated, this, [this, &visibleWhenCreated] {
        const SceneLock lock(m_page.shownScene());
        for (const SceneElement::Pointer &child : SceneElement::List(designLayer()->children())) {
            if (child->isActive())
                visibleWhenCreated.append(std::static_pointer_cast<Stroke>(child)->toothTag());
        }
    });
    // Started before the snapshot is made, so the signal cannot be missed.
    QSignalSpy shown(m_controller.get(), &GMViewControllerBase::importedStrokesReady);

    m_controller->createNewSnapshot();
    // The case starts with one scene and the new design makes two. It may appear only after the
    // event loop has run, hence the retrying comparison.
    QTRY_COMPARE(caseFile->sceneIds().size(), 2);
    QVERIFY(DesignPage::smileShown(shown));

    QStringList tags = toothTags();
    tags.sort();
    // The default smile comes from another template than the oval one, as the event name below
    // shows, but brings the same twelve tooth numbers.
    QCOMPARE(tags, OvalTeeth);
    // No tooth may be active when the scene is announced, yet all of them must be once the smile
    // is shown.
    QVERIFY2(visibleWhenCreated.isEmpty(), qPrintable(visibleWhenCreated.join(u' ')));
    {
        const SceneLock lock(m_page.shownScene());
        for (const SceneElement::Pointer &child : SceneElement::List(designLayer()->children()))
            QVERIFY(child->isActive());
    }
    // Loading the default smile is the one undo step of the new design.
    QCOMPARE(undoStack()->count(), 1);
    QCOMPARE(undoStack()->command(0)->name(), QStringLiteral("Import Template"));
    QCOMPARE(eventsNamed(QStringLiteral("Import Template")), QStringList{QStringLiteral("Frenalto/F01")});
}

void TestDesignTemplates::importsIntoDesignWithoutNumberedTeeth_data()
{
    QTest::addColumn<int>("untaggedTeeth");

    // Both rows have to end up importing: strokes without a number give an update nothing to match
    // a template's teeth with.
    QTest::newRow("no teeth") << 0;
    QTest::newRow("teeth without numbers") << 2;
}

void TestDesignTemplates::importsIntoDesignWithoutNumberedTeeth()
{
    QFETCH(int, untaggedTeeth);
    // Puts the two teeth at x = -120 and x = 120; with a count of 0 nothing is drawn.
    for (int i = 0; i < untaggedTeeth; ++i)
        addTooth({-120.0 + 240 * i, 280}, {});
    const int steps = undoStack()->count();

    m_controller->importTemplateToCurrentSceneRequested(OvalTemplate);

    QStringList tags = toothTags();
    // The strokes without a number are kept next to the twelve new teeth. An empty text equals a
    // null QString, so count() and removeAll() find them.
    QCOMPARE(tags.count(QString()), untaggedTeeth);
    tags.removeAll(QString());
    tags.sort();
    QCOMPARE(tags, OvalTeeth);
    QCOMPARE(undoStack()->count(), steps + 1);
    // index() is used as the position of the command last done, here the import.
    QCOMPARE(undoStack()->command(undoStack()->index())->name(), QStringLiteral("Import Template"));
    // This event goes with the update of existing teeth, so its absence shows that the other path
    // was taken.
    QVERIFY(eventsNamed(QStringLiteral("Replace Contours")).isEmpty());
}

void TestDesignTemplates::updateReplacesOutlinesAndAddsMissingTeeth()
{
    // A single numbered tooth is enough to turn the import into an update.
    const std::shared_ptr<Stroke> central = addTooth({-120, 280}, QStringLiteral("11"));
    const ElementId centralId = central->elementId();
    const int steps = undoStack()->count();

    m_controller->importTemplateToCurrentSceneRequested(OvalTemplate);

    QStringList tags = toothTags();
    tags.sort();
    QCOMPARE(tags, OvalTeeth);
    // The same object and the same id must survive, so whatever refers to the stroke stays valid
    // while its outline changes.
    QCOMPARE(strokeTagged(QStringLiteral("11")), central);
    {
        const SceneLock lock(m_page.shownScene());
        QCOMPARE(central->elementId(), centralId);
        // The template's outline is a curve of many points, no longer the drawn box.
        QVERIFY(central->path()->points().size() > 4);
        QVERIFY(central->path()->isClosed());
    }
    QCOMPARE(undoStack()->count(), steps + 1);
    QCOMPARE(undoStack()->command(undoStack()->index())->name(), QStringLiteral("Update Template"));
    // The name is made up of the two folders before template.svg in the template's address.
    QCOMPARE(eventsNamed(QStringLiteral("Replace Contours")), QStringList{QStringLiteral("Classic/Oval")});

    // Importing the same template again only updates: every tooth is there once.
    m_controller->importTemplateToCurrentSceneRequested(OvalTemplate);
    tags = toothTags();
    tags.sort();
    QCOMPARE(tags, OvalTeeth);
    // The repeated update is a step of its own even though no tooth is added.
    QCOMPARE(undoStack()->count(), steps + 2);

    // Two updates were made, so two undos lead back to the one drawn tooth: the eleven added teeth
    // are gone and the outline has its four points again.
    undoStack()->undo();
    undoStack()->undo();
    QCOMPARE(toothTags(), QStringList{QStringLiteral("11")});
    const SceneLock lock(m_page.shownScene());
    QCOMPARE(central->path()->points().size(), 4);
}

void TestDesignTemplates::updateWithoutProportionGuideChangesNothing()
{
    const std::shared_ptr<Stroke> central = addTooth({-120, 280}, QStringLiteral("11"));
    {
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        const std::shared_ptr<GuidesLayer> guides = scene->activeContentLayer()->guidesLayer();
        QVERIFY(guides);
        // The guide is taken out of the guides layer while the numbered tooth stays, so the
        // controller still chooses the update and then lacks the guide for it.
        const SceneElement::Pointer guide = guides->findChildByKey(GuidesLayer::ProportionGuideKey);
        QVERIFY(guide);
        guides->removeChild(guide);
    }
    const int steps = undoStack()->count();

    m_controller->importTemplateToCurrentSceneRequested(OvalTemplate);

    // The update has to stop before its first change: no tooth added, no undo step, no event and
    // the drawn outline untouched.
    QCOMPARE(toothTags(), QStringList{QStringLiteral("11")});
    QCOMPARE(undoStack()->count(), steps);
    QVERIFY(eventsNamed(QStringLiteral("Replace Contours")).isEmpty());
    const SceneLock lock(m_page.shownScene());
    QCOMPARE(central->path()->points().size(), 4);
}

void TestDesignTemplates::addSimulationLayer() const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    auto simulation = std::make_shared<VirizSimulationLayer>();
    // The key is set before the layer joins the scene. lowerTemplateHidesSimulation() checks that
    // the controller then finds the layer.
    simulation->setKey(SimulationLayerKey);
    scene->activeContentLayer()->addChild(simulation);
}

void TestDesignTemplates::lowerTemplateHidesSimulation()
{
    addSimulationLayer();
    // Starts from the opposite of the expected result, simulation on and design layers off, so
    // that both switches have to be made by the import.
    m_controller->setSimulationLayerActive(true);
    m_controller->setDesignLayersActive(false);
    QVERIFY(m_controller->hasSimulationLayer());

    m_controller->importTemplateToCurrentSceneRequested(LowerTemplate);

    QVERIFY(!m_controller->simulationLayerActive());
    QVERIFY(m_controller->designLayersActive());
    // The design has no numbered teeth, so this template is imported and not used for an update.
    QCOMPARE(eventsNamed(QStringLiteral("Import Template")), QStringList{QStringLiteral("Classic/Lower")});
}

QPointF TestDesignTemplates::sceneCentre(const Stroke &stroke) const
{
    const SceneLock lock(m_page.shownScene());
    // The box is taken in the stroke's own coordinates and its centre mapped to the scene, so an
    // outline that is not centred on its origin is still located correctly.
    const Vector2 centre = stroke.mapToScene(stroke.path()->boundingBox().center);
    return {centre.x, centre.y};
}

std::shared_ptr<Stroke> TestDesignTemplates::strokeTagged(const QString &tag) const
{
    // Gives the first match and null when no stroke has the number. Takes the lock itself, like
    // toothTags().
    const SceneLock lock(m_page.shownScene());
    for (const SceneElement::Pointer &child : SceneElement::List(designLayer()->children())) {
        const auto stroke = std::dynamic_pointer_cast<Stroke>(child);
        if (stroke && stroke->toothTag() == tag)
            return stroke;
    }
    return {};
}

void TestDesignTemplates::toothShapeApplied_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("applySymmetric");
    // The warning expected for a shape that cannot be read; empty when the shape should be
    // applied.
    QTest::addColumn<QString>("warning");

    const QString shape = QStringLiteral("VirizTemplates/SingleTooth/11/bds_11_A.svg");
    QTest::newRow("tap") << QStringLiteral("qrc:/") + shape << false << QString();
    QTest::newRow("long press") << QStringLiteral("qrc:/") + shape << true << QString();
    // Without "file:" this leaves ":/VirizTemplates/...", the resource path that the "qrc:/" form
    // stands for as well.
    QTest::newRow("file source") << QStringLiteral("file::/") + shape << false << QString();
    // Asks for the mirror too, so the row also shows that a failed read leaves no half-made pair
    // behind.
    QTest::newRow("missing shape") << QStringLiteral("qrc:/VirizTemplates/SingleTooth/11/none.svg") << true
                                   << QStringLiteral("Error reading SVG template: :/VirizTemplates/SingleTooth/11/none.svg");
}

// The mirror is made about the midline wherever the user has moved it.
void TestDesignTemplates::toothShapeApplied()
{
    QFETCH(QString, source);
    QFETCH(bool, applySymmetric);
    QFETCH(QString, warning);

    const std::shared_ptr<Stroke> central = addTooth({-120, 280}, QStringLiteral("11"));
    // Away from zero on purpose. A centre at -120 is mirrored to 2 * 50 + 120 = 220; a mirror
    // about x = 0 would land at 120 and fail.
    constexpr float midlineX = 50.0f;
    {
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        const auto midline = std::dynamic_pointer_cast<GuideLine>(
            scene->activeContentLayer()->guidesLayer()->findChildByKey(GuidesLayer::MidlineGuideKey));
        QVERIFY(midline);
        midline->setLinePosition(midlineX);
    }
    const int steps = undoStack()->count();
    // Besides silencing the warning this demands it: Qt Test fails the test if the message does
    // not come.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    m_controller->updateTemplatePathForStroke(central->elementId(), source, applySymmetric);

    // After a failed read there is no undo step and no second tooth, and nothing further to
    // compare.
    if (!warning.isEmpty()) {
        QCOMPARE(undoStack()->count(), steps);
        QCOMPARE(toothTags(), QStringList{QStringLiteral("11")});
        return;
    }
    // One step in either case: the shape and its mirror are pushed together, which is why one undo
    // is enough below.
    QCOMPARE(undoStack()->count(), steps + 1);
    {
        const SceneLock lock(m_page.shownScene());
        QVERIFY(central->path()->points().size() > 4);
    }
    const std::shared_ptr<Stroke> mirrored = strokeTagged(QStringLiteral("21"));
    // Tooth 21 is the counterpart of 11 across the midline. It must appear on a long press and
    // must not on a tap.
    QCOMPARE(bool(mirrored), applySymmetric);
    if (applySymmetric) {
        QCOMPARE(undoStack()->command(undoStack()->index())->name(), QStringLiteral("Update Shape"));
        const QPointF original = sceneCentre(*central);
        const QPointF mirror = sceneCentre(*mirrored);
        // The mirror is drawn from the outline's own points, within a fraction of a unit.
        QVERIFY2(std::abs(mirror.x() - (2 * midlineX - original.x())) < 0.5,
                 qPrintable(QStringLiteral("mirror at %1, original at %2").arg(mirror.x()).arg(original.x())));
        QVERIFY(std::abs(mirror.y() - original.y()) < 0.5);
    }

    // One undo takes back the shape and its mirror.
    undoStack()->undo();
    QCOMPARE(toothTags(), QStringList{QStringLiteral("11")});
    const SceneLock lock(m_page.shownScene());
    QCOMPARE(central->path()->points().size(), 4);
}

bool TestDesignTemplates::filled(const QList<std::shared_ptr<Stroke>> &teeth)
{
    // True for an empty list as well, so it proves something only when teeth were passed in.
    return std::all_of(teeth.cbegin(), teeth.cend(), [](const std::shared_ptr<Stroke> &tooth) {
        return SimulationComponent::ofStroke(*tooth) != nullptr;
    });
}

bool TestDesignTemplates::usePhotoOnTooth(const Stroke &tooth, bool photo) const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(tooth);
    if (!fill)
        return false;
    // A null texture makes the fill go back to the stock one.
    fill->setTiledTexture(photo ? new Texture2DSplit(scene->activeContentLayer()->primaryPhoto()->tiledTexture()->coordinator())
                                : nullptr);
    return true;
}

void TestDesignTemplates::updateFitsTheFillTextures_data()
{
    QTest::addColumn<QStringList>("teeth");
    QTest::addColumn<bool>("fillsShown");
    QTest::addColumn<bool>("photo");
    // The fills and the photo once the update has returned, before the event loop runs again.
    QTest::addColumn<bool>("fillsShownAfter");
    QTest::addColumn<bool>("photoAfter");
    QTest::addColumn<TextureFit>("fit");

    const QStringList central{QStringLiteral("11")};
    // When all twelve teeth exist, only outlines change and the textures are fitted at once. The
    // rows with just tooth 11 have eleven teeth added, and there the fit comes after a delay.
    QTest::newRow("outlines replaced") << OvalTeeth << true << false << true << false << TextureFit::AtOnce;
    QTest::newRow("outlines replaced, fills hidden") << OvalTeeth << false << false << false << false << TextureFit::None;
    QTest::newRow("outlines replaced, photo") << OvalTeeth << true << true << true << true << TextureFit::None;
    QTest::newRow("teeth added") << central << true << false << true << false << TextureFit::Later;
    QTest::newRow("teeth added, fills hidden") << central << false << false << false << false << TextureFit::None;
    QTest::newRow("teeth added, photo") << central << true << true << true << true << TextureFit::None;
    // The fills count as they were when the update ran, the photo as it is when the timer fires.
    QTest::newRow("teeth added, fills hidden after") << central << true << false << false << false << TextureFit::Later;
    QTest::newRow("teeth added, fills shown after") << central << false << false << true << false << TextureFit::None;
    QTest::newRow("teeth added, photo put on after") << central << true << false << true << true << TextureFit::None;
    QTest::newRow("teeth added, photo taken off after") << central << true << true << true << false << TextureFit::Later;
}

void TestDesignTemplates::updateFitsTheFillTextures()
{
    QFETCH(QStringList, teeth);
    QFETCH(bool, fillsShown);
    QFETCH(bool, photo);
    QFETCH(bool, fillsShownAfter);
    QFETCH(bool, photoAfter);
    QFETCH(TextureFit, fit);

    QList<std::shared_ptr<Stroke>> existing;
    // Steps of 110 leave a gap of 10 between teeth 100 wide: the first stands at x = -600, the
    // twelfth at 610. The size is read before the append, so it is the index of the new tooth.
    for (const QString &tag : std::as_const(teeth))
        existing.append(addTooth({-600.0 + 110 * existing.size(), 280}, tag));
    addSimulationLayer();
    // The fills have to be there before the photo can be put on one, so the event loop is given
    // time to produce them.
    QTRY_VERIFY(filled(existing));
    m_controller->setSimulationLayerActive(fillsShown);
    // Just the first tooth gets the photo. The photo rows show that this is enough to keep the fit
    // from all the teeth.
    QVERIFY(usePhotoOnTooth(*existing.constFirst(), photo));
    // The textures of the teeth just drawn are fitted now, not among what the test watches.
    m_page.window().frame();
    m_page.window().frame();
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);

    m_controller->updateExistingStrokesSelected(OvalTemplate);
    // Fires after the controller's own delay: once it has, a late fit would have been queued.
    QTimer pastTheDelay;
    pastTheDelay.setSingleShot(true);
    pastTheDelay.setTimerType(Qt::PreciseTimer);
    QSignalSpy passed(&pastTheDelay, &QTimer::timeout);
    // Started after the update, so that a shorter delay begun inside it runs out earlier. It is
    // what lets the rows without a fit end with a firm answer instead of a guess.
    pastTheDelay.start(1500);

    QStringList tags = toothTags();
    tags.sort();
    QCOMPARE(tags, OvalTeeth);
    QList<int> allTeeth;
    for (const QString &tag : std::as_const(OvalTeeth))
        allTeeth.append(int(strokeTagged(tag)->elementId()));
    // Fits may come in any order, so both lists of ids are sorted before they are compared.
    std::sort(allTeeth.begin(), allTeeth.end());

    QList<int> fitted = m_page.fittedTextures(done);
    std::sort(fitted.begin(), fitted.end());
    // A late fit must not have happened yet: just the rows that fit at once have results here.
    QCOMPARE(fitted, fit == TextureFit::AtOnce ? allTeeth : QList<int>());

    // The switches are made while a delayed fit is still waiting, to show which state it goes by
    // when it fires.
    if (fillsShownAfter != fillsShown)
        m_controller->setSimulationLayerActive(fillsShownAfter);
    if (photoAfter != photo)
        QVERIFY(usePhotoOnTooth(*existing.constFirst(), photoAfter));
    // Calling fittedTextures() on every retry also draws frames, and the queued tasks need those
    // to run.
    if (fit == TextureFit::Later)
        QTRY_VERIFY_WITH_TIMEOUT(m_page.fittedTextures(done).size() >= allTeeth.size(), 5000);
    // Waited for in every row, so that a fit that should not come has had its chance to appear.
    QTRY_VERIFY_WITH_TIMEOUT(!passed.isEmpty(), 5000);
    fitted = m_page.fittedTextures(done);
    std::sort(fitted.begin(), fitted.end());
    // The spy has gathered fits since the update, so equal lists mean that each tooth was fitted
    // exactly once, also in the rows that had their fit at once.
    QCOMPARE(fitted, fit == TextureFit::None ? QList<int>() : allTeeth);
}

QTEST_MAIN(TestDesignTemplates)
#include "tst_designtemplates.moc"
