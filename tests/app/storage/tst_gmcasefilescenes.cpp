/*
 * Drives the scene side of a GMCaseFile: reading, handing in, saving and deleting the scenes of
 * its variations, with a recording data provider in place of storage. A test tells the provider
 * beforehand how calls of a given name should end (completed, held or failed), acts on the case,
 * and then checks the recorded calls, their order and their bytes. Stored scenes are made by
 * serialising scenes built here, so expected and actual bytes come from the same writer. Saves and
 * reads are futures, so the helpers spin the event loop while waiting. Held calls let a test step
 * in while a save or read is still running.
 */
#include "storage/GMCaseFile.h"

#include "../../support/RecordingCaseDataProvider.h"
#include "../../support/TemporaryBundle.h"
#include "../cloud/CaseProviderFixture.h"
#include "scene/ContentLayer.h"
#include "scene/ElementId.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/Layer.h"
#include "scene/MaskLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"
#include "render/LibraryGlobals.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMLocalFileCaseDataProvider.h"
#include "tools/UndoCommand.h"
#include "tools/UndoStack.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <initializer_list>
#include <memory>
#include <optional>

namespace {

// An element the scene writer has no record for, as an editor helper that was never meant to
// be stored would be.
class UnstorableElement : public LibVellum::Layer
{
};

// The hex letters matter: changing their case gives a different string that still parses to the
// same QUuid, and several tests rely on that difference.
const QString sceneId = QStringLiteral("{7a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d}");
// Sorts before sceneId, although tests that use both list it second. That makes writing by id
// distinguishable from writing in list order.
const QString otherSceneId = QStringLiteral("{0f0e0d0c-0b0a-4909-8807-060504030201}");

// What the provider hands back for a scene read. It is chosen independently of the scene_data_type
// in the case information, so a test can pair bytes with a kind name that does not match them.
enum class Stored { Binary, Json, JsonAfterBlanks, Damaged, Nothing };

// A scene of one content layer per tag.
std::shared_ptr<LibVellum::Scene> sceneWithLayers(std::initializer_list<int> tags)
{
    auto scene = std::make_shared<LibVellum::Scene>();
    // Layers end up in the order of the tags, which the tests index with contentLayerAt. An empty
    // list gives a scene without content layers, the kind setScene has to refuse.
    for (const int tag : tags) {
        auto layer = std::make_shared<LibVellum::ContentLayer>();
        layer->setTag(tag);
        scene->addContentLayer(layer);
    }
    return scene;
}

QByteArray storedBytes(Stored stored, const std::shared_ptr<LibVellum::Scene> &scene)
{
    switch (stored) {
    case Stored::Binary:
        return GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scene);
    case Stored::Json:
        return GMCaseFile::serializeScene(QStringLiteral("c_json"), scene);
    case Stored::JsonAfterBlanks:
        // Space, carriage return, line feed and tab come before the JSON, so telling the kind by
        // the very first byte would not be enough.
        return " \r\n\t" + GMCaseFile::serializeScene(QStringLiteral("c_json"), scene);
    case Stored::Damaged: {
        const QByteArray bytes = GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scene);
        // Keeps a valid beginning and then breaks off: of 100 bytes the first 50 stay, followed by
        // 16 bytes of 0xff. The reader gets started and meets the damage part way through.
        return bytes.left(bytes.size() / 2) + QByteArray(16, '\xff');
    }
    case Stored::Nothing:
        // Falls through to the empty byte array below, which stands for a read that succeeds but
        // delivers no data.
        break;
    }
    return {};
}

// An edit as the editor makes one: the content changes and the undo history records it.
void edit(const LibVellum::SynchronizingScene &handle)
{
    // One lock covers the new layer and the undo command, so code taking the same lock sees both
    // or neither.
    const SceneLock lock(handle.scene);
    auto layer = std::make_shared<LibVellum::ContentLayer>();
    layer->setTag(RequiredRetracted);
    handle.scene->addContentLayer(layer);
    // The layer is already in the scene by now. The command is pushed so that the history leaves
    // its clean state, which is what isUndoClean looks at.
    handle.scene->undoStack()->push(std::make_shared<LibVellum::UndoCommand>(QStringLiteral("edit")));
}

bool isUndoClean(const LibVellum::SynchronizingScene &handle)
{
    const SceneLock lock(handle.scene);
    return handle.scene->undoStack()->isClean();
}

template<typename T>
bool finished(const QFuture<T> &future)
{
    // qWaitFor keeps the event loop running, which queued continuations need, and gives up after
    // its default timeout with false. True says nothing about cancellation or about there being a
    // result.
    return QTest::qWaitFor([&future] { return future.isFinished(); });
}

// The value of a finished save; false also for one that did not finish.
bool outcomeOf(const QFuture<bool> &save)
{
    // The order of the tests matters, because result() may be called only once a result is known
    // to exist. False therefore has several meanings; where a test must tell a refused save from a
    // timeout, it waits first and compares result() itself.
    return finished(save) && !save.isCanceled() && save.resultCount() > 0 && save.result();
}

// Gives an empty scene for a timeout, a cancelled read and a read without a result alike. A test
// that expects emptiness for one particular reason has to rule out the others itself.
LibVellum::SynchronizingScene sceneOf(const QFuture<LibVellum::SynchronizingScene> &future)
{
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }))
        return {};
    return future.isCanceled() || future.resultCount() == 0 ? LibVellum::SynchronizingScene()
                                                             : future.result();
}

} // namespace

// Lets Stored be used as a test data column. The macro specialises a template, so it has to stand
// outside the unnamed namespace and after the enum.
Q_DECLARE_METATYPE(Stored)

