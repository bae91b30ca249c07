/*
 * Exercises the scene itself: its list of content layers and the active index, the selection, the
 * draw and pick walks over the element tree, the repairs made after loading, and the scene lock.
 * The Recording elements log each call to a shared Recorder, and most walk and selection tests
 * compare that log with an exact expected order, clearing it after setup. MessageCatcher counts
 * reported warnings where misuse is expected. Pick values are checked both as numbers and by
 * decoding them back to elements, since counting and decoding must visit the tree in the same
 * order. The last tests cover locks and passing scenes between threads.
 */
#include "render/VellumMetaTypes.h"
#include "scene/Content3DLayer.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/Layer.h"
#include "scene/MaskLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/SynchronizingScene.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/UndoCommand.h"
#include "tools/UndoStack.h"

#include "RecordingElement.h"
#include "VectorCompare.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaType>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <set>
#include <thread>

using namespace LibVellum;
using SceneTest::MessageCatcher;
using SceneTest::Recorder;
using SceneTest::RecordingContentLayer;
using SceneTest::RecordingElement;
using SceneTest::RecordingStroke;

namespace {

// A scene of three content layers tagged 100, 101 and 102.
struct ThreeLayers
{
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    // Held here as well as by the scene, so a layer can still be looked at after the scene has let
    // it go.
    QList<std::shared_ptr<ContentLayer>> layers;

    // Layers are appended, so at first the position in the list, the scene index and the tag minus
    // 100 agree.
    ThreeLayers()
    {
        for (int tag = 100; tag < 103; ++tag) {
            auto layer = std::make_shared<ContentLayer>();
            layer->setTag(tag);
            scene->addContentLayer(layer);
            layers.append(layer);
        }
    }

    // The layer for a number: 0 to 2, or -1 for a layer that is not in the scene.
    std::shared_ptr<ContentLayer> layer(int which) const { return which < 0 ? stranger : layers.at(which); }

    // Reads the order from the scene and not from the list above, which is what the removal and
    // move tests compare.
    QList<int> tags() const
    {
        QList<int> result;
        for (int i = 0; i < scene->contentLayerCount(); ++i)
            result.append(scene->contentLayerAt(i)->tag());
        return result;
    }

    // Tagged by nobody and not added to the scene, for the calls that get a layer the scene does
    // not know.
    std::shared_ptr<ContentLayer> stranger = std::make_shared<ContentLayer>();
};

// Whether the scene's mutex is held, seen from a thread that holds none of its levels.
bool lockedElsewhere(const std::shared_ptr<Scene> &scene)
{
    // Trying the lock on the calling thread would prove nothing, because a thread that already
    // holds it can take it again. The probe gives back what it acquires and is joined before the
    // captured variable is read.
    bool acquired = false;
    std::thread probe([&] {
        acquired = scene->mutex().tryLock();
        if (acquired)
            scene->mutex().unlock();
    });
    probe.join();
    return !acquired;
}

// The active panel of a fresh draw context, looking at the scene.
struct Canvas
{
    // Declared before the panel, whose initializer asks this context for its active panel.
    std::shared_ptr<DrawContext> context = std::make_shared<DrawContext>();
    std::shared_ptr<RenderPanel> panel;

    explicit Canvas(const std::shared_ptr<Scene> &scene)
        : panel(context->activeRenderPanel())
    {
        panel->setScene(scene);
    }
    // Detaches the panel from the scene when a test leaves its scope, including an early return
    // after a failed check.
    ~Canvas() { panel->setScene(nullptr); }

    void draw(Scene &scene) { scene.draw(context.get(), panel); }
};

// Builds the text the Recorder logs for a pick draw, so expected lists can be written as a name
// and a value.
QString pick(const QString &name, quint32 value)
{
    return QStringLiteral("pick %1 %2").arg(name).arg(value);
}

} // namespace

class TestScene : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshScene();
    void contentLayerBookkeeping();
    void activeIndexOutsideTheListAnswersEmpty();
    void setActiveContentLayer();
    void removeContentLayer_data();
    void removeContentLayer();
    void removingLastContentLayerLeavesNothingActive();
    void moveContentLayer_data();
    void moveContentLayer();
    void clearDetachesLayersAndEmptiesSelection();
    void destroyingSceneDetachesLayers();
    void elementsGoToActiveContentLayer();

    void select();
    void setSelection();
    void deselect();
    void clearSelection();
    void unregisteringSelectedElementLeavesSelection();
    void selectionEditsTakingTheSelectionItself();
    void selectionBounds();

    void drawWalkVisitsActiveElementsInPreOrder();
    void walksSurviveTreeChanges_data();
    void walksSurviveTreeChanges();
    void updateTransformsSkipsInactiveSubtrees();
    void drawElementsOfSpace();
    void pickPass();
    void pickPassSkipsElementsWithoutId();
    void pickPassWithTypes_data();
    void pickPassWithTypes();
    void pickPassDrawsElementsWhereTheyStand_data();
    void pickPassDrawsElementsWhereTheyStand();
    void selectionMask();

    void normalizeAfterLoad();
    void removeDegenerateStrokes_data();
    void removeDegenerateStrokes();
    void isUnmodified_data();
    void isUnmodified();

    void sceneLockNestsAndCopiesLockOnceMore();
    void sceneLockOnNullScene();
    void sceneLockNeverKeepsSceneAlive();
    void synchronizingSceneTravelsThroughFuture();
    void scenesMadeOnWorkerThreadsLiveOnGuiThread();
};

// Fixes the answers of a scene without layers. The calls are all made on an empty list, and none
// may crash or warn.
void TestScene::freshScene()
{
    MessageCatcher catcher;
    Scene scene;

    QCOMPARE(scene.contentLayerCount(), 0);
    // Index 0 although there is no layer; the lookups that follow must answer empty instead of
    // reading that slot.
    QCOMPARE(scene.activeContentLayerIndex(), 0);
    QCOMPARE(scene.activeContentLayer(), std::shared_ptr<ContentLayer>());
    QVERIFY(scene.activeContentLayerElements().isEmpty());
    QCOMPARE(scene.activeMeasuresLayer(), SceneElement::Pointer());
    QCOMPARE(scene.activeContentLayerAction(0), SceneElement::Pointer());
    QCOMPARE(scene.activePhotoTag(), 0);
    QCOMPARE(scene.measurementScale(), 1.0f);
    QCOMPARE(scene.contentScaleFactor(), 2.0f);
    QVERIFY(scene.selection().isEmpty());
    // With no layers there is nothing that could carry a modified flag.
    QVERIFY(scene.isUnmodified());
    scene.removeDegenerateStrokes();
    scene.drawContentLayers(SceneSpace);
    // An empty list is no misuse: nothing is reported.
    QCOMPARE(catcher.vellumWarnings(), 0);
}

void TestScene::contentLayerBookkeeping()
{
    ThreeLayers f;
    QCOMPARE(f.tags(), QList<int>({100, 101, 102}));
    for (const auto &layer : f.layers)
        QCOMPARE(layer->scene(), f.scene.get());
    // Adding does not change the active index.
    QCOMPARE(f.scene->activeContentLayerIndex(), 0);
    QCOMPARE(f.scene->indexOfContentLayer(f.layers.at(2)), 2);
    QCOMPARE(f.scene->indexOfContentLayer(f.stranger), -1);

    // newContentLayer both creates and adds. The layer gets a tag that is already in use, so the
    // lookup below has two candidates.
    const auto fresh = f.scene->newContentLayer();
    fresh->setTag(101);
    QCOMPARE(f.scene->contentLayerCount(), 4);
    QCOMPARE(fresh->scene(), f.scene.get());
    QCOMPARE(f.scene->activeContentLayerIndex(), 0);
    // The first layer with the tag.
    QCOMPARE(f.scene->findContentLayerByTag(101), f.layers.at(1));
    QCOMPARE(f.scene->findContentLayerByTag(7), std::shared_ptr<ContentLayer>());

    // Set up only now, so that just the two out-of-range requests are counted; each answers null
    // and warns once.
    MessageCatcher catcher;
    QCOMPARE(f.scene->contentLayerAt(4), std::shared_ptr<ContentLayer>());
    QCOMPARE(f.scene->contentLayerAt(-1), std::shared_ptr<ContentLayer>());
    QCOMPARE(catcher.vellumWarnings(), 2);
}

