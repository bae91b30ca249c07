/*
 * Checks when a panel announces a change of its camera, what a copied panel shares with its
 * source, and which thread a new panel belongs to. The cases start from settledPanel() and take
 * the camera out with view(), change that local value and hand it back with setView(), or drive
 * the panel frame by frame with updateView(). Each signal spy is created after the setup calls,
 * because setView() emits as well and would spoil the counts. The thread case needs the
 * application object that the guiless main creates, both as a reference for the expected thread
 * and to process the deferred deletion.
 */
#include "scene/Scene.h"
#include "tools/RenderPanel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

using namespace LibVellum;

// Test data columns hold their values as QVariant, so the function type has to be known to the
// meta-type system. The macro must stand at global scope, which is why it comes before the unnamed
// namespace and spells the type out.
Q_DECLARE_METATYPE(std::function<void(SceneView &)>)

namespace {

using ViewChange = std::function<void(SceneView &)>;

constexpr float Width = 400.0f;
constexpr float Height = 300.0f;
constexpr float PixelRatio = 2.0f;

// A panel whose camera has a viewport and rests on its target.
std::unique_ptr<RenderPanel> settledPanel()
{
    // The setters run without animation, so position and zoom equal their targets. With 800 x 600
    // device pixels the origin becomes (100 - 0.5 * 400, 50 - 0.5 * 300) = (-100, -100).
    auto panel = std::make_unique<RenderPanel>();
    SceneView view;
    view.setPosition(Vector2(100.0f, 50.0f), false);
    view.setZoom(0.5f, false);
    // The viewport is taken in here, before the panel sees the camera. Otherwise the first
    // updateView() of the "settled" row would report the new viewport and its expected count of 0
    // would fail.
    view.update(Width, Height, PixelRatio);
    panel->setView(view);
    return panel;
}

} // namespace

class TestRenderPanel : public QObject
{
    Q_OBJECT

private slots:
    void setViewAlwaysEmits_data();
    void setViewAlwaysEmits();
    void updateViewEmitsOnlyWhileMoving_data();
    void updateViewEmitsOnlyWhileMoving();
    void copySharesSceneAndOwnsCamera();
    void panelMadeOnWorkerLivesOnGuiThread_data();
    void panelMadeOnWorkerLivesOnGuiThread();
};

void TestRenderPanel::setViewAlwaysEmits_data()
{
    QTest::addColumn<ViewChange>("change");
    QTest::newRow("same view") << ViewChange([](SceneView &) {});
    QTest::newRow("moved view") << ViewChange([](SceneView &view) {
        view.setPosition(Vector2(-20.0f, 7.0f), false);
    });
}

void TestRenderPanel::setViewAlwaysEmits()
{
    QFETCH(ViewChange, change);

    // The "same view" row hands back an unchanged camera and still expects one signal, so
    // setView() must not skip the signal when nothing differs.
    const std::unique_ptr<RenderPanel> panel = settledPanel();
    SceneView view = panel->view();
    change(view);
    QSignalSpy spy(panel.get(), &RenderPanel::viewBoundsChanged);

    panel->setView(view);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(panel->view().position(), view.position());
    QCOMPARE(panel->view().origin(), view.origin());
}

void TestRenderPanel::updateViewEmitsOnlyWhileMoving_data()
{
    QTest::addColumn<ViewChange>("change");
    QTest::addColumn<float>("width");
    QTest::addColumn<int>("minimumFrames");

    QTest::newRow("settled") << ViewChange([](SceneView &) {}) << Width << 0;
    QTest::newRow("viewport resized") << ViewChange([](SceneView &) {}) << Width * 2 << 1;
    // A frame covers 1/15 of the remaining way, so both easings run for well over a hundred
    // frames. The minimum of 10 only has to tell an easing from a single jump.
    QTest::newRow("animated pan") << ViewChange([](SceneView &view) {
        view.translate(Vector2(300.0f, -120.0f), true);
    }) << Width << 10;
    QTest::newRow("animated zoom") << ViewChange([](SceneView &view) {
        view.setZoom(2.0f, true);
    }) << Width << 10;
}