class TestGMCaseFileScenes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function and also around each data row, so
    // rows do not share a case or recorded calls.
    void init();
    void cleanup();
    void readScene_data();
    void readScene();
    void contentLayersWithoutAPhotoAreDropped();
    void olderSceneLayoutIsBroughtUpToDate();
    void guidesEndInTheGuidesLayer_data();
    void guidesEndInTheGuidesLayer();
    void loadErrorLastsUntilTheNextRead();
    void readOutlivesTheCase();
    void callbackGetsTheScene();
    void setSceneRefuses_data();
    void setSceneRefuses();
    void setSceneKeysByTheVariationsOwnId();
    void unstorableSceneIsARefusedSave();
    void saveWithNothingToSave();
    void saveWritesScenesInIdOrderThenTheCaseInformation();
    void failedWrites_data();
    void failedWrites();
    void editsDuringASaveStayUnsaved();
    void savesRequestedDuringASaveRunInOrder();
    void readOnlyCaseRefusesToSave_data();
    void readOnlyCaseRefusesToSave();
    void caseMadeReadOnlyDuringASaveWritesNothingMore_data();
    void caseMadeReadOnlyDuringASaveWritesNothingMore();
    void textSceneIsStoredBinaryInABundle();
    void deleteSceneRemovesEveryEntryOfTheId();
    void deleteSceneDuringASaveOfIt();
    void photoPathsFollowTheirCaseAcrossACaseSwitch();

private:
    // A case of the four default photo slots whose variations are stored as dataType.
    void openCase(const QString &dataType, const QStringList &sceneIds = {sceneId});
    // A scene of the frontal photo handed in for the variation.
    LibVellum::SynchronizingScene handIn(const QString &id);
    // A save whose scene writes are held, once it has issued them.
    QFuture<bool> startHeldSave();

    // Shared with the case under test. The test's own reference keeps the recorded and held calls
    // reachable even after the case is gone.
    std::shared_ptr<RecordingCaseDataProvider> m_provider;
    // Held by pointer so that a test can destroy the case while one of its reads is still pending.
    std::unique_ptr<GMCaseFile> m_case;
};

void TestGMCaseFileScenes::init()
{
    // A new provider starts with an empty call list, which the tests comparing the whole of
    // callNames() depend on.
    m_provider = std::make_shared<RecordingCaseDataProvider>();
    m_case = std::make_unique<GMCaseFile>();
}

void TestGMCaseFileScenes::cleanup()
{
    // The case goes first, so the provider is still held here while the case is being destroyed.
    m_case.reset();
    m_provider.reset();
}

void TestGMCaseFileScenes::openCase(const QString &dataType, const QStringList &sceneIds)
{
    // One entry per id, in the given order and with repeats kept:
    // deleteSceneRemovesEveryEntryOfTheId passes the same id twice on purpose.
    QJsonArray variations;
    for (const QString &id : sceneIds)
        variations.append(QJsonObject{{QStringLiteral("scene_id"), id},
                                      {QStringLiteral("name"), QStringLiteral("Design")},
                                      {QStringLiteral("scene_data_type"), dataType}});
    // The case information is parsed from an object built here instead of being loaded through the
    // provider, so opening records no calls. saveWithNothingToSave checks for exactly that empty
    // list.
    m_case->readFromJson(QJsonObject{
        {QStringLiteral("id"), QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}")},
        {QStringLiteral("scenes_meta"), variations}});
    m_case->setDataProvider(m_provider);
}

LibVellum::SynchronizingScene TestGMCaseFileScenes::handIn(const QString &id)
{
    const LibVellum::SynchronizingScene scene{sceneWithLayers({RequiredFrontal})};
    // Adds a second content layer and leaves the undo history unclean, so that a test can later
    // see whether a successful save marked it clean.
    edit(scene);
    // A refusal comes back as an empty scene, which is why callers that depend on the hand-in
    // check isEmpty().
    if (!m_case->setScene(scene, id))
        return {};
    return scene;
}

QFuture<bool> TestGMCaseFileScenes::startHeldSave()
{
    // Has to come before the save, or the write could complete before the test gets to act. The
    // hold stays in force afterwards, so a test that saves again must first switch to
    // completeCalls.
    m_provider->holdCalls(QStringLiteral("writeSceneData"));
    const QFuture<bool> save = m_case->save(false);
    // A timeout gives only a warning and the future is returned all the same, so a test about to
    // take the first held call can compare the number of held calls beforehand.
    if (!QTest::qWaitFor([this] { return !m_provider->heldCalls(QStringLiteral("writeSceneData")).isEmpty(); }))
        qWarning("The save issued no scene write");
    return save;
}

void TestGMCaseFileScenes::readScene_data()
{
    QTest::addColumn<QString>("dataType");
    QTest::addColumn<QString>("requestedId");
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<bool>("archiveError");
    // True where the stored entry is named c_json or the bytes turn out to be text. Saving stores
    // scenes as c_pbin, so the case information will have to be written again with the new kind.
    QTest::addColumn<bool>("marksScenesMeta");

    QTest::addRow("binary") << "c_pbin" << sceneId << Stored::Binary << true << false << false;
    // The id is matched by its value here, not by its spelling.
    QTest::addRow("id in other letter case")
        << "c_pbin" << sceneId.toUpper() << Stored::Binary << true << false << false;
    QTest::addRow("json") << "c_json" << sceneId << Stored::Json << true << false << true;
    QTest::addRow("json after blanks")
        << "c_json" << sceneId << Stored::JsonAfterBlanks << true << false << true;
    // A save stopped after writing the converted scene but before the case information.
    QTest::addRow("binary still named json")
        << "c_json" << sceneId << Stored::Binary << true << false << true;
    // The bytes decide how the scene is read, not the kind named in the case information;
    // otherwise this row would end in an archive error.
    QTest::addRow("json named binary") << "c_pbin" << sceneId << Stored::Json << true << false << true;
    // The bytes are good binary, so this read is turned down for the name of the kind alone, and
    // without a load error.
    QTest::addRow("old binary kind") << "b_binary" << sceneId << Stored::Binary << false << false << false;
    // The provider would deliver a good scene, but the case has no variation with this id.
    QTest::addRow("unknown id") << "c_pbin" << otherSceneId << Stored::Binary << false << false << false;
    QTest::addRow("damaged") << "c_pbin" << sceneId << Stored::Damaged << false << true << false;
    // Separates missing data from damaged data: both give an empty scene, but only the damaged row
    // reports a load error.
    QTest::addRow("no bytes") << "c_pbin" << sceneId << Stored::Nothing << false << false << false;
}

