/*
 * Drives a design controller over a case from a shared page fixture and checks the case's
 * variation list, the stored scene bytes and the queued analytics events after each operation.
 * init() installs a fresh analytics client and starts a case; each test then fills the case with
 * stored variations and gets a controller, through showVariations(), placeOcclusalPhoto() or by
 * hand. Loads and saves finish after the call that starts them, so tests wait with
 * showsVariation(), QTRY macros or the page's settled() before they look at stored data. cleanup()
 * takes the controller down first, then the case, then the client.
 */
#include "DesignPageFixture.h"

#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"

#include "scene/ContentLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Path.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/Sprite.h"
#include "tools/HideElementCommand.h"
#include "tools/UndoStack.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// The names events() lets through. Other events in the queue are skipped, so a test can compare
// the whole returned list with the one event it expects.
const QStringList variationEvents{QStringLiteral("Create New Design"), QStringLiteral("Duplicate Design"),
                                  QStringLiteral("Delete Variation")};

} // namespace

// The design page's variations, driven as the page drives them: created, copied, deleted,
// renamed and switched, with their analytics events, on a read-only page too.
class TestGMDesignVariations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void createNewSnapshot();
    void duplicateSnapshot();
    void switchVariation();
    void pageDeletesVariation_data();
    void pageDeletesVariation();
    void deleteVariation_data();
    void deleteVariation();
    void indexOfNoRow_data();
    void indexOfNoRow();
    void renameSnapshot();
    void readOnlyPageRefusesEdits();
    void photoPlacementEndsBeforeTheDesignIsStored_data();
    void photoPlacementEndsBeforeTheDesignIsStored();
    void designShownDuringPhotoPlacementGetsNothingAdded();
    void teethStayVisibleAfterASimulatedDesign();

private:
    // Stored variations named "a", "b", ... with the first one shown; their ids.
    QStringList showVariations(int count);
    // Two variations shown, the first placing the occlusal photo over its frontal layer; their
    // ids, empty when a step failed.
    QStringList placeOcclusalPhoto();
    // Waits until the page shows the variation and nothing is being saved.
    bool showsVariation(const QString &sceneId);
    // The variation events queued since the test began, in no particular order.
    QStringList events() const;

    // Opened once for the whole run; init() and cleanup() start and end a case on it for each
    // test.
    DesignPage m_page;
    QNetworkAccessManager m_network;
    // Owned here and registered by raw pointer with setAnalyticsClient(), so it must be
    // unregistered before it is destroyed.
    std::unique_ptr<QMixpanel> m_analytics;
    // Null after init(). showVariations() hands it to the page by reference to be filled, and
    // teethStayVisibleAfterASimulatedDesign() assigns it directly.
    std::unique_ptr<GMDesignController> m_controller;
};

void TestGMDesignVariations::initTestCase()
{
    // If this fails, Qt Test runs none of the test functions, so they can take an open page for
    // granted.
    QVERIFY(m_page.open());
}

void TestGMDesignVariations::cleanupTestCase()
{
    m_page.close();
}

void TestGMDesignVariations::init()
{
    // A client for each test, so that events() does not count what an earlier test queued.
    m_analytics = std::make_unique<QMixpanel>(&m_network, nullptr);
    m_analytics->token = QStringLiteral("analytics-token");
    m_analytics->distinctId = QStringLiteral("device-1");
    // Registered before the case starts and before any controller exists, so events are caught
    // from the first step on.
    setAnalyticsClient(m_analytics.get());
    QVERIFY(m_page.startCase());
}

void TestGMDesignVariations::cleanup()
{
    // The controller goes while the case and the analytics client are still there, so its
    // destruction cannot meet either one already gone.
    m_controller.reset();
    QVERIFY(m_page.endCase());
    // Withdrawn before the reset below; the other order would leave the registered pointer
    // dangling in between.
    setAnalyticsClient(nullptr);
    m_analytics.reset();
}

QStringList TestGMDesignVariations::showVariations(int count)
{
    return m_page.showVariations(m_controller, count);
}

