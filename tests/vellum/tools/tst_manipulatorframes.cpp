/*
 * Renders real frames with two manipulators over two strokes and checks that drawing moves the
 * handles but leaves the strokes alone. The handle images are loaded and registered once in
 * initTestCase, after the GL fixture is up, and the manipulators go into the content's manipulator
 * layer. Each zoom is drawn twice, with the editor's control points rebuilt in between, and the
 * strokes are then compared with points saved before the first frame.
 */
#include "../scene/SceneGlFixture.h"
#include "EditingScene.h"

#include "render/RenderBuffer.h"
#include "render/Texture2D.h"
#include "render/TextureRegistry.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Layer.h"
#include "scene/SceneLock.h"
#include "tools/ManipButton.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"
#include "tools/TransformManip.h"

#include <QTest>

using namespace LibVellum;

namespace {

// The handle images as the application registers them at start-up.
const QList<QPair<int, QString>> RegisteredImages{
    {100, QStringLiteral(":/Manip/curve_manip.png")},
    {108, QStringLiteral(":/Manip/moveHandle.png")},
    {109, QStringLiteral(":/Manip/rotateHandle.png")},
    {112, QStringLiteral(":/Manip/scale_cp.png")},
};

} // namespace

class TestManipulatorFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void framesOnlyLayOutTheManipulators();

private:
    SceneGlFixture m_gl;
};

void TestManipulatorFrames::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    for (const auto &[key, path] : RegisteredImages) {
        const auto texture = Texture2D::fromFileHiDpi(path, FilterLinear, WrapClampToEdge);
        QVERIFY(texture && texture->width() > 0);
        TextureRegistry::instance()->registerTexture(texture, key, 0);
    }
}

void TestManipulatorFrames::cleanupTestCase()
{
    m_gl.destroy();
}

void TestManipulatorFrames::framesOnlyLayOutTheManipulators()
{
    EditingScene s;
    s.panel->setRect(QRect(0, 0, 200, 150));
    ToolManager manager(s.context);
    const auto tooth = s.addBox(-30, -10, -10, 20, QStringLiteral("11"));
    const auto other = s.addBox(10, -10, 30, 20, QStringLiteral("21"));
    // The offset keeps scene and local coordinates apart: the box's own points run from x -30 to
    // -10, while in the scene it spans -35 to -15.
    tooth->setPosition({-5, 3});
    const QList<Vector2> toothPoints = tooth->path()->points();
    const QList<Vector2> otherPoints = other->path()->points();

    const auto layer = s.content->manipLayer();
    const auto editor = std::make_shared<StrokeEditManip>(tooth->elementId(), s.context);
    editor->setAcceptButtonShown(true);
    editor->setSymmetryButtonShown(true);
    const auto frame = std::make_shared<TransformManip>(SceneElement::List{other}, &manager);
    frame->setAcceptButtonShown(true);
    {
        // The lock covers the two insertions and is released at the brace, before any frame is
        // rendered.
        const SceneLock lock(s.scene);
        layer->addChild(editor);
        layer->addChild(frame);
    }
    s.context->resize(200, 150);

    for (float zoom : {1.0f, 0.5f, 2.0f, 3.5f, 0.25f}) {
        s.setZoom(zoom);
        for (int i = 0; i < 2; ++i) {
            s.context->render();
            if (i == 0)
                editor->rebuildControlPoints();
        }
        QVERIFY(editor->isInitialized());
        QVERIFY(frame->isInitialized());
        // A frame that pushed a command would leave the user an undo step for an edit they didn't
        // make.
        QCOMPARE(s.undoStack()->count(), 0);
        COMPARE_NEAR(tooth->position(), Vector2(-5, 3));
        QCOMPARE(tooth->path()->points(), toothPoints);
        QCOMPARE(other->path()->points(), otherPoints);

        // Handles keep their size on screen and stand where the zoom puts them.
        QCOMPARE(editor->moveHandle()->scale().x, zoom);
        QCOMPARE(frame->handles().at(0)->scale().x, zoom);
        // In the scene the tooth's middle is at x -25 and its largest y is 20 + 3 = 23. The handle
        // stands 40 times the zoom beyond that, so at zoom 2 its y is 103.
        COMPARE_NEAR(editor->moveHandle()->position(), Vector2(-25, 23 + 40 * zoom));
        // The other box has its middle at x 20 and its smallest y at -10, so at zoom 0.5 the
        // handle's y is -10 - 40 = -50.
        COMPARE_NEAR(frame->handles().at(TransformManip::RotateHandle)->position(),
                     Vector2(20, -10 - 80 * zoom));
        // A vertex handle stays on its point at each zoom: (-10, 20) shifted by the stroke's
        // position (-5, 3).
        COMPARE_NEAR(editor->vertexHandles().at(2)->position(), Vector2(-15, 23));
        QVERIFY(editor->acceptButton()->isActive());
        QVERIFY(frame->acceptButton()->isActive());
    }
    QVERIFY(editor->vertexHandles().at(0)->texture());
    QVERIFY(editor->vertexHandles().at(0)->texture()->width() > 0);
    // 108 is the key the move image was registered under, and the handle must hold the very object
    // the registry returns.
    QCOMPARE(frame->handles().at(TransformManip::MoveHandle)->texture(),
             TextureRegistry::instance()->texture(108, 0));
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

QTEST_MAIN(TestManipulatorFrames)
#include "tst_manipulatorframes.moc"
