/*
 * Checks how scene elements keep their transforms, child lists, modification flags, ids and input
 * routing, using a recording subclass plus a few real layers and strokes. Table-driven tests take
 * their rows from a function with the same name and the suffix _data, often with the edit itself
 * stored as a callable, and compare the outcome with values worked out by hand. The transform
 * tests edit an element, call worldTransform() and then read the matrices, so the order of those
 * steps matters. Signal spies and modification flags are set up after the preparation, so that
 * only the edit under test is counted. The last test needs a whole scene, draw context and panel,
 * because mapping between spaces depends on the active view.
 */
#include "render/GestureEvent.h"
#include "render/LibraryGlobals.h"
#include "render/MouseInputEvent.h"
#include "render/TouchPoint.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/SceneElement.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"

#include "RecordingElement.h"
#include "VectorCompare.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace LibVellum;
using SceneTest::MessageCatcher;
using SceneTest::Recorder;
using SceneTest::RecordingElement;

namespace {

// A quarter turn takes (x, y) to (-y, x), which keeps the expected values whole numbers. As a
// float it is not exactly half of pi, so turned points are compared with COMPARE_VECTOR and not
// with the exact variant.
constexpr float HalfPi = 1.57079632679489661923f;

using Edit = std::function<void(SceneElement &)>;

// Reads the world matrix without asking for an update first, as the element is const. After an
// edit, call worldTransform() before this.
Vector2 worldPoint(const SceneElement &element, const Vector2 &local)
{
    Vector2 out;
    Matrix4::transformPoint(local, element.worldMatrix(), out);
    return out;
}

// The way back from worldPoint(), through the separately read inverse matrix. Together they show
// that the two matrices belong to the same transform.
Vector2 inversePoint(const SceneElement &element, const Vector2 &world)
{
    Vector2 out;
    Matrix4::transformPoint(world, element.inverseWorldMatrix(), out);
    return out;
}

// The To values start from a point in the element's own coordinates, the From values end there.
// Each one picks one of the six map functions in mappingThroughActivePanel().
enum class Mapping { ToScene, ToDevice, ToView, FromScene, FromDevice, FromView };

} // namespace

// Qt Test keeps column values in QVariant, so both types must be known to the meta-type system
// before addColumn() and QFETCH can use them. The macro specialises a Qt template and therefore
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Mapping)

class TestSceneElement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs every private slot as a test, except those ending in _data: these are called
    // beforehand to fill the rows for the slot without the suffix. A new pair has to keep to this
    // naming or its rows are not found.
    void transformSetters_data();
    void transformSetters();
    void worldMatrix_data();
    void worldMatrix();
    void worldMatrixFollowsParentUnlessNotInheriting();
    void boundingBoxOfRotatedElement();
    void anchorChangeKeepsElementInPlace_data();
    void anchorChangeKeepsElementInPlace();

    void setActiveRecursion_data();
    void setActiveRecursion();
    void childListBookkeeping();
    void addingExistingChildChangesNothing();
    void elementNotOwnedBySharedPointerIsRefused();
    void detachChild();
    void listEditsTakingEntriesOfTheList();
    void searchesArePreOrderFromTheElementItself();
    void modificationTracking_data();
    void modificationTracking();
    void copyStateFromLeavesIdentityAlone();
    void debugDescription();
    void finishLoadingAdoptsChildrenAndRaisesIdCounter();

    void inputDispatch_data();
    void inputDispatch();
    void mappingThroughActivePanel_data();
    void mappingThroughActivePanel();
};

// Each row holds one call to a setter and its expected side effects: a new transform version, the
// modified flag and the number of signals. A setter that finds its value fuzzily unchanged must
// cause none of them.
void TestSceneElement::transformSetters_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("versionBumped");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("positionSignals");
    QTest::addColumn<int>("geometrySignals");

    // The element starts at position (100, 200), angle 0.5, scale (1, 1), anchor (0, 0).
    // 100.0005 differs from 100 by 5e-6 relative: fuzzily equal, yet a different float.
    QTest::newRow("position fuzzily equal")
        << Edit([](SceneElement &e) { e.setPosition(Vector2(100.0005f, 200.0005f)); })
        << false << false << 0 << 0;
    // A move is the one kind of edit here that raises both signals. Turning, scaling and anchoring
    // raise geometryChanged alone.
    QTest::newRow("position moved") << Edit([](SceneElement &e) { e.setPosition(Vector2(105.0f, 200.0f)); })
                                    << true << true << 1 << 1;
    QTest::newRow("translateBy") << Edit([](SceneElement &e) { e.translateBy(Vector2(5.0f, 0.0f)); })
                                 << true << true << 1 << 1;
    // Exactly the starting angle, so nothing may happen. The next two rows both end at 0.75, once
    // set directly and once as 0.5 + 0.25.
    QTest::newRow("same angle") << Edit([](SceneElement &e) { e.setAngle(0.5f); }) << false << false << 0 << 0;
    QTest::newRow("angle") << Edit([](SceneElement &e) { e.setAngle(0.75f); }) << true << true << 0 << 1;
    QTest::newRow("rotateBy") << Edit([](SceneElement &e) { e.rotateBy(0.25f); }) << true << true << 0 << 1;
    // Scaling is not a document change: elements rescale themselves to the zoom.
    QTest::newRow("scale") << Edit([](SceneElement &e) { e.setScale(Vector2(2.0f, 3.0f)); }) << true << false << 0 << 1;
    QTest::newRow("uniform scale") << Edit([](SceneElement &e) { e.setUniformScale(2.0f); }) << true << false << 0 << 1;
    // 1.000001 is off by 1e-6 relative to the current 1, which counts as equal, so not even the
    // version moves.
    QTest::newRow("scale fuzzily equal")
        << Edit([](SceneElement &e) { e.setScale(Vector2(1.000001f, 1.0f)); }) << false << false << 0 << 0;
    // Changing the anchor also shifts the stored position, but positionChanged stays silent about
    // it: hence 0 and 1.
    QTest::newRow("anchor") << Edit([](SceneElement &e) { e.setAnchor(Vector2(4.0f, 0.0f)); }) << true << true << 0 << 1;
    QTest::newRow("anchor fuzzily equal")
        << Edit([](SceneElement &e) { e.setAnchor(Vector2(0.0f, 0.0f)); }) << false << false << 0 << 0;
}

