/*
 * Tests what a design page loads, saves and reloads by watching the calls that reach its storage.
 * One page fixture is opened for the whole run and starts a case before each test; the tests
 * create their own controller on it, which has to be gone before the case ends. The usual pattern
 * is to note a count of reads, writes or signals, act, and compare the difference, so that work
 * done while opening does not disturb the result. Results that arrive later are awaited with the
 * QTRY macros, and reads or writes can be held back so that a test can act while they are under
 * way. Changes from another device mostly enter through the provider's report calls.
 */
#include "DesignPageFixture.h"

#include "../../support/LogRecorder.h"
#include "GMShuttingDown.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/RequiredImageType.h"
#include "controllers/GMObjectPropertyController.h"
#include "controllers/MouthPathDataProvider.h"
#include "documents/GMFeatureDetectorController.h"

#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Sprite.h"
#include "tools/HideElementCommand.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// One more step in the scene's history: the frontal photo hidden.
void editScene(const std::shared_ptr<Scene> &scene)
{
    // The undo stack is what counts here, not the photo: a second call on the same scene hides a
    // photo that is already hidden and still leaves an unsaved step.
    const SceneLock lock(scene);
    const ElementId photo = scene->activeContentLayer()->primaryPhoto()->elementId();
    scene->undoStack()->push(std::make_shared<HideElementCommand>(scene.get(), photo));
}

bool isClean(const std::shared_ptr<Scene> &scene)
{
    // The lock is taken for each call and dropped on return, so polling this with QTRY_VERIFY
    // leaves the scene unlocked between the tries.
    const SceneLock lock(scene);
    return scene->undoStack()->isClean();
}

} // namespace

// The design page's controller on a new case of the application's document controller: the
// variation it shows, how it deals with variations it cannot read, its saving paths and the
// changes another device makes.
class TestGMDesignController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void caseWithoutVariationsGetsTheDefault();
    void measurementScale_data();
    void measurementScale();
    void photoThumbnailRefreshedOnce();
    void unusableVariations_data();
    void unusableVariations();
    void damagedSceneAbortsTheOpening();
    void lightSaveWritesOnlyChanges();
    void lightSaveKeepsLaterEditsUnsaved();
    void shutdownStopsTheActiveSceneSave();
    void readOnlySwitchesTheTools();
    void remoteSceneChangeReloadsTheShownScene();
    void remoteSceneChangesIgnored();
    void remoteVariationChangeWaitsForASwitch();
    void remoteVariationChangeKeepingTheShownOne();
    void remoteVariationChangeWaitsForTheSetup();
    void disappearingPageForgetsRemoteChanges();
    void appearedPageSavesInTheBackground();

private:
    // Shared by the tests. Declared before the controller, so it is destroyed after it.
    DesignPage m_page;
    // Filled by each test itself, either from m_page.controller() or by showVariations(), and
    // emptied again in cleanup().
    std::unique_ptr<GMDesignController> m_controller;
};

void TestGMDesignController::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
    // A failure here makes Qt Test skip the test functions, so they can rely on an open page.
    QVERIFY(m_page.open());
}

void TestGMDesignController::cleanupTestCase()
{
    m_page.close();
}

void TestGMDesignController::init()
{
    // If no case can be started, Qt Test skips the test function and goes on with the next one.
    QVERIFY(m_page.startCase());
}

void TestGMDesignController::cleanup()
{
    // The controller goes first, while the case it works on is still there. Qt Test also runs this
    // after a failed test, so a test that returns early leaves no controller behind; a test that
    // has already reset it loses nothing.
    m_controller.reset();
    QVERIFY(m_page.endCase());
}