QStringList TestGMDesignVariations::placeOcclusalPhoto()
{
    const QStringList ids = showVariations(2);
    if (ids.isEmpty())
        return {};
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const QString occlusal = caseFile->localCasePhotoPath(RequiredOcclusal);
    // QFile::copy() refuses to overwrite, so a file left at this path would make the copy fail.
    // The result is ignored because there may be nothing to remove.
    QFile::remove(occlusal);
    // The frontal photo's file serves as the occlusal one: the placement needs a photo at that
    // path, and these tests do not look at its content.
    if (!QFile::copy(caseFile->localCasePhotoPath(RequiredFrontal), occlusal))
        return {};
    // Choosing the tag of a photo the design has no layer for yet is what starts the placement. If
    // it did not start, the caller gets an empty list and fails its own check.
    m_controller->setActivePhotoTag(RequiredOcclusal);
    return m_controller->isLayerSetupActive() ? ids : QStringList();
}

bool TestGMDesignVariations::showsVariation(const QString &sceneId)
{
    // Polls for up to ten seconds while events are processed and returns false on a timeout, so
    // callers wrap it in QVERIFY. It returns at once when the condition already holds, so it
    // cannot prove that a reload of the shown variation took place.
    return QTest::qWaitFor(
        [this, &sceneId] {
            // The controller and the case must agree on the variation and the page must be
            // settled: during a switch, one id can match before the other or before a save has
            // ended.
            return m_controller->currentSceneId() == sceneId && m_page.settled()
                && m_page.activeCase()->activeSceneId() == sceneId;
        },
        10000);
}

QStringList TestGMDesignVariations::events() const
{
    QStringList names;
    for (const QMixpanelEvent *event : m_analytics->eventQueue()) {
        if (variationEvents.contains(event->event()))
            names.append(event->event());
    }
    return names;
}

void TestGMDesignVariations::createNewSnapshot()
{
    const QStringList ids = showVariations(2);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    QSignalSpy created(m_controller.get(), &GMDesignController::newSceneCreated);

    m_controller->clearSelection();
    m_controller->createNewSnapshot();
    // The new variation arrives after the call returns. Waiting for the third id makes sure that
    // the constLast() calls below read the new entry and not "b".
    QTRY_COMPARE(caseFile->sceneIds().size(), 3);
    QCOMPARE(caseFile->sceneNames().constLast(), QStringLiteral("unnamed design"));
    const QString added = caseFile->sceneIds().constLast();
    QVERIFY(showsVariation(added));
    // The two existing variations have indexes 0 and 1, so the added one is shown at 2.
    QCOMPARE(caseFile->currentVariationIndex(), 2);
    QCOMPARE(created.size(), 1);
    QCOMPARE(events(), QStringList{QStringLiteral("Create New Design")});
    QVERIFY(m_page.hasStoredScene(added));
    QCOMPARE(m_controller->property("snapshotListModel").value<QAbstractItemModel *>()->rowCount(), 3);
}

void TestGMDesignVariations::duplicateSnapshot()
{
    const QStringList ids = showVariations(2);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();

    m_controller->duplicateSnapshot(caseFile->currentVariationIndex());
    // The names below are compared without waiting, so the test relies on the event being queued
    // no earlier than the copy is in the case.
    QTRY_COMPARE(events(), QStringList{QStringLiteral("Duplicate Design")});
    // The copy of "a" goes to the end of the list, not next to its source, and its name starts
    // with a space.
    QCOMPARE(caseFile->sceneNames(), (QStringList{"a", "b", " 3"}));
    const QString copy = caseFile->sceneIds().constLast();
    QTRY_VERIFY(m_page.hasStoredScene(copy));
    // Unlike createNewSnapshot(), duplicating leaves the source variation on show.
    QCOMPARE(m_controller->currentSceneId(), ids.constFirst());
    QCOMPARE(caseFile->currentVariationIndex(), 0);
}

