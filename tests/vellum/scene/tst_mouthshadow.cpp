/*
 * Checks the mouth shadow, a stroke that follows one run of a mask layer's outline, from the plain
 * path data up to the pixels it draws. ShadowScene wires up a scene whose content layer has a mask
 * layer, gives the mask a closed outline and puts a shadow under it; the tests then call rebuild()
 * themselves or let a whole scene frame trigger it. The one GL fixture is shared by all the tests:
 * it is created once, begun again ahead of each test and checked for GL errors after it. The
 * render test needs the order rebuild, prepareResources, render, since the mesh must exist before
 * anything can be drawn.
 */
#include "RecordingElement.h"
#include "SceneGlFixture.h"
#include "VectorCompare.h"

#include "scene/ContentLayer.h"
#include "scene/MaskLayer.h"
#include "scene/MeshingStroke.h"
#include "scene/MouthShadow.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// Replaces the whole content of the path. The closed flag is set explicitly at the end because
// clear() empties the points but leaves that flag as it was.
void assignPoints(Path &path, const QList<Vector2> &points, bool closed)
{
    path.clear();
    for (const Vector2 &point : points)
        path.append(point);
    path.setClosed(closed);
}

// A scene whose content layer has a mask layer with the outline and a shadow in it.
struct ShadowScene
{
    // The members hold shared pointers, so a test can reach the scene, both layers and the shadow
    // directly and they stay alive while the fixture object does.
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::shared_ptr<ContentLayer> content;
    std::shared_ptr<MaskLayer> mask;
    std::shared_ptr<MouthShadow> shadow = std::make_shared<MouthShadow>();

    explicit ShadowScene(const QList<Vector2> &outline)
    {
        content = scene->newContentLayer();
        mask = content->maskLayer();
        Path path;
        assignPoints(path, outline, true);
        mask->setMaskPath(path);
        // The search by mouthShadow() in the mask layer is tested with a shadow carrying this key,
        // so the fixture's shadow gets the same one before it joins the tree.
        shadow->setKey(MouthShadowKey);
        mask->addChild(shadow);
    }
};

// Drawn pixels in the columns first..last.
int litPixels(const SceneGlFixture &gl, int first = 0, int last = SceneGlFixture::Size - 1)
{
    // Both column limits are inclusive and the rows are always scanned in full. A pixel counts as
    // lit when it differs from Color4ub::NoColor in any way, so the result says where something
    // was drawn but not in which colour.
    int lit = 0;
    for (int y = 0; y < SceneGlFixture::Size; ++y) {
        for (int x = first; x <= last; ++x)
            lit += gl.pixel(x, y) == Color4ub::NoColor ? 0 : 1;
    }
    return lit;
}

} // namespace

class TestMouthShadow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: the first four run around the tests, and a slot ending in
    // _data fills the table for the test of the same name, which then runs once per row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void maskLayerSetMaskPathAnnounces();
    void maskSpriteAndMouthShadowSearchTheSubtree();
    void startsWithItsDefaults();
    void rebuildFollowsOneLipLine_data();
    void rebuildFollowsOneLipLine();
    void setOpacity_data();
    void setOpacity();
    void setSizeScalesTheRadiusByTheExtent();
    void shadowInTheContentLayerMovesOutDuringAFrame_data();
    void shadowInTheContentLayerMovesOutDuringAFrame();
    void emptyShadowRebuildsAndTakesItsDepthInAFrame();
    void drawsOnlyOverAnActivePrimaryPhoto();

private:
    SceneGlFixture m_gl;
};

void TestMouthShadow::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so none of them runs without a
    // working GL context.
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestMouthShadow::cleanupTestCase()
{
    m_gl.destroy();
}

void TestMouthShadow::init()
{
    m_gl.begin();
}