void TestGMDesignController::caseWithoutVariationsGetsTheDefault()
{
    m_controller = m_page.controller();
    // The spies have to exist before the page is shown, because the default variation is created
    // during the opening.
    QSignalSpy created(m_controller.get(), &GMDesignController::newSceneCreated);
    QVERIFY(!m_controller->canZoom());
    QVERIFY(DesignPage::show(*m_controller));

    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    // An empty case gets exactly one new variation, and the controller and the case file must
    // agree that it is the active one.
    QCOMPARE(created.size(), 1);
    QCOMPARE(caseFile->sceneNames(), QStringList{QStringLiteral("unnamed design")});
    QCOMPARE(m_controller->currentSceneId(), caseFile->sceneIds().constFirst());
    QCOMPARE(caseFile->activeSceneId(), m_controller->currentSceneId());
    QVERIFY(m_controller->canZoom());
    const std::shared_ptr<Scene> shown = m_page.shownScene();
    QVERIFY(shown);
    // Held to the end of the function, so the selection change below also happens under the lock.
    const SceneLock lock(shown);
    const std::shared_ptr<Sprite> photo = shown->activeContentLayer()->primaryPhoto();
    QVERIFY(photo);
    QCOMPARE(shown->activeContentLayer()->designLayers().size(), 1);

    // The size editor, made without a parent, follows the shown scene's selection.
    auto *sizes = m_controller->property("objectPropertyController").value<GMObjectPropertyController *>();
    QVERIFY(sizes);
    QVERIFY(!sizes->parent());
    // The page hands it the canvas, whose scene it measures.
    sizes->setRenderItem(QVariant::fromValue(m_page.canvas()));
    QSignalSpy sized(sizes, &GMObjectPropertyController::sizeChanged);
    // Selecting one sprite must lead to exactly one size notification, and it is there as soon as
    // select() returns.
    shown->select({photo});
    QCOMPARE(sized.size(), 1);
}

void TestGMDesignController::measurementScale_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<float>("distMM");
    QTest::addColumn<float>("scale");

    // The scale is millimetres per unit of line length: the line runs 60 across and 80 down, so it
    // is 100 long, and 20 mm / 100 gives 0.2.
    QTest::newRow("measured") << QLineF(100, 50, 160, 130) << 20.0f << 0.2f;
    // Both ends are the same point, so the length is 0 and 20 mm cannot be divided by it; the
    // scale stays at 1.
    QTest::newRow("line too short") << QLineF(100, 50, 100, 50) << 20.0f << 1.0f;
}

void TestGMDesignController::measurementScale()
{
    QFETCH(QLineF, line);
    QFETCH(float, distMM);
    QFETCH(float, scale);

    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    // Set before any variation exists, so both ways of obtaining a scene below find the
    // calibration in place.
    caseFile->calibrationInfo()->setScaleCalibrationMeasure({line, distMM}, 0);
    // A variation built for the case, and one loaded from its file.
    const QStringList ids = m_page.addVariations(1);
    QVERIFY(!ids.isEmpty());
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    QCOMPARE(m_page.shownScene()->measurementScale(), scale);
    // The new variation turns up later: first the list grows to two, then the controller moves to
    // its last entry. Only after both waits is the shown scene the new one, and checking the scale
    // earlier could measure the old scene again.
    m_controller->createNewSnapshot();
    QTRY_COMPARE(caseFile->sceneIds().size(), 2);
    QTRY_COMPARE(m_controller->currentSceneId(), caseFile->sceneIds().constLast());
    QCOMPARE(m_page.shownScene()->measurementScale(), scale);
}

void TestGMDesignController::photoThumbnailRefreshedOnce()
{
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    const std::shared_ptr<Sprite> photo = m_page.shownScene()->activeContentLayer()->primaryPhoto();
    // A string-based connection is resolved at run time, so a renamed signal or slot would not
    // stop the build; the returned connection is checked for that reason.
    QVERIFY(connect(photo.get(), SIGNAL(loadingFinished(int)), m_controller.get(),
                    SLOT(refreshThumbnailForPhoto(int))));
    const QString photoPath = QStringLiteral("casePhotoPath");
    // Opening the page may already have asked for the path, so only the increase from here on is
    // compared.
    const qsizetype asked = m_page.provider().callsOf(photoPath).size();
    Q_EMIT photo->loadingFinished(RequiredFrontal);
    QCOMPARE(m_page.provider().callsOf(photoPath).size(), asked + 1);
    // The same photo finishing a second time must not start another refresh: the count stays at
    // asked + 1.
    Q_EMIT photo->loadingFinished(RequiredFrontal);
    QCOMPARE(m_page.provider().callsOf(photoPath).size(), asked + 1);
    QTRY_VERIFY(!m_page.provider().callsOf(QStringLiteral("setThumbnailForCasePhoto")).isEmpty());
}

