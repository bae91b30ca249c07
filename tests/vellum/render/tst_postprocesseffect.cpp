/*
 * Runs chains of post-processing passes on a real GL context and checks which buffer they read and
 * which they fill. The recording effect and the child write to one shared log, in which a map from
 * addresses to labels names the passes and buffers. In a render the children draw into A, the
 * passes alternate between A and B, and the last one lands in the target. Further tests cover the
 * reuse of buffer pairs across sizes, a layer's choice between drawing directly and through the
 * effect, and the pixels that result.
 */
#include "GlTestContext.h"

#include "render/Effect.h"
#include "render/EffectEdgeAlphaFade.h"
#include "render/GraphicsDevice.h"
#include "render/PostProcessEffect.h"
#include "render/RenderBuffer.h"
#include "render/Texture2D.h"
#include "render/VellumResources.h"
#include "scene/ContentLayer.h"
#include "scene/Layer.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QTest>

using namespace LibVellum;

namespace {

// Writes a line per pass: which pass, from which buffer's texture, into which buffer.
class RecordingPostProcessEffect : public PostProcessEffect
{
public:
    // Belongs to the test and has to be set before render(), as drawPass() writes through it
    // unchecked.
    QStringList *log = nullptr;
    // A copy of the test's labels: one added to m_names later is unknown here until the map is
    // assigned again.
    QHash<const void *, QString> names;

protected:
    // Compares at the time of the pass, when the target is already bound and the source buffer has
    // its texture. Anything that is neither A nor B shows as "?" or goes through the labels.
    void drawPass(const std::shared_ptr<Effect> &effect,
                  const std::shared_ptr<Texture2D> &source) override
    {
        // The buffers make their textures when they are first bound.
        const QString from = source == bufferA()->texture() ? QStringLiteral("A")
            : bufferB() && source == bufferB()->texture()   ? QStringLiteral("B")
                                                            : QStringLiteral("?");
        const RenderBuffer *target = GraphicsDevice::instance()->currentRenderTarget();
        const QString into = target == bufferA() ? QStringLiteral("A")
            : target == bufferB()                ? QStringLiteral("B")
                                                 : names.value(target);
        log->append(QStringLiteral("pass %1 from %2 into %3")
                        .arg(names.value(effect.get()), from, into));
        // The real pass still runs, so the state checked after a render is that of the base class.
        PostProcessEffect::drawPass(effect, source);
    }
};

// A child that logs where it draws.
class Child : public SceneElement
{
public:
    QStringList *log = nullptr;
    // A pointer, unlike the copy in the recording effect, so labels entered after init() are seen
    // here too.
    const QHash<const void *, QString> *names = nullptr;

    int elementType() const override { return LayerType; }
    AABB localBounds() const override { return {}; }
    void updateGeometry() override {}
    void render(RenderBuffer *) override
    {
        // Logs the target bound on the device and ignores the argument, so it shows where the
        // drawing would really go.
        log->append(QStringLiteral("child into %1")
                        .arg(names->value(GraphicsDevice::instance()->currentRenderTarget())));
    }
};

// Effects without a class of their own for the blur types.
class Pass : public Effect
{
public:
    explicit Pass(int type) : Effect(type) {}
};

} // namespace

class TestPostProcessEffect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void passesPingPongIntoTheTarget_data();
    void passesPingPongIntoTheTarget();
    void secondPassBringsBufferB();
    void bufferPairsAreKeptPerSize();
    void layerDrawsThroughAnEnabledEffectOnly_data();
    void layerDrawsThroughAnEnabledEffectOnly();
    void passDrawsTheBufferOverTheView();

private:
    // An effect of n passes whose buffers and passes are named for the log.
    std::shared_ptr<RecordingPostProcessEffect> effectOf(int passes);

    GlTestContext m_gl;
    GraphicsDevice *m_device = nullptr;
    std::unique_ptr<RenderBuffer> m_target;
    QStringList m_log;
    // Keyed by address, so an entry means something just as long as its object lives. init()
    // empties the map before each test row, since a new object may get an old address.
    QHash<const void *, QString> m_names;
    std::shared_ptr<Child> m_child;
};