void TestSceneElement::transformSetters()
{
    QFETCH(Edit, edit);
    QFETCH(bool, versionBumped);
    QFETCH(bool, modified);
    QFETCH(int, positionSignals);
    QFETCH(int, geometrySignals);

    // No recorder is passed, since this test looks at state and signals and not at input events.
    auto element = RecordingElement::create(nullptr, QStringLiteral("e"));
    element->setPosition(Vector2(100.0f, 200.0f));
    element->setAngle(0.5f);
    // Position and angle were just changed, which marks the element as modified. Without this,
    // every row would report a modification. Version and position are read afterwards for the same
    // reason: they are the baseline for the edit.
    element->clearModified();
    const int version = element->transformVersion();
    const Vector2 position = element->position();

    // Connected after the preparation, so that the signals of the first setPosition() and
    // setAngle() are not counted.
    QSignalSpy positionSpy(element.get(), &SceneElement::positionChanged);
    QSignalSpy geometrySpy(element.get(), &SceneElement::geometryChanged);

    edit(*element);

    // Only a difference is asked for, not a step of one, so a setter may raise the version more
    // than once.
    QCOMPARE(element->transformVersion() != version, versionBumped);
    QCOMPARE(element->isModified(), modified);
    QCOMPARE(positionSpy.count(), positionSignals);
    QCOMPARE(geometrySpy.count(), geometrySignals);
    // A refused edit must keep the old float bit for bit. A tolerant comparison could let 100.0005
    // pass for 100 and miss that the value was stored after all.
    if (!versionBumped)
        COMPARE_VECTOR_EXACT(element->position(), position);
    // The signal carries the distance moved and not the new position: (105, 200) - (100, 200) =
    // (5, 0).
    if (positionSignals > 0) {
        // Both moves go from (100, 200) to (105, 200).
        COMPARE_VECTOR(qvariant_cast<Vector2>(positionSpy.at(0).at(0)), Vector2(5.0f, 0.0f));
        COMPARE_VECTOR(element->position(), Vector2(105.0f, 200.0f));
    }
}

// Each row gives a full transform, one local point and the place where that point lands. The same
// pair is used in the other direction to check the inverse matrix, so every scale has to be
// non-zero on both axes.
void TestSceneElement::worldMatrix_data()
{
    QTest::addColumn<Vector2>("anchor");
    QTest::addColumn<Vector2>("position");
    QTest::addColumn<float>("angle");
    QTest::addColumn<Vector2>("scale");
    QTest::addColumn<Vector2>("center");
    QTest::addColumn<Vector2>("local");
    QTest::addColumn<Vector2>("world");

    // World = T(position + c) · Rz(angle) · S(scale) · T(-(anchor + c)) · local.
    const Vector2 anchor(10.0f, 0.0f);
    const Vector2 position(100.0f, 50.0f);
    const Vector2 twice(2.0f, 2.0f);
    // The anchor itself becomes (0, 0) before scaling and turning, so neither can move it and it
    // ends at the position whatever the angle and scale are.
    QTest::newRow("anchor lands on the position")
        << anchor << position << HalfPi << twice << Vector2() << Vector2(10.0f, 0.0f) << Vector2(100.0f, 50.0f);
    // (11, 0) - anchor = (1, 0); scaled (2, 0); turned a quarter (0, 2); + position = (100, 52).
    QTest::newRow("x axis turns to y")
        << anchor << position << HalfPi << twice << Vector2() << Vector2(11.0f, 0.0f) << Vector2(100.0f, 52.0f);
    // (10, 3) - anchor = (0, 3); scaled (0, 6); turned (-6, 0); + position = (94, 50).
    QTest::newRow("y axis turns to -x")
        << anchor << position << HalfPi << twice << Vector2() << Vector2(10.0f, 3.0f) << Vector2(94.0f, 50.0f);
    // The local centre is the pivot: (6, 5) - c = (1, 0); scaled (2, 0); turned (0, 2); + c = (5, 7).
    QTest::newRow("local centre is the pivot")
        << Vector2() << Vector2() << HalfPi << Vector2(2.0f, 1.0f) << Vector2(5.0f, 5.0f) << Vector2(6.0f, 5.0f)
        << Vector2(5.0f, 7.0f);
    // Without rotation: ((3, 4) - (1, 1)) · (2, 3) + (10, 20) = (14, 29).
    QTest::newRow("scale per axis")
        << Vector2(1.0f, 1.0f) << Vector2(10.0f, 20.0f) << 0.0f << Vector2(2.0f, 3.0f) << Vector2()
        << Vector2(3.0f, 4.0f) << Vector2(14.0f, 29.0f);
}

// Builds the transform of the row through the setters and checks the point both ways: local to
// world and world to local.
void TestSceneElement::worldMatrix()
{
    QFETCH(Vector2, anchor);
    QFETCH(Vector2, position);
    QFETCH(float, angle);
    QFETCH(Vector2, scale);
    QFETCH(Vector2, center);
    QFETCH(Vector2, local);
    QFETCH(Vector2, world);

    auto element = RecordingElement::create(nullptr, QStringLiteral("e"));
    // A plain field of the recording element, written before the setters and before the first
    // worldTransform(), so that the matrix is built with this centre from the start.
    element->center = center;
    element->setAngle(angle);
    element->setScale(scale);
    element->setAnchor(anchor);
    // Set after the anchor, whose change shifts the position.
    element->setPosition(position);
    // Brings the world matrix and its inverse up to date with the five values above. The two
    // helpers below only read them.
    element->worldTransform();

    COMPARE_VECTOR(worldPoint(*element, local), world);
    COMPARE_VECTOR(inversePoint(*element, world), local);
}