// An unknown active layer is a state the scene can be in, and each method that works on the active
// layer must cope with it.
void TestScene::activeIndexOutsideTheListAnswersEmpty()
{
    ThreeLayers f;
    f.scene->setActiveContentLayer(f.stranger);
    // A layer the scene does not know gives index -1, and the scene's own layers are all switched
    // off.
    QCOMPARE(f.scene->activeContentLayerIndex(), -1);
    for (const auto &layer : f.layers)
        QVERIFY(!layer->isActive());

    MessageCatcher catcher;
    auto element = RecordingElement::create(nullptr, QStringLiteral("e"));
    QCOMPARE(f.scene->activeContentLayer(), std::shared_ptr<ContentLayer>());
    // The element is not added anywhere: it gets no parent, and the last loop checks that no layer
    // took it.
    f.scene->addElement(element);
    QCOMPARE(element->parent(), SceneElement::Pointer());
    QCOMPARE(f.scene->activeContentLayerAction(0), SceneElement::Pointer());
    QCOMPARE(f.scene->activeMeasuresLayer(), SceneElement::Pointer());
    QVERIFY(f.scene->activeContentLayerElements().isEmpty());
    f.scene->removeDegenerateStrokes();
    f.scene->drawContentLayers(SceneSpace);
    // At least one warning, in contrast to the empty scene: a bad index with layers present counts
    // as misuse. How many of the calls warn is left open.
    QVERIFY(catcher.vellumWarnings() >= 1);
    for (const auto &layer : f.layers)
        QVERIFY(layer->children().isEmpty());
}

// Activation does more than set the index: it switches the other layers off and sorts the strokes
// of the newly active layer by tag.
void TestScene::setActiveContentLayer()
{
    ThreeLayers f;
    // Strokes given their tags after they were added are out of order until the layer becomes
    // active.
    const auto design = f.layers.at(1)->designLayers().first();
    auto incisor = std::make_shared<Stroke>();
    auto molar = std::make_shared<Stroke>();
    design->addChild(incisor);
    design->addChild(molar);
    incisor->setUserTag(QStringLiteral("11"));
    molar->setUserTag(QStringLiteral("46"));
    QCOMPARE(design->children(), SceneElement::List({incisor, molar}));

    f.scene->setActiveContentLayer(f.layers.at(1));

    QCOMPARE(f.scene->activeContentLayerIndex(), 1);
    QCOMPARE(f.scene->activeContentLayer(), f.layers.at(1));
    QCOMPARE(QList<bool>({f.layers.at(0)->isActive(), f.layers.at(1)->isActive(), f.layers.at(2)->isActive()}),
             QList<bool>({false, true, false}));
    // 46 → 0 - 6 + 9 = 3 comes before 11 → 32.
    QCOMPARE(design->children(), SceneElement::List({molar, incisor}));
    // A layer without a design layer gets one.
    QCOMPARE(f.layers.at(1)->designLayerCount(), 1);

    // The lookup by tag must have the same effects as passing the layer, including the design
    // layer and switching off the previous one.
    f.scene->setActiveContentLayerByTag(102);
    QCOMPARE(f.scene->activeContentLayer(), f.layers.at(2));
    QCOMPARE(f.layers.at(2)->designLayerCount(), 1);
    QVERIFY(!f.layers.at(1)->isActive());

    // No layer has tag 7. The request is ignored and the present layer stays active, unlike an
    // unknown layer passed directly, which gives -1.
    f.scene->setActiveContentLayerByTag(7);
    QCOMPARE(f.scene->activeContentLayerIndex(), 2);
    QVERIFY(f.layers.at(2)->isActive());
}

// Each row gives the active and the removed layer, then the remaining tags, the index and the
// photo tag expected afterwards.
void TestScene::removeContentLayer_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<int>("photoTag");

    // The active photo tag is 7 before the removal.
    QTest::newRow("before the active one") << 2 << 0 << QList<int>({101, 102}) << 1 << 7;
    // A layer behind the active one does not shift it, so index and photo tag stay as they were.
    QTest::newRow("after the active one") << 0 << 2 << QList<int>({100, 101}) << 0 << 7;
    // Removing the active layer falls back to the first one and resets the photo tag to 0, as the
    // tag belonged to the layer that left.
    QTest::newRow("the active one") << 1 << 1 << QList<int>({100, 102}) << 0 << 0;
    QTest::newRow("the active first one") << 0 << 0 << QList<int>({101, 102}) << 0 << 0;
    // An unknown layer changes nothing at all.
    QTest::newRow("not in the scene") << 1 << -1 << QList<int>({100, 101, 102}) << 1 << 7;
}

// Removal has to keep the index on the same layer and not on the same number: with layer 2 active,
// removing layer 0 turns 2 into 1.
void TestScene::removeContentLayer()
{
    QFETCH(int, active);
    QFETCH(int, removed);
    QFETCH(QList<int>, tags);
    QFETCH(int, activeIndex);
    QFETCH(int, photoTag);

    ThreeLayers f;
    const auto activeLayer = f.layer(active);
    const auto removedLayer = f.layer(removed);
    f.scene->setActiveContentLayer(activeLayer);
    // Set after the activation and to a value other than 0, so a reset can be told from a tag that
    // was left alone.
    f.scene->setActivePhotoTag(7);

    f.scene->removeContentLayer(removedLayer);

    QCOMPARE(f.tags(), tags);
    QCOMPARE(f.scene->activeContentLayerIndex(), activeIndex);
    QCOMPARE(f.scene->activePhotoTag(), photoTag);
    // The removed layer must lose its pointer to the scene, as it can outlive it.
    if (removed >= 0)
        QCOMPARE(removedLayer->scene(), nullptr);
    if (removedLayer == activeLayer) {
        // The new first layer is activated.
        QVERIFY(f.scene->contentLayerAt(0)->isActive());
    } else {
        // Still the same layer.
        QCOMPARE(f.scene->activeContentLayer(), activeLayer);
    }
}

// The fallback to the first layer has nothing to activate here. Index 0 is the same state as in a
// fresh scene.
void TestScene::removingLastContentLayerLeavesNothingActive()
{
    Scene scene;
    const auto only = scene.newContentLayer();
    scene.setActiveContentLayer(only);
    scene.removeContentLayer(only);

    QCOMPARE(scene.contentLayerCount(), 0);
    QCOMPARE(scene.activeContentLayerIndex(), 0);
    QCOMPARE(scene.activeContentLayer(), std::shared_ptr<ContentLayer>());
}

// A move takes the layer to shift and the layer to activate; either can be unknown to the scene
// without spoiling the other half.
void TestScene::moveContentLayer_data()
{
    QTest::addColumn<bool>("toFront");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("activated");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<int>("activeIndex");

    // Layers 0, 1, 2 are tagged 100, 101, 102; layer 2 is active; -1 is not in the scene.
    QTest::newRow("to end: first, activate second") << false << 0 << 1 << QList<int>({101, 102, 100}) << 0;
    // The unknown layer is not moved or added, yet the second layer still becomes the active
    // index.
    QTest::newRow("to end: stranger, activate second") << false << -1 << 1 << QList<int>({100, 101, 102}) << 1;
    // With an unknown layer to activate, the index keeps its number 2. Layer 101 was moved to the
    // end, so that slot now holds it instead of 102.
    QTest::newRow("to end: second, activate stranger") << false << 1 << -1 << QList<int>({100, 102, 101}) << 2;
    QTest::newRow("to end: last, activate first") << false << 2 << 0 << QList<int>({100, 101, 102}) << 0;
    // Both arguments name the same layer: its index is looked up after the move, so it is 0 and
    // not 2.
    QTest::newRow("to front: last, activate it") << true << 2 << 2 << QList<int>({102, 100, 101}) << 0;
    QTest::newRow("to front: stranger, activate second") << true << -1 << 1 << QList<int>({100, 101, 102}) << 1;
    // Layer 102 keeps its place at index 2, so here the unchanged number still means the same
    // layer.
    QTest::newRow("to front: second, activate stranger") << true << 1 << -1 << QList<int>({101, 100, 102}) << 2;
}

