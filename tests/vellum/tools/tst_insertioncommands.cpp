/*
 * Exercises the undoable commands that insert strokes into a scene, swap a stroke's outline, or
 * clone and mirror a stroke. A typical case builds its own EditingScene and pushes a command on
 * that scene's undo stack, which runs it at once. It then compares parents, tags and points after
 * the push, after undo and, where it matters, after redo. Order counts where a signal spy is used:
 * it is created once the selection is set up, so that it records what the command itself emits.
 */
#include "EditingScene.h"

#include "scene/Layer.h"
#include "scene/SimulationComponent.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"
#include "tools/CloneElementCommand.h"
#include "tools/MirrorStrokeCommand.h"
#include "tools/MoveVertexCommand.h"
#include "tools/NewChildElementCommand.h"
#include "tools/NewElementCommand.h"
#include "tools/StrokeEditManip.h"
#include "tools/TransformManip.h"
#include "tools/TransformManipCommand.h"
#include "tools/TransformStrokeCommand.h"
#include "tools/UpdateStrokePathCommand.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace LibVellum;

namespace {

std::unique_ptr<Path> pathOf(const QList<Vector2> &points, bool closed = true)
{
    auto path = std::make_unique<Path>();
    for (const Vector2 &p : points)
        path->append(p);
    path->setClosed(closed);
    return path;
}

// A closed outline around (0, 0) with half extents (hx, hy).
std::unique_ptr<Path> ellipse(float hx, float hy, int count = 16)
{
    QList<Vector2> points;
    // The first point is (hx, 0) and the angle grows by 360 / count degrees. With a count
    // divisible by four, such as the 12 and 16 used here, points also fall on the other three axis
    // ends, so the bounding box has the half extents asked for, up to rounding.
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * M_PI * i / count;
        points.append(Vector2(float(hx * std::cos(a)), float(hy * std::sin(a))));
    }
    return pathOf(points);
}

// Looks at the direct children of the design and gives the first stroke with the tag, or null when
// there is none. Children of other types fail the cast and are passed over.
std::shared_ptr<Stroke> strokeTagged(EditingScene &s, const QString &tag)
{
    for (const SceneElement::Pointer &child : s.design->children()) {
        const auto stroke = std::dynamic_pointer_cast<Stroke>(child);
        if (stroke && stroke->toothTag() == tag)
            return stroke;
    }
    return {};
}

} // namespace

class TestInsertionCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newElementGoesUnderItsParent();
    void newElementFallsBackToTheContentLayer();
    void newElementWithoutItsContentLayerDoesNothing();
    void newChildAttachesAndDetaches();
    void autoscaleFitsByWidthOrBoth_data();
    void autoscaleFitsByWidthOrBoth();
    void updatePathUndoAndRedoReproduce();
    void tooShortOutlineIsRefused_data();
    void tooShortOutlineIsRefused();
    void updatePathMarksTheFillAndKeepsTheSelection();

    void mirroredToothTags_data();
    void mirroredToothTags();
    void mirrorReplacesTheOppositeTooth();
    void redoUndoRedoMirrorsOnce();
    void mirrorAcrossAVerticalLineKeepsHeights();
    void duplicateTakesTheNextFreeNumber_data();
    void duplicateTakesTheNextFreeNumber();
    void shortLineDuplicates();
    void undoClosesManipulatorsOfTheClone();
    void sourceThatIsNoPlainStrokeDoesNothing();
    void commandsOnTheStackLetTheSceneGo();
};

void TestInsertionCommands::newElementGoesUnderItsParent()
{
    EditingScene s;
    // The command finds its content layer by tag, so the layer must carry the 3 that is passed
    // below before the push. The design's id then names the wanted parent.
    s.content->setTag(3);
    const auto stroke = std::make_shared<Stroke>(2);
    s.undoStack()->push(std::make_shared<NewElementCommand>(s.scene.get(), 3, s.design->elementId(), stroke));
    QCOMPARE(stroke->parent(), SceneElement::Pointer(s.design));
    s.undoStack()->undo();
    QVERIFY(!s.design->children().contains(stroke));
    s.undoStack()->redo();
    QCOMPARE(stroke->parent(), SceneElement::Pointer(s.design));
}