void TestMouthShadow::cleanup()
{
    // Reading the GL error after each test, and after each data row, pins an error on the test
    // that raised it and not on a later one.
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

void TestMouthShadow::maskLayerSetMaskPathAnnounces()
{
    auto mask = std::make_shared<MaskLayer>();
    QCOMPARE(mask->elementType(), 26);
    QVERIFY(mask->maskPath().isEmpty());
    QSignalSpy updated(mask.get(), &MaskLayer::maskPathUpdated);
    // The old revision is kept only to show that it changes. Its new value is not fixed, so the
    // layer is free to bump it more than once.
    const quint32 revision = mask->maskPath().revision();
    Path path;
    assignPoints(path, {Vector2(1.0f, 2.0f), Vector2(3.0f, 4.0f), Vector2(5.0f, 1.0f)}, true);
    mask->setMaskPath(path);
    QCOMPARE(updated.count(), 1);
    QVERIFY(mask->isModified());
    QCOMPARE(mask->maskPath().pointCount(), 3);
    QVERIFY(mask->maskPath().isClosed());
    QVERIFY(mask->maskPath().revision() != revision);
}

void TestMouthShadow::maskSpriteAndMouthShadowSearchTheSubtree()
{
    auto mask = std::make_shared<MaskLayer>();
    QVERIFY(!mask->maskSprite());
    QVERIFY(!mask->mouthShadow());

    // Key 17 held by a plain layer answers nothing; a sprite deeper down is found.
    auto group = std::make_shared<Layer>();
    mask->addChild(group);
    auto impostor = std::make_shared<Layer>();
    impostor->setKey(LipMaskSpriteKey);
    group->addChild(impostor);
    QVERIFY(!mask->maskSprite());

    // The impostor is taken out first, leaving the sprite as the only holder of LipMaskSpriteKey.
    // Sprite and shadow both sit one level below a plain group, so a search of direct children
    // alone would fail.
    group->removeChild(impostor);
    auto sprite = std::make_shared<Sprite>();
    sprite->setKey(LipMaskSpriteKey);
    group->addChild(sprite);
    auto shadow = std::make_shared<MouthShadow>();
    shadow->setKey(MouthShadowKey);
    group->addChild(shadow);
    QCOMPARE(mask->maskSprite(), sprite);
    QCOMPARE(mask->mouthShadow(), shadow);
}

void TestMouthShadow::startsWithItsDefaults()
{
    MouthShadow shadow;
    QCOMPARE(shadow.elementType(), 18);
    QVERIFY(!shadow.isSelectable());
    QVERIFY(shadow.tracksModifications());
    QCOMPARE(shadow.opacity(), 0.3f);
    QCOMPARE(shadow.size(), 0.2f);
    // The channels fit 127 times the opacity, and the alpha 255 times, with the fraction dropped:
    // 0.3 gives 38.1 and 76.5, hence 38 and 76.
    QCOMPARE(shadow.brushColor(), Color4ub(38, 38, 38, 76));
    QCOMPARE(shadow.renderMode(), 1);
    QCOMPARE(shadow.sizeMode(), 0);
    QCOMPARE(shadow.meshing()->meshingType(), 2);
    QVERIFY(!shadow.maskBounds().valid);
}

void TestMouthShadow::rebuildFollowsOneLipLine_data()
{
    QTest::addColumn<QList<Vector2>>("outline");
    QTest::addColumn<QList<Vector2>>("expected");

    // The expected line starts at the leftmost point and walks forward through the outline,
    // wrapping at the end, up to the rightmost one. In the square x = 0 occurs at indices 0 and 3
    // and x = 10 at 1 and 2; the later ones win, so the walk is 3, 0, 1, 2.
    QTest::newRow("square: later points win ties")
        << QList<Vector2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}
        << QList<Vector2>{{0, 10}, {0, 0}, {10, 0}, {10, 10}};
    QTest::newRow("rightmost point first")
        << QList<Vector2>{{10, 5}, {5, 0}, {0, 5}, {5, 10}}
        << QList<Vector2>{{0, 5}, {5, 10}, {10, 5}};
    QTest::newRow("leftmost and rightmost the same point")
        << QList<Vector2>{{3, 0}, {3, 5}} << QList<Vector2>{{3, 5}};
    QTest::newRow("one point stays empty") << QList<Vector2>{{3, 0}} << QList<Vector2>{};
}