void TestRenderPanel::updateViewEmitsOnlyWhileMoving()
{
    QFETCH(ViewChange, change);
    QFETCH(float, width);
    QFETCH(int, minimumFrames);

    const std::unique_ptr<RenderPanel> panel = settledPanel();
    SceneView view = panel->view();
    change(view);
    panel->setView(view);
    QSignalSpy spy(panel.get(), &RenderPanel::viewBoundsChanged);

    // Every call while the camera eases announces it exactly once; once it has settled no
    // further call does.
    int framesWithSignal = 0;
    int framesAfterSettling = 0;
    // The loop ends after 20 quiet frames. The limit of 2000 stops a camera that never settles,
    // and the check of framesAfterSettling below then fails instead of the test hanging.
    for (int frame = 0; frame < 2000 && framesAfterSettling < 20; ++frame) {
        const int before = int(spy.count());
        panel->updateView(width, Height, PixelRatio);
        const int emitted = int(spy.count()) - before;
        QVERIFY2(emitted <= 1,
                 qPrintable(QStringLiteral("frame %1 emitted %2").arg(frame).arg(emitted)));
        if (emitted == 1) {
            // A signal after a quiet frame fails at once, so the quiet frames counted here are
            // consecutive.
            QVERIFY2(framesAfterSettling == 0,
                     qPrintable(QStringLiteral("frame %1 emitted after a quiet frame").arg(frame)));
            ++framesWithSignal;
        } else {
            ++framesAfterSettling;
        }
    }

    QCOMPARE(framesAfterSettling, 20);
    QVERIFY2(framesWithSignal >= minimumFrames, qPrintable(QString::number(framesWithSignal)));
    // For the settled row the check above would accept any count, since each one is at least 0.
    // This one demands that no frame emitted.
    if (minimumFrames == 0)
        QCOMPARE(framesWithSignal, 0);
    QCOMPARE(panel->view().position(), panel->view().targetPosition());
    QCOMPARE(panel->view().zoom(), panel->view().targetZoom());
    QCOMPARE(panel->view().viewportSize(), Vector2(width * PixelRatio, Height * PixelRatio));
}

void TestRenderPanel::copySharesSceneAndOwnsCamera()
{
    const std::unique_ptr<RenderPanel> original = settledPanel();
    const auto scene = std::make_shared<Scene>();
    original->setScene(scene);
    original->setTag(1);
    original->setRect(QRect(10, 20, 300, 200));
    // Started before the copy is made, so that the checks below can show that the copy takes over
    // a running zoom interaction.
    original->beginZoomInteraction();

    RenderPanel copy(*original);

    QCOMPARE(copy.scene(), scene);
    QCOMPARE(copy.tag(), 1);
    QCOMPARE(copy.rect(), QRect(10, 20, 300, 200));
    QCOMPARE(copy.view().position(), original->view().position());
    QCOMPARE(copy.view().zoom(), original->view().zoom());
    QCOMPARE(copy.view().origin(), original->view().origin());
    QCOMPARE(copy.view().viewportSize(), original->view().viewportSize());
    QVERIFY(copy.view().isZoomInteractionActive());
    QCOMPARE(copy.thread(), original->thread());

    // Moving or zooming one camera leaves the other as it was, and each panel announces only
    // its own changes.
    QSignalSpy originalSpy(original.get(), &RenderPanel::viewBoundsChanged);
    QSignalSpy copySpy(&copy, &RenderPanel::viewBoundsChanged);
    SceneView view = copy.view();
    view.setPosition(Vector2(-500.0f, 80.0f), false);
    copy.setView(view);
    copy.endZoomInteraction();

    // The single signal comes from setView(); endZoomInteraction() must not add a second one.
    QCOMPARE(copySpy.count(), 1);
    QCOMPARE(originalSpy.count(), 0);
    QCOMPARE(original->view().position(), Vector2(100.0f, 50.0f));
    QVERIFY(original->view().isZoomInteractionActive());
    QVERIFY(!copy.view().isZoomInteractionActive());
}

void TestRenderPanel::panelMadeOnWorkerLivesOnGuiThread_data()
{
    QTest::addColumn<bool>("copied");
    QTest::newRow("default constructor") << false;
    QTest::newRow("copy constructor") << true;
}

void TestRenderPanel::panelMadeOnWorkerLivesOnGuiThread()
{
    QFETCH(bool, copied);

    const std::unique_ptr<RenderPanel> source = settledPanel();
    // A raw pointer, because deleteLater() destroys the panel at the end of the test and a smart
    // pointer would delete it again.
    RenderPanel *panel = nullptr;
    const std::unique_ptr<QThread> worker(QThread::create(
        [&] { panel = copied ? new RenderPanel(*source) : new RenderPanel; }));
    worker->start();
    // The worker writes panel through a captured reference. Waiting for the thread to finish is
    // what makes it valid to read the pointer here.
    QVERIFY(worker->wait(10000));
    QVERIFY(panel);
    QCOMPARE(panel->thread(), QCoreApplication::instance()->thread());

    // Only an object of a thread with a running event loop is ever deleted later: a panel left
    // on the finished worker would leak here.
    QSignalSpy destroyed(panel, &QObject::destroyed);
    panel->deleteLater();
    QTRY_COMPARE(destroyed.count(), 1);
}

QTEST_GUILESS_MAIN(TestRenderPanel)
#include "tst_renderpanel.moc"