void TestInsertionCommands::newElementFallsBackToTheContentLayer()
{
    EditingScene s;
    s.content->setTag(3);
    const auto stroke = std::make_shared<Stroke>(2);
    s.undoStack()->push(std::make_shared<NewElementCommand>(s.scene.get(), 3, 987654, stroke));
    QCOMPARE(stroke->parent(), SceneElement::Pointer(s.content));
    // Selected so that undo has to remove a selected element. It must take the stroke out of the
    // selection too, or the scene would go on selecting something it no longer holds, and it must
    // announce that with a single signal.
    s.scene->select({stroke});
    QSignalSpy selection(s.scene.get(), &Scene::selectionChanged);
    s.undoStack()->undo();
    QVERIFY(!s.content->children().contains(stroke));
    QVERIFY(s.scene->selection().isEmpty());
    QCOMPARE(selection.count(), 1);
}

void TestInsertionCommands::newElementWithoutItsContentLayerDoesNothing()
{
    EditingScene s;
    s.content->setTag(3);
    const auto stroke = std::make_shared<Stroke>(2);
    // The content has tag 3, so the 5 matches no layer. The parent id is valid, yet that is not
    // enough: without the tagged layer the stroke stays without a parent.
    s.undoStack()->push(std::make_shared<NewElementCommand>(s.scene.get(), 5, s.design->elementId(), stroke));
    QVERIFY(!stroke->parent());
}

void TestInsertionCommands::newChildAttachesAndDetaches()
{
    EditingScene s;
    auto photo = std::make_shared<Sprite>();
    const auto smudge = std::make_shared<Stroke>(2);
    smudge->setActive(false, true);
    smudge->setInheritParentTransform(false);
    s.undoStack()->push(std::make_shared<NewChildElementCommand>(photo, smudge));
    QCOMPARE(smudge->parent(), SceneElement::Pointer(photo));
    QCOMPARE(photo->children().count(smudge), 1);
    QVERIFY(smudge->isActive());
    QVERIFY(smudge->inheritsParentTransform());
    s.undoStack()->undo();
    QVERIFY(photo->children().isEmpty());

    // The flag is cleared again so that a redo which still touched the stroke would show. Then the
    // last reference to the photo held here is dropped, and its expiry proves that neither the
    // command nor the stroke keeps it alive. Redo has to cope with the missing parent by doing
    // nothing.
    smudge->setActive(false, true);
    const std::weak_ptr<Sprite> gone = photo;
    photo.reset();
    QVERIFY(gone.expired());
    s.undoStack()->redo();
    QVERIFY(!smudge->isActive());
}

void TestInsertionCommands::autoscaleFitsByWidthOrBoth_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("fitsHeight");
    // The rows sit on both sides of the rule: 23 is fitted by width alone while its neighbour 24
    // is fitted by height as well, and 41 is fitted both ways although the upper incisor 11 is
    // not.
    QTest::newRow("upper central incisor 11") << QStringLiteral("11") << false;
    QTest::newRow("upper canine 23") << QStringLiteral("23") << false;
    QTest::newRow("upper premolar 24") << QStringLiteral("24") << true;
    QTest::newRow("lower molar 36") << QStringLiteral("36") << true;
    QTest::newRow("lower incisor 41") << QStringLiteral("41") << true;
    QTest::newRow("no tag") << QString() << false;
}

