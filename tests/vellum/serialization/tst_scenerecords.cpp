/*
 * Checks what a scene keeps, rebuilds or drops when its file is loaded, for older record versions
 * as well as the current one. The input is either a stored fixture, sometimes with a few
 * characters of its JSON text changed, or a scene built in memory that is saved and loaded again;
 * the tests then inspect the resulting objects or the saved text. One test needs no file and calls
 * a guides layer directly. No scene is shared between tests, but the element id counter carries on
 * through the whole run, so expected ids come from a fixture, from the counter itself or from an
 * element made in the same test.
 */
#include "render/Effect.h"
#include "render/EffectWhitening.h"
#include "render/LibraryGlobals.h"
#include "render/PostProcessEffect.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/Layer.h"
#include "scene/Scene.h"

#include "SceneFiles.h"

#include <QRegularExpression>
#include <QTest>

#include <typeinfo>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

// Looks at direct children only and returns the first match, so a key held twice gives the earlier
// child. Without a match the result is a null pointer, which callers must not dereference.
SceneElement::Pointer childByKey(const SceneElement &parent, int key)
{
    for (const SceneElement::Pointer &child : parent.children()) {
        if (child->key() == key)
            return child;
    }
    return {};
}

// A round trip through JSON text, so the result shares no object with the scene passed in. Compare
// elements of the two by their stored ids or by values, not by pointer.
std::shared_ptr<Scene> reloaded(const std::shared_ptr<Scene> &scene)
{
    return load(Json, save(Json, scene));
}

} // namespace

class SceneRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot named with _data before the slot it belongs to, then runs that slot once
    // per row. The test therefore finds its file kind in the "kind" column.
    void olderElementVersion_data() { addKinds(); }
    void olderElementVersion();
    void loadedIdsRaiseTheCounter();
    void elementRecordValues();
    void untrackedChildrenAreNotWritten();
    void parentGoneAtSaveTime();
    void postProcessChain_data() { addKinds(); }
    void postProcessChain();
    void guideEntriesAreDropped();
    void removeObsoleteGuides();
    void contentLayerVersions_data();
    void contentLayerVersions();
    void designLayerIndexOutsideTheLayers();
    void contentLayerRegistries();
    void activeLayerIsNotKept();
    void sceneVersions_data();
    void sceneVersions();
    void oldestSceneElements_data() { addKinds(); }
    void oldestSceneElements();
    void storedValuesOfTheCurrentScene();
};

void SceneRecordsTest::olderElementVersion()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("element-v2"), kind));
    QCOMPARE(scene->contentLayerCount(), 1);
    const auto layer = scene->contentLayerAt(0);
    QCOMPARE(layer->elementId(), 40u);
    QCOMPARE(layer->key(), 7);
    QCOMPARE(layer->drawSpace(), 2);
}

void SceneRecordsTest::loadedIdsRaiseTheCounter()
{
    // Taken relative to the counter, because earlier tests in the same run have already used up
    // ids. An offset of 1000 puts the stored id well above the current value, so the load has to
    // raise the counter.
    const quint32 loadedId = elementIdCounter() + 1000;
    const QByteArray golden = fixture(QStringLiteral("golden"), Json);
    load(Json, replacedAfter(golden, {}, "\"_id\": 10", "\"_id\": " + QByteArray::number(loadedId)));
    // Past the loaded id; the load itself may have made elements since (the mask layer).
    const quint32 raised = elementIdCounter();
    QVERIFY(raised > loadedId);
    Layer created;
    // The counter holds the last id given out, so the next element gets exactly one more. Any
    // element created between reading the counter and this line would break the comparison.
    QCOMPARE(created.elementId(), raised + 1);

    // Smaller ids never lower the counter.
    load(Json, golden);
    // The golden file's own ids, such as 10, lie far below the counter here. The comparison is
    // strict, so it also relies on the load using up at least one fresh id itself.
    QVERIFY(elementIdCounter() > created.elementId());
}

