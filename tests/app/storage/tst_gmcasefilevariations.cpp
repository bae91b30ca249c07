/*
 * Exercises the list of scene variations that GMCaseFile keeps: reading, renaming, adding,
 * duplicating, removing, and merging lists that arrive from another device. A recording provider
 * stands behind the case; it logs calls by name and can be told to answer, fail or hold them,
 * which lets a test stop a save halfway. Each test gets a fresh provider and case, loads a list
 * through openCase, acts on the case, and then checks both the state of the case and the calls
 * that reached the provider. Work that returns a future is awaited with the event loop running, so
 * recorded calls are inspected only after that wait.
 */
#include "storage/GMCaseFile.h"

#include "../../support/RecordingCaseDataProvider.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/UndoCommand.h"
#include "tools/UndoStack.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The first two ids contain hex letters, so toUpper() gives a different text for the same UUID;
// the tests on exact and case-blind matching depend on that.
const QString firstId = QStringLiteral("{7a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d}");
const QString secondId = QStringLiteral("{0f0e0d0c-0b0a-4909-8807-060504030201}");
const QString thirdId = QStringLiteral("{11111111-2222-4333-8444-555555555555}");

using Snapshot = GMAbstractCaseDataProvider::VariationsSnapshot;

// Builds one entry as it stands in scenes_meta. The same shape serves for stored lists, remote
// snapshots and expected results, so they can be compared as JSON.
QJsonObject variation(const QString &id, const QString &name, const QString &type = QStringLiteral("c_pbin"))
{
    return QJsonObject{{QStringLiteral("scene_id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("scene_data_type"), type}};
}

// The case's variations as "id/name/type" texts, in list order.
QStringList describe(const QList<GMCaseFile::SceneMeta> &list)
{
    QStringList texts;
    for (const GMCaseFile::SceneMeta &meta : list)
        texts.append(meta.sceneId + u'/' + meta.name + u'/' + meta.sceneDataType);
    // Joining the three fields lets one QCOMPARE catch a change in order, name or type; an empty
    // name shows up as two slashes in a row.
    return texts;
}

// Nothing is pushed on the undo stack here, so the scene counts as unmodified. Tests that need a
// pending change use editedScene() instead.
LibVellum::SynchronizingScene sceneOfOneLayer()
{
    auto scene = std::make_shared<LibVellum::Scene>();
    auto layer = std::make_shared<LibVellum::ContentLayer>();
    layer->setTag(RequiredFrontal);
    scene->addContentLayer(layer);
    return {scene};
}

// A scene as the editor leaves it after one edit.
LibVellum::SynchronizingScene editedScene()
{
    const LibVellum::SynchronizingScene handle = sceneOfOneLayer();
    // The lock covers the push on the undo stack. Being declared after the handle, it is released
    // before the handle goes away.
    const SceneLock lock(handle.scene);
    handle.scene->undoStack()->push(std::make_shared<LibVellum::UndoCommand>(QStringLiteral("edit")));
    return handle;
}

// Runs the event loop until the future is done and gives false on timeout, so a stuck operation
// fails the test instead of blocking it as result() would.
template<typename T>
bool finished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); });
}

// A call without arguments yields a null QUuid rather than an out-of-range access, so a missing
// call shows up as a failed comparison.
QUuid uuidArgument(const RecordingCaseDataProvider::Call &call)
{
    return call.arguments.value(0).value<QUuid>();
}

} // namespace

// Lets a snapshot travel inside a QVariant, which addColumn and QFETCH rely on. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(GMAbstractCaseDataProvider::VariationsSnapshot)