void TestInsertionCommands::autoscaleFitsByWidthOrBoth()
{
    QFETCH(QString, tag);
    QFETCH(bool, fitsHeight);
    EditingScene s;
    // Old outline: centre (100, 50), half extents (10, 20).
    const auto stroke = s.addStroke({{90, 30}, {110, 30}, {110, 70}, {90, 70}}, true, tag);
    // Twice as wide: the uniform fit halves it, giving half extents (10, 10) before any height fit.
    const auto replacement = ellipse(20, 20);
    // The half width 20 has to become 10, so both axes are scaled by 0.5. With a height fit, y is
    // then stretched by 20 / 10 = 2, giving (10, 20). The replacement was made around the origin
    // and also has to move to the old centre (100, 50).
    s.undoStack()->push(std::make_shared<UpdateStrokePathCommand>(s.handle(), stroke->elementId(), *replacement));

    const AABB box = stroke->path()->boundingBox();
    QVERIFY(std::fabs(box.offset.x - 10.0f) < 0.1f);
    if (fitsHeight)
        QVERIFY(std::fabs(box.offset.y - 20.0f) < 0.1f);
    else
        QVERIFY2(std::fabs(box.offset.y - box.offset.x) < 0.01f, "the height follows the width");
    COMPARE_NEAR(box.center, Vector2(100, 50));
    QCOMPARE(stroke->path()->pointCount(), 16);
    QVERIFY(stroke->isTooth());
}

void TestInsertionCommands::updatePathUndoAndRedoReproduce()
{
    EditingScene s;
    const auto stroke = s.addStroke({{90, 30}, {110, 30}, {110, 70}, {90, 70}}, true, QStringLiteral("36"));
    const auto replacement = ellipse(15, 30, 12);
    s.undoStack()->push(std::make_shared<UpdateStrokePathCommand>(s.handle(), stroke->elementId(), *replacement));
    // A copy taken before undo, since the stroke's own path changes below. Comparing the sizes
    // before the loop keeps pointAt(i) within range.
    const QList<Vector2> first = stroke->path()->points();

    s.undoStack()->undo();
    QCOMPARE(stroke->path()->pointCount(), 4);
    const AABB restored = stroke->path()->boundingBox();
    COMPARE_NEAR(restored.center, Vector2(100, 50));
    QVERIFY(std::fabs(restored.offset.x - 10.0f) < 0.1f);
    QVERIFY(std::fabs(restored.offset.y - 20.0f) < 0.1f);

    s.undoStack()->redo();
    QCOMPARE(stroke->path()->pointCount(), first.size());
    for (int i = 0; i < first.size(); ++i)
        COMPARE_NEAR(stroke->path()->pointAt(i), first.at(i));
}

void TestInsertionCommands::tooShortOutlineIsRefused_data()
{
    QTest::addColumn<bool>("closedStroke");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("refused");
    // A closed stroke needs at least three points and an open one two. The rows lie just below and
    // at each limit, with the empty outline added.
    QTest::newRow("tooth, no points") << true << 0 << true;
    QTest::newRow("tooth, two points") << true << 2 << true;
    QTest::newRow("tooth, three points") << true << 3 << false;
    QTest::newRow("open line, one point") << false << 1 << true;
    QTest::newRow("open line, two points") << false << 2 << false;
}

void TestInsertionCommands::tooShortOutlineIsRefused()
{
    QFETCH(bool, closedStroke);
    QFETCH(int, points);
    QFETCH(bool, refused);
    EditingScene s;
    const auto stroke = s.addStroke({{90, 30}, {110, 30}, {110, 70}, {90, 70}}, closedStroke);
    const QList<Vector2> candidates{{0, 0}, {20, 0}, {10, 30}};
    // mid(0, 0) gives an empty list and so an empty replacement. The replacement is marked closed
    // even in the open line rows, so it is the stroke's own state that decides the limit.
    const auto replacement = pathOf(candidates.mid(0, points));
    s.undoStack()->push(std::make_shared<UpdateStrokePathCommand>(s.handle(), stroke->elementId(), *replacement));
    QCOMPARE(stroke->path()->pointCount(), refused ? 4 : points);
    s.undoStack()->undo();
    QCOMPARE(stroke->path()->pointCount(), 4);
    COMPARE_NEAR(stroke->path()->pointAt(0), Vector2(90, 30));
}