void TestGMCaseFileScenes::readScene()
{
    QFETCH(QString, dataType);
    QFETCH(QString, requestedId);
    QFETCH(Stored, stored);
    QFETCH(bool, loads);
    QFETCH(bool, archiveError);
    QFETCH(bool, marksScenesMeta);

    openCase(dataType);
    // The answer is set up before getScene is called, so the read can finish without further help
    // from the test.
    m_provider->completeCalls(QStringLiteral("readSceneData"),
                              storedBytes(stored, sceneWithLayers({RequiredFrontal})));
    // Registered just for the damaged row, because Qt Test also fails a test when an announced
    // message never arrives.
    if (archiveError)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Caught cereal exception: .+")));

    const LibVellum::SynchronizingScene scene = sceneOf(m_case->getScene(requestedId));

    const QList<RecordingCaseDataProvider::Call> reads = m_provider->callsOf(QStringLiteral("readSceneData"));
    // One read is expected for each row, the unknown id and the old kind included: the provider is
    // asked in those cases too, and the refusal concerns the result.
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads.first().arguments.value(0).value<QUuid>(), QUuid::fromString(requestedId));
    QCOMPARE(!scene.isEmpty(), loads);
    if (loads)
        QCOMPARE(scene.scene->contentLayerCount(), 1);
    QCOMPARE(!m_case->lastSceneLoadError().isEmpty(), archiveError);
    QCOMPARE(bool(m_case->dirtyFlags() & GMCaseFile::ScenesMetaDirty), marksScenesMeta);
}

void TestGMCaseFileScenes::contentLayersWithoutAPhotoAreDropped()
{
    openCase(QStringLiteral("c_pbin"));
    // Unwanted and wanted layers alternate. The layers at 1 and 3 must end up at 0 and 1, so a
    // removal that skipped the layer after a dropped one would show.
    m_provider->completeCalls(
        QStringLiteral("readSceneData"),
        storedBytes(Stored::Binary, sceneWithLayers({UserPhotoBase + 7, RequiredFrontal, UserPhotoBase + 8,
                                                     RequiredRetracted})));

    const LibVellum::SynchronizingScene scene = sceneOf(m_case->getScene(sceneId));

    QVERIFY(!scene.isEmpty());
    QCOMPARE(scene.scene->contentLayerCount(), 2);
    QCOMPARE(scene.scene->contentLayerAt(0)->tag(), int(RequiredFrontal));
    QCOMPARE(scene.scene->contentLayerAt(1)->tag(), int(RequiredRetracted));
}

void TestGMCaseFileScenes::olderSceneLayoutIsBroughtUpToDate()
{
    // A scene saved before the lip mask had a layer of its own: the mask sprite inside the
    // simulation layer.
    const std::shared_ptr<LibVellum::Scene> older = sceneWithLayers({RequiredFrontal});
    auto simulation = std::make_shared<LibVellum::VirizSimulationLayer>();
    simulation->setKey(LibVellum::SimulationLayerKey);
    older->contentLayerAt(0)->addChild(simulation);
    auto lipMask = std::make_shared<LibVellum::Sprite>();
    lipMask->setKey(LibVellum::LipMaskSpriteKey);
    simulation->addChild(lipMask);

    openCase(QStringLiteral("c_pbin"));
    // 400 units measure 10 mm.
    m_case->calibrationInfo()->setScaleCalibrationMeasure({QLineF(-200, 0, 200, 0), 10.0f}, 0);
    m_provider->completeCalls(QStringLiteral("readSceneData"), storedBytes(Stored::Binary, older));

    const LibVellum::SynchronizingScene loaded = sceneOf(m_case->getScene(sceneId));

    QVERIFY(!loaded.isEmpty());
    const std::shared_ptr<LibVellum::ContentLayer> layer = loaded.scene->contentLayerAt(0);
    // The test puts no sprite into the mask layer, so one found here must have been moved over
    // while the scene was read.
    const std::shared_ptr<LibVellum::Sprite> movedMask = layer->maskLayer()->maskSprite();
    QVERIFY(movedMask);
    QCOMPARE(movedMask->key(), int(LibVellum::LipMaskSpriteKey));
    // Moved, not copied: a mask left in the simulation layer as well would exist twice.
    QVERIFY(!layer->virizSimulationLayer()->findChildByKey(LibVellum::LipMaskSpriteKey));
    // The case's calibration gives 10 mm / 400 units = 0.025 mm per unit. The scene takes it over
    // on reading, which is why it was set before getScene.
    QCOMPARE(loaded.scene->measurementScale(), 0.025f);
}

void TestGMCaseFileScenes::guidesEndInTheGuidesLayer_data()
{
    // True puts the guides directly under the content layer, false into its guides layer. The keys
    // are chosen so that the two treatments differ: loose 13, 8, 6, 5 come out as 5, 6, 13, while
    // 7, 5 would become 5, 7 if guides already in place were arranged again.
    QTest::addColumn<bool>("looseGuides");
    QTest::addColumn<QList<int>>("storedKeys");
    QTest::addColumn<QList<int>>("guideKeys");

    // Saved before the guides had a layer of their own: they move in, key 8 is dropped.
    QTest::newRow("older layout") << true << QList<int>{13, 8, 6, 5} << QList<int>{5, 6, 13};
    // Guides already in their layer keep their order.
    QTest::newRow("current layout") << false << QList<int>{7, 5} << QList<int>{7, 5};
}

void TestGMCaseFileScenes::guidesEndInTheGuidesLayer()
{
    QFETCH(bool, looseGuides);
    QFETCH(QList<int>, storedKeys);
    QFETCH(QList<int>, guideKeys);

    const std::shared_ptr<LibVellum::Scene> stored = sceneWithLayers({RequiredFrontal});
    const std::shared_ptr<LibVellum::ContentLayer> storedLayer = stored->contentLayerAt(0);
    // The one difference between the two stored layouts is the parent that the guides are added
    // to.
    const LibVellum::SceneElement::Pointer holder =
        looseGuides ? LibVellum::SceneElement::Pointer(storedLayer) : storedLayer->guidesLayer();
    for (const int key : std::as_const(storedKeys)) {
        auto guide = std::make_shared<LibVellum::GuideLine>();
        guide->setKey(key);
        holder->addChild(guide);
    }
    openCase(QStringLiteral("c_pbin"));
    m_provider->completeCalls(QStringLiteral("readSceneData"), storedBytes(Stored::Binary, stored));

    const LibVellum::SynchronizingScene loaded = sceneOf(m_case->getScene(sceneId));

    QVERIFY(!loaded.isEmpty());
    const std::shared_ptr<LibVellum::ContentLayer> layer = loaded.scene->contentLayerAt(0);
    const std::shared_ptr<LibVellum::GuidesLayer> guides = layer->guidesLayer();
    QVERIFY(guides);
    QList<int> keys;
    for (const LibVellum::SceneElement::Pointer &guide : guides->children()) {
        QCOMPARE(guide->elementType(), int(LibVellum::GuideLineType));
        keys.append(guide->key());
    }
    QCOMPARE(keys, guideKeys);
    // No guide may stay behind directly under the content layer, including the dropped key 8.
    QCOMPARE(layer->childrenOfType(LibVellum::GuideLineType), LibVellum::SceneElement::List());
    // Reading registers a current scene's guides with the layer; migrating them again would not.
    if (!looseGuides) {
        for (const LibVellum::SceneElement::Pointer &guide : guides->children())
            QCOMPARE(layer->elementByKey(guide->key()), guide);
    }
}

