/*
 * Measures what a magnifier loupe adds to the cost of drawing one frame. A canvas of generated
 * outlines is drawn off screen twice in each iteration, first plain and then with the loupe in the
 * scene, and the two times are kept as a pair for the ratio. The canvas lives inside the benchmark
 * function, so its buffer is created and released while the GL environment set up in main() still
 * exists.
 */
#include "BenchGlEnvironment.h"
#include "BenchTiming.h"
#include "render/RenderBuffer.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/MagnifierLoupe.h"
#include "tools/RenderPanel.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

using namespace LibVellum;

namespace {

constexpr int OutlineCount = 32;
constexpr int OutlinePoints = 200;
constexpr int CanvasSide = 1024;
const Color4ub Clear(0, 0, 0, 255);

// A canvas of tooth-like outlines drawn through one panel into a buffer of canvas size.
struct Canvas
{
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::shared_ptr<DrawContext> context = std::make_shared<DrawContext>();
    std::shared_ptr<RenderPanel> panel;
    std::unique_ptr<RenderBuffer> target = RenderBuffer::createColorDepth(CanvasSide, CanvasSide);

    Canvas()
    {
        const auto layer = scene->newContentLayer();
        scene->setActiveContentLayer(layer);
        const auto design = layer->designLayers().first();
        // Outlines sit 30 apart and are 24 wide, so neighbours keep a gap of 6: the first spans x
        // from -12 to 12, the second from 18 to 42.
        for (int s = 0; s < OutlineCount; ++s) {
            auto stroke = std::make_shared<Stroke>();
            for (int i = 0; i < OutlinePoints; ++i) {
                const float a = 6.2831853f * float(i) / float(OutlinePoints);
                stroke->path()->append(
                    Vector2(30.0f * float(s) + 12.0f * std::cos(a), 20.0f * std::sin(a)));
            }
            // The last point stops one step short of the first, at 358.2 degrees, so closing the
            // path supplies the final segment.
            stroke->path()->setClosed(true);
            design->addChild(stroke);
        }
        panel = context->activeRenderPanel();
        panel->setScene(scene);
        panel->setRect(QRect(0, 0, CanvasSide, CanvasSide));
        target->create();
    }

    void frame()
    {
        context->renderPanelsInto({0, 0}, 1.0f, target.get(), Clear,
                                  DrawContext::SceneSpaceBit | DrawContext::ViewSpaceBit);
        // GL only queues the draw calls; waiting here puts the GPU's work inside the caller's
        // timed span. A context must be current.
        QOpenGLContext::currentContext()->functions()->glFinish();
    }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A frame while a handle is dragged under the loupe (the magnified point moves every frame),
// against the same frame without the loupe.
void frameWithLoupeAgainstWithout(benchmark::State &state)
{
    Canvas canvas;
    // An untimed frame first, so that one-time setup does not weigh on the first plain sample.
    canvas.frame();
    const auto loupe = std::make_shared<MagnifierLoupe>(440, 440, 1.0f, nullptr);

    benchtiming::PairedSamples samples;
    float step = 0.0f;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        canvas.frame();
        const double plainFrame = secondsSince(start);

        // Adding and moving the loupe stays outside both timed spans; only the drawing that
        // follows is counted.
        canvas.scene->addElement(loupe);
        loupe->setMagnifiedPoint({step, 0});
        step += 1.0f;
        start = std::chrono::steady_clock::now();
        canvas.frame();
        const double loupeFrame = secondsSince(start);
        samples.add(loupeFrame, plainFrame);
        state.SetIterationTime(loupeFrame);
        // Taken out again so that the next iteration's plain frame is drawn without it.
        canvas.scene->removeElement(loupe);
    }
    state.counters["ratio"] = samples.ratio();
}
BENCHMARK(frameWithLoupeAgainstWithout)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const BenchGlEnvironment gl("bench_magnifierloupe");
    if (!gl.isReady())
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    return 0;
}
