/*
 * Checks the bookkeeping of a content layer: the order of its children, its lookups by key, id,
 * type and preorder index, and its primary and secondary photo. Each test builds a small tree of
 * its own, often from RecordingElement, which has a name and counts its geometry updates. Keys and
 * ids follow different rules. removeChild() frees the keys but leaves the element known by its id,
 * addElement() treats such an element as a returning one, and unregisterElement() forgets both.
 * Some accessors create the layer they are asked for and others only look, so the order of calls
 * within a test matters.
 */
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/Layer.h"
#include "scene/MaskLayer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"

#include "RecordingElement.h"

#include <QTest>

#include <memory>

using namespace LibVellum;
using SceneTest::RecordingElement;

namespace {

// The tag is what photoByTag() looks for. It does not decide the slot: a photo becomes primary or
// secondary through the setter it is passed to.
std::shared_ptr<Sprite> makePhoto(int photoTag)
{
    auto photo = std::make_shared<Sprite>();
    photo->setSize(400, 300);
    photo->setPhotoTag(photoTag);
    return photo;
}

// "type/key" of each child, e.g. "22/0" for a design layer.
QStringList describe(const SceneElement::List &children)
{
    QStringList lines;
    for (const SceneElement::Pointer &child : children)
        lines.append(QStringLiteral("%1/%2").arg(child->elementType()).arg(child->key()));
    return lines;
}

} // namespace

class TestContentLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void designLayersCreatesOneWhenNone();
    void ensureStandardLayersOnEmptyLayer();
    void ensureStandardLayersKeepsOtherChildrenInFront();
    void keyedAccessors();

    void addElementKeepsMeasuresLayerLast_data();
    void addElementKeepsMeasuresLayerLast();
    void addElementInsertsBefore();
    void addElementOfRegisteredElementOnlyInsertsIt();
    void listEditsTakingEntriesOfTheList();
    void removeChildFreesKeysButKeepsId();
    void unregisterElementForgetsDirectChildrenOnly();
    void registerKey();
    void elementByIdFallsBackToSearch();
    void childrenOfTypeIsDirectChildrenOnly();
    void elementAtPreorderIndex_data();
    void elementAtPreorderIndex();

    void setPrimaryPhotoReplacesPrevious();
    void primaryPhotoIsFoundAnywhereInSubtree();
    void firstPhotoLeavesElementWithIdZeroAlone();
    void photoByTag_data();
    void photoByTag();
};

void TestContentLayer::designLayersCreatesOneWhenNone()
{
    auto content = std::make_shared<ContentLayer>();
    // Has to come before designLayers(): counting creates nothing, while asking for the list does.
    QCOMPARE(content->designLayerCount(), 0);

    const auto layers = content->designLayers();
    QCOMPARE(layers.size(), 1);
    QCOMPARE(content->activeDesignLayerIndex(), 0);
    QCOMPARE(content->children(), SceneElement::List({layers.first()}));
    QCOMPARE(layers.first()->parent(), SceneElement::Pointer(content));

    // Asked again, it finds the one it made.
    QCOMPARE(content->designLayers(), layers);

    auto other = RecordingElement::create(nullptr, QStringLiteral("other"));
    content->addChild(other);
    const auto second = content->addDesignLayer();
    // The new layer becomes the active one. The index counts design layers alone, so it is 1
    // although the layer also holds "other", and the count is 2 although there are three children.
    QCOMPARE(content->activeDesignLayerIndex(), 1);
    QCOMPARE(content->designLayerCount(), 2);
    QCOMPARE(content->designLayers(), QList<std::shared_ptr<DesignLayer>>({layers.first(), second}));
}

