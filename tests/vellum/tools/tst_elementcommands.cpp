/*
 * Checks the undoable commands that move, scale, hide, delete and restyle scene elements, through
 * the state they leave on the elements. A test builds its own EditingScene, adds boxes, changes
 * them through a command and compares the result after the push and again after undo or redo.
 * Pushing a command on the undo stack already applies it, so the tests don't call redo first. No
 * state passes from one test to the next.
 */
#include "EditingScene.h"

#include "scene/Sprite.h"
#include "tools/ChildElementGeometryCommand.h"
#include "tools/DeleteElementCommand.h"
#include "tools/EditStrokeCommand.h"
#include "tools/EditStrokeWidthCommand.h"
#include "tools/ElementGeometryCommand.h"
#include "tools/HideElementCommand.h"
#include "tools/TransformStrokeCommand.h"

#include <QTest>

#include <cmath>

using namespace LibVellum;

namespace {

// Position, angle and scale held by value, so a snapshot keeps the old numbers while the element
// changes.
struct Geometry
{
    Vector2 position;
    float angle;
    Vector2 scale;
};

Geometry geometryOf(const SceneElement &element)
{
    return {element.position(), element.angle(), element.scale()};
}

// Compares with plain ==, so even the smallest rounding difference counts. QCOMPARE on floats is
// looser, as it accepts a small relative error.
bool sameGeometry(const Geometry &a, const Geometry &b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y && a.angle == b.angle
        && a.scale.x == b.scale.x && a.scale.y == b.scale.y;
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new test must be declared among the
// private slots to run. A slot with the same name plus _data supplies rows, and the test then runs
// once per row.
class TestElementCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deleteAndUndoPutsTheElementBackLast();
    void moveElementUndoesExactly();
    void scaleMultipliesOnRedoAndDividesOnUndo();
    void commandsOfAGoneElementDoNothing_data();
    void commandsOfAGoneElementDoNothing();
    void hideAffectsTheWholeSubtree();
    void childGeometryMovesOnlyTheChild();
    void childGeometryWithoutParentOrChildDoesNothing_data();
    void childGeometryWithoutParentOrChildDoesNothing();
    void transformStrokeAppliesAndInverts();
    void widthChangesOverTheSameStrokesMerge();
    void widthChangesOverOtherSelectionsStaySeparate_data();
    void widthChangesOverOtherSelectionsStaySeparate();
    void editStrokeSetsAndRestoresTheState();
};

// Undo appends the deleted element instead of restoring its old index: the children go from first,
// second to second, and after undo to second, first.
void TestElementCommands::deleteAndUndoPutsTheElementBackLast()
{
    EditingScene s;
    const auto first = s.addBox(0, 0, 10, 10);
    const auto second = s.addBox(20, 0, 30, 10);
    s.undoStack()->push(std::make_shared<DeleteElementCommand>(first));
    QVERIFY(!s.design->children().contains(first));

    s.undoStack()->undo();
    QCOMPARE(s.design->children().size(), 2);
    QCOMPARE(s.design->children().last(), SceneElement::Pointer(first));
    QCOMPARE(s.design->children().first(), SceneElement::Pointer(second));
}

// Values such as 3.25 and -7.5 have exact binary forms, so adding the offset and subtracting it
// again loses nothing: 3.25 + 10 = 13.25, then 13.25 - 10 = 3.25. That is why the undo can be
// checked without a tolerance.
void TestElementCommands::moveElementUndoesExactly()
{
    EditingScene s;
    const auto stroke = s.addBox(0, 0, 10, 10);
    stroke->setPosition({3.25f, -7.5f});
    stroke->setAngle(0.3f);
    stroke->setScale({1.5f, 0.75f});
    const Geometry before = geometryOf(*stroke);

    auto command = std::make_shared<ElementGeometryCommand>(s.scene.get(), stroke, Vector2(10, -5));
    QCOMPARE(command->name(), QStringLiteral("MoveElement"));
    s.undoStack()->push(command);
    QCOMPARE(stroke->position().x, 13.25f);
    QCOMPARE(stroke->position().y, -12.5f);
    QCOMPARE(stroke->angle(), 0.3f);

    s.undoStack()->undo();
    QVERIFY(sameGeometry(geometryOf(*stroke), before));
}

// The scale is a factor, while translation and angle are added. Here 3 * 2 = 6 and 4 * 0.5 = 2 on
// redo, then 6 / 2 = 3 and 2 / 0.5 = 4 on undo.
void TestElementCommands::scaleMultipliesOnRedoAndDividesOnUndo()
{
    EditingScene s;
    const auto stroke = s.addBox(0, 0, 10, 10);
    stroke->setScale({3.0f, 4.0f});
    auto command = std::make_shared<ElementGeometryCommand>(s.scene.get(), stroke, Vector2(1, 2),
                                                            0.5f, Vector2(2.0f, 0.5f));
    // The constructor with rotation and scale reports a different name than the one that takes
    // only a translation.
    QCOMPARE(command->name(), QStringLiteral("MoveRotateScaleElement"));
    s.undoStack()->push(command);
    QCOMPARE(stroke->scale().x, 6.0f);
    QCOMPARE(stroke->scale().y, 2.0f);
    QCOMPARE(stroke->angle(), 0.5f);

    s.undoStack()->undo();
    QCOMPARE(stroke->scale().x, 3.0f);
    QCOMPARE(stroke->scale().y, 4.0f);
    QCOMPARE(stroke->angle(), 0.0f);
    QCOMPARE(stroke->position().x, 0.0f);
}

void TestElementCommands::commandsOfAGoneElementDoNothing_data()
{
    // The number picks the command in the switch of the test; 3 lands in the default branch.
    QTest::addColumn<int>("kind");
    QTest::newRow("move") << 0;
    QTest::newRow("move, rotate and scale") << 1;
    QTest::newRow("hide") << 2;
    QTest::newRow("transform stroke") << 3;
}

void TestElementCommands::commandsOfAGoneElementDoNothing()
{
    QFETCH(int, kind);
    EditingScene s;
    const auto stroke = s.addBox(0, 0, 10, 10);
    UndoCommand::Pointer command;
    // The commands are built while the stroke is still in the design, so they start with a valid
    // target and lose it afterwards.
    switch (kind) {
    case 0:
        command = std::make_shared<ElementGeometryCommand>(s.scene.get(), stroke, Vector2(5, 5));
        break;
    case 1:
        command = std::make_shared<ElementGeometryCommand>(s.scene.get(), stroke, Vector2(5, 5),
                                                           1.0f, Vector2(2, 2));
        break;
    case 2:
        command = std::make_shared<HideElementCommand>(s.scene.get(), stroke->elementId());
        break;
    default:
        command = std::make_shared<TransformStrokeCommand>(
            s.scene, stroke->elementId(), Matrix3::fromTranslation({5, 5}));
        break;
    }
    // Removed directly and not through the undo stack, so no undo brings it back. The local
    // pointer keeps the stroke alive for the checks below.
    s.design->removeChild(stroke);
    const Geometry before = geometryOf(*stroke);
    const Vector2 firstPoint = stroke->path()->pointAt(0);

    // The sequence ends on redo because an effect would then remain visible: a move that still
    // worked would leave the position at (5, 5), whereas undo alone would cancel it.
    s.undoStack()->push(command);
    s.undoStack()->undo();
    s.undoStack()->redo();
    QVERIFY(sameGeometry(geometryOf(*stroke), before));
    QVERIFY(stroke->isActive());
    QCOMPARE(stroke->path()->pointAt(0).x, firstPoint.x);
}

void TestElementCommands::hideAffectsTheWholeSubtree()
{
    EditingScene s;
    const auto stroke = s.addBox(0, 0, 10, 10);
    const auto child = std::make_shared<Sprite>();
    stroke->addChild(child);
    // Only the id of the parent is passed; the child has to follow from the hierarchy.
    s.undoStack()->push(std::make_shared<HideElementCommand>(s.scene.get(), stroke->elementId()));
    QVERIFY(!stroke->isActive());
    QVERIFY(!child->isActive());
    s.undoStack()->undo();
    QVERIFY(stroke->isActive());
    QVERIFY(child->isActive());
}

void TestElementCommands::childGeometryMovesOnlyTheChild()
{
    EditingScene s;
    const auto parent = s.addBox(0, 0, 10, 10);
    const auto handle = std::make_shared<Sprite>();
    const auto other = std::make_shared<Sprite>();
    // Added before the handle, so a command that picked the first child instead of the given one
    // would fail the checks.
    parent->addChild(other);
    parent->addChild(handle);
    // Arguments: scene, child, parent, translation.
    auto command = std::make_shared<ChildElementGeometryCommand>(s.scene.get(), handle, parent,
                                                                 Vector2(4, -2));
    // This command reports the combined name even when given only a translation.
    QCOMPARE(command->name(), QStringLiteral("MoveRotateScaleElement"));
    s.undoStack()->push(command);
    QCOMPARE(handle->position().x, 4.0f);
    QCOMPARE(handle->position().y, -2.0f);
    QCOMPARE(other->position().x, 0.0f);
    QCOMPARE(parent->position().x, 0.0f);

    s.undoStack()->undo();
    QCOMPARE(handle->position().x, 0.0f);
    QCOMPARE(handle->position().y, 0.0f);
}

void TestElementCommands::childGeometryWithoutParentOrChildDoesNothing_data()
{
    QTest::addColumn<bool>("parentGone");
    QTest::newRow("the parent is gone") << true;
    QTest::newRow("the parent no longer holds the child") << false;
}

void TestElementCommands::childGeometryWithoutParentOrChildDoesNothing()
{
    QFETCH(bool, parentGone);
    EditingScene s;
    const auto parent = s.addBox(0, 0, 10, 10);
    const auto handle = std::make_shared<Sprite>();
    parent->addChild(handle);
    // Applied while parent and child are still linked, so the handle is already at (4, -2) when
    // the link breaks.
    s.undoStack()->push(std::make_shared<ChildElementGeometryCommand>(s.scene.get(), handle,
                                                                      parent, Vector2(4, -2)));
    // In the first case the parent leaves the design but still holds the handle; in the second it
    // stays and loses the handle.
    if (parentGone)
        s.design->removeChild(parent);
    else
        parent->removeChild(handle);

    // With the link broken, neither direction may act: a working undo would give x = 0, and a redo
    // on top of the kept offset would give 8.
    s.undoStack()->undo();
    QCOMPARE(handle->position().x, 4.0f);
    QCOMPARE(parent->position().x, 0.0f);
    s.undoStack()->redo();
    QCOMPARE(handle->position().x, 4.0f);
    QCOMPARE(parent->position().x, 0.0f);
}

void TestElementCommands::transformStrokeAppliesAndInverts()
{
    EditingScene s;
    const auto stroke = s.addBox(0, 0, 10, 20);
    Matrix3 m = Matrix3::fromRotation(float(M_PI / 2));
    m.multiply(Matrix3::fromTranslation({100, 0}));
    s.undoStack()->push(std::make_shared<TransformStrokeCommand>(s.scene, stroke->elementId(), m));
    // Point 2 of the box is the corner opposite point 0. The expected value goes through the same
    // matrix, so the check doesn't depend on the multiplication order.
    Vector2 expected(10, 20);
    Matrix3::transformPoint(expected, m);
    // The rotation uses a rounded value of pi / 2, so the points are compared with a tolerance.
    COMPARE_NEAR(stroke->path()->pointAt(2), expected);

    s.undoStack()->undo();
    COMPARE_NEAR(stroke->path()->pointAt(2), Vector2(10, 20));
    COMPARE_NEAR(stroke->path()->pointAt(0), Vector2(0, 0));
}

// Successive width changes on one selection become a single undo step, which keeps the radii from
// before the first change and the radius of the last.
void TestElementCommands::widthChangesOverTheSameStrokesMerge()
{
    EditingScene s;
    const auto a = s.addBox(0, 0, 10, 10);
    const auto b = s.addBox(20, 0, 30, 10);
    // Different starting radii show that undo restores a value per stroke and not one shared
    // width.
    a->setBrushRadius(2.0f);
    b->setBrushRadius(3.0f);
    const SceneElement::List selection{a, b};
    for (float radius : {4.0f, 5.0f, 6.0f}) {
        auto command = std::make_shared<EditStrokeWidthCommand>(radius);
        command->addStrokes(selection);
        s.undoStack()->push(command);
    }
    QCOMPARE(s.undoStack()->count(), 1);
    QCOMPARE(a->brushRadius(), 6.0f);
    QCOMPARE(b->brushRadius(), 6.0f);

    // One undo skips the intermediate 4 and 5 and returns to 2 and 3.
    s.undoStack()->undo();
    QCOMPARE(a->brushRadius(), 2.0f);
    QCOMPARE(b->brushRadius(), 3.0f);
    s.undoStack()->redo();
    QCOMPARE(a->brushRadius(), 6.0f);
}

void TestElementCommands::widthChangesOverOtherSelectionsStaySeparate_data()
{
    QTest::addColumn<bool>("sameCount");
    QTest::newRow("another number of strokes") << false;
    QTest::newRow("other strokes in the same order") << true;
}

void TestElementCommands::widthChangesOverOtherSelectionsStaySeparate()
{
    QFETCH(bool, sameCount);
    EditingScene s;
    const auto a = s.addBox(0, 0, 10, 10);
    const auto b = s.addBox(20, 0, 30, 10);
    const auto c = s.addBox(40, 0, 50, 10);
    auto first = std::make_shared<EditStrokeWidthCommand>(4.0f);
    first->addStrokes({a, b});
    s.undoStack()->push(first);
    auto second = std::make_shared<EditStrokeWidthCommand>(5.0f);
    // Both variants start with stroke a. {a, c} matches {a, b} in length but not in content, so
    // comparing counts alone would wrongly merge them.
    second->addStrokes(sameCount ? SceneElement::List{a, c} : SceneElement::List{a, b, c});
    s.undoStack()->push(second);
    QCOMPARE(s.undoStack()->count(), 2);
    s.undoStack()->undo();
    // Only the second command is undone: a goes from 5 back to the 4 set by the first, and c
    // returns to the radius it had when created.
    QCOMPARE(a->brushRadius(), 4.0f);
    QCOMPARE(c->brushRadius(), 1.0f);
}

void TestElementCommands::editStrokeSetsAndRestoresTheState()
{
    EditingScene s;
    const auto stroke = s.addBox(0, 0, 10, 10);
    // The state is read from the stroke itself, so applying it changes nothing.
    const auto unchanged = std::make_shared<EditStrokeCommand>(stroke, EditStrokeCommand::StrokeState(stroke));
    const int revision = stroke->path()->revision();
    // Called directly, without the stack, to show that an unchanged state leaves the path revision
    // alone.
    unchanged->redo();
    QCOMPARE(int(stroke->path()->revision()), revision);

    // Starts as a copy of the current state, so fields not assigned below keep their values.
    EditStrokeCommand::StrokeState state(stroke);
    state.brushColor = Color4ub(10, 20, 30, 255);
    state.lineStyle = 2;
    state.closed = false;
    state.templateBasePath = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");
    s.undoStack()->push(std::make_shared<EditStrokeCommand>(stroke, state));
    QVERIFY(stroke->brushColor() == Color4ub(10, 20, 30, 255));
    QCOMPARE(stroke->brushLineStyle(), 2);
    // The closed flag of the state is what isTooth reports on the stroke.
    QVERIFY(!stroke->isTooth());
    QCOMPARE(stroke->templateBasePath(), state.templateBasePath);

    s.undoStack()->undo();
    QVERIFY(stroke->brushColor() == Color4ub::White);
    QCOMPARE(stroke->brushLineStyle(), 1);
    QVERIFY(stroke->isTooth());
    QVERIFY(stroke->templateBasePath().isEmpty());
}

// Runs the tests without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestElementCommands)
#include "tst_elementcommands.moc"