void TestPostProcessEffect::initTestCase()
{
    // The context has to be current before the device, the shared mesh buffers and the target are
    // made on it.
    QVERIFY2(m_gl.create(), m_gl.error());
    initResources();
    m_device = GraphicsDevice::create(false);
    QVERIFY(m_device);
    Meshing::createSharedBuffers(false);
    m_target = RenderBuffer::createTexture(40, 40, FilterNearest);
}

void TestPostProcessEffect::cleanupTestCase()
{
    // Goes backwards through the setup: what lives on the device is released first, then the
    // device, and the context last.
    m_child.reset();
    m_target.reset();
    Meshing::destroySharedBuffers();
    GraphicsDevice::destroy();
    m_gl.doneCurrent();
}

void TestPostProcessEffect::init()
{
    m_log.clear();
    m_names.clear();
    m_names.insert(m_target.get(), QStringLiteral("target"));
    m_child = std::make_shared<Child>();
    m_child->log = &m_log;
    m_child->names = &m_names;
    // Keeps the bindings of the previous row from leaking into this one.
    m_device->resetState();
}

std::shared_ptr<RecordingPostProcessEffect> TestPostProcessEffect::effectOf(int passes)
{
    auto effect = std::make_shared<RecordingPostProcessEffect>();
    effect->log = &m_log;
    QList<std::shared_ptr<Effect>> list;
    for (int i = 0; i < passes; ++i) {
        // Types alternate from horizontal at index 0 to vertical at index 1, and the label of a
        // pass is its index.
        list.append(std::make_shared<Pass>(i % 2 ? Effect::VerticalBlurType
                                                 : Effect::HorizontalBlurType));
        m_names.insert(list.last().get(), QString::number(i));
    }
    // The passes go in first: resize() brings the buffers, and with two or more passes B is
    // expected before the first render.
    effect->setPasses(list);
    effect->resize(Vector2(0, 0), 1.0f, QRect(0, 0, 40, 40));
    // For the children, which see only the bound target.
    m_names.insert(effect->bufferA(), QStringLiteral("A"));
    // Copied last, so that the effect gets the labels of the passes and of A as well.
    effect->names = m_names;
    return effect;
}

void TestPostProcessEffect::passesPingPongIntoTheTarget_data()
{
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("hasB");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no pass: nothing, not even the children") << 0 << false << QStringList();
    QTest::newRow("one pass") << 1 << false
                              << QStringList{QStringLiteral("child into A"),
                                             QStringLiteral("pass 0 from A into target")};
    QTest::newRow("two passes") << 2 << true
                                << QStringList{QStringLiteral("child into A"),
                                               QStringLiteral("pass 0 from A into B"),
                                               QStringLiteral("pass 1 from B into target")};
    // Even passes read A and odd ones read B. The last writes to the target whichever buffer it
    // reads, so pass 2 goes from A into the target and not into B.
    QTest::newRow("three passes") << 3 << true
                                  << QStringList{QStringLiteral("child into A"),
                                                 QStringLiteral("pass 0 from A into B"),
                                                 QStringLiteral("pass 1 from B into A"),
                                                 QStringLiteral("pass 2 from A into target")};
}

void TestPostProcessEffect::passesPingPongIntoTheTarget()
{
    QFETCH(int, passes);
    QFETCH(bool, hasB);
    QFETCH(QStringList, expected);

    const auto effect = effectOf(passes);
    QCOMPARE(effect->bufferB() != nullptr, hasB);
    effect->render({m_child}, m_target.get());
    QCOMPARE(m_log, expected);
    // Without a pass there is no pass state to look at, and last() must not be called on an empty
    // list.
    if (passes > 0) {
        QCOMPARE(m_device->currentRenderTarget(), m_target.get());
        QCOMPARE(effect->passState().viewportWidth, 40);
        QCOMPARE(effect->passState().effect.get(), effect->passes().last().get());
        // The view left after the passes neither scales nor shifts x; elements 0 and 12 hold those
        // in GL's column order.
        QCOMPARE(m_device->viewMatrix().m[0], 1.0f);
        QCOMPARE(m_device->viewMatrix().m[12], 0.0f);
    }
}