void TestContentLayer::ensureStandardLayersOnEmptyLayer()
{
    auto content = std::make_shared<ContentLayer>();
    content->ensureStandardLayers();

    // Design layer, measures (16), mask (23), guides (15), manipulators (24).
    QCOMPARE(describe(content->children()), QStringList({"22/0", "20/16", "26/23", "20/15", "20/24"}));
    // A copy of the list, kept to show after the second call that the same objects are still there
    // in the same order.
    const SceneElement::List first = content->children();
    QVERIFY(std::dynamic_pointer_cast<GuidesLayer>(first.at(3)));
    QCOMPARE(content->measuresLayer(), first.at(1));
    QCOMPARE(content->maskLayer(), first.at(2));
    QCOMPARE(content->guidesLayer(), first.at(3));
    QCOMPARE(content->manipLayer(), first.at(4));
    QCOMPARE(first.at(3)->parent(), SceneElement::Pointer(content));
    for (int key : {15, 16, 23, 24})
        QVERIFY(content->elementByKey(key));

    // Calling it again must neither add a second set of layers nor move the ones it finds.
    content->ensureStandardLayers();
    QCOMPARE(content->children(), first);
}

void TestContentLayer::ensureStandardLayersKeepsOtherChildrenInFront()
{
    // The children go in as a jumble, with the simulation layer first and the stroke last, so the
    // sorted result cannot come from the order of the calls. Six are added here and the four keyed
    // layers are created, which makes ten.
    auto content = std::make_shared<ContentLayer>();
    auto simulation = std::make_shared<VirizSimulationLayer>();
    simulation->setKey(SimulationLayerKey);
    auto primary = makePhoto(0);
    auto secondary = makePhoto(1);
    auto other = RecordingElement::create(nullptr, QStringLiteral("other"));
    auto stroke = std::make_shared<Stroke>();

    content->addChild(simulation);
    content->setPrimaryPhoto(primary);
    content->addChild(other);
    const auto design = content->addDesignLayer();
    content->setSecondaryPhoto(secondary);
    content->addChild(stroke);

    content->ensureStandardLayers();

    const SceneElement::List children = content->children();
    QCOMPARE(children.size(), 10);
    // Other children keep their order in front; then photos, design layers and the keyed layers.
    QCOMPARE(children.mid(0, 6), SceneElement::List({other, stroke, primary, secondary, design, simulation}));
    QCOMPARE(describe(children.mid(6)), QStringList({"20/16", "26/23", "20/15", "20/24"}));
}

void TestContentLayer::keyedAccessors()
{
    auto content = std::make_shared<ContentLayer>();
    // This accessor only looks: it returns null and leaves the layer empty. measuresLayer() below
    // creates its layer on the first call and finds it again on the second.
    QCOMPARE(content->virizSimulationLayer(), SceneElement::Pointer());
    QVERIFY(content->children().isEmpty());

    const auto measures = content->measuresLayer();
    QCOMPARE(measures->key(), int(MeasuresLayerKey));
    QCOMPARE(content->measuresLayer(), measures);
    QCOMPARE(content->children().size(), 1);

    // Key 15 held by a plain layer: no guides layer, and no second one is made.
    auto impostor = std::make_shared<Layer>();
    impostor->setKey(GuidesLayerKey);
    content->addChild(impostor);
    QCOMPARE(content->guidesLayer(), std::shared_ptr<GuidesLayer>());
    QCOMPARE(content->children().size(), 2);

    auto simulation = std::make_shared<VirizSimulationLayer>();
    simulation->setKey(SimulationLayerKey);
    content->addChild(simulation);
    // Now that a child holds the simulation key, the same call that returned null above finds it.
    QCOMPARE(content->virizSimulationLayer(), SceneElement::Pointer(simulation));
}

void TestContentLayer::addElementKeepsMeasuresLayerLast_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("order");

    // After ensureStandardLayers: design, measures, mask, guides, manipulators.
    QTest::newRow("stroke") << int(StrokeType) << QStringList({"22/0", "26/23", "20/15", "20/24", "2/0", "20/16"});
    // A magnifier loupe stays above the measures.
    QTest::newRow("magnifier loupe")
        << int(MagnifierLoupeType) << QStringList({"22/0", "20/16", "26/23", "20/15", "20/24", "11/0"});
}