void TestGMDesignVariations::switchVariation()
{
    const QStringList ids = showVariations(2);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const std::shared_ptr<Scene> first = m_page.shownScene();
    // The lips outlined on the first variation go with the switch.
    {
        // The lock ends with this block, so it is not held when the switch below works on the
        // scene.
        const SceneLock lock(first);
        Path outline;
        for (const Vector2 &point : {Vector2(-50, 280), Vector2(50, 280), Vector2(0, 320)})
            outline.append(point);
        // A closed triangle, 100 wide and 40 high. Its last point (0, 320) is looked up again as
        // pointAt(2) after the switch.
        outline.setClosed(true);
        first->activeContentLayer()->maskLayer()->setMaskPath(outline);
    }

    m_controller->setCurrentVariation(1);
    QVERIFY(showsVariation(ids.at(1)));
    QCOMPARE(caseFile->currentVariationIndex(), 1);
    const std::shared_ptr<Scene> second = m_page.shownScene();
    // The switch brings a different Scene object, so layers must be fetched from it again; those
    // of the first scene do not show the result.
    QVERIFY(second != first);
    {
        const SceneLock lock(second);
        const std::shared_ptr<ContentLayer> layer = second->activeContentLayer();
        const Path &carried = layer->maskLayer()->maskPath();
        QCOMPARE(carried.pointCount(), 3);
        QVERIFY(carried.isClosed());
        QCOMPARE(carried.pointAt(2), Vector2(0, 320));
        QCOMPARE(layer->primaryPhoto()->maskPathCount(), 1);
        // The photo's own mask path has more points than the three of the outline, so it is not a
        // point for point copy of it.
        QVERIFY(layer->primaryPhoto()->maskPathAt(0).path.pointCount() > 3);
    }

    // Switching to the variation shown loads it again.
    const qsizetype reads = m_page.readCount();
    m_controller->setCurrentVariation(1);
    // The read count is awaited first because showsVariation() already holds before the reload
    // begins and would return at once.
    QTRY_COMPARE(m_page.readCount(), reads + 1);
    QVERIFY(showsVariation(ids.at(1)));
    // Two switches were made, and neither counts as a variation event.
    QVERIFY(events().isEmpty());
}

void TestGMDesignVariations::pageDeletesVariation_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("names");
    // The variation shown afterwards, by its position in the names.
    QTest::addColumn<int>("shown");

    // From a, b, c with c shown at 2, deleting c leaves a, b and shows b at 1.
    QTest::newRow("last of three") << 3 << 2 << QStringList{"a", "b"} << 1;
    // Deleting a moves b up from index 1 to 0, so the shown index stays 0 while the variation
    // changes.
    QTest::newRow("first of two") << 2 << 0 << QStringList{"b"} << 0;
    // A case is not left without a variation: a new one takes the place of the last, under the
    // same name createNewSnapshot() gives.
    QTest::newRow("the only one") << 1 << 0 << QStringList{"unnamed design"} << 0;
}

void TestGMDesignVariations::pageDeletesVariation()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QStringList, names);
    QFETCH(int, shown);

    const QStringList ids = showVariations(count);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    // showVariations() already shows the first variation, so index 0 needs no switch.
    if (current > 0) {
        m_controller->setCurrentVariation(current);
        QVERIFY(showsVariation(ids.at(current)));
    }
    QCOMPARE(caseFile->currentVariationIndex(), current);

    // The delete dialog's order.
    if (current > 0) {
        // With a row before the deleted one, that row is selected first: for current 2, row 1 is
        // selected and then row 2 deleted. Row 0 has none before it, so it is deleted first and
        // the row that moved up into index 0 is selected afterwards.
        m_controller->snapshotSelected(current - 1);
        m_controller->deleteSnapshot(current);
    } else {
        m_controller->deleteSnapshot(0);
        m_controller->snapshotSelected(0);
    }
    // Compared without waiting: the case's list must be right as soon as the two calls return.
    QCOMPARE(caseFile->sceneNames(), names);
    QVERIFY(showsVariation(caseFile->sceneIds().at(shown)));
    QCOMPARE(caseFile->currentVariationIndex(), shown);
    QCOMPARE(events(), QStringList{QStringLiteral("Delete Variation")});

    // Later saves leave the deleted variation's file deleted.
    m_controller->saveData();
    // Waiting for the save matters because the next check looks for an absent file, and would pass
    // too early if a write were still to come.
    QTRY_VERIFY(m_page.settled());
    QVERIFY(!m_page.hasStoredScene(ids.at(current)));
    QVERIFY(m_page.deletedScenes().contains(ids.at(current)));
}

void TestGMDesignVariations::deleteVariation_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("shown");

    // Deleting b moves c into index 1, and c is shown there.
    QTest::newRow("middle of three") << 3 << 1 << QStringList{"a", "c"} << 1;
    // Nothing moves up into index 2, so the shown index falls back to the new last row, 1.
    QTest::newRow("last of three") << 3 << 2 << QStringList{"a", "b"} << 1;
    QTest::newRow("the only one") << 1 << 0 << QStringList{"unnamed design"} << 0;
}