void TestGMCaseFileScenes::loadErrorLastsUntilTheNextRead()
{
    openCase(QStringLiteral("c_pbin"));
    m_provider->completeCalls(QStringLiteral("readSceneData"),
                              storedBytes(Stored::Damaged, sceneWithLayers({RequiredFrontal})));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Caught cereal exception:")));
    QVERIFY(sceneOf(m_case->getScene(sceneId)).isEmpty());
    QVERIFY(!m_case->lastSceneLoadError().isEmpty());

    // Takes the place of the damaged answer, so the second read stays pending and the state
    // between its start and its end can be looked at.
    m_provider->holdCalls(QStringLiteral("readSceneData"));
    const QFuture<LibVellum::SynchronizingScene> next = m_case->getScene(sceneId);
    // The provider has not answered yet, so it is the call to getScene itself that clears the
    // earlier error.
    QVERIFY(m_case->lastSceneLoadError().isEmpty());
    const QList<qsizetype> held = m_provider->heldCalls(QStringLiteral("readSceneData"));
    QCOMPARE(held.size(), 1);
    QVERIFY(m_provider->fail(held.first(), QStringLiteral("bundle gone")));
    QVERIFY(sceneOf(next).isEmpty());
    // A read the provider fails gives an empty scene but sets no load error, unlike the bytes that
    // could not be decoded above.
    QVERIFY(m_case->lastSceneLoadError().isEmpty());
}

void TestGMCaseFileScenes::readOutlivesTheCase()
{
    openCase(QStringLiteral("c_pbin"));
    m_provider->holdCalls(QStringLiteral("readSceneData"));
    const QFuture<LibVellum::SynchronizingScene> read = m_case->getScene(sceneId);
    // The case goes away while the provider still holds its read, so whatever handles the answer
    // must not touch the destroyed case.
    m_case.reset();

    const QList<qsizetype> held = m_provider->heldCalls(QStringLiteral("readSceneData"));
    QCOMPARE(held.size(), 1);
    // Good bytes on purpose: the empty scene checked below is then due to the missing case and not
    // to bad data.
    QVERIFY(m_provider->complete(held.first(),
                                 storedBytes(Stored::Binary, sceneWithLayers({RequiredFrontal}))));
    // Waits separately because sceneOf also returns an empty scene on a timeout, which would hide
    // a read that never finishes.
    QVERIFY(QTest::qWaitFor([&read] { return read.isFinished(); }));
    QVERIFY(sceneOf(read).isEmpty());
}

void TestGMCaseFileScenes::callbackGetsTheScene()
{
    openCase(QStringLiteral("c_pbin"));
    m_provider->completeCalls(QStringLiteral("readSceneData"),
                              storedBytes(Stored::Binary, sceneWithLayers({RequiredFrontal})));
    // The optional tells a callback that has not run yet from one that ran with an empty scene.
    std::optional<LibVellum::SynchronizingScene> handedIn;
    m_case->getSceneWithCallback(sceneId,
                                 [&handedIn](LibVellum::SynchronizingScene scene) { handedIn = scene; });
    QTRY_VERIFY(handedIn.has_value());
    QVERIFY(!handedIn->isEmpty());
}

void TestGMCaseFileScenes::setSceneRefuses_data()
{
    // Each row has a single fault: the first pairs good content with an unknown id, the second
    // pairs the known id with a scene that has no layers.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withContent");
    QTest::addColumn<QString>("warning");

    QTest::addRow("unknown id") << otherSceneId << true << "setScene: unknown scene id";
    QTest::addRow("no content layer") << sceneId << false << "setScene: refusing empty/torn-down scene";
}

void TestGMCaseFileScenes::setSceneRefuses()
{
    QFETCH(QString, id);
    QFETCH(bool, withContent);
    QFETCH(QString, warning);

    openCase(QStringLiteral("c_pbin"));
    // Schedules a good scene first, so the test can show that a refused hand-in neither replaces
    // nor removes it.
    const LibVellum::SynchronizingScene scheduled = handIn(sceneId);
    QVERIFY(!scheduled.isEmpty());

    const LibVellum::SynchronizingScene refused{withContent ? sceneWithLayers({RequiredFrontal})
                                                            : sceneWithLayers({})};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(warning)));
    QVERIFY(!m_case->setScene(refused, id));
    // A default-constructed handle has no scene at all. It is refused under a known id too, before
    // anything could be read from it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^setScene: refusing")));
    QVERIFY(!m_case->setScene({}, sceneId));

    // The earlier entry is what the save writes.
    QVERIFY(outcomeOf(m_case->save(false)));
    const auto writes = m_provider->callsOf(QStringLiteral("writeSceneData"));
    QCOMPARE(writes.size(), 1);
    // The scheduled scene has not changed since it was handed in, so serialising it again gives
    // the bytes the write must carry.
    QCOMPARE(writes.first().arguments.value(1).toByteArray(),
             GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scheduled.scene));
}