// Values as stored, and the links that loading rebuilds whatever the file says.
void SceneRecordsTest::elementRecordValues()
{
    QByteArray text = fixture(QStringLiteral("golden"), Json);
    text = replacedAfter(text, {"\"_id\": 11", "\"_pos\""}, "\"x\": 0.0", "\"x\": 1.5");
    // Written without a fraction on purpose: a whole number in the text has to load into the float
    // coordinate as well, giving -2.0.
    text = replacedAfter(text, {"\"_id\": 11", "\"_pos\""}, "\"y\": 0.0", "\"y\": -2");
    // The guides layer's stored parent names the design layer instead of the content layer.
    text = replacedAfter(text, {"\"_id\": 13"}, "\"polymorphic_id\": 1,", "\"polymorphic_id\": 2,");
    // The line break in the pattern makes the match cover the whole number. Without it, "2" would
    // also match the start of a longer id such as 2147483650.
    text = replacedAfter(text, {"\"_id\": 13"}, "\"id\": 2\n", "\"id\": 3\n");

    const auto scene = load(Json, text);
    const auto layer = scene->contentLayerAt(0);
    QVERIFY(!layer->parent());
    const auto design = layer->designLayers().constFirst();
    QCOMPARE(design->position().x, 1.5f);
    QCOMPARE(design->position().y, -2.0f);
    // Covers the guides layer too, whose stored parent was changed above: after the load its
    // parent is the layer that holds it, not the one named in the file.
    for (const SceneElement::Pointer &child : layer->children())
        QCOMPARE(child->parent(), SceneElement::Pointer(layer));
}

void SceneRecordsTest::untrackedChildrenAreNotWritten()
{
    const auto scene = std::make_shared<Scene>();
    const auto design = scene->newContentLayer()->designLayers().constFirst();
    design->addChild(std::make_shared<Layer>());
    auto helper = std::make_shared<Layer>();
    // This flag is the only difference from the child added before it, so a reloaded count of 1
    // instead of 2 shows that the flag alone keeps an element out of the file.
    helper->setTracksModifications(false);
    design->addChild(helper);

    const auto loaded = reloaded(scene);
    QCOMPARE(loaded->contentLayerAt(0)->designLayers().constFirst()->children().size(), 1);
}

// A parent that no longer exists is written as the null pointer.
void SceneRecordsTest::parentGoneAtSaveTime()
{
    const auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    // The key serves as a marker: it lets the test find this layer's record in the saved text.
    layer->setKey(40);
    {
        const auto gone = std::make_shared<Layer>();
        // The layer gets only a weak pointer, so the parent dies at the end of this block and the
        // pointer has expired by the time the scene is saved.
        layer->setParent(std::weak_ptr<SceneElement>(gone), false);
    }
    const QByteArray text = save(Json, scene);
    const qsizetype record = text.indexOf("\"_key\": 40");
    QVERIFY(record > 0);
    // Both searches start at the marker. They agree only if the first pointer id after it is 0
    // with nothing behind it on the line, which is how cereal writes a null polymorphic pointer.
    QCOMPARE(text.indexOf("\"polymorphic_id\": 0\n", record), text.indexOf("\"polymorphic_id\"", record));
    QVERIFY(!load(Json, text)->contentLayerAt(0)->parent());
}

// Two layers share one post-process effect: whitening first, then a plain pass.
void SceneRecordsTest::postProcessChain()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("golden"), kind));
    const auto layer = scene->contentLayerAt(0);
    const auto design = std::static_pointer_cast<Layer>(layer->designLayers().constFirst());
    const auto measures = std::static_pointer_cast<Layer>(childByKey(*layer, MeasuresLayerKey));
    const auto manipulators = std::static_pointer_cast<Layer>(childByKey(*layer, ManipLayerKey));

    const std::shared_ptr<PostProcessEffect> chain = design->postProcessEffect();
    QVERIFY(chain);
    // Compares the pointers, not the contents: one effect shared by two layers in the file must
    // come back as one object, not as two equal copies.
    QCOMPARE(measures->postProcessEffect(), chain);
    QVERIFY(!manipulators->postProcessEffect());
    QVERIFY(chain->isEnabled());
    QCOMPARE(chain->passes().size(), 2);
    QVERIFY(std::dynamic_pointer_cast<EffectWhitening>(chain->passes().at(0)));
    const std::shared_ptr<Effect> plain = chain->passes().at(1);
    const Effect &plainEffect = *plain;
    // Through a reference to a polymorphic class, typeid gives the type of the actual object. The
    // check therefore fails for a class derived from Effect, which a dynamic cast would let
    // through.
    QCOMPARE(typeid(plainEffect).name(), typeid(Effect).name());
    QCOMPARE(plain->parameters(), (Effect::Values{1.0f, 2.0f, 3.0f, 4.0f}));
}