// Follows one child through four stages: inheriting, parent moved, inheritance off and inheritance
// on again. The child's own position stays (10, 0) throughout, so each expected value tells
// directly whether the parent was included.
void TestSceneElement::worldMatrixFollowsParentUnlessNotInheriting()
{
    auto parent = RecordingElement::create(nullptr, QStringLiteral("parent"));
    auto child = RecordingElement::create(nullptr, QStringLiteral("child"));
    parent->addChild(child);
    parent->setPosition(Vector2(100.0f, 0.0f));
    child->setPosition(Vector2(10.0f, 0.0f));

    // Updating the child is enough: its parent has not been updated explicitly, yet its position
    // is included, giving 100 + 10 = 110.
    child->worldTransform();
    COMPARE_VECTOR(worldPoint(*child, Vector2()), Vector2(110.0f, 0.0f));

    // Only the parent moves; the child sees the parent's new version.
    parent->setPosition(Vector2(200.0f, 0.0f));
    child->worldTransform();
    COMPARE_VECTOR(worldPoint(*child, Vector2()), Vector2(210.0f, 0.0f));

    // The parent and the child's position stay the same here, so the switch itself must change the
    // version. If it did not, a matrix kept from the previous update could still hold 210 instead
    // of 10.
    const int version = child->transformVersion();
    child->setInheritParentTransform(false);
    QVERIFY(child->transformVersion() != version);
    child->worldTransform();
    COMPARE_VECTOR(worldPoint(*child, Vector2()), Vector2(10.0f, 0.0f));

    // The parent moving no longer reaches the child.
    parent->setPosition(Vector2(300.0f, 0.0f));
    child->worldTransform();
    COMPARE_VECTOR(worldPoint(*child, Vector2()), Vector2(10.0f, 0.0f));

    // Setting the flag to the value it already has is no change and must leave the version alone.
    const int offVersion = child->transformVersion();
    child->setInheritParentTransform(false);
    QCOMPARE(child->transformVersion(), offVersion);

    // The move made while inheritance was off is picked up now: 300 + 10 = 310, not the 210 from
    // before the switch.
    child->setInheritParentTransform(true);
    QVERIFY(child->transformVersion() != offVersion);
    child->worldTransform();
    COMPARE_VECTOR(worldPoint(*child, Vector2()), Vector2(310.0f, 0.0f));
}

// Checks the box around a turned element. In AABB, center is the middle and offset the half
// extent, so the result below spans 90 to 110 in x and 80 to 120 in y.
void TestSceneElement::boundingBoxOfRotatedElement()
{
    auto element = RecordingElement::create(nullptr, QStringLiteral("e"));
    element->setBounds(Vector2(0.0f, 0.0f), Vector2(20.0f, 10.0f));
    element->setAngle(HalfPi);
    element->setPosition(Vector2(100.0f, 100.0f));
    element->worldTransform();

    // A quarter turn swaps the half extents: (20, 10) becomes (10, 20) around the position.
    AABB box = element->boundingBox();
    QVERIFY(box.valid);
    COMPARE_VECTOR(box.center, Vector2(100.0f, 100.0f));
    COMPARE_VECTOR(box.offset, Vector2(10.0f, 20.0f));

    // Changed directly in the field, with no setter and no worldTransform() in between. An element
    // without valid bounds must give an invalid box at the very next call, and not the one
    // computed before.
    element->bounds.valid = false;
    box = element->boundingBox();
    QVERIFY(!box.valid);
}

// Each row moves the anchor to a named place of the box and gives the anchor and position expected
// afterwards. The upper edge has the negative y, so the top left corner is (-20, -10) and the
// bottom right one (20, 10).
void TestSceneElement::anchorChangeKeepsElementInPlace_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Vector2>("anchor");
    QTest::addColumn<Vector2>("position");

    // The element: box half extent (20, 10) around (7, 7) (the centre is ignored), position
    // (100, 100), a quarter turn, anchor (0, 0). New position = position - rotate(old - new anchor).
    // (0, 0) - (-20, -10) = (20, 10), turned (-10, 20): (100, 100) - (-10, 20) = (110, 80).
    QTest::newRow("top left") << Edit([](SceneElement &e) { e.anchorTopLeft(); }) << Vector2(-20.0f, -10.0f)
                              << Vector2(110.0f, 80.0f);
    // (0, 10) turned (-10, 0): (110, 100).
    QTest::newRow("top centre") << Edit([](SceneElement &e) { e.anchorTopCenter(); }) << Vector2(0.0f, -10.0f)
                                << Vector2(110.0f, 100.0f);
    // (-20, 10) turned (-10, -20): (110, 120).
    QTest::newRow("top right") << Edit([](SceneElement &e) { e.anchorTopRight(); }) << Vector2(20.0f, -10.0f)
                               << Vector2(110.0f, 120.0f);
    // (20, -10) turned (10, 20): (90, 80).
    QTest::newRow("bottom left") << Edit([](SceneElement &e) { e.anchorBottomLeft(); }) << Vector2(-20.0f, 10.0f)
                                 << Vector2(90.0f, 80.0f);
    // (0, -10) turned (10, 0): (90, 100).
    QTest::newRow("bottom centre") << Edit([](SceneElement &e) { e.anchorBottomCenter(); })
                                   << Vector2(0.0f, 10.0f) << Vector2(90.0f, 100.0f);
    // (-20, -10) turned (10, -20): (90, 120).
    QTest::newRow("bottom right") << Edit([](SceneElement &e) { e.anchorBottomRight(); })
                                  << Vector2(20.0f, 10.0f) << Vector2(90.0f, 120.0f);
    // Top left first gives (110, 80); back to the centre: (-20, -10) turned (10, -20), so
    // (110, 80) - (10, -20) = (100, 100).
    QTest::newRow("centre after top left") << Edit([](SceneElement &e) {
        // The matrix is brought up to date between the two changes, just as the test does before
        // the first one, so the second compensation starts from the state that the first one left.
        e.anchorTopLeft();
        e.worldTransform();
        e.anchorCenter();
    }) << Vector2(0.0f, 0.0f) << Vector2(100.0f, 100.0f);
}