void TestGMCaseFileScenes::setSceneKeysByTheVariationsOwnId()
{
    // The variation is stored with its id in capitals, while the hand-ins below use both
    // spellings. They must all land on one pending entry, or the save would write the scene more
    // than once.
    openCase(QStringLiteral("c_pbin"), {sceneId.toUpper()});
    QVERIFY(!handIn(sceneId.toLower()).isEmpty());
    const LibVellum::SynchronizingScene latest = handIn(sceneId.toUpper());
    // Adds a further layer after the hand-in, so the snapshot taken by the last setScene differs
    // from the ones before it.
    edit(latest);
    QVERIFY(m_case->setScene(latest, sceneId));

    QVERIFY(outcomeOf(m_case->save(false)));
    const auto writes = m_provider->callsOf(QStringLiteral("writeSceneData"));
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().arguments.value(1).toByteArray(),
             GMCaseFile::serializeScene(QStringLiteral("c_pbin"), latest.scene));
    // Handing in under another spelling must not rewrite the id the case keeps.
    QCOMPARE(m_case->scenesMeta().first().sceneId, sceneId.toUpper());
}

// A scene the writer refuses is neither snapshotted nor written, whether it is handed in or
// serialized by the save itself; the last good bytes stay what is stored, and nothing throws.
void TestGMCaseFileScenes::unstorableSceneIsARefusedSave()
{
    openCase(QStringLiteral("c_pbin"));
    const LibVellum::SynchronizingScene scene = handIn(sceneId);
    QVERIFY(!scene.isEmpty());
    // Taken before the unstorable element goes in. This is the snapshot that handIn scheduled and
    // that the save is expected to write in the end.
    const QByteArray goodBytes = GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scene.scene);
    {
        // The braces release this lock before edit takes its own on the same scene.
        const SceneLock lock(scene.scene);
        scene.scene->contentLayerAt(0)->addChild(std::make_shared<UnstorableElement>());
    }
    edit(scene);

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Caught exception while writing a scene:")));
    QVERIFY(GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scene.scene).isEmpty());
    // An announced message is used up by one occurrence, so each further attempt to serialise the
    // scene needs its own announcement.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Caught exception while writing a scene:")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^setScene: serialize produced empty buffer")));
    QVERIFY(!m_case->setScene(scene, sceneId));

    // A new variation is serialized by the save, on the case's workers.
    const QString added = m_case->addScene(scene, QStringLiteral("Copy"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Caught exception while writing a scene:")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^internalSave: skipping empty scene payload")));
    // The save succeeds as a whole although the copy is skipped. The single write is the earlier
    // snapshot under sceneId, not the refused content.
    QVERIFY(outcomeOf(m_case->save(false)));
    const auto writes = m_provider->callsOf(QStringLiteral("writeSceneData"));
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().arguments.value(0).toUuid(), QUuid(sceneId));
    QCOMPARE(writes.first().arguments.value(1).toByteArray(), goodBytes);
    QVERIFY(!added.isEmpty());
}

void TestGMCaseFileScenes::saveWithNothingToSave()
{
    openCase(QStringLiteral("c_pbin"));
    const QSignalSpy saved(m_case.get(), &GMCaseFile::caseSavedSuccessfully);

    const QFuture<bool> unforced = m_case->save(false);
    // Checked without waiting: an unforced save that finds nothing to do returns a future that is
    // finished already.
    QVERIFY(unforced.isFinished());
    QCOMPARE(unforced.result(), false);
    QVERIFY(!m_case->isSavingInProgress());
    QCOMPARE(saved.count(), 0);

    // A forced save of an unchanged case counts as a success and sends the signal, yet makes no
    // provider call at all, not even for the case information.
    QVERIFY(outcomeOf(m_case->save(true)));
    QCOMPARE(saved.count(), 1);
    QVERIFY(m_provider->calls().isEmpty());
}

void TestGMCaseFileScenes::saveWritesScenesInIdOrderThenTheCaseInformation()
{
    // Starts as text so that the change of kind to c_pbin shows up in the case information written
    // at the end.
    openCase(QStringLiteral("c_json"), {sceneId, otherSceneId});
    const LibVellum::SynchronizingScene first = handIn(sceneId);
    const LibVellum::SynchronizingScene second = handIn(otherSceneId);
    QVERIFY(!m_case->isClean());
    const QSignalSpy saved(m_case.get(), &GMCaseFile::caseSavedSuccessfully);
    m_provider->holdCalls(QStringLiteral("writeSceneData"));

    const QFuture<bool> save = m_case->save(false);
    // Both writes are issued before either one is completed, so they do not wait for each other.
    QTRY_COMPARE(m_provider->heldCalls(QStringLiteral("writeSceneData")).size(), 2);
    const auto writes = m_provider->callsOf(QStringLiteral("writeSceneData"));
    QCOMPARE(writes.at(0).arguments.value(0).value<QUuid>(), QUuid::fromString(otherSceneId));
    QCOMPARE(writes.at(1).arguments.value(0).value<QUuid>(), QUuid::fromString(sceneId));

    // The case information names the scenes' kinds, so it waits for every scene write.
    for (const qsizetype held : m_provider->heldCalls(QStringLiteral("writeSceneData"))) {
        // Checked ahead of each completion: once with both writes outstanding and once with one
        // left.
        QVERIFY(m_provider->callsOf(QStringLiteral("writeCaseMetaData")).isEmpty());
        QVERIFY(m_provider->complete(held));
    }
    QVERIFY(outcomeOf(save));
    QCOMPARE(m_provider->callNames(),
             QStringList({QStringLiteral("writeSceneData"), QStringLiteral("writeSceneData"),
                          QStringLiteral("writeCaseMetaData")}));
    // Looks into the JSON that was actually handed to the provider, since the in-memory variations
    // could be right while the stored ones are not.
    const QJsonArray storedVariations = m_provider->callsOf(QStringLiteral("writeCaseMetaData"))
                                            .first()
                                            .arguments.value(0)
                                            .toJsonObject()
                                            .value(QLatin1String("scenes_meta"))
                                            .toArray();
    for (const QJsonValue &variation : storedVariations)
        QCOMPARE(variation.toObject().value(QLatin1String("scene_data_type")).toString(), QStringLiteral("c_pbin"));
    QCOMPARE(saved.count(), 1);
    // Each scene's history is marked clean by the save, which cancels the edit made in handIn.
    QVERIFY(isUndoClean(first) && isUndoClean(second));
    QVERIFY(m_case->isClean());
    QCOMPARE(m_case->save(false).result(), false);
}