void TestMouthShadow::rebuildFollowsOneLipLine()
{
    QFETCH(QList<Vector2>, outline);
    QFETCH(QList<Vector2>, expected);

    ShadowScene s(outline);
    // This stale point must be gone after the rebuild. In the one-point row it also shows that the
    // old line is cleared even when no new one can be made.
    s.shadow->path()->append(Vector2(99.0f, 99.0f));
    // Cleared here so that the later isModified() check can only be answered by rebuild().
    s.shadow->clearModified();
    s.shadow->rebuild();

    const Path &path = *s.shadow->path();
    QCOMPARE(QList<Vector2>(path.points().begin(), path.points().end()), expected);
    if (expected.isEmpty()) {
        QVERIFY(!s.shadow->maskBounds().valid);
        return;
    }
    QVERIFY(!path.isClosed());
    QVERIFY(s.shadow->isModified());
    // The bounds kept are those of the whole outline, not of the lip line. In the row with the
    // rightmost point first the outline is centred on (5, 5), while the line through (0, 5), (5,
    // 10), (10, 5) would give (5, 7.5).
    QCOMPARE(s.shadow->maskBounds().center, s.mask->maskPath().boundingBox().center);
    QCOMPARE(s.shadow->maskBounds().offset, s.mask->maskPath().boundingBox().offset);
}

void TestMouthShadow::setOpacity_data()
{
    QTest::addColumn<float>("opacity");
    QTest::addColumn<float>("expectedOpacity");
    QTest::addColumn<Color4ub>("colour");
    QTest::newRow("half") << 0.5f << 0.5f << Color4ub(63, 63, 63, 127);
    QTest::newRow("full") << 1.0f << 1.0f << Color4ub(127, 127, 127, 255);
    // The shadow starts at 0.3, and a step of 0.0009 is too small to be taken: both the opacity
    // and the colour keep their old values.
    QTest::newRow("under the threshold") << 0.3009f << 0.3f << Color4ub(38, 38, 38, 76);
}

void TestMouthShadow::setOpacity()
{
    QFETCH(float, opacity);
    QFETCH(float, expectedOpacity);
    QFETCH(Color4ub, colour);
    MouthShadow shadow;
    shadow.setOpacity(opacity);
    QCOMPARE(shadow.opacity(), expectedOpacity);
    QCOMPARE(shadow.brushColor(), colour);
}

void TestMouthShadow::setSizeScalesTheRadiusByTheExtent()
{
    ShadowScene s({Vector2(0.0f, 0.0f), Vector2(30.0f, 0.0f), Vector2(30.0f, 40.0f),
                   Vector2(0.0f, 40.0f)});
    // Before the shadow follows an outline it has no extent, and keeps the stroke's radius.
    QCOMPARE(s.shadow->brushRadius(), 1.0f);
    s.shadow->setSize(0.3f);
    QCOMPARE(s.shadow->brushRadius(), 1.0f);
    // The default size is put back so that the radius expected after the rebuild comes from 0.2:
    // 0.2 x 25 = 5.
    s.shadow->setSize(0.2f);

    // The lip line (0, 40), (0, 0), (30, 0), (30, 40) spans 30 x 40: half-diagonal 25.
    s.shadow->rebuild();
    s.shadow->prepareResources(nullptr);
    const float extent = s.shadow->localBounds().offset.length();
    QCOMPARE(extent, 25.0f);
    QCOMPARE(s.shadow->brushRadius(), 5.0f);

    // Setting the size it already has must leave the radius alone. The next call, with 0.5, scales
    // it to 0.5 x 25 = 12.5.
    s.shadow->setSize(0.2f);
    QCOMPARE(s.shadow->brushRadius(), 5.0f);
    s.shadow->setSize(0.5f);
    QCOMPARE(s.shadow->size(), 0.5f);
    QCOMPARE(s.shadow->brushRadius(), 0.5f * extent);
}

void TestMouthShadow::shadowInTheContentLayerMovesOutDuringAFrame_data()
{
    QTest::addColumn<bool>("modifiedBefore");
    QTest::newRow("saved design") << false;
    QTest::newRow("unsaved design") << true;
}