void TestPostProcessEffect::secondPassBringsBufferB()
{
    const auto effect = effectOf(1);
    QVERIFY(!effect->bufferB());
    // Changes a copy of the list, which the effect learns of through setPasses() below. There is
    // no second resize(), so B has to come from setPasses() or render() alone.
    QList<std::shared_ptr<Effect>> passes = effect->passes();
    passes.append(std::make_shared<Pass>(Effect::VerticalBlurType));
    m_names.insert(passes.last().get(), QStringLiteral("1"));
    // The effect holds its own copy of the labels, so the new pass has to be handed over.
    effect->names = m_names;
    effect->setPasses(passes);
    effect->render({m_child}, m_target.get());
    QVERIFY(effect->bufferB());
    // B joins the existing pair; no second pair is made for it.
    QCOMPARE(effect->bufferPairCount(), 1);
    QCOMPARE(m_log, (QStringList{QStringLiteral("child into A"),
                                 QStringLiteral("pass 0 from A into B"),
                                 QStringLiteral("pass 1 from B into target")}));
}

void TestPostProcessEffect::bufferPairsAreKeptPerSize()
{
    PostProcessEffect effect;
    effect.setPasses({std::make_shared<Pass>(Effect::HorizontalBlurType),
                      std::make_shared<Pass>(Effect::VerticalBlurType)});
    QVERIFY(!effect.bufferA());
    effect.resize(Vector2(3, 4), 0.5f, QRect(0, 0, 1000, 800));
    RenderBuffer *first = effect.bufferA();
    QVERIFY(first);
    QVERIFY(effect.bufferB());
    QCOMPARE(first->width(), 1000);
    QCOMPARE(effect.passState().cameraPosition, Vector2(3, 4));
    QCOMPARE(effect.passState().zoom, 0.5f);

    // Both ratios round to 1: the pair stays, sizes and all.
    effect.resize(Vector2(), 1.0f, QRect(0, 0, 1100, 900));
    QCOMPARE(effect.bufferA(), first);
    QCOMPARE(effect.bufferPairCount(), 1);
    // The pass state follows the new viewport although the buffers are the old ones.
    QCOMPARE(effect.passState().viewportHeight, 900);

    // Too far from the first size to share its buffers, so a second pair is made and the first is
    // kept.
    effect.resize(Vector2(), 1.0f, QRect(0, 0, 1600, 800));
    QVERIFY(effect.bufferA() != first);
    QCOMPARE(effect.bufferA()->width(), 1600);
    QCOMPARE(effect.bufferPairCount(), 2);

    // Going back finds the first pair again, so switching between two sizes makes no new buffers.
    effect.resize(Vector2(), 1.0f, QRect(0, 0, 1000, 800));
    QCOMPARE(effect.bufferA(), first);
    QCOMPARE(effect.bufferPairCount(), 2);
}

void TestPostProcessEffect::layerDrawsThroughAnEnabledEffectOnly_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("moving");
    QTest::addColumn<QStringList>("expected");
    // Follows from moving alone: a moving view leaves the effect disabled, a resting one enabled.
    // The layer still draws by the flag as it was before, so the change shows from the next render
    // on.
    QTest::addColumn<bool>("enabledAfter");

    const QStringList direct{QStringLiteral("child into target")};
    const QStringList through{QStringLiteral("child into A"),
                              QStringLiteral("pass 0 from A into target")};
    QTest::newRow("enabled, at rest") << true << false << through << true;
    QTest::newRow("enabled, moving") << true << true << through << false;
    QTest::newRow("disabled, at rest") << false << false << direct << true;
    QTest::newRow("disabled, moving") << false << true << direct << false;
}