void TestGMCaseFileScenes::failedWrites_data()
{
    QTest::addColumn<QString>("failing");
    // The provider calls expected from the save that finally succeeds. After a failed scene write
    // both kinds are needed; after a failed case information write the scene is already stored and
    // must not be written again.
    QTest::addColumn<QStringList>("retried");

    QTest::addRow("scene") << "writeSceneData"
                           << QStringList({QStringLiteral("writeSceneData"), QStringLiteral("writeCaseMetaData")});
    QTest::addRow("case information") << "writeCaseMetaData" << QStringList({QStringLiteral("writeCaseMetaData")});
}

void TestGMCaseFileScenes::failedWrites()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, retried);

    openCase(QStringLiteral("c_pbin"));
    const LibVellum::SynchronizingScene scene = handIn(sceneId);
    // Makes the case information dirty independently of the scene, so the flag checked after the
    // failure has a known source.
    m_case->setNotes(QStringLiteral("Whitening first"));
    const QSignalSpy saved(m_case.get(), &GMCaseFile::caseSavedSuccessfully);
    m_provider->failCalls(failing, QStringLiteral("disk full"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("disk full")));
    QVERIFY(finished(m_case->save(false)));
    // Asking again while the provider still fails must not turn into a success, as it would if the
    // first attempt had dropped its pending work.
    QCOMPARE(outcomeOf(m_case->save(false)), false);
    QCOMPARE(saved.count(), 0);
    QVERIFY(m_case->dirtyFlags() & GMCaseFile::CaseMetaDirty);
    QVERIFY(!m_case->isClean());

    // Even a history marked clean since does not let the next save pass the scene over.
    {
        const SceneLock lock(scene.scene);
        // From here on the undo history alone would say that the scene needs no saving, so the
        // case has to remember the failed write by itself.
        scene.scene->undoStack()->setClean();
    }
    m_provider->completeCalls(failing);
    // Marks where the failed attempts end; mid(before) then leaves just the calls of the last
    // save.
    const qsizetype before = m_provider->calls().size();
    QVERIFY(outcomeOf(m_case->save(false)));
    QCOMPARE(m_provider->callNames().mid(before), retried);
    QCOMPARE(saved.count(), 1);
    QVERIFY(m_case->isClean());
}

void TestGMCaseFileScenes::editsDuringASaveStayUnsaved()
{
    openCase(QStringLiteral("c_pbin"));
    const LibVellum::SynchronizingScene scene = handIn(sceneId);
    const QFuture<bool> save = startHeldSave();
    QCOMPARE(m_provider->heldCalls(QStringLiteral("writeSceneData")).size(), 1);

    // The held write already carries the bytes from before this edit. The setScene that follows
    // schedules a second snapshot for the same id.
    edit(scene);
    QVERIFY(m_case->setScene(scene, sceneId));
    QVERIFY(m_provider->complete(m_provider->heldCalls(QStringLiteral("writeSceneData")).first()));
    QVERIFY(outcomeOf(save));

    // Completing the first save must not mark the history clean, because what it wrote lacks the
    // later edit.
    QVERIFY(!isUndoClean(scene));
    QVERIFY(m_case->hasUnsavedSceneChanges());
    // Ends the hold left by startHeldSave; otherwise the next save would wait for a test that is
    // itself waiting.
    m_provider->completeCalls(QStringLiteral("writeSceneData"));
    QVERIFY(outcomeOf(m_case->save(false)));
    const auto writes = m_provider->callsOf(QStringLiteral("writeSceneData"));
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes.last().arguments.value(1).toByteArray(),
             GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scene.scene));
    QVERIFY(m_case->isClean());
}

void TestGMCaseFileScenes::savesRequestedDuringASaveRunInOrder()
{
    openCase(QStringLiteral("c_pbin"));
    const LibVellum::SynchronizingScene scene = handIn(sceneId);
    const QFuture<bool> first = startHeldSave();
    QCOMPARE(m_provider->heldCalls(QStringLiteral("writeSceneData")).size(), 1);

    // A caller's own continuation survives the saves chained after its save.
    const auto firstReported = std::make_shared<bool>(false);
    // then() is not const, so it is called on a copy, which shares its state with first. The flag
    // is shared as well, so the continuation may still run after an early return from the test.
    QFuture<bool>(first).then([firstReported](bool) { *firstReported = true; });
    const QFuture<bool> second = m_case->save(false);
    const QFuture<bool> forced = m_case->save(true);
    QVERIFY(m_case->isSavingInProgress());
    // Gives the two waiting saves a chance to start if nothing were holding them back. The count
    // below shows that they did not write.
    QCoreApplication::processEvents();
    QCOMPARE(m_provider->callsOf(QStringLiteral("writeSceneData")).size(), 1);

    m_provider->completeCalls(QStringLiteral("writeSceneData"));
    // completeCalls settles later calls but leaves this one held, so it has to be completed by
    // hand before the queue can move on.
    QVERIFY(m_provider->complete(m_provider->heldCalls(QStringLiteral("writeSceneData")).first()));
    QVERIFY(outcomeOf(first));
    QTRY_VERIFY(*firstReported);
    QVERIFY(finished(second));
    // Compared directly after finished(), because outcomeOf would also give false for a timeout.
    // The first save did all the work, leaving nothing for this unforced one.
    QCOMPARE(second.result(), false);
    QVERIFY(outcomeOf(forced));
    // The forced save found the scene saved and unscheduled, so it wrote nothing.
    QCOMPARE(m_provider->callsOf(QStringLiteral("writeSceneData")).size(), 1);
    QVERIFY(!m_case->isSavingInProgress());
}

void TestGMCaseFileScenes::readOnlyCaseRefusesToSave_data()
{
    QTest::addColumn<bool>("failedOpening");

    QTest::addRow("set read-only") << false;
    // Its empty case information must not be written over the stored one.
    QTest::addRow("opening failed") << true;
}

void TestGMCaseFileScenes::readOnlyCaseRefusesToSave()
{
    QFETCH(bool, failedOpening);

    openCase(QStringLiteral("c_pbin"));
    // Leaves a scene waiting to be written, so the save below has real work to refuse.
    QVERIFY(!handIn(sceneId).isEmpty());
    if (failedOpening) {
        QTest::ignoreMessage(QtCriticalMsg, "ERROR: Failed to read case metadata, aborting...");
        // The provider was given no case information to return, so loading fails and leaves the
        // case read-only.
        const QFuture<bool> opened = m_case->loadCase(m_provider);
        QVERIFY(finished(opened));
        QCOMPARE(opened.result(), false);
    } else {
        m_case->setReadOnly(true);
    }
    // Counted after the failed opening, as loading may call the provider as well; what matters is
    // that the save adds no call.
    const qsizetype before = m_provider->calls().size();
    const QSignalSpy saved(m_case.get(), &GMCaseFile::caseSavedSuccessfully);

    // Even a forced save is refused, the variant that succeeds on a writable case with nothing to
    // do.
    QCOMPARE(outcomeOf(m_case->save(true)), false);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(m_provider->calls().size(), before);
}