// The index has to be found in the new order. Moving 100 to the end and activating 101 gives 0,
// although 101 stood at 1 before.
void TestScene::moveContentLayer()
{
    QFETCH(bool, toFront);
    QFETCH(int, moved);
    QFETCH(int, activated);
    QFETCH(QList<int>, tags);
    QFETCH(int, activeIndex);

    ThreeLayers f;
    f.scene->setActiveContentLayer(f.layers.at(2));

    if (toFront)
        f.scene->moveContentLayerToFront(f.layer(moved), f.layer(activated));
    else
        f.scene->moveContentLayerToEnd(f.layer(moved), f.layer(activated));

    QCOMPARE(f.tags(), tags);
    QCOMPARE(f.scene->activeContentLayerIndex(), activeIndex);
    // Only the index moves: no layer is told to become active.
    QCOMPARE(QList<bool>({f.layers.at(0)->isActive(), f.layers.at(1)->isActive(), f.layers.at(2)->isActive()}),
             QList<bool>({false, false, true}));
}

// Clearing empties layers, selection and undo history together, but silently: neither the signal
// nor the elements' notification is sent.
void TestScene::clearDetachesLayersAndEmptiesSelection()
{
    Recorder recorder;
    ThreeLayers f;
    f.scene->setActiveContentLayer(f.layers.at(1));
    f.scene->setActivePhotoTag(4);
    auto selected = RecordingElement::create(&recorder, QStringLiteral("selected"));
    f.scene->addElement(selected);
    f.scene->select({selected});
    // Gives the undo stack an entry, so that finding it empty afterwards means something.
    f.scene->undoStack()->push(std::make_shared<UndoCommand>(QStringLiteral("edit")));
    QCOMPARE(f.scene->undoStack()->count(), 1);
    // Drops what the setup logged; anything recorded from here on would come from clear().
    recorder.events.clear();
    QSignalSpy selectionSpy(f.scene.get(), &Scene::selectionChanged);

    f.scene->clear();

    QCOMPARE(f.scene->contentLayerCount(), 0);
    QCOMPARE(f.scene->activeContentLayerIndex(), 0);
    // The photo tag survives clear(), unlike the removal of the active layer, which resets it.
    QCOMPARE(f.scene->activePhotoTag(), 4);
    QCOMPARE(f.scene->undoStack()->count(), 0);
    QVERIFY(f.scene->selection().isEmpty());
    QCOMPARE(selectionSpy.count(), 0);
    QVERIFY(recorder.events.isEmpty());
    // Layers still held here no longer point at the scene.
    for (const auto &layer : f.layers)
        QCOMPARE(layer->scene(), nullptr);
    QCOMPARE(selected->scene(), nullptr);
}

// Elements point back at their scene with a plain pointer, so a scene that goes away has to clear
// it throughout the tree.
void TestScene::destroyingSceneDetachesLayers()
{
    auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    auto element = RecordingElement::create(nullptr, QStringLiteral("e"));
    layer->addChild(element);
    QCOMPARE(element->scene(), scene.get());

    // Drops the only owner. The layer and its child are still held here and must both have been
    // told.
    scene.reset();

    QCOMPARE(layer->scene(), nullptr);
    QCOMPARE(element->scene(), nullptr);
}

// Adding through the scene and registering through the element have to end in the same state:
// parent, scene pointer and the layer's id lookup.
void TestScene::elementsGoToActiveContentLayer()
{
    ThreeLayers f;
    f.scene->setActiveContentLayer(f.layers.at(1));
    const auto active = f.layers.at(1);

    auto added = RecordingElement::create(nullptr, QStringLiteral("added"));
    f.scene->addElement(added);
    QCOMPARE(added->parent(), SceneElement::Pointer(active));
    QCOMPARE(added->scene(), f.scene.get());
    QCOMPARE(active->elementById(added->elementId()), SceneElement::Pointer(added));

    // Registering through the element itself goes the same way.
    auto registered = RecordingElement::create(nullptr, QStringLiteral("registered"));
    registered->setScene(f.scene.get(), true);
    QCOMPARE(registered->parent(), SceneElement::Pointer(active));
    QVERIFY(active->children().contains(registered));

    // The answer is a copy of the list.
    SceneElement::List elements = f.scene->activeContentLayerElements();
    QCOMPARE(elements, active->children());
    elements.clear();
    // The three are the design layer made on activation and the two elements; emptying the copy
    // took none of them out.
    QCOMPARE(active->children().size(), 3);

    // Setting the scene to null undoes the registration in both places, the child list and the
    // lookup by id.
    registered->setScene(nullptr, true);
    QVERIFY(!active->children().contains(registered));
    QCOMPARE(active->elementById(registered->elementId()), SceneElement::Pointer());

    // The counterpart of addElement: parent and scene pointer are both cleared, while the element
    // lives on through the local pointer.
    f.scene->removeElement(added);
    QCOMPARE(added->parent(), SceneElement::Pointer());
    QCOMPARE(added->scene(), nullptr);
}

// select() only adds. Elements that are already selected are skipped, and so are repetitions
// within the list passed.
void TestScene::select()
{
    Recorder recorder;
    Scene scene;
    auto a = RecordingElement::create(&recorder, QStringLiteral("a"));
    auto b = RecordingElement::create(&recorder, QStringLiteral("b"));
    QSignalSpy spy(&scene, &Scene::selectionChanged);

    // An empty list ends the call early, without a signal.
    scene.select({});
    QCOMPARE(spy.count(), 0);

    scene.select({a});
    // Only b is new here, and it is added once although it is listed twice. The signal is sent
    // once per call and not once per element.
    scene.select({a, b, b});
    QCOMPARE(scene.selection(), SceneElement::List({a, b}));
    QCOMPARE(spy.count(), 2);

    // Emitted even when nothing was added.
    scene.select({b});
    QCOMPARE(scene.selection(), SceneElement::List({a, b}));
    QCOMPARE(spy.count(), 3);
    // Selecting is not a setSelected notification.
    QVERIFY(recorder.events.isEmpty());
}

// setSelection() replaces the list and, unlike select(), tells each listed element that it is
// selected.
void TestScene::setSelection()
{
    Recorder recorder;
    Scene scene;
    auto a = RecordingElement::create(&recorder, QStringLiteral("a"));
    auto b = RecordingElement::create(&recorder, QStringLiteral("b"));
    auto c = RecordingElement::create(&recorder, QStringLiteral("c"));
    QSignalSpy spy(&scene, &Scene::selectionChanged);

    scene.setSelection({a, b});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(recorder.events, QStringList({"selected a true", "selected b true"}));

    // The same set in another order: nothing at all.
    recorder.events.clear();
    // Compared as a set: the reordered list is dropped, so the old order stays as well.
    scene.setSelection({b, a});
    QCOMPARE(scene.selection(), SceneElement::List({a, b}));
    QCOMPARE(spy.count(), 1);
    QVERIFY(recorder.events.isEmpty());

    // Another set: kept exactly as passed, repetitions included; b, which leaves, is not told.
    scene.setSelection({c, c, a});
    QCOMPARE(scene.selection(), SceneElement::List({c, c, a}));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(recorder.events, QStringList({"selected c true", "selected c true", "selected a true"}));

    recorder.events.clear();
    // Emptying this way sends the signal but tells no element that it was deselected;
    // clearSelection() does tell them.
    scene.setSelection({});
    QVERIFY(scene.selection().isEmpty());
    QCOMPARE(spy.count(), 3);
    QVERIFY(recorder.events.isEmpty());
}

// The list of elements to tell and the change of the selection are separate: notification goes to
// each element passed, the signal only when something left.
void TestScene::deselect()
{
    Recorder recorder;
    Scene scene;
    auto a = RecordingElement::create(&recorder, QStringLiteral("a"));
    auto b = RecordingElement::create(&recorder, QStringLiteral("b"));
    auto c = RecordingElement::create(&recorder, QStringLiteral("c"));
    // Only setSelection keeps repetitions, so it is used here to get a in twice.
    scene.setSelection({a, b, a});
    recorder.events.clear();
    QSignalSpy spy(&scene, &Scene::selectionChanged);

    // Every listed element is told, selected or not; only the first a leaves.
    scene.deselect({a, c});
    QCOMPARE(scene.selection(), SceneElement::List({b, a}));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(recorder.events, QStringList({"selected a false", "selected c false"}));

    recorder.events.clear();
    // c is not selected. It is told false again, but as the selection did not change, the signal
    // count stays at 1.
    scene.deselect({c});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(recorder.events, QStringList({"selected c false"}));
    QCOMPARE(scene.selection(), SceneElement::List({b, a}));
}