void TestGMDesignVariations::deleteVariation()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QStringList, names);
    QFETCH(int, shown);

    const QStringList ids = showVariations(count);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    m_controller->setCurrentVariation(index);
    QVERIFY(showsVariation(ids.at(index)));

    // Unlike the deleteSnapshot() path above, this call picks the next variation by itself, with
    // no snapshotSelected(), and queues no event.
    m_controller->deleteVariation(index);
    QCOMPARE(caseFile->sceneNames(), names);
    QVERIFY(showsVariation(caseFile->sceneIds().at(shown)));
    QVERIFY(events().isEmpty());
    QVERIFY(!m_page.hasStoredScene(ids.at(index)));
}

void TestGMDesignVariations::indexOfNoRow_data()
{
    // The controller method to call, by name; indexOfNoRow() invokes it through the meta-object.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");

    // The test shows two variations, with indexes 0 and 1, so 2 is the first index past the end.
    QTest::newRow("deleteSnapshot past the end") << "deleteSnapshot" << 2;
    QTest::newRow("deleteSnapshot before the start") << "deleteSnapshot" << -1;
    QTest::newRow("duplicateSnapshot past the end") << "duplicateSnapshot" << 2;
    QTest::newRow("snapshotSelected past the end") << "snapshotSelected" << 5;
    QTest::newRow("deleteVariation past the end") << "deleteVariation" << 5;
    QTest::newRow("renameSnapshot past the end") << "renameSnapshot" << 2;
}

void TestGMDesignVariations::indexOfNoRow()
{
    QFETCH(QString, operation);
    QFETCH(int, index);

    const QStringList ids = showVariations(2);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    QVERIFY(m_page.settled());
    // Taken once the page has settled, so a later difference comes from a save made during the
    // test.
    const QByteArray shownBytes = m_page.storedScene(ids.constFirst());
    const qsizetype reads = m_page.readCount();

    // An edit of the shown variation, which a switch saves first.
    {
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        // Makes the shown scene differ from its stored bytes. Without an edit, a save could write
        // the same bytes and the last check could not tell that it happened.
        scene->undoStack()->push(std::make_shared<HideElementCommand>(
            scene.get(), scene->activeContentLayer()->primaryPhoto()->elementId()));
    }

    // Renaming takes a second argument, so it needs its own call. invokeMethod() returns false
    // when no method matches the name and arguments, so a misspelled row fails here.
    if (operation == QLatin1String("renameSnapshot"))
        QVERIFY(QMetaObject::invokeMethod(m_controller.get(), "renameSnapshot", Q_ARG(int, index),
                                          Q_ARG(QVariant, QStringLiteral("renamed"))));
    else
        QVERIFY(QMetaObject::invokeMethod(m_controller.get(), operation.toLatin1(), Q_ARG(int, index)));

    // A page deleting past the end switches to the last variation, having saved the shown one.
    const bool switches = operation == QLatin1String("deleteVariation");
    QVERIFY(showsVariation(ids.at(switches ? 1 : 0)));
    QCOMPARE(caseFile->sceneNames(), (QStringList{"a", "b"}));
    QVERIFY(events().isEmpty());
    QVERIFY(m_page.deletedScenes().isEmpty());
    // The index checks would also pass if the shown variation had been loaded again; the count
    // rules that out. deleteVariation with 5 loads "b", hence one read more.
    QCOMPARE(m_page.readCount(), reads + (switches ? 1 : 0));
    if (switches)
        QVERIFY(m_page.storedScene(ids.constFirst()) != shownBytes);
}

void TestGMDesignVariations::renameSnapshot()
{
    showVariations(2);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    QVERIFY(m_page.settled());
    const QString caseWrite = QStringLiteral("writeCaseMetaData");
    // Counted after the page has settled, so the one extra write awaited below belongs to the
    // rename.
    const qsizetype writes = m_page.provider().callsOf(caseWrite).size();

    m_controller->renameSnapshot(1, QVariant(QStringLiteral("smile")));
    QCOMPARE(caseFile->sceneNames(), (QStringList{"a", "smile"}));
    QTRY_COMPARE(m_page.provider().callsOf(caseWrite).size(), writes + 1);
    // The first argument of the write is the case's metadata; its scene entries follow the order
    // of the variations, so entry 1 is the renamed one.
    const QJsonObject written = m_page.provider().callsOf(caseWrite).constLast().arguments.at(0).toJsonObject();
    const QJsonArray scenes = written.value(QStringLiteral("scenes_meta")).toArray();
    QCOMPARE(scenes.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("smile"));
}