void TestGMCaseFileScenes::caseMadeReadOnlyDuringASaveWritesNothingMore_data()
{
    QTest::addColumn<bool>("scenesWritten");

    QTest::addRow("while its scenes are being serialised") << false;
    QTest::addRow("while its scenes are being written") << true;
}

// A case deleted while its save runs is made read-only: what the save has not written yet must
// not be written, or it would bring the case back.
void TestGMCaseFileScenes::caseMadeReadOnlyDuringASaveWritesNothingMore()
{
    QFETCH(bool, scenesWritten);

    openCase(QStringLiteral("c_pbin"));
    QVERIFY(!handIn(sceneId).isEmpty());
    // Makes sure the case information is pending too, so a missing writeCaseMetaData call is due
    // to the read-only state.
    m_case->setNotes(QStringLiteral("Whitening first"));
    const QSignalSpy saved(m_case.get(), &GMCaseFile::caseSavedSuccessfully);
    QFuture<bool> save;
    if (scenesWritten) {
        save = startHeldSave();
        m_case->setReadOnly(true);
        // The scene write was already on its way and may finish. The case information would come
        // next, and that is the write that must not follow.
        QVERIFY(m_provider->complete(m_provider->heldCalls(QStringLiteral("writeSceneData")).first()));
    } else {
        // Lives until the end of this branch, so the save is requested and the case made read-only
        // before the serialising gets its turn.
        caseprovidertest::CpuPoolBlock busy;
        save = m_case->save(false);
        m_case->setReadOnly(true);
    }

    QCOMPARE(outcomeOf(save), false);
    QCOMPARE(saved.count(), 0);
    // Compares the complete call list: a single scene write if it had been issued before the
    // change, otherwise no call at all.
    QCOMPARE(m_provider->callNames(),
             scenesWritten ? QStringList{QStringLiteral("writeSceneData")} : QStringList());
}

void TestGMCaseFileScenes::textSceneIsStoredBinaryInABundle()
{
    TemporaryBundle bundle;
    QVERIFY(bundle.isValid());
    {
        // Fills the bundle through the provider directly, because a save by the case would already
        // store the scene as binary. Each stage of this test uses a case and provider of its own,
        // so whatever carries over comes from disk.
        const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundle.path());
        GMCaseFile stored(QUuid::createUuid());
        stored.setDataProvider(provider);
        // The scene's frontal layer needs its photo slot in the case, since reading drops content
        // layers that have no photo.
        stored.createDefaultPhotos();
        stored.readScenesMeta(QJsonArray{QJsonObject{{QStringLiteral("scene_id"), sceneId},
                                                     {QStringLiteral("name"), QStringLiteral("Design")},
                                                     {QStringLiteral("scene_data_type"), QStringLiteral("c_json")}}});
        QJsonObject caseInfo;
        stored.writeToJson(caseInfo);
        QVERIFY(finished(provider->writeCaseMetaData(caseInfo)));
        QVERIFY(finished(provider->writeSceneData(QUuid::fromString(sceneId),
                                                  storedBytes(Stored::Json, sceneWithLayers({RequiredFrontal})))));
    }

    // Declared outside the block because its layer count is compared after the case that loaded it
    // has been destroyed.
    LibVellum::SynchronizingScene edited;
    {
        GMCaseFile opened;
        const QFuture<bool> loaded = opened.loadCase(std::make_shared<GMLocalFileCaseDataProvider>(bundle.path()));
        QVERIFY(finished(loaded) && loaded.result());
        edited = sceneOf(opened.getScene(sceneId));
        QVERIFY(!edited.isEmpty());
        // Adds a layer, so the stored scene grows from one to two. Comparing the counts later
        // shows that the edited scene was stored and not the original text.
        edit(edited);
        QVERIFY(opened.setScene(edited, sceneId));
        QVERIFY(outcomeOf(opened.save(false)));
        QVERIFY(opened.isClean());
    }

    GMCaseFile reopened;
    const QFuture<bool> loaded = reopened.loadCase(std::make_shared<GMLocalFileCaseDataProvider>(bundle.path()));
    QVERIFY(finished(loaded) && loaded.result());
    QCOMPARE(reopened.scenesMeta().first().sceneDataType, QStringLiteral("c_pbin"));
    const LibVellum::SynchronizingScene scene = sceneOf(reopened.getScene(sceneId));
    QVERIFY(!scene.isEmpty());
    QCOMPARE(scene.scene->contentLayerCount(), edited.scene->contentLayerCount());
    // Once bytes and name are both binary, reading the scene leaves nothing to write, unlike the
    // text scene of the first opening.
    QCOMPARE(reopened.dirtyFlags(), 0u);
}

void TestGMCaseFileScenes::deleteSceneRemovesEveryEntryOfTheId()
{
    const QString thirdId = QStringLiteral("{11111111-2222-4333-8444-555555555555}");
    // The entries for sceneId stand apart, at positions 0 and 2, so removing just the first match
    // or one run of neighbours would leave one behind.
    openCase(QStringLiteral("c_pbin"), {sceneId, otherSceneId, sceneId, thirdId});

    // deleteScene compares the spelling exactly, unlike getScene and setScene: the capitalised id
    // matches no entry and all four stay.
    m_case->deleteScene(sceneId.toUpper());
    QCOMPARE(m_case->scenesMeta().size(), 4);

    m_case->deleteScene(sceneId);
    QCOMPARE(m_case->scenesMeta().size(), 2);
    QCOMPARE(m_case->scenesMeta().at(0).sceneId, otherSceneId);
    QCOMPARE(m_case->scenesMeta().at(1).sceneId, thirdId);
    QTRY_COMPARE(m_provider->callsOf(QStringLiteral("deleteSceneData")).size(), 2);
    const auto deletes = m_provider->callsOf(QStringLiteral("deleteSceneData"));
    QCOMPARE(deletes.last().arguments.value(0).value<QUuid>(), QUuid::fromString(sceneId));
    // The test never calls save: deleting starts one itself to store the shorter list, and that
    // must end before the clean state can be judged.
    QTRY_VERIFY(!m_case->isSavingInProgress());
    QVERIFY(m_case->isClean());
    // Takes the last write, since that is what remains stored if the case information was written
    // more than once.
    const QJsonArray storedVariations = m_provider->callsOf(QStringLiteral("writeCaseMetaData"))
                                            .last()
                                            .arguments.value(0)
                                            .toJsonObject()
                                            .value(QLatin1String("scenes_meta"))
                                            .toArray();
    QCOMPARE(storedVariations.size(), 2);
}