// Unlike setSelection with an empty list, this tells each element that it is no longer selected.
void TestScene::clearSelection()
{
    Recorder recorder;
    Scene scene;
    auto a = RecordingElement::create(&recorder, QStringLiteral("a"));
    auto b = RecordingElement::create(&recorder, QStringLiteral("b"));
    QSignalSpy spy(&scene, &Scene::selectionChanged);

    // With nothing selected the call does nothing, so no signal is sent.
    scene.clearSelection();
    QCOMPARE(spy.count(), 0);

    scene.select({a, b});
    scene.clearSelection();
    QVERIFY(scene.selection().isEmpty());
    // One signal from select() and one from clearSelection().
    QCOMPARE(spy.count(), 2);
    QCOMPARE(recorder.events, QStringList({"selected a false", "selected b false"}));
}

// The scene must not keep a selected element that has left its layer, so leaving the layer also
// means leaving the selection.
void TestScene::unregisteringSelectedElementLeavesSelection()
{
    Recorder recorder;
    auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    scene->setActiveContentLayer(layer);
    auto selected = RecordingElement::create(&recorder, QStringLiteral("selected"));
    auto other = RecordingElement::create(&recorder, QStringLiteral("other"));
    scene->addElement(selected);
    scene->addElement(other);
    scene->select({selected});
    QSignalSpy spy(scene.get(), &Scene::selectionChanged);

    // Deselects through the normal path: one signal, one notification, and the element is gone
    // from the layer.
    scene->unregisterElement(selected);
    QVERIFY(scene->selection().isEmpty());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(recorder.events, QStringList({"selected selected false"}));
    QVERIFY(!layer->children().contains(selected));

    // An element that was not selected leaves the layer without touching the selection, so the
    // signal count stays at 1.
    scene->unregisterElement(other);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!layer->children().contains(other));
}

// Callers may pass the scene's own selection, or an entry of it, to a method that changes that
// selection. Such methods must not read the argument again after the list has changed.
void TestScene::selectionEditsTakingTheSelectionItself()
{
    Recorder recorder;
    auto scene = std::make_shared<Scene>();
    scene->newContentLayer();
    auto a = RecordingElement::create(&recorder, QStringLiteral("a"));
    auto b = RecordingElement::create(&recorder, QStringLiteral("b"));
    auto c = RecordingElement::create(&recorder, QStringLiteral("c"));
    // No layer was activated explicitly; index 0 already points at the single content layer, so
    // the elements go there.
    for (const auto &element : {a, b, c})
        scene->addElement(element);
    scene->select({a, b, c});
    recorder.events.clear();
    QSignalSpy spy(scene.get(), &Scene::selectionChanged);

    // The middle entry: after its removal c sits in that slot.
    scene->unregisterElement(scene->selection().at(1));
    QCOMPARE(scene->selection(), SceneElement::List({a, c}));
    QCOMPARE(recorder.events, QStringList({"selected b false"}));
    QCOMPARE(b->parent(), SceneElement::Pointer());
    // Shows that the layer lost b. Reading the argument again after the selection shrank would
    // have taken c out instead.
    QCOMPARE(c->parent(), SceneElement::Pointer(scene->activeContentLayer()));

    recorder.events.clear();
    // The list is emptied while it is also the list of elements to remove; both must still be
    // reached, and in order.
    scene->deselect(scene->selection());
    QVERIFY(scene->selection().isEmpty());
    QCOMPARE(recorder.events, QStringList({"selected a false", "selected c false"}));
    // One signal from unregistering b and one from deselecting the other two.
    QCOMPARE(spy.count(), 2);
}

// The result is the union of the elements' local boxes, and a null rectangle when nothing is
// selected.
void TestScene::selectionBounds()
{
    Scene scene;
    QVERIFY(scene.selectionBounds().isNull());

    auto a = RecordingElement::create(nullptr, QStringLiteral("a"));
    // Centre and half extents, not corner and size: (10, 10) with (5, 5) covers 5 to 15 on both
    // axes.
    a->setBounds(Vector2(10.0f, 10.0f), Vector2(5.0f, 5.0f));
    // Local boxes: the position plays no part.
    a->setPosition(Vector2(1000.0f, 1000.0f));
    auto b = RecordingElement::create(nullptr, QStringLiteral("b"));
    b->setBounds(Vector2(40.0f, 0.0f), Vector2(10.0f, 2.0f));
    scene.select({a, b});
    // Brings the moved element's transform up to date, so the position would show in the result if
    // it were used.
    a->worldTransform();

    // (5, 5)..(15, 15) united with (30, -2)..(50, 2) is (5, -2)..(50, 15).
    QCOMPARE(scene.selectionBounds(), QRectF(5.0, -2.0, 45.0, 17.0));
}

// Checks the order of calls in a frame: for each active element first update, then prepare, then
// the same for its children before the next sibling.
void TestScene::drawWalkVisitsActiveElementsInPreOrder()
{
    Recorder recorder;
    auto scene = std::make_shared<Scene>();
    auto content = RecordingContentLayer::create(&recorder, QStringLiteral("L"));
    auto hidden = RecordingContentLayer::create(&recorder, QStringLiteral("hidden"));
    scene->addContentLayer(content);
    scene->addContentLayer(hidden);
    // Leaves the other content layer inactive, which is why neither it nor h appears in the log.
    scene->setActiveContentLayer(content);
    auto a = RecordingElement::create(&recorder, QStringLiteral("a"));
    auto a1 = RecordingElement::create(&recorder, QStringLiteral("a1"));
    auto b = RecordingElement::create(&recorder, QStringLiteral("b"));
    auto b1 = RecordingElement::create(&recorder, QStringLiteral("b1"));
    auto c = RecordingElement::create(&recorder, QStringLiteral("c"));
    auto h = RecordingElement::create(&recorder, QStringLiteral("h"));
    content->addChild(a);
    a->addChild(a1);
    content->addChild(b);
    b->addChild(b1);
    content->addChild(c);
    hidden->addChild(h);
    // b1 stays active itself and is left out only because its parent is inactive.
    b->setActive(false, false);
    a->setPosition(Vector2(10.0f, 0.0f));
    Vector2 seenInUpdate(-1.0f, -1.0f);
    // Reads where a1 stands from inside its own update. a is at (10, 0) and a1 has no offset of
    // its own, so a matrix that is up to date gives (10, 0).
    a1->onUpdate = [&] {
        Matrix4::transformPoint(Vector2(), a1->worldMatrix(), seenInUpdate);
    };
    // Building the tree may have logged events; only those of the one draw are compared.
    recorder.events.clear();

    Canvas canvas(scene);
    canvas.draw(*scene);

    // Content layers in order, then each active element's children; the inactive b and its
    // subtree and the inactive second content layer are left out.
    QCOMPARE(recorder.events, QStringList({"update L", "prepare L", "update a", "prepare a", "update a1",
                                           "prepare a1", "update c", "prepare c"}));
    // The world matrix is brought up to date before Update: a1 sits at a's position.
    COMPARE_VECTOR(seenInUpdate, Vector2(10.0f, 0.0f));
    QCOMPARE(scene->drawContext(), canvas.context.get());
    // The hook refers to local variables of this function, so it is taken off before they go out
    // of scope.
    a1->onUpdate = nullptr;
}

// Each row names the hook in which the first child changes the tree and the kind of change it
// makes.
void TestScene::walksSurviveTreeChanges_data()
{
    QTest::addColumn<QString>("hook");
    QTest::addColumn<QString>("change");

    QTest::newRow("Update removes next sibling") << "update" << "remove next";
    QTest::newRow("Update adds children") << "update" << "add children";
    QTest::newRow("Update adds siblings") << "update" << "add siblings";
    QTest::newRow("prepareResources removes next sibling") << "prepare" << "remove next";
    QTest::newRow("prepareResources adds siblings") << "prepare" << "add siblings";
    QTest::newRow("pick removes next sibling") << "pick" << "remove next";
    QTest::newRow("pick adds siblings") << "pick" << "add siblings";
}