void TestMouthShadow::shadowInTheContentLayerMovesOutDuringAFrame()
{
    QFETCH(bool, modifiedBefore);

    ShadowScene s({Vector2(0.0f, 0.0f), Vector2(10.0f, 0.0f), Vector2(5.0f, 8.0f)});
    SceneTest::Recorder recorder;
    auto before = std::make_shared<SceneTest::RecordingElement>(&recorder, QStringLiteral("before"));
    auto after = std::make_shared<SceneTest::RecordingElement>(&recorder, QStringLiteral("after"));
    // The test keeps its own pointer to the stray shadow, so the object outlives its removal from
    // the layer and its parent can still be checked.
    auto stray = std::make_shared<MouthShadow>();
    s.content->addChild(before);
    s.content->addChild(stray);
    s.content->addChild(after);
    s.content->clearModified();
    // The flag is set only after the children are in place and the layer has been cleared, because
    // the setup itself may mark the layer. Moving the stray out must then keep either state: a
    // saved design must not look edited, nor an edited one saved.
    if (modifiedBefore)
        s.content->markModified();
    QCOMPARE(s.content->isModified(), modifiedBefore);

    DrawContext context;
    auto panel = std::make_shared<RenderPanel>();
    panel->setScene(s.scene);
    s.scene->draw(&context, panel);

    QVERIFY(!s.content->children().contains(stray));
    QVERIFY(!stray->parent());
    QCOMPARE(s.content->isModified(), modifiedBefore);
    // The stray sits between the two recorders. If its removal during the frame upset the walk
    // over the children, "after" would be skipped or updated twice.
    QCOMPARE(recorder.eventsOf(QStringLiteral("update")),
             (QStringList{QStringLiteral("update before"), QStringLiteral("update after")}));
}

void TestMouthShadow::emptyShadowRebuildsAndTakesItsDepthInAFrame()
{
    ShadowScene s({Vector2(0.0f, 0.0f), Vector2(10.0f, 0.0f), Vector2(5.0f, 8.0f)});
    QVERIFY(s.shadow->path()->isEmpty());
    DrawContext context;
    auto panel = std::make_shared<RenderPanel>();
    panel->setScene(s.scene);
    s.scene->draw(&context, panel);
    // The leftmost point is index 0 and the rightmost index 1, so the line is just (0, 0), (10,
    // 0), and the third outline point is left out.
    QCOMPARE(s.shadow->path()->pointCount(), 2);
    QCOMPARE(s.shadow->depth(), 0.005f);
    QVERIFY(s.shadow->maskBounds().valid);
    QVERIFY(s.shadow->meshing()->hasGeometry());
}

void TestMouthShadow::drawsOnlyOverAnActivePrimaryPhoto()
{
    ShadowScene s({Vector2(8.0f, 20.0f), Vector2(56.0f, 20.0f), Vector2(56.0f, 44.0f),
                   Vector2(8.0f, 44.0f)});
    s.shadow->setSizeMode(0);
    s.shadow->rebuild();
    s.shadow->setBrushRadius(6.0f);
    s.shadow->setOpacity(1.0f);
    // No scene frame runs in this test, so the transform and the mesh are asked for by hand before
    // render() is called.
    s.shadow->worldTransform();
    s.shadow->prepareResources(nullptr);
    QVERIFY(s.shadow->meshing()->hasGeometry());

    s.shadow->render(nullptr);
    QCOMPARE(litPixels(m_gl), 0);

    auto photo = std::make_shared<Sprite>();
    s.content->setPrimaryPhoto(photo);
    // Having a primary photo is not enough: while it is inactive the shadow still draws nothing.
    // The two empty renders also mean that the pixels counted later come from the last one.
    photo->setActive(false, false);
    s.shadow->render(nullptr);
    QCOMPARE(litPixels(m_gl), 0);

    photo->setActive(true, false);
    s.shadow->render(nullptr);
    // The lip line runs down the left side, along the bottom and up the right side: the draw
    // covers every segment, the last one included.
    QVERIFY(litPixels(m_gl, 0, 16) > 0);
    // Columns 24 to 40 lie farther than the radius of 6 from both upright sides, at x = 8 and x =
    // 56, so only the bottom segment can light them.
    QVERIFY(litPixels(m_gl, 24, 40) > 0);
    QVERIFY(litPixels(m_gl, 48, 63) > 0);
    // Drawing must leave the device colour at white, so that the shadow's dark brush colour does
    // not tint what is drawn next.
    QCOMPARE(m_gl.device()->color(), Color4ub::White);
}

// The moc output is included below because the Q_OBJECT class is defined in this .cpp; without it
// the test would not link.
QTEST_MAIN(TestMouthShadow)
#include "tst_mouthshadow.moc"