// Adding a stroke to design, measures, mask, guides and manipulators appends it and then moves the
// measures layer behind it: "20/16" goes from second place to last, right after "2/0". For the
// loupe type the measures layer stays second and the new element is last.
void TestContentLayer::addElementKeepsMeasuresLayerLast()
{
    QFETCH(int, type);
    QFETCH(QStringList, order);

    auto scene = std::make_shared<Scene>();
    // The layer comes from a scene here, because the test also checks the scene's unsaved state
    // and the scene pointer that the new element receives.
    auto content = scene->newContentLayer();
    content->ensureStandardLayers();
    // Only the type number decides the order, so a recording element that reports the wanted type
    // is enough.
    auto element = RecordingElement::create(nullptr, QStringLiteral("added"), type);
    // As after a save: nothing counts as changed.
    content->clearModified();
    for (const auto &child : content->children())
        child->clearModified();
    QVERIFY(scene->isUnmodified());

    content->addElement(element);
    // A new element is an unsaved change of the document.
    QVERIFY(!scene->isUnmodified());

    QCOMPARE(describe(content->children()), order);
    QCOMPARE(content->elementById(element->elementId()), SceneElement::Pointer(element));
    QCOMPARE(element->parent(), SceneElement::Pointer(content));
    QCOMPARE(element->scene(), scene.get());
    // An element that is new to the layer gets its geometry built exactly once.
    QCOMPARE(element->geometryUpdates, 1);
}

void TestContentLayer::addElementInsertsBefore()
{
    auto content = std::make_shared<ContentLayer>();
    auto a = RecordingElement::create(nullptr, QStringLiteral("a"));
    auto b = RecordingElement::create(nullptr, QStringLiteral("b"));
    content->addChild(a);
    content->addChild(b);
    // The element starts out under another parent, which addElement() has to take it from;
    // otherwise it would be listed in two places.
    auto elsewhere = std::make_shared<Layer>();
    auto added = RecordingElement::create(nullptr, QStringLiteral("added"));
    // The key is set before the element joins, so addElement() has to enter it in the key table
    // itself.
    added->setKey(ScaleCaliperKey);
    elsewhere->addChild(added);

    content->addElement(added, b);

    QCOMPARE(content->children(), SceneElement::List({a, added, b}));
    QCOMPARE(added->parent(), SceneElement::Pointer(content));
    QVERIFY(elsewhere->children().isEmpty());
    QCOMPARE(content->elementByKey(ScaleCaliperKey), SceneElement::Pointer(added));
    QCOMPARE(content->elementById(added->elementId()), SceneElement::Pointer(added));
    QCOMPARE(added->geometryUpdates, 1);

    // Not a child: appended.
    auto last = RecordingElement::create(nullptr, QStringLiteral("last"));
    content->addElement(last, RecordingElement::create(nullptr, QStringLiteral("stranger")));
    QCOMPARE(content->children(), SceneElement::List({a, added, b, last}));
}

void TestContentLayer::addElementOfRegisteredElementOnlyInsertsIt()
{
    auto content = std::make_shared<ContentLayer>();
    auto a = RecordingElement::create(nullptr, QStringLiteral("a"));
    auto b = RecordingElement::create(nullptr, QStringLiteral("b"));
    auto c = RecordingElement::create(nullptr, QStringLiteral("c"));
    c->setKey(ScaleCaliperKey);
    content->addChild(a);
    content->addChild(b);
    content->addChild(c);
    // This leaves c in the state the test needs: out of the list and without its key entry, but
    // still known by id.
    content->removeChild(c);
    QVERIFY(!content->elementByKey(ScaleCaliperKey));
    // Cleared so that the check for a modified layer further down can only see the change made by
    // addElement().
    content->clearModified();

    // Still known by id: put back before b without a geometry rebuild, but linked to the layer
    // again, with its key, and counted as a change.
    content->addElement(c, b);
    QCOMPARE(content->children(), SceneElement::List({a, c, b}));
    // Still 0 after both addChild() and addElement(): neither call rebuilds the geometry of an
    // element the layer already knows.
    QCOMPARE(c->geometryUpdates, 0);
    QCOMPARE(c->parent(), SceneElement::Pointer(content));
    QCOMPARE(content->elementByKey(ScaleCaliperKey), SceneElement::Pointer(c));
    QVERIFY(content->isModified());

    // Already a child: not doubled.
    content->addElement(a);
    QCOMPARE(content->children(), SceneElement::List({a, c, b}));
}

