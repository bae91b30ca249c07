#include "BenchGlEnvironment.h"
#include "BenchTiming.h"
#include "HeavyDesign.h"

#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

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

// A canvas item of 1280 x 800 showing a scene at zoom 0.5, its photo tiles loaded.
struct Canvas
{
    std::shared_ptr<DrawContext> context = std::make_shared<DrawContext>();
    std::shared_ptr<RenderPanel> panel = context->activeRenderPanel();

    explicit Canvas(const std::shared_ptr<Scene> &scene)
    {
        panel->setScene(scene);
        panel->setRect(QRect(0, 0, ItemWidth, ItemHeight));
        context->resize(ItemWidth, ItemHeight);
        SceneView view = panel->view();
        view.setZoom(0.5f, false);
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
std::shared_ptr<Scene> photoOnlyScene(const QString &photoPath)
{
    auto scene = std::make_shared<Scene>();
    const SceneLock lock(scene);
    const auto layer = scene->newContentLayer();
    layer->setTag(0);
    scene->setActiveContentLayer(layer);
    auto photo = std::make_shared<Sprite>();
    photo->setSize(HeavyDesign::PhotoWidth, HeavyDesign::PhotoHeight);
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

// Made in main() while the graphics device exists, released before it goes.
std::unique_ptr<Canvases> theCanvases;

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

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const BenchGlEnvironment gl("bench_drawcontext");
    if (!gl.isReady())
        return 1;

    theCanvases = std::make_unique<Canvases>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theCanvases.reset();

    return 0;
}