void TestInsertionCommands::updatePathMarksTheFillAndKeepsTheSelection()
{
    EditingScene s;
    const auto stroke = s.addStroke({{90, 30}, {110, 30}, {110, 70}, {90, 70}}, true, QStringLiteral("11"));
    const auto fill = std::make_shared<SimulationComponent>(stroke->elementId(), SimulationtexTextureInfo());
    stroke->addChild(fill);
    // Cleared after the fill is attached, so that a flag found set later comes from the path
    // update and not from construction or attaching.
    fill->setNeedsPathUpdate(false);
    s.scene->select({stroke});
    QSignalSpy selection(s.scene.get(), &Scene::selectionChanged);
    const auto replacement = ellipse(10, 20);
    s.undoStack()->push(std::make_shared<UpdateStrokePathCommand>(s.handle(), stroke->elementId(), *replacement));
    QVERIFY(fill->needsPathUpdate());
    QCOMPARE(selection.count(), 1);
    QCOMPARE(s.scene->selection(), SceneElement::List{stroke});
}

void TestInsertionCommands::mirroredToothTags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("mirrored");
    // The first digit swaps 1 with 2 and 3 with 4 while the second stays, so 13 becomes 23 and 36
    // becomes 46. The 5 in 53 has no partner, and the result is empty.
    QTest::newRow("13") << QStringLiteral("13") << QStringLiteral("23");
    QTest::newRow("21") << QStringLiteral("21") << QStringLiteral("11");
    QTest::newRow("36") << QStringLiteral("36") << QStringLiteral("46");
    QTest::newRow("48") << QStringLiteral("48") << QStringLiteral("38");
    QTest::newRow("53") << QStringLiteral("53") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestInsertionCommands::mirroredToothTags()
{
    QFETCH(QString, tag);
    QFETCH(QString, mirrored);
    QCOMPARE(CloneElementCommand::mirroredToothTag(tag), mirrored);
}

void TestInsertionCommands::mirrorReplacesTheOppositeTooth()
{
    EditingScene s;
    // The two sides differ in height, 10 against 12, so a clone that was shifted instead of
    // mirrored would fail the point comparison below.
    const auto source = s.addStroke({{-30, 0}, {-20, 0}, {-20, 12}, {-30, 10}}, true, QStringLiteral("13"));
    const auto oldOpposite = s.addBox(20, 0, 32, 10, QStringLiteral("23"));
    auto command = std::make_shared<CloneElementCommand>(s.scene, source, Vector2(), Vector2(0, -100), Vector2(0, 100));
    s.undoStack()->push(command);

    const auto clone = command->clone();
    QCOMPARE(clone->toothTag(), QStringLiteral("23"));
    QCOMPARE(clone->parent(), SceneElement::Pointer(s.design));
    // The clone takes over tag 23, so the stroke that had it must leave the design; otherwise two
    // teeth would share one tag. Undo has to bring back that same object, which the pointer
    // comparison at the end checks.
    QVERIFY(!s.design->children().contains(oldOpposite));
    for (int i = 0; i < 4; ++i) {
        const Vector2 p = source->path()->pointAt(i);
        // The vertical line through A is y = 9999 x - 100: 0.01 right of the axis at y = 0.
        QVERIFY(near(clone->mapToScene(clone->path()->pointAt(i)), Vector2(-p.x, p.y), 0.05f));
    }

    s.undoStack()->undo();
    QVERIFY(s.design->children().contains(oldOpposite));
    QVERIFY(!s.design->children().contains(clone));
    QCOMPARE(strokeTagged(s, QStringLiteral("23")), oldOpposite);
}

void TestInsertionCommands::redoUndoRedoMirrorsOnce()
{
    EditingScene s;
    const auto source = s.addStroke({{-30, 0}, {-20, 0}, {-20, 12}, {-30, 10}}, true, QStringLiteral("12"));
    auto command = std::make_shared<CloneElementCommand>(s.scene, source, Vector2(), Vector2(0, -100), Vector2(0, 100));
    s.undoStack()->push(command);
    s.undoStack()->undo();
    // Undo also returns the clone's points to their unmirrored place. Redo reflects them again, so
    // without this the second reflection would carry (20, 12) back to (-20, 12), onto the source.
    COMPARE_NEAR(command->clone()->path()->pointAt(2), Vector2(-20, 12));
    s.undoStack()->redo();
    QCOMPARE(command->clone()->parent(), SceneElement::Pointer(s.design));
    QVERIFY(near(command->clone()->path()->pointAt(2), Vector2(20, 12), 0.05f));
    QVERIFY(near(command->clone()->path()->pointAt(0), Vector2(30, 0), 0.05f));
}

