#include "BenchGlEnvironment.h"
#include "render/RenderTask.h"
#include "render/Texture2D.h"
#include "render/VellumNode.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>

using namespace LibVellum;

namespace {

constexpr int OutlineCount = 32;
constexpr int OutlinePoints = 200;
const QSize ItemSize(1280, 800);
const QSize ExportSize(2000, 2000);

// A canvas item's node showing a photo with tooth outlines, as the exports see it.
struct ExportCanvas
{
    std::shared_ptr<DrawContext> context = std::make_shared<DrawContext>();
    VellumNode node;
    QTemporaryDir folder;

    ExportCanvas()
    {
        node.initialize(context, ItemSize);
        const std::shared_ptr<Scene> scene = context->activeRenderPanel()->scene();
        const SceneLock lock(scene);
        const auto layer = scene->activeContentLayer();
        QImage photo(256, 256, QImage::Format_RGBA8888);
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixelColor(x, y, QColor(x, y, (x * y) % 256));
        }
        auto sprite = std::make_shared<Sprite>();
        sprite->setTexture(Texture2D::fromPixels(GL_RGBA, photo.constBits(), photo.width(),
                                                 photo.height(), FilterLinear, WrapClampToEdge));
        sprite->setSize(1200, 800);
        layer->addElement(sprite);
        layer->setPrimaryPhoto(sprite);
        const auto design = layer->designLayers().first();
        for (int s = 0; s < OutlineCount; ++s) {
            auto stroke = std::make_shared<Stroke>();
            for (int i = 0; i < OutlinePoints; ++i) {
                const float a = 6.2831853f * float(i) / float(OutlinePoints);
                stroke->path()->append(Vector2(-480.0f + 30.0f * float(s) + 12.0f * std::cos(a),
                                               20.0f * std::sin(a)));
            }
            stroke->path()->setClosed(true);
            design->addChild(stroke);
        }
        context->render();
    }

    RenderTask task(int type, const QString &name, const QString &format) const
    {
        RenderTask result;
        result.setType(type);
        result.setFormat(format);
        result.setOutputPath(folder.filePath(name));
        result.setOutputSize(QSizeF(ExportSize));
        return result;
    }
};

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each export against writing what it wrote with nothing but Qt or a file.
void runAgainst(benchmark::State &state, const std::function<void()> &exportWork,
                const std::function<void()> &reference)
{
    double exported = 0.0;
    double referenced = 0.0;
    for (auto _ : state) {
        const double seconds = secondsOf(exportWork);
        exported += seconds;
        referenced += secondsOf(reference);
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = referenced > 0.0 ? exported / referenced : 0.0;
}

void imageExport(benchmark::State &state, const char *format)
{
    ExportCanvas canvas;
    RenderTask task = canvas.task(RenderTask::Export, QStringLiteral("export.") + QLatin1String(format),
                                  QLatin1String(format));
    canvas.node.exportImage(task);
    const QImage written(task.outputPath());
    const QString copy = canvas.folder.filePath(QStringLiteral("copy.") + QLatin1String(format));
    runAgainst(state, [&] { canvas.node.exportImage(task); },
               [&] { written.save(copy, format); });
}

void imageExportPng(benchmark::State &state)
{
    imageExport(state, "png");
}
BENCHMARK(imageExportPng)->UseManualTime()->Unit(benchmark::kMillisecond);

void imageExportJpeg(benchmark::State &state)
{
    imageExport(state, "jpg");
}
BENCHMARK(imageExportJpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

void stlExport(benchmark::State &state)
{
    ExportCanvas canvas;
    RenderTask task = canvas.task(RenderTask::Export, QStringLiteral("outlines.stl"),
                                  QStringLiteral("stl"));
    canvas.node.exportStl(task);
    QFile written(task.outputPath());
    written.open(QIODevice::ReadOnly);
    const QByteArray bytes = written.readAll();
    const QString copy = canvas.folder.filePath(QStringLiteral("copy.stl"));
    runAgainst(state, [&] { canvas.node.exportStl(task); },
               [&] {
                   QFile file(copy);
                   file.open(QIODevice::WriteOnly);
                   file.write(bytes);
               });
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(stlExport)->UseManualTime()->Unit(benchmark::kMillisecond);

void imageSet(benchmark::State &state)
{
    ExportCanvas canvas;
    RenderTask task = canvas.task(RenderTask::MachineLearningPackage, QStringLiteral("set"),
                                  QStringLiteral("JPG"));
    canvas.node.exportMlPackage(task);
    const QDir set(task.outputPath());
    const QStringList names{QStringLiteral("before.jpg"), QStringLiteral("simulation.jpg"),
                            QStringLiteral("sim_teeth.png"), QStringLiteral("lip_mask.png")};
    QList<QImage> images;
    for (const QString &name : names)
        images.append(QImage(set.filePath(name)));
    const QDir copies(canvas.folder.filePath(QStringLiteral("copies")));
    copies.mkpath(QStringLiteral("."));
    runAgainst(state, [&] { canvas.node.exportMlPackage(task); },
               [&] {
                   for (int i = 0; i < names.size(); ++i)
                       images.at(i).save(copies.filePath(names.at(i)));
               });
}
BENCHMARK(imageSet)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const BenchGlEnvironment gl("bench_exports");
    if (!gl.isReady())
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    return 0;
}