void TestGMDesignVariations::readOnlyPageRefusesEdits()
{
    const QStringList ids = showVariations(2);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    // Set after the variations are shown, so the case already has rows that the calls below could
    // change.
    m_controller->setReadOnly(true);
    QSignalSpy created(m_controller.get(), &GMDesignController::newSceneCreated);

    // The indexes passed here, 0 and 1, both exist, so it is the read-only state and not a range
    // check that makes these calls do nothing.
    m_controller->createNewSnapshot();
    m_controller->duplicateSnapshot(0);
    m_controller->deleteSnapshot(0);
    m_controller->deleteVariation(1);
    m_controller->renameSnapshot(0, QVariant(QStringLiteral("renamed")));
    QVERIFY(m_page.settled());
    QCOMPARE(caseFile->sceneNames(), (QStringList{"a", "b"}));
    QCOMPARE(created.size(), 0);
    QVERIFY(events().isEmpty());
    QVERIFY(m_page.deletedScenes().isEmpty());

    // Looking at another variation is no edit.
    m_controller->setCurrentVariation(1);
    QVERIFY(showsVariation(ids.at(1)));
    m_controller->snapshotSelected(0);
    QVERIFY(showsVariation(ids.at(0)));
}

void TestGMDesignVariations::photoPlacementEndsBeforeTheDesignIsStored_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("another design chosen") << QStringLiteral("switch");
    QTest::newRow("Next") << QStringLiteral("next");
    QTest::newRow("Quit") << QStringLiteral("quit");
}

// The occlusal photo is being placed over the faded, shifted frontal layer when the design is
// handed on: the design is stored as it was around the placement, and the placement ends with it.
void TestGMDesignVariations::photoPlacementEndsBeforeTheDesignIsStored()
{
    QFETCH(QString, path);
    const QStringList ids = placeOcclusalPhoto();
    QVERIFY(!ids.isEmpty());

    if (path == QLatin1String("switch")) {
        m_controller->setCurrentVariation(1);
        QVERIFY(showsVariation(ids.at(1)));
    } else if (path == QLatin1String("next")) {
        m_controller->saveData();
        // Checked without waiting: the placement must be over when saveData() returns.
        QVERIFY(!m_controller->isLayerSetupActive());
    } else {
        // The flush comes before the final save and must itself end the placement, so that the
        // save has the finished design to write.
        m_controller->flushSceneToCase();
        QVERIFY(!m_controller->isLayerSetupActive());
        QVERIFY(documentcontrollertest::finished(m_page.documents()->finalShutdownSave()));
    }
    QVERIFY(QTest::qWaitFor([this] { return m_page.settled(); }, 10000));

    // Reads back the bytes written for the first design, not the live scene, so the checks below
    // cover what a later load would get.
    const GMCaseFile::DeserializeResult stored =
        GMCaseFile::deserializeScene(QStringLiteral("c_pbin"), m_page.storedScene(ids.constFirst()));
    QVERIFY2(!stored.scene.isEmpty(), qPrintable(stored.error));
    {
        const SceneLock lock(stored.scene.scene);
        const std::shared_ptr<ContentLayer> frontal = stored.scene.scene->findContentLayerByTag(RequiredFrontal);
        QVERIFY(frontal);
        // The placement shifts and fades this layer. Origin position, full alpha of 255 and active
        // design and guide layers show that none of it reached the stored design.
        QCOMPARE(frontal->position(), Vector2(0, 0));
        QCOMPARE(int(frontal->primaryPhoto()->color().a), 255);
        QVERIFY(frontal->designLayers().constFirst()->isActive());
        QVERIFY(frontal->guidesLayer()->isActive());
    }

    if (path == QLatin1String("switch")) {
        // The design shown now places the occlusal photo over its own frontal layer, if at all:
        // a photo chosen in the strip keeps that placement and shows the frontal layer whole.
        if (m_controller->isLayerSetupActive())
            m_controller->acceptContentLayerSetup();
        m_controller->setActivePhotoTag(RequiredFrontal);
        QCOMPARE(m_controller->activePhotoTag(), int(RequiredFrontal));
        const std::shared_ptr<Scene> second = m_page.shownScene();
        // Held to the end of this block, since the layer and photo are read directly from the live
        // scene.
        const SceneLock lock(second);
        const std::shared_ptr<ContentLayer> frontal = second->findContentLayerByTag(RequiredFrontal);
        QVERIFY(frontal->isActive());
        QCOMPARE(frontal->position(), Vector2(0, 0));
        QCOMPARE(int(frontal->primaryPhoto()->color().a), 255);
        QVERIFY(frontal->designLayers().constFirst()->isActive());
    }
}