// An anchor change alone would make the element jump, as the anchor is the point that lands on the
// position. The setter therefore shifts the position by the same amount in the opposite direction,
// and this test checks the anchor, the position and a fixed corner of the box.
void TestSceneElement::anchorChangeKeepsElementInPlace()
{
    QFETCH(Edit, edit);
    QFETCH(Vector2, anchor);
    QFETCH(Vector2, position);

    auto element = RecordingElement::create(nullptr, QStringLiteral("e"));
    // The centre (7, 7) is off the origin on purpose: if it counted, the top left anchor would be
    // (7 - 20, 7 - 10) = (-13, -3) and not (-20, -10).
    element->setBounds(Vector2(7.0f, 7.0f), Vector2(20.0f, 10.0f));
    element->setPosition(Vector2(100.0f, 100.0f));
    element->setAngle(HalfPi);
    element->worldTransform();
    element->clearModified();
    // With the anchor at (0, 0), the corner (-20, -10) turns to (10, -20) and lands at (110, 80).
    // That is also the new position in the top left row, where the anchor is this very corner.
    const Vector2 corner = worldPoint(*element, Vector2(-20.0f, -10.0f));
    QSignalSpy positionSpy(element.get(), &SceneElement::positionChanged);
    QSignalSpy geometrySpy(element.get(), &SceneElement::geometryChanged);

    edit(*element);
    element->worldTransform();

    COMPARE_VECTOR(element->anchor(), anchor);
    COMPARE_VECTOR(element->position(), position);
    // At scale 1 the compensation is exact: the box corner stays where it was.
    COMPARE_VECTOR(worldPoint(*element, Vector2(-20.0f, -10.0f)), corner);
    // The position value has changed, but the element has not moved on screen, so only
    // geometryChanged is raised. The count is at least one because the last row changes the anchor
    // twice.
    QCOMPARE(positionSpy.count(), 0);
    QVERIFY(geometrySpy.count() >= 1);
    QVERIFY(element->isModified());
}

// Only one combination turns the children on: activating, recursively, with the parent unlocked.
// In the other rows they keep the inactive state they start with.
void TestSceneElement::setActiveRecursion_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("childrenActive");

    // The children start inactive.
    QTest::newRow("activate unlocked, recursive") << false << true << true << true;
    QTest::newRow("activate locked, recursive") << true << true << true << false;
    QTest::newRow("activate unlocked, not recursive") << false << true << false << false;
    QTest::newRow("deactivate locked, recursive") << true << false << true << false;
}

// Uses three levels, so that a recursion which stops after the direct children is noticed at the
// grandchild.
void TestSceneElement::setActiveRecursion()
{
    QFETCH(bool, locked);
    QFETCH(bool, active);
    QFETCH(bool, recursive);
    QFETCH(bool, childrenActive);

    auto parent = RecordingElement::create(nullptr, QStringLiteral("parent"));
    auto child = RecordingElement::create(nullptr, QStringLiteral("child"));
    auto grandchild = RecordingElement::create(nullptr, QStringLiteral("grandchild"));
    parent->addChild(child);
    child->addChild(grandchild);
    // Switches off the child and, through the recursion, the grandchild. The parent stays as
    // created.
    child->setActive(false, true);
    parent->locked = locked;
    // Adding the child has marked the parent as modified. The mark has to go, so that the one
    // checked at the end comes from setActive().
    parent->clearModified();
    QSignalSpy activeSpy(parent.get(), &SceneElement::activeChanged);

    parent->setActive(active, recursive);

    QCOMPARE(parent->isActive(), active);
    QCOMPARE(child->isActive(), childrenActive);
    QCOMPARE(grandchild->isActive(), childrenActive);
    // Reported and marked even when the flag did not change.
    QCOMPARE(activeSpy.count(), 1);
    QCOMPARE(activeSpy.at(0).at(0).toBool(), active);
    QVERIFY(parent->isModified());
}

// Follows children through adding, inserting, removing and moving to another parent. After each
// step the list, the links back, the scene, the signals and the modified flag of the parent have
// to agree.
void TestSceneElement::childListBookkeeping()
{
    auto scene = std::make_shared<Scene>();
    auto parent = RecordingElement::create(nullptr, QStringLiteral("parent"));
    // The parent is in the scene before it gets any children, so first->scene() can only match
    // below if adding a child hands the scene down.
    parent->setScene(scene.get(), false);
    auto first = RecordingElement::create(nullptr, QStringLiteral("first"));
    auto quiet = RecordingElement::create(nullptr, QStringLiteral("quiet"));
    quiet->setTracksModifications(false);
    parent->clearModified();

    QSignalSpy addedSpy(parent.get(), &SceneElement::childAdded);
    QSignalSpy removedSpy(parent.get(), &SceneElement::childRemoved);

    // A child that does not track modifications is no document change for its parent.
    parent->addChild(quiet);
    QVERIFY(!parent->isModified());
    parent->insertChildAt(first, 0);
    QVERIFY(parent->isModified());

    // quiet was added first, but first was inserted at index 0 and comes before it. The signals
    // keep the order of the calls instead, and carry the element id.
    QCOMPARE(parent->children(), SceneElement::List({first, quiet}));
    QCOMPARE(first->parent(), parent);
    QCOMPARE(first->scene(), scene.get());
    QCOMPARE(addedSpy.count(), 2);
    QCOMPARE(addedSpy.at(0).at(0).toUInt(), quiet->elementId());
    QCOMPARE(addedSpy.at(1).at(0).toUInt(), first->elementId());

    parent->clearModified();
    // Removing undoes both links: the child loses its parent and its scene. A scene pointer left
    // behind could outlive the scene.
    parent->removeChild(first);
    QCOMPARE(parent->children(), SceneElement::List({quiet}));
    QCOMPARE(first->parent(), SceneElement::Pointer());
    QCOMPARE(first->scene(), nullptr);
    QVERIFY(parent->isModified());
    QCOMPARE(removedSpy.count(), 1);
    QCOMPARE(removedSpy.at(0).at(0).toUInt(), first->elementId());

    // Not a child (any more): ignored without a signal.
    parent->removeChild(first);
    QCOMPARE(removedSpy.count(), 1);

    // Relinking moves a child from one parent to the other.
    auto other = RecordingElement::create(nullptr, QStringLiteral("other"));
    // With true as the second argument, setParent() also edits the lists: the child leaves the old
    // parent, which raises a second childRemoved, and is entered in the new one. Compare the call
    // with false in the loading test, which leaves the list as it is.
    quiet->setParent(other.get(), true);
    QVERIFY(parent->children().isEmpty());
    QCOMPARE(other->children(), SceneElement::List({quiet}));
    QCOMPARE(quiet->parent(), other);
    QCOMPARE(removedSpy.count(), 2);
}