// Hooks may change the child list that is being walked. The walk must neither touch an element
// that was destroyed nor lose the ones after it.
void TestScene::walksSurviveTreeChanges()
{
    QFETCH(QString, hook);
    QFETCH(QString, change);

    Recorder recorder;
    auto scene = std::make_shared<Scene>();
    const auto content = scene->newContentLayer();
    // A plain group, so that its child list is the only owner of its children (the content
    // layer's registry would keep them alive).
    auto group = RecordingElement::create(&recorder, QStringLiteral("group"));
    content->addChild(group);
    auto first = RecordingElement::create(&recorder, QStringLiteral("first"));
    auto last = RecordingElement::create(&recorder, QStringLiteral("last"));
    // Weak, so that this test does not keep the middle element alive and its removal really
    // destroys it.
    std::weak_ptr<SceneElement> middle;
    group->addChild(first);
    {
        // The inner scope ends this strong reference, leaving the group's child list as the only
        // owner.
        auto owned = RecordingElement::create(&recorder, QStringLiteral("middle"));
        group->addChild(owned);
        middle = owned;
    }
    group->addChild(last);
    // The group owns its child, the child its hook, and the hook this pointer; a strong one would
    // close a cycle that is never freed.
    const std::weak_ptr<SceneElement> weakGroup = group;

    std::function<void()> action;
    if (change == QLatin1String("remove next")) {
        action = [weakGroup, middle] {
            if (const auto victim = middle.lock())
                weakGroup.lock()->removeChild(victim);
        };
    } else {
        // Enough insertions to make the list grow its storage.
        const std::weak_ptr<SceneElement> weakTarget =
            change == QLatin1String("add children") ? SceneElement::Pointer(first) : SceneElement::Pointer(group);
        // The new elements get no recorder, so they add nothing to the log that is searched below.
        action = [weakTarget] {
            const auto parent = weakTarget.lock();
            for (int i = 0; i < 200; ++i)
                parent->addChild(RecordingElement::create(nullptr, QStringLiteral("new")));
        };
    }
    bool fired = false;
    // Acts on the first call only, so the number of added elements stays at exactly 200 even if
    // the hook is called again.
    const auto once = [&fired, action] {
        if (!fired) {
            fired = true;
            action();
        }
    };
    if (hook == QLatin1String("update"))
        first->onUpdate = once;
    else if (hook == QLatin1String("prepare"))
        first->onPrepare = once;
    else
        first->onPick = once;

    Canvas canvas(scene);
    // The pick hook is reached by the pick pass; update and prepare belong to a whole frame, which
    // needs a canvas.
    if (hook == QLatin1String("pick"))
        scene->drawContentLayers(SceneSpace);
    else
        canvas.draw(*scene);

    QVERIFY(fired);
    // For the prepare hook, too, the update log shows whether the walk went on to the last child.
    const QString kind = hook == QLatin1String("pick") ? QStringLiteral("pick") : QStringLiteral("update");
    // The element after the change point is still visited, once.
    QCOMPARE(recorder.eventsOf(kind).filter(QRegularExpression(QStringLiteral("^\\w+ last( |$)"))).size(), 1);
    if (change == QLatin1String("remove next")) {
        // Nothing may hold on to the removed element once the walk is over.
        QVERIFY(middle.expired());
        QCOMPARE(group->children(), SceneElement::List({first, last}));
    } else if (change == QLatin1String("add children")) {
        QCOMPARE(first->children().size(), 200);
    } else {
        // The three original children and the 200 new ones.
        QCOMPARE(group->children().size(), 203);
    }
    // Takes the hooks off before the flag they refer to goes out of scope.
    first->onUpdate = nullptr;
    first->onPrepare = nullptr;
    first->onPick = nullptr;
}

// The walk that refreshes world matrices stops at an inactive element, so those beneath keep
// whatever matrix they had.
void TestScene::updateTransformsSkipsInactiveSubtrees()
{
    auto scene = std::make_shared<Scene>();
    const auto content = scene->newContentLayer();
    auto shown = RecordingElement::create(nullptr, QStringLiteral("shown"));
    auto hidden = RecordingElement::create(nullptr, QStringLiteral("hidden"));
    auto inside = RecordingElement::create(nullptr, QStringLiteral("inside"));
    content->addChild(shown);
    content->addChild(hidden);
    hidden->addChild(inside);
    // Only the parent is switched off; inside is still active itself and is skipped because of
    // where it sits.
    hidden->setActive(false, false);
    shown->setPosition(Vector2(5.0f, 6.0f));
    inside->setPosition(Vector2(7.0f, 8.0f));

    scene->updateTransforms();

    Vector2 p;
    Matrix4::transformPoint(Vector2(), shown->worldMatrix(), p);
    COMPARE_VECTOR(p, Vector2(5.0f, 6.0f));
    // Below an inactive element nothing was brought up to date.
    Matrix4::transformPoint(Vector2(), inside->worldMatrix(), p);
    COMPARE_VECTOR_EXACT(p, Vector2());
}

// The draw space is matched on the content layer, and an inactive layer is left out whatever its
// space.
void TestScene::drawElementsOfSpace()
{
    Recorder recorder;
    auto scene = std::make_shared<Scene>();
    auto sceneSpace = RecordingContentLayer::create(&recorder, QStringLiteral("L1"));
    auto deviceSpace = RecordingContentLayer::create(&recorder, QStringLiteral("L2"));
    auto inactive = RecordingContentLayer::create(&recorder, QStringLiteral("L3"));
    deviceSpace->setDrawSpace(DeviceSpace);
    inactive->setActive(false, false);
    for (const auto &layer : {sceneSpace, deviceSpace, inactive})
        scene->addContentLayer(layer);
    auto shown = RecordingElement::create(&recorder, QStringLiteral("shown"));
    auto hidden = RecordingElement::create(&recorder, QStringLiteral("hidden"));
    sceneSpace->addChild(shown);
    sceneSpace->addChild(hidden);
    hidden->setActive(false, false);

    scene->drawElementsOfSpace(SceneSpace, nullptr);
    // The layer renders its active children.
    QCOMPARE(recorder.events, QStringList({"render L1", "render shown"}));

    recorder.events.clear();
    // The second layer has no children, so only the layer itself is logged; nothing of the first
    // one may appear.
    scene->drawElementsOfSpace(DeviceSpace, nullptr);
    QCOMPARE(recorder.events, QStringList({"render L2"}));
}