void TestGMCaseFileScenes::deleteSceneDuringASaveOfIt()
{
    openCase(QStringLiteral("c_pbin"), {sceneId, otherSceneId});
    QVERIFY(!handIn(sceneId).isEmpty());
    const QFuture<bool> save = startHeldSave();
    QCOMPARE(m_provider->heldCalls(QStringLiteral("writeSceneData")).size(), 1);

    // The page drops the variation it has just handed in.
    m_case->deleteScene(sceneId);
    // The deletion waits for the running write. If it went ahead, the write could finish
    // afterwards and leave data behind for a variation that no longer exists.
    QVERIFY(m_provider->callsOf(QStringLiteral("deleteSceneData")).isEmpty());
    QVERIFY(m_provider->complete(m_provider->heldCalls(QStringLiteral("writeSceneData")).first()));
    QVERIFY(outcomeOf(save));
    QTRY_COMPARE(m_provider->callsOf(QStringLiteral("deleteSceneData")).size(), 1);
    QTRY_VERIFY(!m_case->isSavingInProgress());
    QVERIFY(m_case->isClean());

    QStringList order = m_provider->callNames();
    // How often the case information is written in between does not matter here; the order of
    // write and delete for the scene does.
    order.removeAll(QStringLiteral("writeCaseMetaData"));
    QCOMPARE(order, QStringList({QStringLiteral("writeSceneData"), QStringLiteral("deleteSceneData")}));
    QCOMPARE(m_case->scenesMeta().size(), 1);
    // The pending entry must go along with the variation, or the case would keep reporting unsaved
    // changes for a scene it no longer has.
    QVERIFY(!m_case->hasUnsavedSceneChanges());
}

// A variation the save serializes itself, such as a copy, may wait for the pool while another
// case is opened; its photo is stored and read back as its own case's, whichever case the
// library takes as the current one by then.
void TestGMCaseFileScenes::photoPathsFollowTheirCaseAcrossACaseSwitch()
{
    QTemporaryDir dataRoot;
    QVERIFY(dataRoot.isValid());
    openCase(QStringLiteral("c_pbin"));
    // Placed in the folder named after the case's id below the data root, so the path belongs to
    // this case and to no other.
    const QString photo = dataRoot.filePath(m_case->idText() + QStringLiteral("/requiredImages/RequiredFrontal.jpg"));
    QVERIFY(QDir().mkpath(QFileInfo(photo).absolutePath()));
    // A real picture is needed because the scene read back is searched for a sprite that has a
    // texture.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QVERIFY(image.save(photo, "JPG"));
    LibVellum::setDataRootPath(dataRoot.path());
    LibVellum::setCachePath(dataRoot.filePath(QStringLiteral("cache")));
    LibVellum::setCaseFolder(m_case->idText());
    // These settings are global to the process and would leak into later tests. The guard also
    // runs when a check returns early, and before dataRoot removes the directory, because locals
    // are destroyed in reverse order.
    const auto resetFolders = qScopeGuard([] {
        LibVellum::setCaseFolder(QString());
        LibVellum::setDataRootPath(QString());
        LibVellum::setCachePath(QString());
    });
    // Turns the library's warning into a failure, so a photo judged against the wrong case folder
    // is noticed even if the scene still loads.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("outside the case folder")));

    const auto scene = sceneWithLayers({RequiredFrontal});
    auto sprite = std::make_shared<LibVellum::Sprite>();
    sprite->setPhotoSource(photo);
    scene->contentLayerAt(0)->addChild(sprite);
    // Added without a setScene, so no snapshot exists yet and the save has to serialise the copy
    // itself, which is the path under test.
    const QString copyId = m_case->addScene(LibVellum::SynchronizingScene{scene}, QStringLiteral("Copy"));

    QFuture<bool> save;
    {
        // Stays in force across both lines below, so the copy is serialised after the current case
        // folder has already changed.
        caseprovidertest::CpuPoolBlock busy;
        save = m_case->save(false);
        LibVellum::setCaseFolder(QStringLiteral("{0b0b0b0b-1c1c-4d4d-8e8e-5f5f5f5f5f5f}"));
    }
    QVERIFY(outcomeOf(save));
    const auto writes = m_provider->callsOf(QStringLiteral("writeSceneData"));
    QCOMPARE(writes.size(), 1);

    // Feeds the written bytes back as the answer to the read, while the other case's folder is
    // still the current one.
    m_provider->completeCalls(QStringLiteral("readSceneData"), writes.first().arguments.value(1));
    const LibVellum::SynchronizingScene read = sceneOf(m_case->getScene(copyId));
    QVERIFY(!read.isEmpty());
    std::shared_ptr<LibVellum::Sprite> readPhoto;
    for (const auto &child : read.scene->contentLayerAt(0)->children()) {
        // The content layer can have children other than the photo, so one counts only if it is a
        // sprite with a texture. If none does, readPhoto stays null and the check below fails.
        if (const auto found = std::dynamic_pointer_cast<LibVellum::Sprite>(child); found && found->tiledTexture())
            readPhoto = found;
    }
    QVERIFY(readPhoto);
    // The path read back must be the original absolute one, not the same file name below the other
    // case's folder. cleanPath brings the expected path into normalised form.
    QCOMPARE(readPhoto->tiledTexture()->coordinator()->sourcePath(), QDir::cleanPath(photo));
}

// Supplies main with an application object, whose event loop the waits above need. The test class
// is declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestGMCaseFileScenes)
#include "tst_gmcasefilescenes.moc"
