/*
 * Checks a magnifying sprite that draws the scene a second time through its own camera, using real
 * frames in a GL context. A probe element in the scene logs each update it gets, and the zoom in
 * the log tells the two passes apart: the main camera stands at 2, the loupe's at 1. The GL
 * fixture is created before the first test and destroyed after the last. Other checks cover the
 * defaults, the record of whether a loupe exists, and a loupe that belongs to no scene.
 */
#include "../scene/SceneGlFixture.h"
#include "EditingScene.h"

#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/MagnifierLoupe.h"
#include "tools/RenderPanel.h"

#include <QTest>

using namespace LibVellum;

namespace {

// Writes down every frame step it takes part in: the camera's zoom, whether the loupe was
// showing and whether the magnifier pass was on.
class Probe : public SceneElement
{
public:
    struct Visit
    {
        float zoom;
        bool loupeActive;
        bool magnifierPass;
    };

    int elementType() const override { return 1000; }
    AABB localBounds() const override { return {}; }
    void updateGeometry() override {}
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override
    {
        // A missing panel is logged as zoom 0, which matches neither camera in these tests, and a
        // missing loupe or context is logged as false.
        visits.append({panel ? panel->view().zoom() : 0.0f, loupe && loupe->isActive(),
                       context && context->isMagnifierPass()});
    }

    int visitsAtZoom(float zoom) const
    {
        return int(std::count_if(visits.cbegin(), visits.cend(),
                                 [zoom](const Visit &v) { return v.zoom == zoom; }));
    }

    std::shared_ptr<MagnifierLoupe> loupe;
    QList<Visit> visits;
};

} // namespace

class TestMagnifierLoupe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void setUpAsAViewSprite();
    void existingLoupeKeepsFramesComing();
    void rendersOncePerFrameAtHalfTheMainZoom();
    void loupeOutsideASceneDrawsNothingNew();

private:
    SceneGlFixture m_gl;
};

void TestMagnifierLoupe::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestMagnifierLoupe::cleanupTestCase()
{
    m_gl.destroy();
}

void TestMagnifierLoupe::setUpAsAViewSprite()
{
    const MagnifierLoupe loupe(440, 440, 1.0f, nullptr);
    QCOMPARE(loupe.elementType(), int(MagnifierLoupeType));
    QCOMPARE(loupe.width(), 440);
    QCOMPARE(loupe.drawSpace(), int(DeviceSpace));
    QCOMPARE(loupe.scale(), Vector2(1, -1));
    QVERIFY(!loupe.inheritsParentTransform());
    QVERIFY(!loupe.isSelectable());
    QCOMPARE(loupe.loupeDrawContext()->sampleCount(), 2);
}

void TestMagnifierLoupe::existingLoupeKeepsFramesComing()
{
    QVERIFY(!MagnifierLoupe::anyExists());
    {
        const MagnifierLoupe loupe;
        QCOMPARE(loupe.width(), MagnifierLoupe::DefaultSide);
        QVERIFY(MagnifierLoupe::anyExists());
    }
    // The loupe went out of scope at the brace, so this fails if destroying a loupe leaves it on
    // record.
    QVERIFY(!MagnifierLoupe::anyExists());
}

void TestMagnifierLoupe::rendersOncePerFrameAtHalfTheMainZoom()
{
    EditingScene editing;
    editing.setZoom(2.0f);
    auto probe = std::make_shared<Probe>();
    editing.content->addChild(probe);
    auto loupe = std::make_shared<MagnifierLoupe>(32, 32, 1.0f, nullptr);
    probe->loupe = loupe;
    editing.scene->addElement(loupe);

    // Two moves before one frame must cost a single pass, and that pass uses the later point, (30,
    // 40).
    loupe->setMagnifiedPoint({10, 20});
    loupe->setMagnifiedPoint({30, 40});
    QVERIFY(loupe->isViewOutOfDate());
    m_gl.begin();
    editing.scene->draw(editing.context.get(), editing.panel);

    // One pass through the loupe's camera at the last point, without the loupe in it.
    QCOMPARE(probe->visitsAtZoom(1.0f), 1);
    QCOMPARE(loupe->loupePanel()->view().zoom(), 1.0f);
    QCOMPARE(loupe->loupePanel()->view().position(), Vector2(30, 40));
    for (const Probe::Visit &visit : std::as_const(probe->visits)) {
        // The loupe has to be inactive during its own pass, as its picture would otherwise contain
        // the loupe itself.
        if (visit.zoom == 1.0f) {
            QVERIFY(!visit.loupeActive);
            QVERIFY(visit.magnifierPass);
        } else {
            QVERIFY(!visit.magnifierPass);
        }
    }
    // The elements end the frame laid out for the main camera.
    QCOMPARE(probe->visits.constLast().zoom, 2.0f);
    QVERIFY(loupe->texture());
    QVERIFY(loupe->isActive());
    QVERIFY(!loupe->isViewOutOfDate());
    // Both contexts must drop the pass flag after the frame, and the scene must hold the main
    // context again, or later drawing would be taken for a magnifier pass.
    QVERIFY(!editing.context->isMagnifierPass());
    QVERIFY(!loupe->loupeDrawContext()->isMagnifierPass());
    QCOMPARE(editing.scene->drawContext(), editing.context.get());

    // A frame without a move draws no new picture.
    probe->visits.clear();
    editing.scene->draw(editing.context.get(), editing.panel);
    QCOMPARE(probe->visitsAtZoom(1.0f), 0);
    QCOMPARE(probe->visits.size(), 1);
}

void TestMagnifierLoupe::loupeOutsideASceneDrawsNothingNew()
{
    MagnifierLoupe loupe(32, 32, 1.0f, nullptr);
    loupe.setMagnifiedPoint({1, 2});
    loupe.prepareResources(nullptr);
    // With no scene to draw, preparing resources leaves the view marked out of date and keeps the
    // point, so the pending move is not lost.
    QVERIFY(loupe.isViewOutOfDate());
    QCOMPARE(loupe.magnifiedPoint(), Vector2(1, 2));
}

QTEST_MAIN(TestMagnifierLoupe)
#include "tst_magnifierloupe.moc"