// A child can be in the list only once. Adding it again does not move it either: b is already at
// index 1 and stays there although index 0 is asked for.
void TestSceneElement::addingExistingChildChangesNothing()
{
    auto parent = RecordingElement::create(nullptr, QStringLiteral("parent"));
    auto a = RecordingElement::create(nullptr, QStringLiteral("a"));
    auto b = RecordingElement::create(nullptr, QStringLiteral("b"));
    parent->addChild(a);
    parent->addChild(b);
    parent->clearModified();
    QSignalSpy addedSpy(parent.get(), &SceneElement::childAdded);

    parent->addChild(a);
    parent->insertChildAt(b, 0);

    QCOMPARE(parent->children(), SceneElement::List({a, b}));
    QCOMPARE(addedSpy.count(), 0);
    QVERIFY(!parent->isModified());
}

// Child lists and parent links are handed out as shared pointers, and an element on the stack has
// no owner to share. It can be neither parent nor child, and each attempt must end in exactly one
// warning with both sides still unlinked.
void TestSceneElement::elementNotOwnedBySharedPointerIsRefused()
{
    auto owned = RecordingElement::create(nullptr, QStringLiteral("owned"));
    auto child = RecordingElement::create(nullptr, QStringLiteral("child"));
    RecordingElement loose;

    {
        // Each attempt has its own catcher in its own block, so the two warnings are counted
        // separately.
        MessageCatcher catcher;
        loose.addChild(child);
        QCOMPARE(catcher.vellumWarnings(QRegularExpression(QStringLiteral("shared pointer"))), 1);
    }
    QVERIFY(loose.children().isEmpty());
    QCOMPARE(child->parent(), SceneElement::Pointer());

    {
        MessageCatcher catcher;
        loose.setParent(owned.get(), true);
        QCOMPARE(catcher.vellumWarnings(QRegularExpression(QStringLiteral("shared pointer"))), 1);
    }
    QVERIFY(owned->children().isEmpty());
    QCOMPARE(loose.parent(), SceneElement::Pointer());
}

// Detaching takes the child out of the list and clears its parent and scene. An element that is
// not in the list must be left entirely alone.
void TestSceneElement::detachChild()
{
    auto scene = std::make_shared<Scene>();
    auto parent = RecordingElement::create(nullptr, QStringLiteral("parent"));
    auto child = RecordingElement::create(nullptr, QStringLiteral("child"));
    auto stranger = RecordingElement::create(nullptr, QStringLiteral("stranger"));
    parent->setScene(scene.get(), false);
    parent->addChild(child);
    // The stranger is in the same scene without being a child. Its scene pointer shows whether
    // detachChild() checks for membership before it clears anything.
    stranger->setScene(scene.get(), false);

    parent->detachChild(child);
    QVERIFY(parent->children().isEmpty());
    QCOMPARE(child->parent(), SceneElement::Pointer());
    QCOMPARE(child->scene(), nullptr);

    parent->detachChild(stranger);
    QCOMPARE(stranger->scene(), scene.get());
}

void TestSceneElement::listEditsTakingEntriesOfTheList()
{
    // Callers pass entries of the child list itself. Erasing a middle entry moves the next child
    // into its slot, and that child must not be the one that gets unlinked.
    auto parent = RecordingElement::create(nullptr, QStringLiteral("parent"));
    auto a = RecordingElement::create(nullptr, QStringLiteral("a"));
    auto b = RecordingElement::create(nullptr, QStringLiteral("b"));
    auto c = RecordingElement::create(nullptr, QStringLiteral("c"));
    auto d = RecordingElement::create(nullptr, QStringLiteral("d"));
    for (const auto &child : {a, b, c, d})
        parent->addChild(child);
    QSignalSpy removedSpy(parent.get(), &SceneElement::childRemoved);

    // Passes the list entry itself. Once b is erased, index 1 holds c, so code that reads its
    // argument again after erasing would unlink c. Hence the checks that b has lost its parent and
    // c has kept it.
    parent->removeChild(parent->children().at(1));
    QCOMPARE(parent->children(), SceneElement::List({a, c, d}));
    QCOMPARE(b->parent(), SceneElement::Pointer());
    QCOMPARE(c->parent(), SceneElement::Pointer(parent));
    QCOMPARE(removedSpy.count(), 1);
    QCOMPARE(removedSpy.at(0).at(0).toUInt(), b->elementId());

    // The same for detachChild(): the list is now a, c, d, so index 1 is c, and d is the one that
    // moves into its slot.
    parent->detachChild(parent->children().at(1));
    QCOMPARE(parent->children(), SceneElement::List({a, d}));
    QCOMPARE(c->parent(), SceneElement::Pointer());
    QCOMPARE(d->parent(), SceneElement::Pointer(parent));
}