// The pass gives each element a number in visiting order and draws it as a value from which the
// element can be found again. Elements that are not drawn still use up their number, because
// decoding counts the tree without knowing what was drawn.
void TestScene::pickPass()
{
    Recorder recorder;
    auto scene = std::make_shared<Scene>();
    auto content = RecordingContentLayer::create(&recorder, QStringLiteral("L"));
    // An empty first layer puts L at index 1, so the pass has to go by the active layer and not by
    // the first one.
    scene->newContentLayer();
    scene->addContentLayer(content);
    scene->setActiveContentLayer(content);
    // Pre-order: a[a1], b[b1], c, d, e, f, g.
    auto make = [&](const QString &name, int type = LayerType) {
        return RecordingElement::create(&recorder, name, type);
    };
    auto a = make(QStringLiteral("a"));
    auto a1 = make(QStringLiteral("a1"));
    auto b = make(QStringLiteral("b"));
    auto b1 = make(QStringLiteral("b1"));
    auto c = make(QStringLiteral("c"));
    auto d = make(QStringLiteral("d"), MouthShadowType);
    auto e = make(QStringLiteral("e"));
    auto f = make(QStringLiteral("f"), SelectionBoxType);
    auto g = make(QStringLiteral("g"));
    for (const auto &child : {a, b, c, d, e, f, g})
        content->addChild(child);
    a->addChild(a1);
    b->addChild(b1);
    // Dropped from the design layer that setActiveContentLayer made, to keep the count simple.
    for (const auto &design : content->designLayers())
        content->removeChild(design);
    QCOMPARE(content->children().size(), 7);
    b->setActive(false, false);
    c->setDrawSpace(DeviceSpace);
    e->setKey(LipMaskSpriteKey);
    recorder.events.clear();

    scene->drawContentLayers(SceneSpace);

    // 128 + 256·n for the n-th element visited, the layer first: a 384, a1 640, b 896 (inactive),
    // b1 1152 (its parent's state does not matter), c 1408 (other space), d 1664 (mouth shadow),
    // e 1920 (lip mask), f 2176 (selection box), g 2432.
    QCOMPARE(recorder.events, QStringList({pick("L", 128), pick("a", 384), pick("a1", 640), pick("b1", 1152),
                                           pick("g", 2432)}));
    // Every value decodes to the element that drew it: n = (value >> 8) - 1.
    for (const auto &[element, value] : recorder.picks) {
        // The layer's own value 128 gives (128 >> 8) - 1 = -1, which stands for no child element,
        // so it is not decoded.
        if (value <= 256)
            continue;
        // For a, (384 >> 8) - 1 is 0, the first element below the layer; for g, (2432 >> 8) - 1 is
        // 8.
        QCOMPARE(scene->activeContentLayerAction(int(value >> 8) - 1).get(), element);
    }

    recorder.events.clear();
    // c keeps the value it would have had in the scene-space pass, so one decoding serves both
    // spaces. L is in scene space and is not drawn here.
    scene->drawContentLayers(DeviceSpace);
    QCOMPARE(recorder.events, QStringList({pick("c", 1408)}));
}

// An element with id 0 hides its whole subtree from this pass, but both keep their numbers so that
// later elements still decode correctly.
void TestScene::pickPassSkipsElementsWithoutId()
{
    Recorder recorder;
    auto scene = std::make_shared<Scene>();
    auto content = RecordingContentLayer::create(&recorder, QStringLiteral("L"));
    scene->addContentLayer(content);
    auto a = RecordingElement::create(&recorder, QStringLiteral("a"));
    auto unidentified = RecordingElement::create(&recorder, QStringLiteral("z"));
    auto inside = RecordingElement::create(&recorder, QStringLiteral("z1"));
    auto g = RecordingElement::create(&recorder, QStringLiteral("g"));
    content->addChild(a);
    content->addChild(unidentified);
    // Has an id of its own and is left out only because its parent has none.
    unidentified->addChild(inside);
    content->addChild(g);
    // As read from an old scene file.
    unidentified->finishLoading(0);
    QCOMPARE(unidentified->elementId(), 0u);

    scene->drawContentLayers(SceneSpace);

    // z and z1 are not drawn but still counted (640, 896), so g takes 1152 and decodes to
    // index (1152 >> 8) - 1 = 3: a, z, z1, g.
    QCOMPARE(recorder.events, QStringList({pick("L", 128), pick("a", 384), pick("g", 1152)}));
    QCOMPARE(scene->activeContentLayerAction(3), SceneElement::Pointer(g));
}

// The pass with types draws only elements whose type is listed, under the same numbers as the pass
// without types.
void TestScene::pickPassWithTypes_data()
{
    QTest::addColumn<int>("space");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("picks");

    // The layer and then a (stroke), b (sprite, inactive) [b1 (stroke)], c (selection box),
    // d (stroke, lip-mask key), e (sprite, device space), z (stroke, id 0): 128 for the layer,
    // then a 384, b 640, b1 896, c 1152, d 1408, e 1664, z 1920.
    QTest::newRow("strokes") << 1 << QList<int>({2}) << QStringList({pick("a", 384), pick("b1", 896), pick("z", 1920)});
    // Neither sprite qualifies: b is inactive and e belongs to device space.
    QTest::newRow("sprites in scene space") << 1 << QList<int>({3}) << QStringList();
    // Only the space differs from the row before, and now e is drawn under its number 1664.
    QTest::newRow("sprites in device space") << 2 << QList<int>({3}) << QStringList({pick("e", 1664)});
    // Type 28 is asked for and c still does not appear. d is a stroke but stays out because of its
    // lip-mask key.
    QTest::newRow("selection box never") << 1 << QList<int>({28, 2})
                                         << QStringList({pick("a", 384), pick("b1", 896), pick("z", 1920)});
    QTest::newRow("the layer itself") << 1 << QList<int>({21}) << QStringList({pick("L", 128)});
    // An empty set means no type at all, not every type.
    QTest::newRow("no types") << 1 << QList<int>() << QStringList();
}

// An inactive parent does not hide its children here either: b1 is drawn although b is not.
void TestScene::pickPassWithTypes()
{
    QFETCH(int, space);
    QFETCH(QList<int>, types);
    QFETCH(QStringList, picks);

    Recorder recorder;
    auto scene = std::make_shared<Scene>();
    auto content = RecordingContentLayer::create(&recorder, QStringLiteral("L"));
    scene->addContentLayer(content);
    auto a = RecordingElement::create(&recorder, QStringLiteral("a"), StrokeType);
    auto b = RecordingElement::create(&recorder, QStringLiteral("b"), SpriteType);
    auto b1 = RecordingElement::create(&recorder, QStringLiteral("b1"), StrokeType);
    auto c = RecordingElement::create(&recorder, QStringLiteral("c"), SelectionBoxType);
    auto d = RecordingElement::create(&recorder, QStringLiteral("d"), StrokeType);
    auto e = RecordingElement::create(&recorder, QStringLiteral("e"), SpriteType);
    auto z = RecordingElement::create(&recorder, QStringLiteral("z"), StrokeType);
    for (const auto &child : {a, b, c, d, e, z})
        content->addChild(child);
    b->addChild(b1);
    b->setActive(false, false);
    d->setKey(LipMaskSpriteKey);
    e->setDrawSpace(DeviceSpace);
    // Takes the id away. Unlike the pass without types, this one still draws such an element, as
    // the strokes row expects z at 1920.
    z->finishLoading(0);

    std::set<unsigned> typeSet;
    for (int type : types)
        typeSet.insert(unsigned(type));
    // Visits the same order as the untyped pass, so a filtered-out element still takes a number: b
    // is not drawn in the strokes row, yet b1 has 896 and not 640.
    scene->drawContentLayersWith(space, typeSet);

    QCOMPARE(recorder.events, picks);
}

// Both kinds of pick pass are run, because each has to refresh the transforms for itself.
void TestScene::pickPassDrawsElementsWhereTheyStand_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::newRow("every element") << QList<int>();
    QTest::newRow("of a type") << QList<int>({StrokeType});
}

// A press handled before the next frame is picked against the elements where input left them, not
// where the last frame drew them.
void TestScene::pickPassDrawsElementsWhereTheyStand()
{
    QFETCH(QList<int>, types);
    auto scene = std::make_shared<Scene>();
    const auto content = scene->newContentLayer();
    auto moved = RecordingElement::create(nullptr, QStringLiteral("moved"), StrokeType);
    auto carried = RecordingElement::create(nullptr, QStringLiteral("carried"), StrokeType);
    content->addChild(moved);
    moved->addChild(carried);
    carried->setPosition(Vector2(7.0f, 8.0f));
    // Stores matrices for the old places, as the last frame would have done: moved at the origin
    // and carried at (7, 8).
    scene->updateTransforms();
    // Moved after the refresh, so the stored matrices are now out of date and the pass has to
    // renew them.
    moved->setPosition(Vector2(5.0f, 6.0f));

    QList<Vector2> drawnAt;
    for (const auto &element : {moved, carried}) {
        // The capture holds a plain pointer. A shared one would make the element own a hook that
        // owns the element.
        element->onPick = [&drawnAt, element = element.get()] {
            Vector2 origin;
            Matrix4::transformPoint(Vector2(), element->worldMatrix(), origin);
            drawnAt.append(origin);
        };
    }
    if (types.isEmpty())
        scene->drawContentLayers(SceneSpace);
    else
        scene->drawContentLayersWith(SceneSpace, {unsigned(types.constFirst())});

    // One entry for each element, parent first. The child ends at (5 + 7, 6 + 8) = (12, 14).
    QCOMPARE(drawnAt.size(), 2);
    COMPARE_VECTOR(drawnAt.at(0), Vector2(5.0f, 6.0f));
    // The child follows its parent's move.
    COMPARE_VECTOR(drawnAt.at(1), Vector2(12.0f, 14.0f));
}