void TestGMDesignController::unusableVariations_data()
{
    QTest::addColumn<QString>("damage");
    // The names after loading; "*" stands for the first variation's id shown.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<bool>("fileDeleted");

    // Both variations are readable and only the active id points nowhere, so the page falls back
    // to the first one and neither creates nor deletes anything.
    QTest::newRow("active id of no variation") << "unknown active id" << QStringList{"a", "b"} << true
                                               << false;
    // The entry without a file is dropped from the list and its id is passed on for deletion. The
    // page then shows a newly created variation, placed last, and not the remaining "b".
    QTest::newRow("scene file missing") << "missing" << QStringList{"b", "unnamed design"} << false << true;
    // The entry leaves the list as above, but the file stays in storage, since it does exist and
    // is merely of a kind that cannot be read here.
    QTest::newRow("scene of an unknown kind")
        << "unknown kind" << QStringList{"b", "unnamed design"} << false << false;
}

void TestGMDesignController::unusableVariations()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, names);
    QFETCH(bool, shownFirst);
    QFETCH(bool, fileDeleted);

    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const QStringList ids = m_page.addVariations(2);
    QVERIFY(!ids.isEmpty());
    const QString first = ids.constFirst();
    // Kept from before the damage, to show later that an unreadable file was left byte for byte as
    // it was.
    const QByteArray firstBytes = m_page.storedScene(first);
    if (damage == QLatin1String("unknown active id")) {
        // A freshly generated id cannot match either variation.
        caseFile->setActiveSceneId(QUuid::createUuid().toString());
    } else if (damage == QLatin1String("missing")) {
        m_page.removeStoredScene(first);
    } else {
        // As another device of an older version listed it.
        GMAbstractCaseDataProvider::VariationsSnapshot older;
        older.scenesMeta = caseFile->scenesMetaJson();
        // Qt's JSON values are copies, so the changed entry has to be put back into the array at
        // its old place.
        QJsonObject entry = older.scenesMeta.at(0).toObject();
        entry.insert(QStringLiteral("scene_data_type"), QStringLiteral("b_binary"));
        older.scenesMeta.replace(0, entry);
        older.hasScenesMeta = true;
        caseFile->applyRemoteVariations(older);
        // Makes sure the altered kind has arrived in the case file; otherwise the opening below
        // would meet an ordinary variation.
        QCOMPARE(caseFile->scenesMeta().constFirst().sceneDataType, QStringLiteral("b_binary"));
    }

    // Recording starts before the controller is made, so messages from the whole opening are
    // caught.
    LogRecorder log;
    m_controller = m_page.controller();
    QSignalSpy created(m_controller.get(), &GMDesignController::newSceneCreated);
    QVERIFY(DesignPage::show(*m_controller));

    QCOMPARE(caseFile->sceneNames(), names);
    QCOMPARE(created.size(), shownFirst ? 0 : 1);
    QCOMPARE(m_controller->currentSceneId(), shownFirst ? first : caseFile->sceneIds().constLast());
    // Deletions and writes may still be under way after the page is shown, so storage is examined
    // only once it is settled.
    QTRY_VERIFY(m_page.settled());
    QCOMPARE(m_page.deletedScenes().contains(first), fileDeleted);
    if (!fileDeleted && damage != QLatin1String("missing"))
        QCOMPARE(m_page.storedScene(first), firstBytes);
    if (damage == QLatin1String("unknown kind")) {
        const QStringList kept = log.lines().filter(QUuid::fromString(first).toString() + QStringLiteral(".scene"));
        // The file left in storage is mentioned in the log exactly once.
        QCOMPARE(kept.size(), 1);
    }
}

void TestGMDesignController::damagedSceneAbortsTheOpening()
{
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const QStringList ids = m_page.addVariations(1);
    QVERIFY(!ids.isEmpty());
    const QString first = ids.constFirst();
    // The first 40 bytes only: the file exists and its kind is known, but its content is cut
    // short. That sets this case apart from a missing file or an unknown kind, where the opening
    // carries on.
    const QByteArray damaged = m_page.storedScene(first).left(40);
    m_page.storeScene(first, damaged);
    // Reading the same bytes directly gives the error text that the failed opening has to report
    // unchanged.
    const QString archiveError = GMCaseFile::deserializeScene(QStringLiteral("c_pbin"), damaged).error;
    QVERIFY(!archiveError.isEmpty());

    m_controller = m_page.controller();
    QSignalSpy created(m_controller.get(), &GMDesignController::newSceneCreated);
    QSignalSpy failed(m_page.documents(), &GMCaseDocumentController::sceneDeserializeFailed);
    m_controller->initSceneContent();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), archiveError);
    // The case is closed, not repaired. The shared pointer taken at the start keeps the case file
    // alive, so the checks below can still look at its list: no replacement variation, no
    // deletion, and the damaged bytes untouched.
    QVERIFY(!m_page.activeCase());
    QCOMPARE(created.size(), 0);
    QCOMPARE(caseFile->sceneIds(), QStringList{first});
    QVERIFY(m_controller->currentSceneId().isEmpty());
    QCOMPARE(m_page.storedScene(first), damaged);
    QVERIFY(m_page.deletedScenes().isEmpty());
}