// The tree is root with the children a and b, and a1 below a. a1 and b share key 5, so the result
// shows which of the two is visited first.
void TestSceneElement::searchesArePreOrderFromTheElementItself()
{
    auto root = RecordingElement::create(nullptr, QStringLiteral("root"));
    auto a = RecordingElement::create(nullptr, QStringLiteral("a"));
    auto a1 = RecordingElement::create(nullptr, QStringLiteral("a1"));
    auto b = RecordingElement::create(nullptr, QStringLiteral("b"));
    root->addChild(a);
    a->addChild(a1);
    root->addChild(b);
    root->setKey(3);
    a1->setKey(5);
    b->setKey(5);

    QCOMPARE(root->findChildByKey(3), root);
    // a1 comes before b in pre-order although b is shallower.
    QCOMPARE(root->findChildByKey(5), a1);
    QCOMPARE(b->findChildByKey(5), b);
    // A key that nobody has gives a null pointer and not an error.
    QCOMPARE(root->findChildByKey(9), SceneElement::Pointer());
    QCOMPARE(root->findChildById(a1->elementId()), a1);
    // The search only goes down from where it starts, so a does not find its sibling b.
    QCOMPARE(a->findChildById(b->elementId()), SceneElement::Pointer());

    // contentLayer starts at the parent.
    auto content = std::make_shared<ContentLayer>();
    auto design = std::make_shared<DesignLayer>();
    auto stroke = std::make_shared<Stroke>();
    content->addChild(design);
    design->addChild(stroke);
    // The stroke finds the layer two levels up, past the design layer. The content layer does not
    // count itself and has no parent, so it gets null.
    QCOMPARE(stroke->contentLayer(), content);
    QCOMPARE(design->contentLayer(), content);
    QCOMPARE(content->contentLayer(), std::shared_ptr<ContentLayer>());
}

// The last column is the expected answer for the parent: it is unmodified only if its own flag and
// that of its child are clear, unless it does not track modifications at all.
void TestSceneElement::modificationTracking_data()
{
    QTest::addColumn<bool>("parentModified");
    QTest::addColumn<bool>("childModified");
    QTest::addColumn<bool>("parentTracks");
    QTest::addColumn<bool>("unmodified");

    QTest::newRow("clean") << false << false << true << true;
    QTest::newRow("child modified") << false << true << true << false;
    QTest::newRow("parent modified") << true << false << true << false;
    // An element that does not track modifications answers at once, whatever its subtree.
    QTest::newRow("not tracking, child modified") << false << true << false << true;
}

void TestSceneElement::modificationTracking()
{
    QFETCH(bool, parentModified);
    QFETCH(bool, childModified);
    QFETCH(bool, parentTracks);
    QFETCH(bool, unmodified);

    auto parent = RecordingElement::create(nullptr, QStringLiteral("parent"));
    auto child = RecordingElement::create(nullptr, QStringLiteral("child"));
    parent->addChild(child);
    // Adding the child has marked the parent. Both are cleared one by one, because clearing the
    // parent does not reach the child.
    parent->clearModified();
    child->clearModified();
    if (parentModified)
        parent->markModified();
    if (childModified)
        child->markModified();
    parent->setTracksModifications(parentTracks);

    QCOMPARE(parent->isUnmodified(), unmodified);

    // clearModified clears the element's own flag only.
    parent->clearModified();
    // With the parent's own flag gone, only the child can still count. In the row with a modified
    // child and a tracking parent the answer stays false, and in all other rows it is true.
    QCOMPARE(parent->isUnmodified(), !childModified || !parentTracks);
}

// Splits what an element is into state, which is copied, and identity, which is not. Id, key and
// children stay with the target, while transform, draw space and flags come from the source.
void TestSceneElement::copyStateFromLeavesIdentityAlone()
{
    auto source = RecordingElement::create(nullptr, QStringLiteral("source"));
    source->setPosition(Vector2(3.0f, 4.0f));
    source->setAngle(0.5f);
    source->setScale(Vector2(2.0f, 2.0f));
    source->setAnchor(Vector2(1.0f, 1.0f));
    source->setDrawSpace(DeviceSpace);
    source->setActive(false, false);
    source->setSelectable(false, false);
    source->setInheritParentTransform(false);
    source->setKey(7);
    // Brings the source's matrix up to date before copying. The target never gets such a call
    // here, so the comparison of world points below relies on what copyStateFrom() leaves behind.
    source->worldTransform();

    auto target = RecordingElement::create(nullptr, QStringLiteral("target"));
    auto child = RecordingElement::create(nullptr, QStringLiteral("child"));
    target->addChild(child);
    // Adding the child marked the target. It is cleared so that the last check can show that
    // copying state does not count as a document change.
    target->clearModified();
    const ElementId id = target->elementId();

    QVERIFY(target->copyStateFrom(source));

    // Copied values must be the same floats, so nothing may be recomputed or rounded on the way.
    COMPARE_VECTOR_EXACT(target->position(), source->position());
    COMPARE_VECTOR_EXACT(target->anchor(), source->anchor());
    COMPARE_VECTOR_EXACT(target->scale(), source->scale());
    QCOMPARE(target->angle(), source->angle());
    QCOMPARE(target->drawSpace(), int(DeviceSpace));
    QVERIFY(!target->isActive());
    QVERIFY(!target->isSelectable());
    QVERIFY(!target->inheritsParentTransform());
    COMPARE_VECTOR(worldPoint(*target, Vector2(5.0f, 6.0f)), worldPoint(*source, Vector2(5.0f, 6.0f)));

    QCOMPARE(target->elementId(), id);
    // The source has key 7, but the target keeps the 0 it started with.
    QCOMPARE(target->key(), 0);
    QCOMPARE(target->children(), SceneElement::List({child}));
    QVERIFY(!target->isModified());
}