// The mask draws the selected elements and their descendants in one plain value, since only the
// covered area counts and not which element covers it.
void TestScene::selectionMask()
{
    Recorder recorder;
    Scene scene;
    auto make = [&](const QString &name) { return RecordingElement::create(&recorder, name); };
    auto a = make(QStringLiteral("a"));
    auto a1 = make(QStringLiteral("a1"));
    auto a2 = make(QStringLiteral("a2"));
    auto a21 = make(QStringLiteral("a21"));
    auto b = make(QStringLiteral("b"));
    auto b1 = make(QStringLiteral("b1"));
    auto c = make(QStringLiteral("c"));
    auto c1 = make(QStringLiteral("c1"));
    a->addChild(a1);
    a->addChild(a2);
    a2->addChild(a21);
    b->addChild(b1);
    c->addChild(c1);
    // a2 is a child of a selected element; not being selectable, it is left out together with a21
    // below it.
    a2->setSelectable(false, false);
    b->setActive(false, false);
    c->setDrawSpace(DeviceSpace);
    c1->setDrawSpace(DeviceSpace);

    // With nothing selected the mask stays empty.
    scene.drawSelectionMask(SceneSpace);
    QVERIFY(recorder.events.isEmpty());

    // Uses setSelection, which notifies each element, hence the clearing of the log that follows.
    scene.setSelection({a, b, c});
    recorder.events.clear();
    scene.drawSelectionMask(SceneSpace);
    // Opaque white; the descent stops below a2, which is not selectable, and below b.
    QCOMPARE(recorder.events, QStringList({pick("a", 0xFFFFFFFF), pick("a1", 0xFFFFFFFF)}));

    recorder.events.clear();
    // The same selection in the other space: only c and its child are set to device space.
    scene.drawSelectionMask(DeviceSpace);
    QCOMPARE(recorder.events, QStringList({pick("c", 0xFFFFFFFF), pick("c1", 0xFFFFFFFF)}));
}

// Loading hands over a flat list of elements. The scene has to build a content layer from it,
// restore parent links and legacy photo roles, add the standard layers that the list lacks, and
// put everything in a fixed order.
void TestScene::normalizeAfterLoad()
{
    auto scene = std::make_shared<Scene>();
    auto guides = std::make_shared<GuidesLayer>();
    guides->setKey(GuidesLayerKey);
    auto photo = std::make_shared<Sprite>();
    photo->setKey(LegacyPrimaryPhotoKey);
    auto overlay = std::make_shared<Sprite>();
    overlay->setKey(LegacySecondaryPhotoKey);
    auto simulation = std::make_shared<VirizSimulationLayer>();
    simulation->setKey(SimulationLayerKey);
    auto stroke = std::make_shared<Stroke>();
    auto group = std::make_shared<Layer>();
    auto member = RecordingElement::create(nullptr, QStringLiteral("member"));
    auto part = RecordingElement::create(nullptr, QStringLiteral("part"));
    // Added normally first, so the child lists are right; the parent links are then cut to leave
    // the lists without their way back.
    group->addChild(member);
    member->addChild(part);
    // Read from a file: in their parents' lists, without the links back.
    member->setParent(static_cast<SceneElement *>(nullptr), false);
    part->setParent(static_cast<SceneElement *>(nullptr), false);
    auto shadow = RecordingElement::create(nullptr, QStringLiteral("shadow"), MouthShadowType);
    shadow->setKey(MouthShadowKey);

    // The special layers are deliberately out of order: guides come first and the secondary photo
    // last, so the order checked below is the scene's own work.
    scene->normalizeAfterLoad({guides, photo, simulation, stroke, group, shadow, overlay});

    QCOMPARE(scene->contentLayerCount(), 1);
    QCOMPARE(scene->activeContentLayerIndex(), 0);
    const auto layer = scene->contentLayerAt(0);
    QVERIFY(layer->isActive());
    QCOMPARE(layer->primaryPhoto(), photo);
    QCOMPARE(layer->secondaryPhoto(), overlay);
    QCOMPARE(member->parent(), SceneElement::Pointer(group));
    QCOMPARE(part->parent(), SceneElement::Pointer(member));
    QCOMPARE(part->scene(), scene.get());
    QCOMPARE(group->scene(), scene.get());

    // Activation gave the layer a design layer first; the listed elements follow in order,
    // then simulation (12), mask (23), mouth shadow (14), guides (15) and measures (16). The
    // guides layer of the list is kept, not doubled.
    const SceneElement::List children = layer->children();
    // Seven listed elements plus the design, mask and measures layers made by the scene.
    QCOMPARE(children.size(), 10);
    QCOMPARE(children.at(0)->elementType(), int(DesignLayerType));
    QCOMPARE(children.mid(1, 6), SceneElement::List({photo, stroke, group, overlay, simulation, layer->maskLayer()}));
    QCOMPARE(children.mid(7), SceneElement::List({shadow, guides, layer->measuresLayer()}));
    QCOMPARE(layer->elementByKey(SimulationLayerKey), SceneElement::Pointer(simulation));
    QCOMPARE(layer->elementByKey(MouthShadowKey), SceneElement::Pointer(shadow));
    QCOMPARE(layer->elementByKey(GuidesLayerKey), SceneElement::Pointer(guides));
    // The repair takes the scene lock only while it runs.
    QVERIFY(!lockedElsewhere(scene));
}

// An open stroke needs at least two points and a closed one at least three; only elements of the
// stroke type are judged.
void TestScene::removeDegenerateStrokes_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("removed");

    QTest::newRow("no point") << 0 << false << int(StrokeType) << true;
    QTest::newRow("one point") << 1 << false << int(StrokeType) << true;
    QTest::newRow("one point, closed") << 1 << true << int(StrokeType) << true;
    QTest::newRow("two points, closed") << 2 << true << int(StrokeType) << true;
    // The same two points that are too few for a closed stroke are enough for an open one.
    QTest::newRow("two points, open") << 2 << false << int(StrokeType) << false;
    QTest::newRow("three points, closed") << 3 << true << int(StrokeType) << false;
    // A guide line is kept even with a single point, as the rule goes by element type and not by
    // class.
    QTest::newRow("guide line with one point") << 1 << false << int(GuideLineType) << false;
}

// Removal takes place in each design layer of the active content layer and nowhere else. Index 0
// is active by default, so no activation is needed.
void TestScene::removeDegenerateStrokes()
{
    QFETCH(int, points);
    QFETCH(bool, closed);
    QFETCH(int, type);
    QFETCH(bool, removed);

    auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    // Two design layers, to show that the search does not stop after the first.
    const auto firstDesign = layer->addDesignLayer();
    const auto secondDesign = layer->addDesignLayer();
    // A stroke with enough points, placed before the one under test, that must remain whatever the
    // row expects.
    auto keeper = RecordingStroke::create(nullptr, QStringLiteral("keeper"), 5, false);
    firstDesign->addChild(keeper);
    SceneElement::List strokes;
    for (const auto &design : {firstDesign, secondDesign}) {
        auto stroke = RecordingStroke::create(nullptr, QStringLiteral("s"), points, closed);
        // Replaces the reported type, so a stroke object can stand in for a guide line.
        stroke->type = type;
        design->addChild(stroke);
        strokes.append(stroke);
    }
    // Strokes outside design layers are not looked at.
    auto loose = RecordingStroke::create(nullptr, QStringLiteral("loose"), 1, false);
    layer->addChild(loose);

    scene->removeDegenerateStrokes();

    // Both design layers must give the same result for the same kind of stroke.
    QCOMPARE(firstDesign->children().contains(strokes.at(0)), !removed);
    QCOMPARE(secondDesign->children().contains(strokes.at(1)), !removed);
    QVERIFY(firstDesign->children().contains(keeper));
    QVERIFY(layer->children().contains(loose));
}