void SceneRecordsTest::guideEntriesAreDropped()
{
    const QByteArray golden = fixture(QStringLiteral("golden"), Json);
    const QByteArray pairs = "\"Guides\": [{\"key\": 1, \"value\": 2}, {\"key\": 3, \"value\": 4}, {\"key\": 5, \"value\": 6}]";
    const auto scene = load(Json, replacedAfter(golden, {"\"_id\": 13"}, "\"Guides\": []", pairs));
    // The three pairs leave no trace: the scene saves with the empty list of the golden file, byte
    // for byte.
    QCOMPARE(save(Json, scene), golden);

    const QByteArray negative = "\"Guides\": [{\"key\": -1, \"value\": 2}]";
    // Entries are still read before they are dropped, so a key that does not fit its unsigned type
    // fails the whole load.
    QVERIFY_THROWS_EXCEPTION(cereal::Exception,
                             load(Json, replacedAfter(golden, {"\"_id\": 13"}, "\"Guides\": []", negative)));
}

void SceneRecordsTest::removeObsoleteGuides()
{
    const auto guides = std::make_shared<GuidesLayer>();
    // Key 6 appears twice to show that removal does not stop at the first element with a matching
    // key.
    for (const int key : {4, 5, 6, 6, 7}) {
        auto guide = std::make_shared<Layer>();
        guide->setKey(key);
        guides->addChild(guide);
    }
    // A keyed element deeper down is found first by the search but is not a direct child.
    auto nested = std::make_shared<Layer>();
    nested->setKey(8);
    guides->children().constFirst()->addChild(nested);

    guides->removeObsoleteGuides();
    QStringList keys;
    for (const SceneElement::Pointer &child : guides->children())
        keys.append(QString::number(child->key()));
    // From the direct children 4, 5, 6, 6 and 7, the call takes out 4 and both of the 6s; 5 and 7
    // stay, in the order in which they were added.
    QCOMPARE(keys, (QStringList{QStringLiteral("5"), QStringLiteral("7")}));
}

void SceneRecordsTest::contentLayerVersions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("tag");
    // Only the first entry spells out std::pair, which gives the list its element type; the braced
    // entries after it convert to that type. The oldest fixture expects tag 0, the other two
    // expect 5.
    for (const auto &[name, tag] : {std::pair{"contentlayer-v0", 0}, {"contentlayer-v1", 5}, {"contentlayer-v2", 5}}) {
        QTest::addRow("%s json", name) << QString::fromLatin1(name) << Json << tag;
        QTest::addRow("%s binary", name) << QString::fromLatin1(name) << Binary << tag;
    }
}

void SceneRecordsTest::contentLayerVersions()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(int, tag);
    const auto scene = load(kind, fixture(name, kind));
    const auto layer = scene->contentLayerAt(0);
    QCOMPARE(layer->tag(), tag);
    QCOMPARE(layer->activeDesignLayerIndex(), 0);
    QCOMPARE(layer->designLayerCount(), 1);
}

void SceneRecordsTest::designLayerIndexOutsideTheLayers()
{
    const QByteArray golden = fixture(QStringLiteral("golden"), Json);
    // Must come before the load that prints the warning. It also makes the warning compulsory,
    // since Qt Test fails a test whose announced message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("names design layer 3 of 1")));
    const auto scene = load(Json, replacedAfter(golden, {"\"activeDesignLayerIndex\""}, ": 0", ": 3"));
    // With one design layer the only valid index is 0, so the stored 3 is replaced by 0 and the
    // load still succeeds.
    QCOMPARE(scene->contentLayerAt(0)->activeDesignLayerIndex(), 0);
}

// The registries are rebuilt: keyed direct children and their keyed descendants, but nothing
// under an element without a key.
void SceneRecordsTest::contentLayerRegistries()
{
    const auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    auto keyed = std::make_shared<Layer>();
    keyed->setKey(30);
    auto keyedChild = std::make_shared<Layer>();
    keyedChild->setKey(31);
    keyed->addChild(keyedChild);
    // The descent stops at an element without a key below the direct children.
    auto plain = std::make_shared<Layer>();
    auto hidden = std::make_shared<Layer>();
    hidden->setKey(32);
    plain->addChild(hidden);
    keyed->addChild(plain);
    auto unkeyed = std::make_shared<Layer>();
    layer->addChild(keyed);
    layer->addChild(unkeyed);

    const auto loaded = reloaded(scene)->contentLayerAt(0);
    QCOMPARE(loaded->elementByKey(30)->elementId(), keyed->elementId());
    QCOMPARE(loaded->elementByKey(31)->elementId(), keyedChild->elementId());
    QVERIFY(!loaded->elementByKey(32));
    // A missing key keeps an element out of the lookup by key only; as a direct child it is still
    // found by its id.
    QCOMPARE(loaded->elementById(unkeyed->elementId())->elementId(), unkeyed->elementId());
}