// The description has one line per element, parents before children, with four dashes for each
// level. The argument is the level to start from, so with 1 the layer gets four dashes and the
// stroke eight.
void TestSceneElement::debugDescription()
{
    auto layer = std::make_shared<Layer>();
    auto stroke = std::make_shared<Stroke>();
    layer->addChild(stroke);
    stroke->setActive(false, false);

    const QString expected = QStringLiteral("LibVellum::Layer id: %1 active: true\n"
                                            "----LibVellum::Stroke id: %2 active: false\n")
                                 .arg(layer->elementId())
                                 .arg(stroke->elementId());
    QCOMPARE(layer->debugDescription(0), expected);

    // The text ends with a line break, which would give a third, empty entry if empty parts were
    // kept.
    const QStringList lines = layer->debugDescription(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith(QLatin1String("----LibVellum::Layer")));
    QVERIFY(lines.at(1).startsWith(QLatin1String("--------LibVellum::Stroke")));
}

void TestSceneElement::finishLoadingAdoptsChildrenAndRaisesIdCounter()
{
    auto loaded = RecordingElement::create(nullptr, QStringLiteral("loaded"));
    auto child = RecordingElement::create(nullptr, QStringLiteral("child"));
    loaded->addChild(child);
    // As read from a file: in the list, but without the link back.
    child->setParent(static_cast<SceneElement *>(nullptr), false);
    QCOMPARE(child->parent(), SceneElement::Pointer());
    const int version = loaded->transformVersion();
    // The counter is shared by all elements of the process, including those of the tests run
    // before. It has to be below 5000, or the loaded id would not raise it and the ids expected
    // below would be wrong.
    QVERIFY(elementIdCounter() < 5000);

    // Gives the element its stored id, links the listed children back to it, raises the version by
    // exactly one and lifts the counter above the id, so that elements created later cannot get
    // the same one.
    loaded->finishLoading(5000);

    QCOMPARE(loaded->elementId(), 5000u);
    QCOMPARE(child->parent(), SceneElement::Pointer(loaded));
    QCOMPARE(loaded->transformVersion(), version + 1);
    // The counter becomes 5001; the next element takes the value after it.
    QCOMPARE(RecordingElement::create(nullptr, QStringLiteral("next"))->elementId(), 5002u);

    // An id below the counter leaves the counter alone.
    const quint32 counter = elementIdCounter();
    auto old = RecordingElement::create(nullptr, QStringLiteral("old"));
    old->finishLoading(40);
    QCOMPARE(old->elementId(), 40u);
    QCOMPARE(RecordingElement::create(nullptr, QStringLiteral("after"))->elementId(), counter + 2);
}

// The state numbers are separate for each kind of input: 0 is touchBegan for a touch, mousePressed
// for the mouse and gestureNone for a gesture. An empty handler name means that nothing may be
// called.
void TestSceneElement::inputDispatch_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<QString>("handler");

    // Qt Test stores plain literals as QString here, which is what the kind and handler columns
    // expect.
    QTest::newRow("touch began") << "touch" << 0 << true << "touchBegan";
    QTest::newRow("touch moved") << "touch" << 1 << true << "touchMoved";
    QTest::newRow("touch ended") << "touch" << 2 << true << "touchEnded";
    QTest::newRow("touch cancelled") << "touch" << 3 << true << "touchCancelled";
    QTest::newRow("touch unknown state") << "touch" << 4 << true << "";
    // State 0 would reach touchBegan, as in the first row, so it is the refusal alone that keeps
    // the handler from being called.
    QTest::newRow("touch refused") << "touch" << 0 << false << "";
    QTest::newRow("mouse press") << "mouse" << 0 << true << "mousePressed";
    QTest::newRow("mouse move") << "mouse" << 1 << true << "mouseMoved";
    QTest::newRow("mouse release") << "mouse" << 2 << true << "mouseReleased";
    QTest::newRow("mouse cancel") << "mouse" << 3 << true << "mouseCancelled";
    QTest::newRow("mouse unknown action") << "mouse" << 7 << true << "";
    QTest::newRow("mouse refused") << "mouse" << 0 << false << "";
    // Gestures are dispatched whether or not the element accepts input.
    QTest::newRow("gesture none") << "gesture" << 0 << false << "gestureNone";
    QTest::newRow("gesture started") << "gesture" << 1 << false << "gestureStarted";
    QTest::newRow("gesture updated") << "gesture" << 2 << false << "gestureUpdated";
    QTest::newRow("gesture finished") << "gesture" << 3 << false << "gestureFinished";
    QTest::newRow("gesture cancelled") << "gesture" << 4 << false << "gestureCancelled";
    // The element accepts input here, so only the unknown state can be the reason that nothing is
    // called.
    QTest::newRow("gesture unknown state") << "gesture" << 5 << true << "";
}

void TestSceneElement::inputDispatch()
{
    QFETCH(QString, kind);
    QFETCH(int, state);
    QFETCH(bool, accepting);
    QFETCH(QString, handler);

    // Declared before the element that gets its address, and so destroyed after it.
    Recorder recorder;
    auto element = RecordingElement::create(&recorder, QStringLiteral("e"));
    element->accepting = accepting;

    bool result = false;
    if (kind == QLatin1String("touch")) {
        TouchPoint touch;
        touch.state = state;
        result = element->handleTouch(touch, nullptr);
    } else if (kind == QLatin1String("mouse")) {
        MouseInputEvent::Record record;
        record.action = state;
        result = element->handleMouse(MouseInputEvent(record), nullptr);
    } else {
        // The gesture type is the same in every row and the draw context is empty. The handler is
        // chosen by the state alone.
        GestureEvent gesture(Qt::PinchGesture, std::weak_ptr<DrawContext>());
        gesture.setState(state);
        result = element->handleGesture(gesture, nullptr);
    }

    // The recording handlers answer true; no handler means false.
    QCOMPARE(result, !handler.isEmpty());
    // Compares the whole list, so a second handler called for the same event would also fail.
    QCOMPARE(recorder.events, handler.isEmpty() ? QStringList() : QStringList{handler});
}