void TestContentLayer::listEditsTakingEntriesOfTheList()
{
    // Callers pass entries of the child list itself. Erasing a middle entry moves the next child
    // into its slot, and that child must not be the one that gets moved or unlinked.
    auto content = std::make_shared<ContentLayer>();
    auto a = RecordingElement::create(nullptr, QStringLiteral("a"));
    auto b = RecordingElement::create(nullptr, QStringLiteral("b"));
    auto c = RecordingElement::create(nullptr, QStringLiteral("c"));
    auto d = RecordingElement::create(nullptr, QStringLiteral("d"));
    for (const auto &child : {a, b, c, d})
        content->addChild(child);

    // The argument is b, in slot 1 of a, b, c, d. Once b is erased, slot 1 holds c, so a method
    // that read the argument again would append c. The result a, c, d, b shows that b was held on
    // to.
    content->moveChildToEnd(content->children().at(1));
    QCOMPARE(content->children(), SceneElement::List({a, c, d, b}));

    // Slot 1 now holds c, and erasing it moves d there. So c must lose its parent and d must keep
    // it.
    content->removeChild(content->children().at(1));
    QCOMPARE(content->children(), SceneElement::List({a, d, b}));
    QCOMPARE(c->parent(), SceneElement::Pointer());
    QCOMPARE(d->parent(), SceneElement::Pointer(content));

    // This time d is removed and b moves into slot 1. The id entry is at stake too: d must be
    // forgotten while b is still found.
    content->unregisterElement(content->children().at(1));
    QCOMPARE(content->children(), SceneElement::List({a, b}));
    QCOMPARE(d->parent(), SceneElement::Pointer());
    QCOMPARE(b->parent(), SceneElement::Pointer(content));
    QCOMPARE(content->elementById(d->elementId()), SceneElement::Pointer());
    QCOMPARE(content->elementById(b->elementId()), SceneElement::Pointer(b));
}

void TestContentLayer::removeChildFreesKeysButKeepsId()
{
    auto content = std::make_shared<ContentLayer>();
    auto caliper = RecordingElement::create(nullptr, QStringLiteral("caliper"));
    auto handle = RecordingElement::create(nullptr, QStringLiteral("handle"));
    caliper->setKey(ScaleCaliperKey);
    handle->setKey(18);
    // The handle is attached before the caliper joins the layer, so adding the caliper has to
    // register the keys of its whole subtree, not just its own.
    caliper->addChild(handle);
    content->addChild(caliper);
    QCOMPARE(content->elementByKey(ScaleCaliperKey), SceneElement::Pointer(caliper));
    QCOMPARE(content->elementByKey(18), SceneElement::Pointer(handle));

    content->removeChild(caliper);

    QVERIFY(content->children().isEmpty());
    QCOMPARE(content->elementByKey(ScaleCaliperKey), SceneElement::Pointer());
    QCOMPARE(content->elementByKey(18), SceneElement::Pointer());
    // The id entry outlives the removal, which is how addElement() can later tell that the element
    // is coming back.
    QCOMPARE(content->elementById(caliper->elementId()), SceneElement::Pointer(caliper));
    QCOMPARE(caliper->parent(), SceneElement::Pointer());
    // Only the layer's table entry is freed. The element keeps its own key, so it can be
    // registered under it again when it returns.
    QCOMPARE(caliper->key(), int(ScaleCaliperKey));
}