void TestInsertionCommands::mirrorAcrossAVerticalLineKeepsHeights()
{
    // B.x below A.x counts as vertical (slope 9999), and so does a vertical line: the terms then
    // reach millions, where single precision would move the points by whole units.
    EditingScene s;
    const auto source = s.addStroke({{250, 123.25f}, {270, 131.5f}, {260, 187.75f}}, true, QStringLiteral("14"));
    for (const Vector2 &b : {Vector2(300, 400), Vector2(299, 400)}) {
        auto command = std::make_shared<CloneElementCommand>(s.scene, source, Vector2(), Vector2(300, 0), b);
        s.undoStack()->push(command);
        const auto clone = command->clone();
        for (int i = 0; i < 3; ++i) {
            const Vector2 p = source->path()->pointAt(i);
            const Vector2 q = clone->path()->pointAt(i);
            // A slope of 9999 tilts the axis by about 0.0001, so a point 50 away from it shifts by
            // about 2 * 50 * 0.0001 = 0.01 in height, within the 0.02 allowed. The x tolerance is
            // wider because the axis itself has drifted by about 0.02 at y = 187.75, which the
            // reflection doubles.
            QVERIFY2(std::fabs(q.y - p.y) < 0.02f, qPrintable(QString::number(q.y - p.y)));
            QVERIFY(std::fabs(q.x - (600 - p.x)) < 0.1f);
        }
        s.undoStack()->undo();
    }
}

void TestInsertionCommands::duplicateTakesTheNextFreeNumber_data()
{
    QTest::addColumn<QStringList>("layerTags");
    QTest::addColumn<QString>("sourceTag");
    QTest::addColumn<QString>("duplicateTag");
    // A duplicate of 13 becomes 14 unless a later tooth of the same quadrant exists: 15 blocks it
    // even though 14 itself is free, while 25 has another first digit and does not. After 18 no
    // number is left, and an untagged source has nothing to count from, so both give an empty tag.
    QTest::newRow("next number free") << QStringList{"11", "12"} << "13" << "14";
    QTest::newRow("a later tooth exists") << QStringList{"11", "12", "15"} << "13" << "";
    QTest::newRow("later tooth of another quadrant") << QStringList{"25"} << "13" << "14";
    QTest::newRow("last tooth of the quadrant") << QStringList{} << "18" << "";
    QTest::newRow("untagged") << QStringList{"11"} << "" << "";
}

void TestInsertionCommands::duplicateTakesTheNextFreeNumber()
{
    QFETCH(QStringList, layerTags);
    QFETCH(QString, sourceTag);
    QFETCH(QString, duplicateTag);
    EditingScene s;
    float x = 0;
    for (const QString &tag : layerTags) {
        s.addBox(x, 0, x + 8, 10, tag);
        x += 10;
    }
    const auto source = s.addBox(100, 0, 108, 10, sourceTag);
    // Both line ends are equal, so there is no axis and the command duplicates by the offset: the
    // corner (100, 0) goes to (112, 3).
    auto command = std::make_shared<CloneElementCommand>(s.scene, source, Vector2(12, 3), Vector2(), Vector2());
    s.undoStack()->push(command);
    QCOMPARE(command->clone()->toothTag(), duplicateTag);
    QCOMPARE(command->clone()->parent(), SceneElement::Pointer(s.design));
    COMPARE_NEAR(command->clone()->mapToScene(command->clone()->path()->pointAt(0)), Vector2(112, 3));
    s.undoStack()->undo();
    QVERIFY(!s.design->children().contains(command->clone()));
}