void SceneRecordsTest::activeLayerIsNotKept()
{
    const auto scene = std::make_shared<Scene>();
    // Tag 0 is deliberately neither first nor last. Index 1 after the load can then come neither
    // from a default of the first layer nor from the layer that was active before saving, at index
    // 2.
    for (const int tag : {1, 0, 2})
        scene->newContentLayer()->setTag(tag);
    scene->setActiveContentLayer(scene->contentLayerAt(2));
    scene->setActivePhotoTag(3);

    const QByteArray text = save(Json, scene);
    // The layer at index 2 is active at this point, yet 0 is written. The photo tag, in contrast,
    // is written as it is and only dropped on loading.
    QVERIFY(text.contains("\"ActiveContentLayer\": 0,"));
    QVERIFY(text.contains("\"ActivePhotoTag\": 3,"));

    const auto loaded = load(Json, text);
    QCOMPARE(loaded->activePhotoTag(), 0);
    QCOMPARE(loaded->activeContentLayerIndex(), 1);
    QCOMPARE(loaded->activeContentLayer()->tag(), 0);
    QVERIFY(!loaded->contentLayerAt(0)->isActive());
    QVERIFY(loaded->contentLayerAt(1)->isActive());
}

void SceneRecordsTest::sceneVersions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    for (const char *name : {"scene-v2", "scene-v3", "scene-v5"}) {
        QTest::addRow("%s json", name) << QString::fromLatin1(name) << Json;
        QTest::addRow("%s binary", name) << QString::fromLatin1(name) << Binary;
    }
}

// Older scenes: no scale factor (the device's, 2.0 without one), the stored photo tag dropped,
// and before version 5 the first design layer activated with its subtree.
void SceneRecordsTest::sceneVersions()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QByteArray bytes = fixture(name, kind);
    // For the two fixtures before version 5, the stored flag is switched off, so that an active
    // design layer at the end can only be the work of the load. Version 5 keeps its flag as
    // stored, and binary files are used unchanged.
    if (kind == Json && name != QLatin1String("scene-v5"))
        bytes = replacedAfter(bytes, {"\"_id\": 11"}, "\"_active\": true", "\"_active\": false");

    const auto scene = load(kind, bytes);
    QCOMPARE(scene->activePhotoTag(), 0);
    QCOMPARE(scene->contentScaleFactor(), 2.0f);
    QCOMPARE(scene->contentLayerCount(), 1);
    const auto design = scene->contentLayerAt(0)->designLayers().constFirst();
    QCOMPARE(design->elementId(), 11u);
    QVERIFY(design->isActive());
}

void SceneRecordsTest::oldestSceneElements()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("scene-v1"), kind));
    QCOMPARE(scene->contentLayerCount(), 1);
    const auto layer = scene->contentLayerAt(0);
    // Guards the next line, which dereferences the same lookup.
    QVERIFY(layer->elementById(21));
    QCOMPARE(layer->elementById(21)->elementType(), int(DesignLayerType));
    QCOMPARE(layer->guidesLayer()->elementId(), 22u);
    // Beyond finding the elements, this checks the links around them: the guides layer points back
    // to its content layer, and the content layer to the scene that was loaded.
    QCOMPARE(layer->guidesLayer()->parent(), SceneElement::Pointer(layer));
    QCOMPARE(layer->scene(), scene.get());
}

void SceneRecordsTest::storedValuesOfTheCurrentScene()
{
    QByteArray text = fixture(QStringLiteral("golden"), Json);
    text = replacedAfter(text, {"\"ActivePhotoTag\""}, ": 0", ": 2");
    // 3 differs from the 2.0 that older scenes get on a machine without a device value, so the
    // result shows that the factor really comes from the file.
    text = replacedAfter(text, {"\"ContentScaleFactor\""}, ": 2.0", ": 3");
    const auto scene = load(Json, text);
    QCOMPARE(scene->activePhotoTag(), 0);
    QCOMPARE(scene->contentScaleFactor(), 3.0f);
    QCOMPARE(scene->contentLayerAt(0)->scene(), scene.get());
}

// Runs the tests under a QCoreApplication, without a GUI, so code reached from here must not need
// a window or a QGuiApplication.
QTEST_GUILESS_MAIN(SceneRecordsTest)
#include "tst_scenerecords.moc"