// The flag is checked on the layers and on the elements in them. The rows differ in which of the
// two is still set when the scene is asked.
void TestScene::isUnmodified_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("unmodified");

    QTest::newRow("fresh layers") << "" << true;
    QTest::newRow("element added") << "add" << false;
    // The element's own flag is cleared as well, so with the layer cleared nothing is left that
    // reports a change.
    QTest::newRow("element added, layer flag cleared") << "add, clear layer" << true;
    QTest::newRow("element changed") << "add, clear layer, change element" << false;
    // Adding an element that does not track changes leaves the layer's flag alone too; nothing is
    // cleared in this case.
    QTest::newRow("untracked element added") << "add untracked" << true;
    QTest::newRow("inside a layer that does not track") << "add under 3D layer" << true;
}

// Changes are made in the second content layer, so an answer based on the first layer alone would
// be wrong.
void TestScene::isUnmodified()
{
    QFETCH(QString, change);
    QFETCH(bool, unmodified);

    auto scene = std::make_shared<Scene>();
    scene->newContentLayer();
    const auto second = scene->newContentLayer();
    auto element = RecordingElement::create(nullptr, QStringLiteral("e"));

    // The two special cases also begin with \"add\", so they have to be tested before the general
    // branch.
    if (change.startsWith(QLatin1String("add untracked"))) {
        element->setTracksModifications(false);
        second->addChild(element);
    } else if (change == QLatin1String("add under 3D layer")) {
        auto old = std::make_shared<Content3DLayer>();
        second->addChild(old);
        // Adding the 3D layer is a change to the content layer itself. Its flag is cleared so that
        // only what happens below the 3D layer counts.
        second->clearModified();
        old->addChild(element);
        // The element is marked explicitly, yet the scene still counts as unmodified because its
        // parent does not track changes.
        element->markModified();
    } else if (change.startsWith(QLatin1String("add"))) {
        second->addChild(element);
        // Clears the element's own flag, so that in the plain row only the layer's flag can report
        // the change.
        element->clearModified();
        if (change.contains(QLatin1String("clear layer")))
            second->clearModified();
        // Changing the angle after both flags were cleared sets the element's flag again, which
        // alone must be enough.
        if (change.contains(QLatin1String("change element")))
            element->setAngle(1.0f);
    }

    QCOMPARE(scene->isUnmodified(), unmodified);
}

// Each guard holds one level of a lock that the same thread can take again, and the scene is free
// only when the last guard has gone. The state is always asked from another thread.
void TestScene::sceneLockNestsAndCopiesLockOnceMore()
{
    auto scene = std::make_shared<Scene>();
    QVERIFY(!lockedElsewhere(scene));

    // Held through a pointer so that the test can end the guard's life at a chosen moment.
    auto outer = std::make_unique<SceneLock>(scene);
    QCOMPARE(outer->scene(), scene);
    QVERIFY(lockedElsewhere(scene));
    {
        // Same thread: nests instead of deadlocking.
        SceneLock inner(scene);
        QVERIFY(lockedElsewhere(scene));
    }
    QVERIFY(lockedElsewhere(scene));

    // A copy holds a level of its own: the original may go first.
    auto copy = std::make_unique<SceneLock>(*outer);
    QCOMPARE(copy->scene(), scene);
    // The original gives up its own level only; the copy still keeps other threads out until it is
    // reset too.
    outer.reset();
    QVERIFY(lockedElsewhere(scene));
    copy.reset();
    QVERIFY(!lockedElsewhere(scene));

    // The draw walk takes the lock again under a caller's guard.
    {
        const SceneLock guard(scene);
        Canvas canvas(scene);
        canvas.draw(*scene);
    }
    QVERIFY(!lockedElsewhere(scene));
}

// A guard without a scene does nothing: making, copying and destroying it must all work, so
// callers need not check for null first.
void TestScene::sceneLockOnNullScene()
{
    const SceneLock empty{std::shared_ptr<Scene>()};
    QCOMPARE(empty.scene(), std::shared_ptr<Scene>());
    const SceneLock copy(empty);
    QCOMPARE(copy.scene(), std::shared_ptr<Scene>());
}

// A guard refers to the scene without owning it. The scene can therefore be destroyed under a
// guard, which then has to notice that nothing is left to unlock.
void TestScene::sceneLockNeverKeepsSceneAlive()
{
    auto scene = std::make_shared<Scene>();
    const std::weak_ptr<Scene> weak = scene;
    auto guard = std::make_unique<SceneLock>(scene);
    // A copy made while the scene is alive must not own it either, or the scene would survive the
    // reset below.
    auto copy = std::make_unique<SceneLock>(*guard);

    {
        // Destroying a scene whose mutex is held may be reported by the mutex; not our concern.
        MessageCatcher catcher;
        scene.reset();
    }
    QVERIFY(weak.expired());
    // After the scene's end the guard answers null and not a dangling pointer.
    QCOMPARE(guard->scene(), std::shared_ptr<Scene>());

    // Nothing left to unlock: must not touch the dead scene.
    guard.reset();
    copy.reset();
}

// A loaded scene is handed from a worker to the GUI thread wrapped in SynchronizingScene, so the
// type has to be known by name to the meta-type system and be cheap to copy.
void TestScene::synchronizingSceneTravelsThroughFuture()
{
    // Called twice on purpose: repeating the registration must do no harm.
    registerMetaTypes();
    registerMetaTypes();
    QVERIFY(QMetaType::fromName("LibVellum::SynchronizingScene").isValid());
    QCOMPARE(QMetaType::fromName("LibVellum::SynchronizingScene"), QMetaType::fromType<SynchronizingScene>());
    // The name with the reference sign has to lead to the same type, so both spellings can be
    // looked up.
    QCOMPARE(QMetaType::fromName("LibVellum::SynchronizingScene&"), QMetaType::fromType<SynchronizingScene>());

    auto scene = std::make_shared<Scene>();
    QFuture<SynchronizingScene> loaded = QtConcurrent::run([scene] {
        // The worker changes the scene under its lock, and the lock is released when the lambda
        // returns.
        SceneLock lock(scene);
        scene->newContentLayer()->setTag(3);
        return SynchronizingScene{scene};
    });
    const SynchronizingScene result = loaded.result();
    QVERIFY(!result.isEmpty());
    QCOMPARE(result.scene, scene);
    // The layer made on the worker is found through the result and points at the very scene that
    // was handed in.
    QCOMPARE(result.scene->findContentLayerByTag(3)->scene(), scene.get());

    // A default-made wrapper holds no scene, so an unsuccessful load can be told apart with
    // isEmpty().
    QFuture<SynchronizingScene> failed = QtConcurrent::run([] { return SynchronizingScene(); });
    QVERIFY(failed.result().isEmpty());

    // Through a QVariant, as queued signals carry it: copies share the scene.
    const long owners = scene.use_count();
    QVariant carried = QVariant::fromValue(result);
    // One more owner and no second scene: the variant holds a copy of the wrapper, which shares
    // the pointer. Clearing the variant gives that share back.
    QCOMPARE(scene.use_count(), owners + 1);
    QCOMPARE(carried.value<SynchronizingScene>().scene, scene);
    carried.clear();
    QCOMPARE(scene.use_count(), owners);
}

// Objects belong to the thread that makes them unless they are moved, so scenes and layers made
// while loading must be moved to the application's thread to get their events there.
void TestScene::scenesMadeOnWorkerThreadsLiveOnGuiThread()
{
    std::shared_ptr<Scene> scene;
    std::shared_ptr<ContentLayer> layer;
    // Both pointers are captured by reference and filled on the worker, so they outlive it and can
    // be looked at here.
    std::unique_ptr<QThread> worker(QThread::create([&scene, &layer] {
        scene = std::make_shared<Scene>();
        layer = scene->newContentLayer();
    }));
    worker->start();
    // Waiting for the thread to end makes its writes visible here, so the pointers can be read
    // without a lock.
    QVERIFY(worker->wait(10000));

    // Layers are checked as well as the scene, as each is an object with a thread of its own.
    QCOMPARE(scene->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(layer->thread(), QCoreApplication::instance()->thread());
}

// A core application without a GUI is enough, as nothing here uses a GL device. One must exist,
// because the thread test compares with the application's thread.
QTEST_GUILESS_MAIN(TestScene)

#include "tst_scene.moc"