class TestGMCaseFileVariations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each data row as well as each plain test, so calls
    // recorded for one row do not leak into the next.
    void init();
    void cleanup();
    void readingTheList();
    void renameAndDeleteCompareIdsExactly();
    void renameOfAnUnknownIdChangesNothing();
    void addSceneIsWrittenByTheNextSave();
    void duplicateSceneCopiesTheStoredState();
    void duplicateOfAnUnreadableSourceAddsNothing();
    void forgetSceneKeepsTheSceneFile();
    void lastSceneLoadFoundData_data();
    void lastSceneLoadFoundData();
    void setActiveSceneId_data();
    void setActiveSceneId();
    void remoteVariations_data();
    void remoteVariations();
    void remoteRemovalDropsPendingWork();
    void variationBackAfterRemovalIsNotPushedAgain();
    void watchingScene_data();
    void watchingScene();
    void watchingVariationsReachesTheList();
    void listBeingWrittenOutlivesAnOlderRemoteList();

private:
    // Tests that leave out activeId start with firstId active, which the expected active ids in
    // the data tables count on.
    void openCase(const QJsonArray &variations, const QString &activeId = firstId);

    std::shared_ptr<RecordingCaseDataProvider> m_provider;
    std::unique_ptr<GMCaseFile> m_case;
};

void TestGMCaseFileVariations::init()
{
    m_provider = std::make_shared<RecordingCaseDataProvider>();
    m_case = std::make_unique<GMCaseFile>();
}

void TestGMCaseFileVariations::cleanup()
{
    // The case goes first, while the test still holds the provider, so the provider is alive for
    // whatever the case does on destruction.
    m_case.reset();
    m_provider.reset();
}

// Loads the JSON before the provider is attached, so reading the list cannot add to the recorded
// calls. Afterwards the case has no dirty flags, as the rename tests confirm.
void TestGMCaseFileVariations::openCase(const QJsonArray &variations, const QString &activeId)
{
    m_case->readFromJson(QJsonObject{
        {QStringLiteral("id"), QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}")},
        {QStringLiteral("scenes_meta"), variations},
        {QStringLiteral("active_scene_id"), activeId}});
    m_case->setDataProvider(m_provider);
}

void TestGMCaseFileVariations::readingTheList()
{
    const QJsonArray stored{variation(firstId, QStringLiteral("Natural")),
                            variation(secondId, QStringLiteral("Bright"), QStringLiteral("c_json"))};
    openCase(stored);
    QCOMPARE(m_case->sceneIds(), QStringList({firstId, secondId}));
    QCOMPARE(m_case->sceneNames(), QStringList({QStringLiteral("Natural"), QStringLiteral("Bright")}));
    // The lookup ignores letter case, unlike renameScene and deleteScene, which need the exact
    // text. An unknown id gives -1.
    QCOMPARE(m_case->indexOfScene(secondId.toUpper()), 1);
    QCOMPARE(m_case->indexOfScene(thirdId), -1);
    // Writing the list back gives the same JSON that was read, with order and the differing scene
    // types kept.
    QCOMPARE(m_case->scenesMetaJson(), stored);
}