void TestPostProcessEffect::layerDrawsThroughAnEnabledEffectOnly()
{
    QFETCH(bool, enabled);
    QFETCH(bool, moving);
    QFETCH(QStringList, expected);
    QFETCH(bool, enabledAfter);

    const auto scene = std::make_shared<Scene>();
    const auto content = scene->newContentLayer();
    const auto layer = std::make_shared<Layer>();
    content->addChild(layer);
    layer->addChild(m_child);
    DrawContext context;
    const std::shared_ptr<RenderPanel> panel = context.activeRenderPanel();
    panel->setScene(scene);
    // The log is not cleared after this, so a child drawn here would show up as an extra line in
    // the comparison below.
    scene->draw(&context, panel);
    SceneView view = panel->view();
    if (moving)
        view.setPosition(Vector2(500, 0), true);
    // The view was changed as a local copy and takes effect by being set again.
    panel->setView(view);
    // Makes sure that the layer is connected to the view through scene and context. Otherwise a
    // row could pass without the movement being noticed at all.
    QCOMPARE(layer->scene(), scene.get());
    QCOMPARE(scene->drawContext(), &context);
    QCOMPARE(context.activeRenderPanel()->view().isMoving(), moving);

    const auto effect = effectOf(1);
    effect->setEnabled(enabled);
    layer->setPostProcessEffect(effect);
    // The direct rows draw into whatever is bound, and the child logs just that, so the target has
    // to be bound beforehand.
    m_device->bindRenderTarget(m_target.get());
    layer->render(m_target.get());
    QCOMPARE(m_log, expected);
    QCOMPARE(effect->isEnabled(), enabledAfter);
}

void TestPostProcessEffect::passDrawsTheBufferOverTheView()
{
    // An edge fade of a buffer the child left opaque red: the middle of the target turns red.
    PostProcessEffect effect;
    effect.setPasses({std::make_shared<EffectEdgeAlphaFade>()});
    effect.resize(Vector2(20, 20), 1.0f, QRect(0, 0, 40, 40));
    // Maps 0 to 40 onto the 40 pixels of the target, one unit per pixel, with the camera above in
    // the middle at (20, 20).
    Matrix4 projection;
    Matrix4::ortho(0, 40, 0, 40, -1, 1, projection);
    m_device->setProjectionMatrix(projection);

    // Overrides the logging render(), so the log pointers it inherits may stay null.
    class Filler : public Child
    {
    public:
        void render(RenderBuffer *) override
        {
            GraphicsDevice *device = GraphicsDevice::instance();
            device->setClearColor(Color4ub(255, 0, 0, 255));
            device->clearWithFlags(GL_COLOR_BUFFER_BIT);
        }
    };
    const auto filler = std::make_shared<Filler>();
    m_device->bindRenderTarget(m_target.get());
    // Wipes the target first, so that red found in it can only come from the pass.
    m_device->setClearColor(Color4ub::NoColor);
    m_device->clear();
    effect.render({filler}, m_target.get());
    QCOMPARE(m_device->currentRenderTarget(), m_target.get());
    std::vector<quint8> pixels(40 * 40 * 4);
    m_device->readPixels(GL_RGBA, pixels.data());
    // Pixel (20, 20) of a row-wise image with four bytes per pixel: (20 x 40 + 20) x 4 = byte
    // 3280.
    const quint8 *middle = &pixels[(20 * 40 + 20) * 4];
    // Red and alpha get some leeway because the fade may weaken them; green has no source and must
    // be exactly 0.
    QVERIFY2(middle[0] > 200 && middle[1] == 0 && middle[3] > 0,
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                            .arg(middle[0]).arg(middle[1]).arg(middle[2]).arg(middle[3])));
}

// An OpenGL context needs a GUI application, which this macro creates.
QTEST_MAIN(TestPostProcessEffect)
#include "tst_postprocesseffect.moc"
