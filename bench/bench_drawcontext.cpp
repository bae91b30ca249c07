#include "BenchGlEnvironment.h"
#include "BenchTiming.h"
#include "DefaultSmileDesign.h"
#include "HeavyDesign.h"

#include "render/MouseInputEvent.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace LibVellum;

namespace {

constexpr int ItemWidth = 1280;
constexpr int ItemHeight = 800;
// Frames a tiled photo may take to load the tiles the camera needs.
constexpr int SettleFrames = 300;

void finish()
{
    QOpenGLContext::currentContext()->functions()->glFinish();
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The design page's canvas in a 1920 x 1080 window, and the zoom that fits a portrait of
// 1800 x 2400 into it.
constexpr QSize PageCanvas(1500, 950);
constexpr float PortraitFitZoom = float(DefaultSmileDesign::PhotoHeight) / 950.0f;

// A canvas item of the given size showing a scene at the given zoom (1280 x 800 at zoom 0.5
// unless told), its photo tiles loaded.
struct Canvas
{
    std::shared_ptr<DrawContext> context = std::make_shared<DrawContext>();
    std::shared_ptr<RenderPanel> panel = context->activeRenderPanel();

    explicit Canvas(const std::shared_ptr<Scene> &scene, QSize size = QSize(ItemWidth, ItemHeight),
                    float zoom = 0.5f)
    {
        panel->setScene(scene);
        panel->setRect(QRect(QPoint(0, 0), size));
        context->resize(size.width(), size.height());
        SceneView view = panel->view();
        view.setZoom(zoom, false);
        panel->setView(view);
        for (int i = 0; i < SettleFrames && context->needsRedraw(); ++i)
            frame();
        frame();
    }

    void frame()
    {
        context->render();
        finish();
    }
};

// A scene of one content layer that holds nothing but a photo.
std::shared_ptr<Scene> photoOnlyScene(const QString &photoPath,
                                      QSize size = QSize(HeavyDesign::PhotoWidth,
                                                         HeavyDesign::PhotoHeight))
{
    auto scene = std::make_shared<Scene>();
    const SceneLock lock(scene);
    const auto layer = scene->newContentLayer();
    layer->setTag(0);
    scene->setActiveContentLayer(layer);
    auto photo = std::make_shared<Sprite>();
    photo->setSize(size.width(), size.height());
    photo->setPhotoTag(0);
    photo->setPhotoSource(photoPath);
    layer->setPrimaryPhoto(photo);
    return scene;
}

// The heavy design on its 12 MP photo, and the same photo alone on a canvas of its own: the
// frame a design can at best come near.
struct Canvases
{
    HeavyDesign design{HeavyDesign::Photos::LargeFrontal};
    Canvas designCanvas{checked(design).scene()};
    Canvas photoCanvas{photoOnlyScene(
        design.content()->primaryPhoto()->tiledTexture()->coordinator()->sourcePath())};

    static const HeavyDesign &checked(const HeavyDesign &design)
    {
        if (!design.isValid()) {
            std::fprintf(stderr, "the heavy design could not write or tile its photo\n");
            std::exit(1);
        }
        return design;
    }

    void select(bool selected)
    {
        const SceneLock lock(design.scene());
        if (selected)
            design.scene()->setSelection({design.outline(5)});
        else
            design.scene()->clearSelection();
    }
};

// A new design's default smile on a portrait photo in the design page's canvas, a central
// selected and held by the pointer as the select tool drags it, and the same photo alone on a
// canvas of its own.
struct SmileDrag
{
    DefaultSmileDesign design;
    Canvas designCanvas{checked(design).scene(), PageCanvas, PortraitFitZoom};
    Canvas photoCanvas{photoOnlyScene(
                           design.content()->primaryPhoto()->tiledTexture()->coordinator()->sourcePath(),
                           QSize(DefaultSmileDesign::PhotoWidth, DefaultSmileDesign::PhotoHeight)),
                       PageCanvas, PortraitFitZoom};
    ToolManager tools{designCanvas.context};
    // On the central's outline, where a press picks it.
    Vector2 pointer = design.tooth(QStringLiteral("11"))->path()->pointAt(0);
    int stepsAway = 0;
    int direction = 1;

    static const DefaultSmileDesign &checked(const DefaultSmileDesign &design)
    {
        if (!design.isValid()) {
            std::fprintf(stderr, "the default smile design could not be made\n");
            std::exit(1);
        }
        return design;
    }

    SmileDrag()
    {
        tools.activateToolAt(ToolManager::SelectRow);
        mouse(MouseInputEvent::Press);
        mouse(MouseInputEvent::Release);
        designCanvas.frame();
        mouse(MouseInputEvent::Press);
        designCanvas.frame();
    }

    ~SmileDrag() { mouse(MouseInputEvent::Release); }

    bool isHoldingATooth() const
    {
        const SceneLock lock(design.scene());
        return design.scene()->selection().size() == 1
            && design.scene()->selection().constFirst() == design.tooth(QStringLiteral("11"));
    }

    // One step of the drag, a pixel and a half on screen, back and forth across 30 steps, and
    // the frame it asks for.
    void dragFrame()
    {
        if (std::abs(stepsAway + direction) > 15)
            direction = -direction;
        stepsAway += direction;
        pointer.x += float(direction) * 1.5f * PortraitFitZoom;
        mouse(MouseInputEvent::Move);
        designCanvas.frame();
    }

    void mouse(int action)
    {
        MouseInputEvent::Record record;
        record.action = action;
        record.button = 1;
        record.position = designCanvas.panel->view().sceneToView(pointer);
        record.drawContext = designCanvas.context;
        tools.processEvent(std::make_shared<MouseInputEvent>(record));
    }
};

// Made in main() while the graphics device exists, released before it goes.
std::unique_ptr<Canvases> theCanvases;
std::unique_ptr<SmileDrag> theSmileDrag;

Canvases &canvases()
{
    return *theCanvases;
}

// Runs measured and reference once per iteration, reports the measured time per frame and the
// median of the iterations' ratios.
void compare(benchmark::State &state, const std::function<void()> &measured,
             const std::function<void()> &reference, int framesPerIteration = 1)
{
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        const double referenceSeconds = secondsOf(reference);
        const double seconds = secondsOf(measured);
        samples.add(seconds, referenceSeconds);
        state.SetIterationTime(seconds / framesPerIteration);
    }
    state.counters["ratio"] = samples.ratio();
}

void designFrameAgainstPhotoOnly(benchmark::State &state)
{
    Canvases &c = canvases();
    c.select(false);
    compare(state, [&c] { c.designCanvas.frame(); }, [&c] { c.photoCanvas.frame(); });
}
BENCHMARK(designFrameAgainstPhotoOnly)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

// A frame right after selecting an outline and one right after clearing the selection, against
// two frames of the design without a change.
void frameAfterSelectionChangeAgainstPlain(benchmark::State &state)
{
    Canvases &c = canvases();
    c.select(false);
    compare(
        state,
        [&c] {
            c.select(true);
            c.designCanvas.frame();
            c.select(false);
            c.designCanvas.frame();
        },
        [&c] {
            c.designCanvas.frame();
            c.designCanvas.frame();
        },
        2);
}
BENCHMARK(frameAfterSelectionChangeAgainstPlain)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

void pickAtToothAgainstFrame(benchmark::State &state)
{
    Canvases &c = canvases();
    c.select(false);
    DrawContext::ElementList picked;
    const Vector2 point = HeavyDesign::outlineCentre(5);
    compare(state, [&] { c.designCanvas.context->pickAt(point, DrawContext::PickNearest, picked); },
            [&c] { c.designCanvas.frame(); });
    if (picked.empty())
        state.SkipWithError("the pick over a tooth found nothing");
}
BENCHMARK(pickAtToothAgainstFrame)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

void pickInRectAgainstFrame(benchmark::State &state)
{
    Canvases &c = canvases();
    c.select(false);
    DrawContext::ElementList picked;
    DrawContext::PickRect rect;
    rect.center = Vector2(0.0f, 0.0f);
    rect.halfSize = Vector2(200.0f, 50.0f);
    compare(state, [&] { c.designCanvas.context->pickInRect(rect, picked, {}); },
            [&c] { c.designCanvas.frame(); });
    if (picked.empty())
        state.SkipWithError("the rectangle over the teeth found nothing");
}
BENCHMARK(pickInRectAgainstFrame)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

// A frame of a tooth drag over the default smile on a portrait photo in the design page's
// canvas, against a frame of the photo alone: frames a second, and the share the photo takes.
void toothDragOverDefaultSmileAgainstPhotoOnly(benchmark::State &state)
{
    SmileDrag &drag = *theSmileDrag;
    if (!drag.isHoldingATooth()) {
        state.SkipWithError("the press did not select the central");
        return;
    }
    const auto central = drag.design.tooth(QStringLiteral("11"));
    const Vector2 start = central->boundingBox().center;
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        const double referenceSeconds = secondsOf([&drag] { drag.photoCanvas.frame(); });
        const double seconds = secondsOf([&drag] { drag.dragFrame(); });
        samples.add(seconds, referenceSeconds);
        state.SetIterationTime(seconds);
    }
    if (central->boundingBox().center == start)
        state.SkipWithError("the drag did not move the central");
    state.counters["ratio"] = samples.ratio();
    state.counters["frames_per_second"] = 1.0 / std::max(samples.measuredMedian(), 1e-9);
    state.counters["photo_ms"] = 1000.0 * samples.referenceMedian();
}
BENCHMARK(toothDragOverDefaultSmileAgainstPhotoOnly)->UseManualTime()->Iterations(4 * benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const BenchGlEnvironment gl("bench_drawcontext");
    if (!gl.isReady())
        return 1;

    theCanvases = std::make_unique<Canvases>();
    theSmileDrag = std::make_unique<SmileDrag>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSmileDrag.reset();
    theCanvases.reset();

    return 0;
}