void TestContentLayer::unregisterElementForgetsDirectChildrenOnly()
{
    auto scene = std::make_shared<Scene>();
    auto content = scene->newContentLayer();
    auto direct = RecordingElement::create(nullptr, QStringLiteral("direct"));
    direct->setKey(ScaleCaliperKey);
    content->addElement(direct);
    // The scene's layer has not been given a design layer by this test, so the call makes sure
    // that there is one to nest the stroke in.
    const auto design = content->designLayers().first();
    auto nested = std::make_shared<Stroke>();
    design->addChild(nested);
    // The nested stroke was added to the design layer, not to the content layer, so its key is
    // registered by hand.
    content->registerKey(nested, 18);

    content->unregisterElement(direct);
    QVERIFY(!content->children().contains(direct));
    QCOMPARE(content->elementById(direct->elementId()), SceneElement::Pointer());
    QCOMPARE(content->elementByKey(ScaleCaliperKey), SceneElement::Pointer());
    QCOMPARE(direct->parent(), SceneElement::Pointer());
    // Leaving the layer cuts the link to the scene as well as the one to the parent.
    QCOMPARE(direct->scene(), nullptr);

    // Not a direct child: left where it is, still registered.
    content->unregisterElement(nested);
    QCOMPARE(nested->parent(), SceneElement::Pointer(design));
    QCOMPARE(content->elementByKey(18), SceneElement::Pointer(nested));
    // The id would also be found by searching the tree, so the checks of the parent and the key
    // above say more about the registration.
    QCOMPARE(content->elementById(nested->elementId()), SceneElement::Pointer(nested));
}

void TestContentLayer::registerKey()
{
    auto content = std::make_shared<ContentLayer>();
    auto group = RecordingElement::create(nullptr, QStringLiteral("group"));
    auto eye = RecordingElement::create(nullptr, QStringLiteral("eye"));
    auto pupil = RecordingElement::create(nullptr, QStringLiteral("pupil"));
    eye->setKey(18);
    pupil->setKey(21);
    // The group is never added to the content layer: registerKey() also works on a subtree that
    // stands outside it.
    group->addChild(eye);
    eye->addChild(pupil);

    // Key 0 gives the element no key but still registers its keyed descendants.
    content->registerKey(group, 0);
    QCOMPARE(group->key(), 0);
    QCOMPARE(content->elementByKey(0), SceneElement::Pointer());
    QCOMPARE(content->elementByKey(18), SceneElement::Pointer(eye));
    QCOMPARE(content->elementByKey(21), SceneElement::Pointer(pupil));

    // A key is given and takes the entry over from its earlier holder.
    auto other = RecordingElement::create(nullptr, QStringLiteral("other"));
    content->registerKey(other, 18);
    QCOMPARE(other->key(), 18);
    QCOMPARE(content->elementByKey(18), SceneElement::Pointer(other));

    // With false, only the key of eye itself is freed and its child pupil keeps 21. The entry goes
    // by number: 18 belongs to other by now, yet it is cleared because eye still carries 18.
    content->unregisterKeys(eye, false);
    QCOMPARE(content->elementByKey(18), SceneElement::Pointer());
    QCOMPARE(content->elementByKey(21), SceneElement::Pointer(pupil));
    // With true, the walk goes down the whole subtree and reaches pupil two levels below, although
    // group has no key of its own.
    content->unregisterKeys(group, true);
    QCOMPARE(content->elementByKey(21), SceneElement::Pointer());
}

void TestContentLayer::elementByIdFallsBackToSearch()
{
    auto content = std::make_shared<ContentLayer>();
    const auto design = content->designLayers().first();
    auto stroke = std::make_shared<Stroke>();
    // Added below the design layer: never registered with the content layer.
    design->addChild(stroke);

    // Found by walking down the tree, as the id table has no entry for the stroke.
    QCOMPARE(content->elementById(stroke->elementId()), SceneElement::Pointer(stroke));
    QCOMPARE(content->elementById(design->elementId()), SceneElement::Pointer(design));
    // The layer itself is not one of its elements.
    QCOMPARE(content->elementById(content->elementId()), SceneElement::Pointer());
    // An id that no element here has gives null after both the table and the search.
    QCOMPARE(content->elementById(0xFFFFFF), SceneElement::Pointer());
}