void TestGMDesignController::lightSaveWritesOnlyChanges()
{
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    // A full save first, so that the default variation made during the opening is stored and the
    // scene starts out clean.
    m_controller->saveData();
    QTRY_VERIFY(m_page.settled());
    const std::shared_ptr<Scene> shown = m_page.shownScene();
    const qsizetype writes = m_page.writtenScenes().size();
    QVERIFY(writes > 0);

    // Nothing changed: nothing written.
    QVERIFY(isClean(shown));
    m_controller->lightWeigthSave();
    QVERIFY(m_page.settled());
    QCOMPARE(m_page.writtenScenes().size(), writes);

    editScene(shown);
    QVERIFY(!isClean(shown));
    m_controller->lightWeigthSave();
    // One edit gives one write. The clean mark is awaited separately, as it need not be set at the
    // moment the write is seen.
    QTRY_COMPARE(m_page.writtenScenes().size(), writes + 1);
    QTRY_VERIFY(isClean(shown));
}

void TestGMDesignController::lightSaveKeepsLaterEditsUnsaved()
{
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    const std::shared_ptr<Scene> shown = m_page.shownScene();
    editScene(shown);

    // The write is held; meanwhile the user edits again.
    m_page.provider().holdCalls(QStringLiteral("writeSceneData"));
    m_controller->lightWeigthSave();
    // The save has to have reached storage before the next edit, or that edit would become part of
    // the data being written.
    QTRY_COMPARE(m_page.provider().heldCalls(QStringLiteral("writeSceneData")).size(), 1);
    editScene(shown);
    for (const qsizetype call : m_page.provider().heldCalls(QStringLiteral("writeSceneData")))
        QVERIFY(m_page.provider().complete(call));
    // Both waits are needed before looking at the clean state: storage has to be done, and the
    // case file has to have finished its own saving.
    QTRY_VERIFY(m_page.settled());
    QTRY_VERIFY(!m_page.activeCase()->isSavingInProgress());
    // The finished write holds only the first edit. If it marked the newest state as clean, the
    // second edit would count as saved and could be lost.
    QVERIFY(!isClean(shown));
}

void TestGMDesignController::shutdownStopsTheActiveSceneSave()
{
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    m_controller->saveData();
    QTRY_VERIFY(!m_page.activeCase()->isSavingInProgress());
    // Leaves something unsaved, so the missing write below is due to the shutdown and not to an
    // unchanged scene.
    editScene(m_page.shownScene());
    const qsizetype writes = m_page.writtenScenes().size();

    gmShuttingDown() = true;
    m_controller->saveActiveScene();
    QVERIFY(m_page.settled());
    QCOMPARE(m_page.writtenScenes().size(), writes);
    // The full save still works during the shutdown and writes the pending edit, so only the
    // separate save of the active scene is cut off.
    m_controller->saveData();
    QTRY_COMPARE(m_page.writtenScenes().size(), writes + 1);
    // The flag outlives this test, so it is lowered again for the ones that follow.
    gmShuttingDown() = false;
}