void TestGMCaseFileVariations::renameAndDeleteCompareIdsExactly()
{
    // The same id is listed twice on purpose, to tell apart an operation that stops at the first
    // match from one that takes them all.
    openCase({variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B")),
              variation(firstId, QStringLiteral("C"))});

    // In upper case the id matches no entry, so the names stay and the list is not marked for
    // saving.
    m_case->renameScene(firstId.toUpper(), QStringLiteral("Renamed"));
    QCOMPARE(m_case->sceneNames(), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    QCOMPARE(m_case->dirtyFlags(), 0u);

    // Only the first entry of the id is renamed.
    m_case->renameScene(firstId, QStringLiteral("Renamed"));
    QCOMPARE(m_case->sceneNames(), QStringList({QStringLiteral("Renamed"), QStringLiteral("B"), QStringLiteral("C")}));
    QCOMPARE(m_case->dirtyFlags(), quint32(GMCaseFile::ScenesMetaDirty));

    m_case->deleteScene(firstId.toUpper());
    QCOMPARE(m_case->sceneIds().size(), 3);
    // Unlike the rename, deletion takes both entries of the id: three entries become one.
    m_case->deleteScene(firstId);
    QCOMPARE(m_case->sceneIds(), QStringList{secondId});
    // Lets the saving set off by the deletion run out before cleanup destroys the case.
    QTRY_VERIFY(!m_case->isSavingInProgress());
}

void TestGMCaseFileVariations::renameOfAnUnknownIdChangesNothing()
{
    openCase({variation(firstId, QStringLiteral("A"))});
    // The expected warning is announced before the call. Qt Test fails the test if it does not
    // come, so this also checks that the miss is reported.
    QTest::ignoreMessage(QtWarningMsg, "Scene with not found");
    m_case->renameScene(secondId, QStringLiteral("Renamed"));
    QCOMPARE(m_case->sceneNames(), QStringList{QStringLiteral("A")});
    QCOMPARE(m_case->dirtyFlags(), 0u);
}

void TestGMCaseFileVariations::addSceneIsWrittenByTheNextSave()
{
    openCase({variation(firstId, QStringLiteral("A"))});
    // A scene fresh from the editor: unmodified and at its clean mark, yet not stored anywhere.
    const LibVellum::SynchronizingScene scene = sceneOfOneLayer();
    {
        // The inner block releases the lock before the scene is handed to addScene.
        const SceneLock lock(scene.scene);
        scene.scene->undoStack()->setClean();
    }

    const QString id = m_case->addScene(scene, QStringLiteral("New"));
    // fromString gives a null QUuid for text it cannot parse, so this one check rejects both
    // malformed and null ids.
    QVERIFY(QUuid::fromString(id) != QUuid());
    QVERIFY(id.startsWith(u'{') && id.endsWith(u'}'));
    QCOMPARE(describe(m_case->scenesMeta()).last(), id + QStringLiteral("/New/c_pbin"));
    // Adding makes the case dirty although the undo stack of the scene is at its clean mark: what
    // counts is that the scene has not been stored under this id.
    QVERIFY(!m_case->isClean());
    QVERIFY(m_case->hasUnsavedSceneChanges());
    // Adding the same scene object again makes a second variation with its own id, which is why
    // the save below writes twice.
    QVERIFY(m_case->addScene(scene, QStringLiteral("Other")) != id);

    const QFuture<bool> save = m_case->save(false);
    QVERIFY(finished(save));
    QVERIFY(save.result());
    const auto writes = m_provider->callsOf(QStringLiteral("writeSceneData"));
    QCOMPARE(writes.size(), 2);
    // The two writes may come in either order, so the one for this id is looked up rather than
    // taken by position.
    const auto written = std::find_if(writes.cbegin(), writes.cend(), [&id](const RecordingCaseDataProvider::Call &call) {
        return uuidArgument(call) == QUuid::fromString(id);
    });
    QVERIFY(written != writes.cend());
    // Argument 1 holds the written bytes. Reading them back shows that a usable scene was stored,
    // not merely that a call was made.
    const auto read = GMCaseFile::deserializeScene(QStringLiteral("c_pbin"), written->arguments.value(1).toByteArray());
    QVERIFY(read.error.isEmpty());
    QVERIFY(!read.scene.isEmpty());
    QVERIFY(m_case->isClean());
}

void TestGMCaseFileVariations::duplicateSceneCopiesTheStoredState()
{
    openCase({variation(firstId, QStringLiteral("A"))});
    const LibVellum::SynchronizingScene stored = editedScene();
    const QByteArray bytes = GMCaseFile::serializeScene(QStringLiteral("c_pbin"), stored.scene);
    // The read is answered with prepared bytes, whatever was written before; the order of the
    // calls is what the next steps check.
    m_provider->completeCalls(QStringLiteral("readSceneData"), bytes);
    // A pending edit of the source is saved first, so that the copy is read back with it.
    QVERIFY(m_case->setScene(stored, firstId));
    // Holding the write freezes the duplication between saving the source and reading it back, so
    // that the order can be seen.
    m_provider->holdCalls(QStringLiteral("writeSceneData"));

    const QFuture<QString> duplicate = m_case->duplicateScene(firstId, QStringLiteral("Copy"));
    QTRY_COMPARE(m_provider->heldCalls(QStringLiteral("writeSceneData")).size(), 1);
    // While the write is held no read may have started; otherwise the copy could be made from the
    // state before the edit.
    QVERIFY(m_provider->callsOf(QStringLiteral("readSceneData")).isEmpty());
    // Completing the held write lets the duplication go on to its read and then to the new list
    // entry.
    QVERIFY(m_provider->complete(m_provider->heldCalls(QStringLiteral("writeSceneData")).first()));

    QVERIFY(finished(duplicate));
    const QString id = duplicate.result();
    QVERIFY(!id.isEmpty());
    QCOMPARE(uuidArgument(m_provider->callsOf(QStringLiteral("readSceneData")).value(0)), QUuid::fromString(firstId));
    QCOMPARE(m_case->sceneIds(), QStringList({firstId, id}));
    QCOMPARE(m_case->sceneNames().last(), QStringLiteral("Copy"));
    // The new entry exists only in memory at this point; the list still has to be saved.
    QVERIFY(m_case->dirtyFlags() & GMCaseFile::ScenesMetaDirty);

    // The copy is a scene object of its own, stored under the new id by the next save.
    m_provider->completeCalls(QStringLiteral("writeSceneData"));
    const QFuture<bool> save = m_case->save(false);
    QVERIFY(finished(save));
    QVERIFY(save.result());
    QCOMPARE(uuidArgument(m_provider->callsOf(QStringLiteral("writeSceneData")).last()), QUuid::fromString(id));
}

void TestGMCaseFileVariations::duplicateOfAnUnreadableSourceAddsNothing()
{
    // The source has no scene set in memory, so the duplication depends on the read that is made
    // to fail next.
    openCase({variation(firstId, QStringLiteral("A"))});
    m_provider->failCalls(QStringLiteral("readSceneData"), QStringLiteral("no such file"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not read")));
    const QFuture<QString> duplicate = m_case->duplicateScene(firstId, QStringLiteral("Copy"));
    QVERIFY(finished(duplicate));
    // Failure is told by an empty id rather than by an exception, and neither the list nor the
    // dirty flags show a trace of the attempt.
    QCOMPARE(duplicate.result(), QString());
    QCOMPARE(m_case->sceneIds(), QStringList{firstId});
    QCOMPARE(m_case->dirtyFlags(), 0u);
}

void TestGMCaseFileVariations::forgetSceneKeepsTheSceneFile()
{
    openCase({variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B"))});
    m_case->forgetScene(firstId);
    QCOMPARE(m_case->sceneIds(), QStringList{secondId});
    // forgetScene starts a save by itself; the recorded calls are complete only when it has ended.
    QTRY_VERIFY(!m_case->isSavingInProgress());
    // This is the difference the test is about: the entry leaves the list, but no deletion of the
    // scene data is asked for.
    QVERIFY(m_provider->callsOf(QStringLiteral("deleteSceneData")).isEmpty());
    const QList<RecordingCaseDataProvider::Call> written = m_provider->callsOf(QStringLiteral("writeCaseMetaData"));
    QCOMPARE(written.size(), 1);
    // Looks into the metadata that was written, since a correct list in memory would not prove
    // that the shortened one was stored.
    const QJsonArray listed = written.constFirst().arguments.at(0).toJsonObject().value(QStringLiteral("scenes_meta")).toArray();
    QCOMPARE(listed, QJsonArray{variation(secondId, QStringLiteral("B"))});
}

void TestGMCaseFileVariations::lastSceneLoadFoundData_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("archiveError");

    // Bytes were found, but their type is not one that gets decoded, so there is no archive error
    // to report either.
    QTest::newRow("bytes of an unknown kind") << "b_binary" << "bytes" << true << false;
    // Found data and an error text together mean that something is stored but cannot be read, as
    // opposed to the two rows below, where nothing was obtained.
    QTest::newRow("damaged archive") << "c_pbin" << "bytes" << true << true;
    QTest::newRow("no bytes") << "c_pbin" << "empty" << false << false;
    QTest::newRow("read failed") << "c_pbin" << "fail" << false << false;
}

void TestGMCaseFileVariations::lastSceneLoadFoundData()
{
    QFETCH(QString, type);
    QFETCH(QString, read);
    QFETCH(bool, found);
    QFETCH(bool, archiveError);

    openCase({variation(firstId, QStringLiteral("A"), type)});
    if (read == QLatin1String("fail"))
        m_provider->failCalls(QStringLiteral("readSceneData"), QStringLiteral("no such file"));
    else
        m_provider->completeCalls(QStringLiteral("readSceneData"),
                                  QVariant(read == QLatin1String("bytes") ? QByteArray(16, 'x') : QByteArray()));
    const QFuture<LibVellum::SynchronizingScene> loaded = m_case->getScene(firstId);
    QVERIFY(finished(loaded));
    // The scene is empty in each row, so a caller can tell the reasons apart only through the two
    // values checked next.
    QVERIFY(loaded.result().isEmpty());
    QCOMPARE(m_case->lastSceneLoadFoundData(), found);
    QCOMPARE(!m_case->lastSceneLoadError().isEmpty(), archiveError);
}

void TestGMCaseFileVariations::setActiveSceneId_data()
{
    QTest::addColumn<QString>("newId");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<bool>("written");

    QTest::newRow("another") << secondId << false << false << secondId << true;
    QTest::newRow("the current") << firstId << false << false << firstId << false;
    // An empty id is ignored, so the case keeps the active variation it had.
    QTest::newRow("empty") << QString() << false << false << firstId << false;
    // In a read-only case, as in a sample case, the choice changes in memory but is not sent to
    // the provider.
    QTest::newRow("read-only") << secondId << true << false << secondId << false;
    QTest::newRow("sample") << secondId << false << true << secondId << false;
}

void TestGMCaseFileVariations::setActiveSceneId()
{
    QFETCH(QString, newId);
    QFETCH(bool, readOnly);
    QFETCH(bool, sample);
    QFETCH(QString, expectedId);
    QFETCH(bool, written);

    openCase({variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B"))});
    m_case->setReadOnly(readOnly);
    m_case->setIsSampleCase(sample);
    // Taken after the setters, so that only the effect of setActiveSceneId is compared.
    const quint32 flagsBefore = m_case->dirtyFlags();
    m_case->setActiveSceneId(newId);

    QCOMPARE(m_case->activeSceneId(), expectedId);
    const auto writes = m_provider->callsOf(QStringLiteral("writeActiveSceneId"));
    QCOMPARE(writes.size(), written ? 1 : 0);
    if (written)
        QCOMPARE(writes.first().arguments.value(0).toString(), newId);
    // The active id goes out through a call of its own and does not mark the case for a later
    // save.
    QCOMPARE(m_case->dirtyFlags(), flagsBefore);
}

void TestGMCaseFileVariations::remoteVariations_data()
{
    QTest::addColumn<bool>("locallyDirty");
    QTest::addColumn<Snapshot>("snapshot");
    QTest::addColumn<QStringList>("expectedList");
    QTest::addColumn<QString>("expectedActiveId");
    QTest::addColumn<int>("emitted");

    const QJsonObject a = variation(firstId, QStringLiteral("A"));
    const QJsonObject b = variation(secondId, QStringLiteral("B"));
    const QStringList local{firstId + QStringLiteral("/A/c_pbin"), secondId + QStringLiteral("/B/c_pbin")};
    // With both entries present in the other order, a list that was taken over can be told from
    // one that was ignored.
    const QStringList swapped{local.at(1), local.at(0)};

    // A snapshot holds the list, the active id, whether the list is carried and whether the active
    // id is carried. A value whose flag is false is ignored, as two rows below show.
    QTest::newRow("equal list") << false << Snapshot{{a, b}, QString(), true, false} << local << firstId << 0;
    QTest::newRow("other order") << false << Snapshot{{b, a}, QString(), true, false} << swapped << firstId << 1;
    QTest::newRow("renamed")
        << false << Snapshot{{a, variation(secondId, QStringLiteral("Bright"))}, QString(), true, false}
        << QStringList{local.at(0), secondId + QStringLiteral("/Bright/c_pbin")} << firstId << 1;
    QTest::newRow("other type")
        << false << Snapshot{{a, variation(secondId, QStringLiteral("B"), QStringLiteral("c_json"))}, QString(), true, false}
        << QStringList{local.at(0), secondId + QStringLiteral("/B/c_json")} << firstId << 1;
    // A missing type and the number 7 both read as c_pbin, so the first entry equals the local
    // one. The signal comes from the second, whose missing name replaces B with an empty one.
    QTest::newRow("type missing or no text, name missing")
        << false
        << Snapshot{{QJsonObject{{QStringLiteral("scene_id"), firstId}, {QStringLiteral("name"), QStringLiteral("A")}},
                     QJsonObject{{QStringLiteral("scene_id"), secondId}, {QStringLiteral("scene_data_type"), 7}}},
                    QString(), true, false}
        << QStringList{local.at(0), secondId + QStringLiteral("//c_pbin")} << firstId << 1;
    // An empty list is not taken as the removal of everything, even though the snapshot says it
    // carries one.
    QTest::newRow("empty list") << false << Snapshot{{}, QString(), true, false} << local << firstId << 0;
    QTest::newRow("list not carried") << false << Snapshot{{b, a}, QString(), false, false} << local << firstId << 0;
    QTest::newRow("local list unsaved") << true << Snapshot{{b, a}, QString(), true, false} << local << firstId << 0;
    // Unsaved list changes hold back only the list. The active id is judged separately and still
    // applies, which accounts for the one signal.
    QTest::newRow("local list unsaved, new active id")
        << true << Snapshot{{b, a}, secondId, true, true} << local << secondId << 1;
    QTest::newRow("new list and active id, one signal")
        << false << Snapshot{{b, a}, secondId, true, true} << swapped << secondId << 1;
    QTest::newRow("same active id") << false << Snapshot{{}, firstId, false, true} << local << firstId << 0;
    QTest::newRow("empty active id") << false << Snapshot{{}, QString(), false, true} << local << firstId << 0;
    QTest::newRow("active id not carried") << false << Snapshot{{}, secondId, false, false} << local << firstId << 0;
}

void TestGMCaseFileVariations::remoteVariations()
{
    QFETCH(bool, locallyDirty);
    QFETCH(Snapshot, snapshot);
    QFETCH(QStringList, expectedList);
    QFETCH(QString, expectedActiveId);
    QFETCH(int, emitted);

    openCase({variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B"))});
    // Renaming to the same name marks the list as unsaved without changing its contents, so the
    // expected texts are the same as in the clean rows.
    if (locallyDirty)
        m_case->renameScene(firstId, QStringLiteral("A"));
    m_case->setCurrentVariationIndex(1);
    // The spy is attached after the setup, so it counts only the signals of the remote update.
    const QSignalSpy changed(m_case.get(), &GMCaseFile::remoteVariationsChanged);

    m_case->applyRemoteVariations(snapshot);

    QCOMPARE(describe(m_case->scenesMeta()), expectedList);
    QCOMPARE(m_case->activeSceneId(), expectedActiveId);
    QCOMPARE(changed.size(), emitted);
    // The index is kept as a number and does not follow its scene: after a swap, index 1 points at
    // the variation that was at 0.
    QCOMPARE(m_case->currentVariationIndex(), 1);
    // What came from elsewhere is not written back.
    QVERIFY(m_provider->callsOf(QStringLiteral("writeActiveSceneId")).isEmpty());
    // None of the rows removes a variation, so there are no assets to purge.
    QVERIFY(m_provider->callsOf(QStringLiteral("purgeSceneAssets")).isEmpty());
}

void TestGMCaseFileVariations::remoteRemovalDropsPendingWork()
{
    openCase({variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B")),
              variation(thirdId, QStringLiteral("C"))});
    // Gives the second variation an unsaved edit, so that its removal has pending work to drop.
    QVERIFY(m_case->setScene(editedScene(), secondId));
    QVERIFY(m_case->hasUnsavedSceneChanges());

    // The remote list names the kept variation in other letter case.
    m_case->applyRemoteVariations(Snapshot{{variation(thirdId.toUpper(), QStringLiteral("C"))}, QString(), true, false});

    QCOMPARE(m_case->sceneIds(), QStringList{thirdId.toUpper()});
    QVERIFY(!m_case->hasUnsavedSceneChanges());
    const auto purged = m_provider->callsOf(QStringLiteral("purgeSceneAssets"));
    // Only the two variations that left the list are purged, in the order they had in it; the one
    // that stayed is left alone.
    QCOMPARE(purged.size(), 2);
    QCOMPARE(uuidArgument(purged.at(0)), QUuid::fromString(firstId));
    QCOMPARE(uuidArgument(purged.at(1)), QUuid::fromString(secondId));
    // Nothing is left to write for the dropped variation.
    const QFuture<bool> save = m_case->save(false);
    QVERIFY(finished(save));
    // Had the dropped edit stayed queued, this save would store the scene again under an id that
    // is no longer listed.
    QVERIFY(m_provider->callsOf(QStringLiteral("writeSceneData")).isEmpty());
}

void TestGMCaseFileVariations::variationBackAfterRemovalIsNotPushedAgain()
{
    openCase({variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B"))});
    QVERIFY(m_case->setScene(editedScene(), secondId));
    // The failed write leaves the edit of the second variation unsaved. That leftover must not
    // survive the removal that follows.
    m_provider->failCalls(QStringLiteral("writeSceneData"), QStringLiteral("disk full"));
    const QFuture<bool> failedSave = m_case->save(false);
    QVERIFY(finished(failedSave));
    QVERIFY(!failedSave.result());

    // Another device removes the variation, then it comes back with that device's content,
    // which this device reads unchanged.
    m_case->applyRemoteVariations(Snapshot{{variation(firstId, QStringLiteral("A"))}, QString(), true, false});
    m_case->applyRemoteVariations(Snapshot{{variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B"))},
                                           QString(), true, false});
    // This scene has no edit of its own, so any write from here on could come only from state kept
    // from the failed save.
    QVERIFY(m_case->setScene(sceneOfOneLayer(), secondId));
    m_provider->completeCalls(QStringLiteral("writeSceneData"));
    // The earlier save already tried to write, so the check compares counts instead of expecting
    // no calls.
    const qsizetype writesBefore = m_provider->callsOf(QStringLiteral("writeSceneData")).size();

    QVERIFY(finished(m_case->save(false)));
    QCOMPARE(m_provider->callsOf(QStringLiteral("writeSceneData")).size(), writesBefore);
}

void TestGMCaseFileVariations::watchingScene_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QStringList>("expectedCalls");

    QTest::newRow("cloud case") << secondId << false << QStringList{QStringLiteral("startListeningToScene")};
    // Without an id, or in a sample case, the request turns into a stop, so a watch begun earlier
    // would not stay active.
    QTest::newRow("empty id") << QString() << false << QStringList{QStringLiteral("stopListeningToScene")};
    QTest::newRow("sample case") << secondId << true << QStringList{QStringLiteral("stopListeningToScene")};
}

void TestGMCaseFileVariations::watchingScene()
{
    QFETCH(QString, id);
    QFETCH(bool, sample);
    QFETCH(QStringList, expectedCalls);

    openCase({variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B"))});
    m_case->setIsSampleCase(sample);
    // Remembers the calls made so far, so that only those caused by startWatchingScene are
    // compared.
    const QStringList before = m_provider->callNames();
    const QSignalSpy updated(m_case.get(), &GMCaseFile::remoteSceneUpdated);

    m_case->startWatchingScene(id);
    QCOMPARE(m_provider->callNames().mid(before.size()), expectedCalls);

    // reportScene plays the remote side and tells whether a listener was there to receive the
    // bytes.
    const bool listening = m_provider->reportScene(QByteArray("bytes"));
    QCOMPARE(listening, !sample && !id.isEmpty());
    if (listening) {
        QCOMPARE(uuidArgument(m_provider->callsOf(QStringLiteral("startListeningToScene")).first()), QUuid::fromString(id));
        QCOMPARE(updated.size(), 1);
        // The provider is given the id as a QUuid, while the signal carries the text that was
        // passed in.
        QCOMPARE(updated.first().value(0).toString(), id);
    }
}

void TestGMCaseFileVariations::watchingVariationsReachesTheList()
{
    const QJsonArray stored{variation(firstId, QStringLiteral("A")), variation(secondId, QStringLiteral("B"))};
    openCase(stored, secondId);
    m_case->startWatchingVariations();
    const auto started = m_provider->callsOf(QStringLiteral("startListeningToVariations"));
    QCOMPARE(started.size(), 1);
    // The listener starts with the current list and active id of the case, the state that later
    // remote reports are to be measured against.
    QCOMPARE(started.first().arguments.value(0).toJsonArray(), stored);
    QCOMPARE(started.first().arguments.value(1).toString(), secondId);

    const QSignalSpy changed(m_case.get(), &GMCaseFile::remoteVariationsChanged);
    // The report goes through the registered listener rather than a direct call to
    // applyRemoteVariations. It changes both order and active id, yet gives one signal.
    QVERIFY(m_provider->reportVariations(Snapshot{{stored.at(1), stored.at(0)}, firstId, true, true}));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_case->sceneIds(), QStringList({secondId, firstId}));
    QCOMPARE(m_case->activeSceneId(), firstId);

    m_case->stopWatchingVariations();
    QCOMPARE(m_provider->callNames().last(), QStringLiteral("stopListeningToVariations"));

    // A sample case follows no remote list.
    m_case->setIsSampleCase(true);
    const qsizetype startsBefore = m_provider->callsOf(QStringLiteral("startListeningToVariations")).size();
    m_case->startWatchingVariations();
    // For a sample case the start count stays as it was and the last call is a stop, the same rule
    // as for watching a scene.
    QCOMPARE(m_provider->callsOf(QStringLiteral("startListeningToVariations")).size(), startsBefore);
    QCOMPARE(m_provider->callNames().last(), QStringLiteral("stopListeningToVariations"));
}

// The remote list of an earlier save can come in after the next save has started writing a
// longer one: the new variation stays, and so do its files.
void TestGMCaseFileVariations::listBeingWrittenOutlivesAnOlderRemoteList()
{
    // This list lacks the variation added below, so taking it over at the wrong moment would
    // remove the new one.
    const QJsonArray earlier{variation(firstId, QStringLiteral("A"))};
    openCase(earlier);
    const QString added = m_case->addScene(sceneOfOneLayer(), QStringLiteral("New"));
    // Only the metadata write is held; the scene data goes through, and the save stops while the
    // longer list is on its way.
    m_provider->holdCalls(QStringLiteral("writeCaseMetaData"));
    const QFuture<bool> save = m_case->save(false);
    // The remote list must arrive while the write is running, so the test waits until the call has
    // reached the provider.
    QTRY_COMPARE(m_provider->heldCalls(QStringLiteral("writeCaseMetaData")).size(), 1);

    m_case->applyRemoteVariations(Snapshot{earlier, QString(), true, false});
    // While the write is open the older list is ignored, so both ids remain and no purge is sent
    // for the new one.
    QCOMPARE(m_case->sceneIds(), QStringList({firstId, added}));
    QVERIFY(m_provider->callsOf(QStringLiteral("purgeSceneAssets")).isEmpty());

    QVERIFY(m_provider->complete(m_provider->heldCalls(QStringLiteral("writeCaseMetaData")).constFirst()));
    QVERIFY(finished(save));
    QVERIFY(save.result());
    // Once the list is stored, what comes from another device applies again.
    m_case->applyRemoteVariations(Snapshot{earlier, QString(), true, false});
    // The same snapshot that was ignored during the write now removes the added variation: the
    // protection ends with the save.
    QCOMPARE(m_case->sceneIds(), QStringList{firstId});
}

// Supplies main() with an application object, which the event loop behind the waits needs. The
// class is declared in this source file, so its moc output is included below.
QTEST_MAIN(TestGMCaseFileVariations)
#include "tst_gmcasefilevariations.moc"