void TestContentLayer::childrenOfTypeIsDirectChildrenOnly()
{
    auto content = std::make_shared<ContentLayer>();
    auto first = std::make_shared<Stroke>();
    auto second = std::make_shared<Stroke>();
    const auto design = content->addDesignLayer();
    content->addChild(first);
    // This third stroke sits one level down and must be missing from the result, which lists the
    // direct children in their order.
    design->addChild(std::make_shared<Stroke>());
    content->addChild(std::make_shared<Sprite>());
    content->addChild(second);

    QCOMPARE(content->childrenOfType(StrokeType), SceneElement::List({first, second}));
    QCOMPARE(content->childrenOfType(SpriteType).size(), 1);
    // A type without any match gives an empty list.
    QVERIFY(content->childrenOfType(MaskLayerType).isEmpty());
}

void TestContentLayer::elementAtPreorderIndex_data()
{
    // The layer itself is not counted, so index 0 is its first child. Each element comes before
    // its own children: a is 0, a1 is 1, a2 is 2, a21 is 3 and b is 4. With five elements, index 5
    // is already past the end, and like -1 it gives no element.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");

    // Tree: a[a1, a2[a21]], b.
    QTest::newRow("first child") << 0 << "a";
    QTest::newRow("grandchild") << 1 << "a1";
    QTest::newRow("second grandchild") << 2 << "a2";
    QTest::newRow("great-grandchild") << 3 << "a21";
    QTest::newRow("after a subtree") << 4 << "b";
    QTest::newRow("past the end") << 5 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestContentLayer::elementAtPreorderIndex()
{
    QFETCH(int, index);
    QFETCH(QString, name);

    auto content = std::make_shared<ContentLayer>();
    auto a = RecordingElement::create(nullptr, QStringLiteral("a"));
    auto a1 = RecordingElement::create(nullptr, QStringLiteral("a1"));
    auto a2 = RecordingElement::create(nullptr, QStringLiteral("a2"));
    auto a21 = RecordingElement::create(nullptr, QStringLiteral("a21"));
    auto b = RecordingElement::create(nullptr, QStringLiteral("b"));
    content->addChild(a);
    a->addChild(a1);
    a->addChild(a2);
    a2->addChild(a21);
    content->addChild(b);

    const auto found = std::dynamic_pointer_cast<RecordingElement>(content->elementAtPreorderIndex(index));
    // No element becomes a null string, which compares equal to the empty name in the data rows.
    QCOMPARE(found ? found->name() : QString(), name);
}

void TestContentLayer::setPrimaryPhotoReplacesPrevious()
{
    auto content = std::make_shared<ContentLayer>();
    auto first = makePhoto(0);
    auto second = makePhoto(0);
    // Only the first photo has a key, so the lookup by that key shows whether replacing the photo
    // also cleaned up after it.
    first->setKey(LegacyPrimaryPhotoKey);

    content->setPrimaryPhoto(first);
    QCOMPARE(content->primaryPhoto(), first);
    QCOMPARE(content->primaryPhotoId(), first->elementId());
    QCOMPARE(content->elementByKey(LegacyPrimaryPhotoKey), SceneElement::Pointer(first));

    content->setPrimaryPhoto(second);
    QCOMPARE(content->primaryPhoto(), second);
    QCOMPARE(content->primaryPhotoId(), second->elementId());
    // The old photo is taken out of the children, not just dropped from the slot.
    QCOMPARE(content->children(), SceneElement::List({second}));
    QCOMPARE(first->parent(), SceneElement::Pointer());
    // Removing the old photo freed its key.
    QCOMPARE(content->elementByKey(LegacyPrimaryPhotoKey), SceneElement::Pointer());

    // The secondary photo is a slot of its own.
    auto overlay = makePhoto(1);
    content->setSecondaryPhoto(overlay);
    QCOMPARE(content->secondaryPhoto(), overlay);
    QCOMPARE(content->primaryPhoto(), second);
    // Both photos remain: setting one slot must not take out the photo of the other.
    QCOMPARE(content->children(), SceneElement::List({second, overlay}));
}

void TestContentLayer::primaryPhotoIsFoundAnywhereInSubtree()
{
    auto content = std::make_shared<ContentLayer>();
    auto photo = makePhoto(0);
    content->setPrimaryPhoto(photo);
    auto group = std::make_shared<Layer>();
    content->addChild(group);
    // Removing the photo does not empty the slot. The layer still remembers its id, so the photo
    // is found again inside the group.
    content->removeChild(photo);
    group->addChild(photo);

    QCOMPARE(content->primaryPhoto(), photo);

    // Replacing it takes it out of the parent it has now.
    auto next = makePhoto(0);
    content->setPrimaryPhoto(next);
    QVERIFY(group->children().isEmpty());
    QCOMPARE(content->primaryPhoto(), next);

    // An id that names something other than a sprite is no photo.
    auto notASprite = std::make_shared<Layer>();
    content->setSecondaryPhoto(notASprite);
    // The setter accepts any element and stores its id. It is the typed getter that answers null
    // when the id does not lead to a sprite.
    QCOMPARE(content->secondaryPhotoId(), notASprite->elementId());
    QCOMPARE(content->secondaryPhoto(), std::shared_ptr<Sprite>());
    // So there is no current secondary photo to take out when a real one is set.
    auto overlay = makePhoto(1);
    content->setSecondaryPhoto(overlay);
    QCOMPARE(notASprite->parent(), SceneElement::Pointer(content));
    QCOMPARE(content->secondaryPhoto(), overlay);
}

void TestContentLayer::firstPhotoLeavesElementWithIdZeroAlone()
{
    // Old scene files may hold elements with id 0; a layer without a photo has photo id 0 too,
    // but that does not make such an element its photo, sprite or not.
    auto content = std::make_shared<ContentLayer>();
    auto unidentified = RecordingElement::create(nullptr, QStringLiteral("unidentified"));
    auto unidentifiedSprite = makePhoto(0);
    // The sprite matters most here: a plain lookup of photo id 0 could return it, and setting the
    // first photo would then remove it as the previous one. Being a sprite is therefore not
    // enough; an id of 0 must count as no photo.
    content->addChild(unidentifiedSprite);
    content->addChild(unidentified);
    unidentified->finishLoading(0);
    unidentifiedSprite->finishLoading(0);

    auto photo = makePhoto(0);
    content->setPrimaryPhoto(photo);
    auto overlay = makePhoto(1);
    content->setSecondaryPhoto(overlay);

    // Both elements with id 0 are still in place, and the two photos were added behind them.
    QCOMPARE(content->children(), SceneElement::List({unidentifiedSprite, unidentified, photo, overlay}));
    QCOMPARE(unidentified->parent(), SceneElement::Pointer(content));
    QCOMPARE(unidentifiedSprite->parent(), SceneElement::Pointer(content));
    QCOMPARE(content->primaryPhoto(), photo);
}

void TestContentLayer::photoByTag_data()
{
    QTest::addColumn<int>("primaryTag");
    QTest::addColumn<int>("secondaryTag");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("answer");

    // The columns are the two tags, the tag asked for and the photo expected. In the last row both
    // photos have tag 3 and the primary one wins. An empty answer stands for no photo.
    QTest::newRow("primary") << 0 << 2 << 0 << "primary";
    QTest::newRow("secondary") << 0 << 2 << 2 << "secondary";
    QTest::newRow("neither") << 0 << 2 << 1 << "";
    QTest::newRow("both, primary first") << 3 << 3 << 3 << "primary";
}

void TestContentLayer::photoByTag()
{
    QFETCH(int, primaryTag);
    QFETCH(int, secondaryTag);
    QFETCH(int, asked);
    QFETCH(QString, answer);

    auto content = std::make_shared<ContentLayer>();
    auto primary = makePhoto(primaryTag);
    auto secondary = makePhoto(secondaryTag);
    content->setPrimaryPhoto(primary);
    content->setSecondaryPhoto(secondary);

    const auto found = content->photoByTag(asked);
    // The pointer is turned into a name so that a failure is easy to read. No row expects "other",
    // so a sprite that is neither of the two fails the test.
    const QString actual = !found ? QString()
        : found == primary        ? QStringLiteral("primary")
        : found == secondary      ? QStringLiteral("secondary")
                                  : QStringLiteral("other");
    QCOMPARE(actual, answer);
}

// These tests only build and query element trees and draw nothing, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestContentLayer)

#include "tst_contentlayer.moc"