void TestInsertionCommands::shortLineDuplicates()
{
    EditingScene s;
    const auto source = s.addBox(-30, 0, -20, 10, QStringLiteral("13"));
    const auto opposite = s.addBox(20, 0, 30, 10, QStringLiteral("23"));
    // This line is about 0.71 long, too short to serve as an axis, so the command duplicates
    // instead of mirroring. That is why the tag is 14 and not 23, the opposite tooth stays, and
    // the copy lies on the source when the offset is zero.
    auto command = std::make_shared<CloneElementCommand>(s.scene, source, Vector2(), Vector2(0, 0), Vector2(0.5f, 0.5f));
    s.undoStack()->push(command);
    QCOMPARE(command->clone()->toothTag(), QStringLiteral("14"));
    QVERIFY(s.design->children().contains(opposite));
    COMPARE_NEAR(command->clone()->path()->pointAt(0), Vector2(-30, 0));
}

void TestInsertionCommands::undoClosesManipulatorsOfTheClone()
{
    EditingScene s;
    const auto source = s.addBox(-30, 0, -20, 10, QStringLiteral("13"));
    auto command = std::make_shared<CloneElementCommand>(s.scene, source, Vector2(), Vector2(0, -10), Vector2(0, 10));
    s.undoStack()->push(command);
    const auto layer = s.content->manipLayer();
    // The frame is given the clone itself and the editor its id. Undo has to find both, or they
    // would stay on the layer for a stroke that is gone, while the editor of the source must
    // survive.
    const auto frame = std::make_shared<TransformManip>(SceneElement::List{command->clone()}, nullptr);
    const auto editor = std::make_shared<StrokeEditManip>(command->clone()->elementId(), s.context);
    const auto unrelated = std::make_shared<StrokeEditManip>(source->elementId(), s.context);
    layer->addChild(frame);
    layer->addChild(editor);
    layer->addChild(unrelated);

    s.undoStack()->undo();
    QCOMPARE(layer->children(), SceneElement::List{unrelated});
}

void TestInsertionCommands::sourceThatIsNoPlainStrokeDoesNothing()
{
    EditingScene s;
    const auto sprite = std::make_shared<Sprite>();
    s.design->addChild(sprite);
    auto command = std::make_shared<CloneElementCommand>(s.scene, sprite, Vector2(5, 5), Vector2(), Vector2());
    // The clone is already null before the push. Push and undo then have to get by without one and
    // leave the sprite as the design's single child.
    QVERIFY(!command->clone());
    s.undoStack()->push(command);
    s.undoStack()->undo();
    QCOMPARE(s.design->children().size(), 1);
}

void TestInsertionCommands::commandsOnTheStackLetTheSceneGo()
{
    // The commands sit on the scene's own undo stack: holding the scene would keep it, and
    // every element in it, alive for good once the case is closed.
    std::weak_ptr<Scene> released;
    {
        EditingScene s;
        released = s.scene;
        const auto stroke = s.addBox(-30, 0, -20, 10, QStringLiteral("13"));
        s.undoStack()->push(std::make_shared<TransformStrokeCommand>(s.scene, stroke->elementId(), Matrix3::fromTranslation({1, 0})));
        s.undoStack()->push(std::make_shared<MoveVertexCommand>(s.handle(), stroke->elementId(), 0, Vector2(1, 1)));
        s.undoStack()->push(std::make_shared<UpdateStrokePathCommand>(s.handle(), stroke->elementId(), *ellipse(5, 5)));
        s.undoStack()->push(std::make_shared<CloneElementCommand>(s.scene, stroke, Vector2(), Vector2(0, -9), Vector2(0, 9)));
        s.undoStack()->push(std::make_shared<TransformManipCommand>(s.scene, QList<ElementId>{stroke->elementId()}, 0, Matrix3(), 0.0f));
        // Five entries show that no command was merged with its neighbour or dropped, so all five
        // are still on the stack when the block ends and the scene should go.
        QCOMPARE(s.undoStack()->count(), 5);
    }
    QVERIFY(released.expired());
}

QTEST_MAIN(TestInsertionCommands)
#include "tst_insertioncommands.moc"