// Another design chosen while the occlusal photo is being placed in the first: the design
// shown, which has no occlusal layer, is shown as it was stored, on its own frontal photo, with
// no layer added, no placement started and nothing to undo.
void TestGMDesignVariations::designShownDuringPhotoPlacementGetsNothingAdded()
{
    const QStringList ids = placeOcclusalPhoto();
    QVERIFY(!ids.isEmpty());
    // Attached after the first design's placement has started, so it counts what the switch starts
    // and can be expected to stay at 0.
    QSignalSpy setupStarted(m_controller.get(), &GMViewControllerBase::contentLayerSetupStarted);

    m_controller->setCurrentVariation(1);
    QVERIFY(showsVariation(ids.at(1)));

    QVERIFY(!m_controller->isLayerSetupActive());
    QCOMPARE(setupStarted.size(), 0);
    QCOMPARE(m_controller->activePhotoTag(), int(RequiredFrontal));
    {
        const std::shared_ptr<Scene> second = m_page.shownScene();
        const SceneLock lock(second);
        QVERIFY(!second->findContentLayerByTag(RequiredOcclusal));
        // A layer added as an undoable edit would show up here even if it had been removed from
        // view.
        QVERIFY(!second->undoStack()->canUndo());
    }
    // Nor does the design's next save hold more than it had.
    m_controller->flushSceneToCase();
    QVERIFY(QTest::qWaitFor([this] { return m_page.settled(); }, 10000));
    const GMCaseFile::DeserializeResult stored =
        GMCaseFile::deserializeScene(QStringLiteral("c_pbin"), m_page.storedScene(ids.at(1)));
    QVERIFY2(!stored.scene.isEmpty(), qPrintable(stored.error));
    const SceneLock lock(stored.scene.scene);
    QVERIFY(!stored.scene.scene->findContentLayerByTag(RequiredOcclusal));
}

// The layer switches follow the user to the next design, but the simulation shown on one
// design must not leave another that has none without its teeth: it shows its outlines.
void TestGMDesignVariations::teethStayVisibleAfterASimulatedDesign()
{
    // Built by hand instead of through showVariations(), because the two designs must differ: the
    // first has a simulation and the second has none.
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    QStringList ids;
    for (const bool simulated : {true, false}) {
        const std::shared_ptr<Scene> scene = designpagetest::squareToothDesign(*caseFile, simulated);
        ids.append(caseFile->addScene({scene}, simulated ? QStringLiteral("a") : QStringLiteral("b")));
    }
    // The scenes must be stored before the controller is made, since it loads the variation it
    // shows from storage.
    QVERIFY(documentcontrollertest::finished(caseFile->save(true)));
    // Set before the controller is created, so that the page opens on the simulated design.
    caseFile->setActiveSceneId(ids.constFirst());
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    QVERIFY(showsVariation(ids.constFirst()));

    // The simulated design shown by its fills, its outlines hidden.
    m_controller->setSimulationLayerActive(true);
    m_controller->setDesignLayersActive(false);
    QVERIFY(m_controller->simulationLayerActive());
    QVERIFY(!m_controller->designLayersActive());

    m_controller->setCurrentVariation(1);
    QVERIFY(showsVariation(ids.at(1)));
    // Confirms that the second design has nothing but outlines to show its teeth with; had the
    // hidden state carried over, the next check would fail.
    QVERIFY(!m_controller->hasSimulationLayer());
    QVERIFY(m_controller->designLayersActive());
}

// The test class is defined in a .cpp, so the moc output for its Q_OBJECT has to be included after
// it for the slots to be found.
QTEST_MAIN(TestGMDesignVariations)
#include "tst_gmdesignvariations.moc"
