#include "BenchGlEnvironment.h"
#include "HeavyDesign.h"

#include "render/GraphicsDevice.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/Matrix4.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QGuiApplication>
#include <QImage>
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

// The heavy design on a canvas item of 1280 x 800 with its photos fully loaded.
struct Canvas
{
    HeavyDesign design;
    std::shared_ptr<DrawContext> context = std::make_shared<DrawContext>();
    std::shared_ptr<RenderPanel> panel = context->activeRenderPanel();
    std::shared_ptr<Sprite> quad = std::make_shared<Sprite>();

    Canvas()
    {
        if (!design.isValid()) {
            std::fprintf(stderr, "the heavy design could not write or tile its photos\n");
            std::exit(1);
        }
        panel->setScene(design.scene());
        panel->setRect(QRect(0, 0, ItemWidth, ItemHeight));
        context->resize(ItemWidth, ItemHeight);
        SceneView view = panel->view();
        view.setZoom(0.5f, false);
        panel->setView(view);
        for (int i = 0; i < SettleFrames && context->needsRedraw(); ++i)
            frame();
        frame();

        // The reference picture: one texture of the canvas buffer's size.
        const RenderBuffer *canvas = context->canvasBuffer();
        QImage image(canvas->width(), canvas->height(), QImage::Format_RGBA8888);
        image.fill(qRgba(120, 90, 60, 255));
        quad->setTexture(Texture2D::fromPixels(GL_RGBA, image.constBits(), image.width(),
                                               image.height(), FilterLinear, WrapClampToEdge));
        quad->setSize(image.width(), image.height());
        quad->setPosition(Vector2(0.5f * float(image.width()), 0.5f * float(image.height())));
        quad->worldTransform();
    }

    void frame()
    {
        context->render();
        finish();
    }

    // A clear and one textured quad over the whole canvas buffer.
    void referenceFrame()
    {
        RenderBuffer *canvas = context->canvasBuffer();
        GraphicsDevice *device = GraphicsDevice::instance();
        device->resetState();
        device->bindRenderTarget(canvas);
        device->setViewport(0, 0, canvas->width(), canvas->height());
        Matrix4 projection;
        Matrix4::ortho(0.0f, float(canvas->width()), 0.0f, float(canvas->height()), -1.0f, 1.0f,
                       projection);
        device->setProjectionMatrix(projection);
        device->setViewMatrix(Matrix4());
        device->setColor(Color4ub::White);
        device->setClearColor(Color4ub(0, 0, 0, 255));
        device->clear();
        quad->prepareResources(nullptr);
        quad->render(canvas);
        finish();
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
std::unique_ptr<Canvas> theCanvas;

Canvas &canvas()
{
    return *theCanvas;
}

// Runs measured and reference once per iteration, reports the measured time and their ratio.
void compare(benchmark::State &state, const std::function<void()> &measured,
             const std::function<void()> &reference)
{
    double total = 0.0;
    double referenceTotal = 0.0;
    for (auto _ : state) {
        referenceTotal += secondsOf(reference);
        const double seconds = secondsOf(measured);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = referenceTotal > 0.0 ? total / referenceTotal : 0.0;
}

void frameAgainstTexturedQuad(benchmark::State &state)
{
    Canvas &c = canvas();
    c.select(false);
    compare(state, [&c] { c.frame(); }, [&c] { c.referenceFrame(); });
}
BENCHMARK(frameAgainstTexturedQuad)->UseManualTime()->Unit(benchmark::kMillisecond);

void frameWithSelectionAgainstWithout(benchmark::State &state)
{
    Canvas &c = canvas();
    compare(
        state,
        [&c] {
            c.select(true);
            c.frame();
        },
        [&c] {
            c.select(false);
            c.frame();
        });
    c.select(false);
}
BENCHMARK(frameWithSelectionAgainstWithout)->UseManualTime()->Unit(benchmark::kMillisecond);

void pickAtToothAgainstFrame(benchmark::State &state)
{
    Canvas &c = canvas();
    c.select(false);
    DrawContext::ElementList picked;
    const Vector2 point = HeavyDesign::outlineCentre(5);
    compare(state, [&] { c.context->pickAt(point, DrawContext::PickNearest, picked); },
            [&c] { c.frame(); });
    if (picked.empty())
        state.SkipWithError("the pick over a tooth found nothing");
}
BENCHMARK(pickAtToothAgainstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void pickInRectAgainstFrame(benchmark::State &state)
{
    Canvas &c = canvas();
    c.select(false);
    DrawContext::ElementList picked;
    DrawContext::PickRect rect;
    rect.center = Vector2(0.0f, 0.0f);
    rect.halfSize = Vector2(200.0f, 50.0f);
    compare(state, [&] { c.context->pickInRect(rect, picked, {}); }, [&c] { c.frame(); });
    if (picked.empty())
        state.SkipWithError("the rectangle over the teeth found nothing");
}
BENCHMARK(pickInRectAgainstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const BenchGlEnvironment gl("bench_drawcontext");
    if (!gl.isReady())
        return 1;

    theCanvas = std::make_unique<Canvas>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theCanvas.reset();

    return 0;
}