void TestGMDesignController::readOnlySwitchesTheTools()
{
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    ToolManager *tools = m_page.canvas()->toolManager();
    QSignalSpy changed(m_controller.get(), &GMDesignController::isReadOnlyChanged);

    m_controller->setProperty("readOnly", true);
    // Setting the value it already has must not signal again, hence one change after two calls.
    m_controller->setProperty("readOnly", true);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!tools->activeTool());

    // A read-only page writes nothing on its light save.
    const qsizetype writes = m_page.writtenScenes().size();
    editScene(m_page.shownScene());
    m_controller->lightWeigthSave();
    QVERIFY(m_page.settled());
    QCOMPARE(m_page.writtenScenes().size(), writes);

    m_controller->setProperty("readOnly", false);
    QCOMPARE(changed.size(), 2);
    // Becoming editable selects the first tool, and does not leave the page without one.
    QCOMPARE(tools->activeToolIndex(), 0);

    // An index below the range is ignored and the current tool stays active.
    m_controller->setActiveToolByIndex(-1);
    QCOMPARE(tools->activeToolIndex(), 0);
}

void TestGMDesignController::remoteSceneChangeReloadsTheShownScene()
{
    const QStringList ids = m_page.showVariations(m_controller, 1);
    QVERIFY(!ids.isEmpty());
    const QString first = ids.constFirst();
    const std::shared_ptr<Scene> before = m_page.shownScene();

    // Another device added a design layer; here the guides were hidden.
    {
        const SceneLock lock(before);
        before->activeContentLayer()->addDesignLayer();
    }
    // Stored while the extra layer is in the scene. The layer is then taken out again, so storage
    // and the shown scene differ by exactly that layer, and finding it later proves that the scene
    // came from storage.
    m_page.storeScene(first, GMCaseFile::serializeScene(QStringLiteral("c_pbin"), before));
    {
        const SceneLock lock(before);
        before->activeContentLayer()->removeChild(before->activeContentLayer()->designLayers().constLast());
    }
    m_controller->setGuidesLayerActive(false);

    QVERIFY(m_page.provider().reportScene(m_page.storedScene(first)));
    // The reload puts a new scene object in place of the old one, so comparing pointers tells when
    // it is done. Pointers to the old scene do not follow along.
    QTRY_VERIFY(m_page.shownScene() != before);
    const std::shared_ptr<Scene> after = m_page.shownScene();
    QCOMPARE(m_controller->currentSceneId(), first);
    {
        const SceneLock lock(after);
        QCOMPARE(after->activeContentLayer()->designLayers().size(), 2);
    }
    // Hidden guides are a setting of this page and have to survive the exchange of the scene.
    QVERIFY(!m_controller->guidesLayerActive());
}

void TestGMDesignController::remoteSceneChangesIgnored()
{
    const QStringList ids = m_page.showVariations(m_controller, 2);
    QVERIFY(!ids.isEmpty());
    const QString first = ids.at(0);
    const QString second = ids.at(1);
    const qsizetype reads = m_page.readCount();

    // Another variation changed: nothing to reload.
    Q_EMIT m_page.activeCase()->remoteSceneUpdated(second);
    QCOMPARE(m_page.readCount(), reads);

    // A change while the reload of the shown scene runs starts no second reload.
    m_page.holdReads();
    QVERIFY(m_page.provider().reportScene(m_page.storedScene(first)));
    QVERIFY(m_page.provider().reportScene(m_page.storedScene(first)));
    QCOMPARE(m_page.readCount(), reads + 1);

    // Nothing is saved while the shown scene is being replaced.
    const qsizetype writes = m_page.writtenScenes().size();
    // An edit makes the scene worth saving, so both save calls would write if the running reload
    // did not stop them.
    editScene(m_page.shownScene());
    m_controller->lightWeigthSave();
    m_controller->saveActiveScene();
    QVERIFY(m_page.settled());
    QCOMPARE(m_page.writtenScenes().size(), writes);

    const std::shared_ptr<Scene> before = m_page.shownScene();
    m_page.answerReads();
    QVERIFY(m_page.completeHeldReads());
    QTRY_VERIFY(m_page.shownScene() != before);
    // Still one read after the reload has finished: the second report was dropped, not queued for
    // later.
    QCOMPARE(m_page.readCount(), reads + 1);
}