// The first column is the draw space: 1 for scene and 2 for device. It decides what the world
// matrix leads to, so mapping to that same space needs no camera at all, while the other two go
// through the conversions below.
void TestSceneElement::mappingThroughActivePanel_data()
{
    QTest::addColumn<int>("space");
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<Vector2>("expected");

    // Camera: zoom 2, centred on (100, 50), viewport 200 x 100 at pixel ratio 1, so the half
    // viewport is (100, 50) and the view origin (100, 50) - (100, 50) · 2 = (-100, -50).
    //   scene -> view:   (s - origin) / 2          view -> scene:   v · 2 + origin
    //   scene -> device: (s - origin) / 2 - half   device -> scene: (d + half) · 2 + origin
    //   view -> device:  v - half                  device -> view:  d + half
    // The element sits at (10, 20) with no other transform; the point is (1, 2), which the world
    // matrix takes to (11, 22) and the inverse to (-9, -18).
    QTest::newRow("scene space, to scene") << 1 << Mapping::ToScene << Vector2(11.0f, 22.0f);
    // (11 + 100) / 2 - 100 = -44.5, (22 + 50) / 2 - 50 = -14.
    QTest::newRow("scene space, to device") << 1 << Mapping::ToDevice << Vector2(-44.5f, -14.0f);
    // (11 + 100) / 2 = 55.5 and (22 + 50) / 2 = 36: the device result plus the half viewport (100,
    // 50).
    QTest::newRow("scene space, to view") << 1 << Mapping::ToView << Vector2(55.5f, 36.0f);
    QTest::newRow("scene space, from scene") << 1 << Mapping::FromScene << Vector2(-9.0f, -18.0f);
    // Device (1, 2) is scene (101 · 2 - 100, 52 · 2 - 50) = (102, 54); minus (10, 20).
    QTest::newRow("scene space, from device") << 1 << Mapping::FromDevice << Vector2(92.0f, 34.0f);
    // View (1, 2) is scene (2 - 100, 4 - 50) = (-98, -46); minus (10, 20).
    QTest::newRow("scene space, from view") << 1 << Mapping::FromView << Vector2(-108.0f, -66.0f);
    // Device (11, 22) is scene (111 · 2 - 100, 72 · 2 - 50) = (122, 94).
    QTest::newRow("device space, to scene") << 2 << Mapping::ToScene << Vector2(122.0f, 94.0f);
    // The world matrix already leads to device coordinates, so the camera has no part in this. The
    // view result in the next row only adds the half viewport: (11 + 100, 22 + 50) = (111, 72).
    QTest::newRow("device space, to device") << 2 << Mapping::ToDevice << Vector2(11.0f, 22.0f);
    QTest::newRow("device space, to view") << 2 << Mapping::ToView << Vector2(111.0f, 72.0f);
    // Scene (1, 2) is device (101 / 2 - 100, 52 / 2 - 50) = (-49.5, -24); minus (10, 20).
    QTest::newRow("device space, from scene") << 2 << Mapping::FromScene << Vector2(-59.5f, -44.0f);
    QTest::newRow("device space, from device") << 2 << Mapping::FromDevice << Vector2(-9.0f, -18.0f);
    // View (1, 2) is device (1 - 100, 2 - 50) = (-99, -48); minus (10, 20).
    QTest::newRow("device space, from view") << 2 << Mapping::FromView << Vector2(-109.0f, -68.0f);
}

// The map functions get no view as an argument. They find it through the scene of the element, its
// draw context and the active panel, so this whole chain has to be set up before a point can be
// mapped.
void TestSceneElement::mappingThroughActivePanel()
{
    QFETCH(int, space);
    QFETCH(Mapping, mapping);
    QFETCH(Vector2, expected);

    auto scene = std::make_shared<Scene>();
    auto layer = scene->newContentLayer();
    auto element = RecordingElement::create(nullptr, QStringLiteral("e"));
    layer->addChild(element);
    element->setPosition(Vector2(10.0f, 20.0f));
    element->setDrawSpace(space);

    auto context = std::make_shared<DrawContext>();
    auto panel = context->activeRenderPanel();
    panel->setScene(scene);
    // This is a copy. Zoom, position and viewport are set on it, and they reach the panel only
    // through setView() below.
    SceneView view = panel->view();
    view.setZoom(2.0f, false);
    view.setPosition(Vector2(100.0f, 50.0f), false);
    // Passes the viewport of 200 x 100 at pixel ratio 1, on which the half viewport and the view
    // origin depend. It comes after zoom and position, so that all three are in place when the
    // view is handed back.
    view.update(200.0f, 100.0f, 1.0f);
    panel->setView(view);
    // Stores the draw context in the scene and brings the world matrices up to date.
    scene->draw(context.get(), panel);
    QCOMPARE(scene->drawContext(), context.get());

    const Vector2 p(1.0f, 2.0f);
    Vector2 actual;
    switch (mapping) {
    case Mapping::ToScene:
        actual = element->mapToScene(p);
        break;
    case Mapping::ToDevice:
        actual = element->mapToDevice(p);
        break;
    case Mapping::ToView:
        actual = element->mapToView(p);
        break;
    case Mapping::FromScene:
        actual = element->mapFromScene(p);
        break;
    case Mapping::FromDevice:
        actual = element->mapFromDevice(p);
        break;
    case Mapping::FromView:
        actual = element->mapFromView(p);
        break;
    }
    COMPARE_VECTOR(actual, expected);
    // Takes the scene out of the panel before the local objects are destroyed at the end of the
    // function.
    panel->setScene(nullptr);
}

// Runs the tests with a QCoreApplication, so nothing in them may need a window system. The moc
// output is included below because the class with Q_OBJECT is defined in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TestSceneElement)

#include "tst_sceneelement.moc"