void TestGMDesignController::remoteVariationChangeWaitsForASwitch()
{
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const QStringList ids = m_page.showVariations(m_controller, 2);
    QVERIFY(!ids.isEmpty());
    const QString first = ids.at(0);
    const QString second = ids.at(1);
    const qsizetype reads = m_page.readCount();

    // The page switches to the second variation; while its read is held, another device
    // removes that variation.
    m_page.holdReads();
    m_controller->setCurrentVariation(1);
    QTRY_COMPARE(m_page.readCount(), reads + 1);
    GMAbstractCaseDataProvider::VariationsSnapshot remote;
    remote.scenesMeta = caseFile->scenesMetaJson();
    // Takes away the second variation, the very one whose scene is being read.
    remote.scenesMeta.removeLast();
    remote.hasScenesMeta = true;
    QVERIFY(m_page.provider().reportVariations(remote));
    // The case file takes over the new list at once; only the page waits, so no further read has
    // started yet.
    QCOMPARE(caseFile->sceneIds(), QStringList{first});
    QCOMPARE(m_page.readCount(), reads + 1);

    // The switch shows its scene; then the remote change is applied, once: back to the variation
    // that is left.
    QSignalSpy shown(m_controller.get(), &GMViewControllerBase::activeSceneDidChange);
    m_page.answerReads();
    QVERIFY(m_page.completeHeldReads());
    // One signal for the second variation, whose read was already under way, and one for the
    // return to the first.
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(m_controller->currentSceneId(), first);
    QTRY_VERIFY(m_page.settled());
    // Checked again after everything has settled, to catch a change applied twice. The two reads
    // are one for the switch and one for loading the first variation again.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(m_page.readCount(), reads + 2);
    QCOMPARE(caseFile->currentVariationIndex(), 0);
}

void TestGMDesignController::remoteVariationChangeKeepingTheShownOne()
{
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const QStringList ids = m_page.showVariations(m_controller, 2);
    QVERIFY(!ids.isEmpty());
    const QString first = ids.at(0);
    const std::shared_ptr<Scene> shown = m_page.shownScene();
    const qsizetype reads = m_page.readCount();

    // Another device put the first variation last.
    GMAbstractCaseDataProvider::VariationsSnapshot remote;
    QJsonArray meta = caseFile->scenesMetaJson();
    // Turns the order first, second into second, first; the shown variation moves from index 0 to
    // index 1.
    meta.append(meta.takeAt(0));
    remote.scenesMeta = meta;
    remote.hasScenesMeta = true;
    QVERIFY(m_page.provider().reportVariations(remote));
    QCOMPARE(caseFile->sceneIds().constLast(), first);
    QCOMPARE(caseFile->currentVariationIndex(), 1);
    // The page follows the id and not the position, so the index changes while the scene object
    // stays the same and nothing is read.
    QCOMPARE(m_controller->currentSceneId(), first);
    QVERIFY(m_page.settled());
    QCOMPARE(m_page.readCount(), reads);
    QCOMPARE(m_page.shownScene(), shown);
}

void TestGMDesignController::remoteVariationChangeWaitsForTheSetup()
{
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const QStringList ids = m_page.showVariations(m_controller, 2);
    QVERIFY(!ids.isEmpty());
    const QString first = ids.at(0);
    const QString second = ids.at(1);
    const qsizetype reads = m_page.readCount();

    m_controller->startContentLayerSetup();
    QVERIFY(m_controller->isLayerSetupActive());
    GMAbstractCaseDataProvider::VariationsSnapshot remote;
    remote.activeSceneId = second;
    // The snapshot carries only an active id this time; the list of variations is not part of it.
    remote.hasActiveSceneId = true;
    QVERIFY(m_page.provider().reportVariations(remote));
    // During the setup the change is kept back: no read, and the first variation stays in view.
    QCOMPARE(m_page.readCount(), reads);
    QCOMPARE(m_controller->currentSceneId(), first);

    // The setup ends: the other device's choice is shown, and not written back as this one's.
    const qsizetype activeWrites = m_page.provider().callsOf(QStringLiteral("writeActiveSceneId")).size();
    m_controller->abortContentLayerSetup();
    QTRY_COMPARE(m_controller->currentSceneId(), second);
    QCOMPARE(m_page.readCount(), reads + 1);
    QCOMPARE(caseFile->activeSceneId(), second);
    QCOMPARE(caseFile->currentVariationIndex(), 1);
    // Writing the id back would report the other device's choice as a new one made here.
    QCOMPARE(m_page.provider().callsOf(QStringLiteral("writeActiveSceneId")).size(), activeWrites);
}

void TestGMDesignController::disappearingPageForgetsRemoteChanges()
{
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const QStringList ids = m_page.showVariations(m_controller, 2);
    QVERIFY(!ids.isEmpty());
    const QString first = ids.at(0);
    const QString second = ids.at(1);
    const qsizetype reads = m_page.readCount();
    auto *snapshots = m_controller->property("snapshotListModel").value<QAbstractItemModel *>();
    QCOMPARE(snapshots->rowCount(), 2);

    // A change deferred by a running setup, then the page goes.
    m_controller->startContentLayerSetup();
    GMAbstractCaseDataProvider::VariationsSnapshot remote;
    remote.activeSceneId = second;
    remote.hasActiveSceneId = true;
    QVERIFY(m_page.provider().reportVariations(remote));
    // Gives the disappearing page something to save, next to the deferred change it has to forget.
    editScene(m_page.shownScene());
    const qsizetype writes = m_page.writtenScenes().size();
    m_controller->viewWillDisappear();

    QVERIFY(!m_controller->isLayerSetupActive());
    QVERIFY(!m_page.shownScene());
    QCOMPARE(snapshots->rowCount(), 0);
    // Leaving writes the edited scene once, under the id of the variation that was shown and not
    // the one the other device chose.
    QTRY_COMPARE(m_page.writtenScenes().size(), writes + 1);
    QCOMPARE(m_page.writtenScenes().constLast(), first);
    QVERIFY(m_page.settled());
    // No read has been added, so the deferred switch was dropped along with the setup.
    QCOMPARE(m_page.readCount(), reads);

    // Neither scene nor variation changes reach a page that is gone.
    QVERIFY(!m_page.provider().reportScene(m_page.storedScene(first)));
    remote.activeSceneId = first;
    QVERIFY(m_page.provider().reportVariations(remote));
    QVERIFY(m_page.settled());
    QCOMPARE(m_page.readCount(), reads);
    QCOMPARE(m_controller->currentSceneId(), first);
}

void TestGMDesignController::appearedPageSavesInTheBackground()
{
    m_controller = m_page.controller();
    QSignalSpy weight(m_controller.get(), &GMDesignController::lineWeightChanged);
    QSignalSpy style(m_controller.get(), &GMDesignController::lineStyleChanged);
    QSignalSpy preview(m_controller.get(), &GMDesignController::appearancePreviewChanged);
    QVERIFY(DesignPage::show(*m_controller));
    // Showing the page announces the brush settings once, which is the starting point for the
    // counts below.
    QCOMPARE(weight.size(), 1);
    QCOMPARE(style.size(), 1);
    // A second visit of the page adds no second relay of the brush.
    m_controller->viewDidAppear();
    QCOMPARE(weight.size(), 2);
    const qsizetype previews = preview.size();
    m_page.canvas()->drawContext()->setBrushRadius(7.0f);
    // One announcement from the first showing, one from the second visit and one from the new
    // radius make three; a second relay would have made it four.
    QCOMPARE(weight.size(), 3);
    QCOMPARE(preview.size(), previews + 1);

    // Leaving the foreground saves the edits.
    m_controller->saveData();
    // Earlier writes have to be finished before counting, or one of them could pass for the save
    // made on entering the background.
    QTRY_VERIFY(m_page.settled());
    const qsizetype writes = m_page.writtenScenes().size();
    editScene(m_page.shownScene());
    Q_EMIT m_page.application()->applicationEnteringBackground();
    QTRY_COMPARE(m_page.writtenScenes().size(), writes + 1);

    // The lip-mask tool's default outline is the stored face's inner mouth.
    const MouthPathDataProvider mouth(m_controller->featureDetectorController());
    const QList<QPoint> inner =
        m_controller->featureDetectorController()->faceData().feature(FaceFeature::MouthInner).points();
    QVERIFY(!inner.isEmpty());
    // The outline takes over the points of the inner mouth one for one and in the same order,
    // converted from integer to float coordinates.
    QCOMPARE(mouth.mouthPath().size(), inner.size());
    QCOMPARE(mouth.mouthPath().constFirst(), Vector2(float(inner.constFirst().x()), float(inner.constFirst().y())));
    m_controller.reset();
    // The provider outlives the controller that supplied the detector and then has to give an
    // empty path, not reach for an object that is gone.
    QVERIFY(mouth.mouthPath().isEmpty());
}

// Supplies main() with a GUI or widgets application, depending on the Qt modules linked, and runs
// the private slots as tests.
QTEST_MAIN(TestGMDesignController)
#include "tst_gmdesigncontroller.moc"
