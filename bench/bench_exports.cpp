#include "BenchGlEnvironment.h"
#include "BenchTiming.h"
#include "HeavyDesign.h"

#include "render/EventProcessor.h"
#include "render/RenderTask.h"
#include "render/VellumNode.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace LibVellum;

namespace {

const QSize ItemSize(1280, 800);
const QSize ExportSize(2000, 2000);

// The heavy design on a canvas node of 1280 x 800, as the exports see it. Tasks go through the
// node's dispatch, as in a frame pass, without the frame itself.
struct ExportCanvas : EventProcessor
{
    HeavyDesign design;
    std::shared_ptr<DrawContext> context = std::make_shared<DrawContext>();
    VellumNode node;
    QTemporaryDir folder;
    RenderTask finished;

    ExportCanvas()
    {
        if (!design.isValid()) {
            std::fprintf(stderr, "the heavy design could not write or tile its photos\n");
            std::exit(1);
        }
        const std::shared_ptr<RenderPanel> panel = context->activeRenderPanel();
        panel->setScene(design.scene());
        node.initialize(context, ItemSize);
        SceneView view = panel->view();
        view.setZoom(0.5f, false);
        panel->setView(view);
        node.setEventProcessor(this);
        context->render();
    }

    void processInputEvents() override {}
    void renderTaskFinished(const RenderTask &task) override { finished = task; }

    // Answers whether every file of the task was written.
    bool run(const RenderTask &task)
    {
        node.enqueueRenderTask(task);
        node.runNextRenderTask();
        return finished.result();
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

// Made in main() while the graphics device exists, released before it goes.
std::unique_ptr<ExportCanvas> theCanvas;

double secondsOf(const std::function<void()> &work)
{
    const auto start = benchtiming::Clock::now();
    work();
    return benchtiming::secondsSince(start);
}

// Writing what an export wrote with nothing but Qt or a file; one counter gets the ratio, the
// other the reference's own median time.
struct Reference
{
    const char *ratioCounter;
    const char *msCounter;
    std::function<void()> work;
};

// Each export against its references, timed in the same iterations; every counter is the median
// of the iterations' ratios, and exportMs the median export.
void runAgainst(benchmark::State &state, const std::function<void()> &exportWork,
                const QList<Reference> &references)
{
    std::vector<benchtiming::PairedSamples> samples(std::size_t(references.size()));
    for (auto _ : state) {
        const double seconds = secondsOf(exportWork);
        for (int i = 0; i < references.size(); ++i)
            samples[std::size_t(i)].add(seconds, secondsOf(references.at(i).work));
        state.SetIterationTime(seconds);
    }
    for (int i = 0; i < references.size(); ++i) {
        const benchtiming::PairedSamples &pairs = samples[std::size_t(i)];
        state.counters[references.at(i).ratioCounter] = pairs.ratio();
        state.counters[references.at(i).msCounter] = 1e3 * pairs.referenceMedian();
    }
    if (!samples.empty())
        state.counters["exportMs"] = 1e3 * samples.front().measuredMedian();
}

void imageExport(benchmark::State &state, const char *format)
{
    ExportCanvas &canvas = *theCanvas;
    const RenderTask task = canvas.task(RenderTask::Export,
                                        QStringLiteral("export.") + QLatin1String(format),
                                        QLatin1String(format));
    if (!canvas.run(task)) {
        state.SkipWithError("the image export failed");
        return;
    }
    // The same pixels in the layout the export hands to QImage::save, as GL reads them back:
    // a file decodes into another one, which some writers take faster.
    const QImage written = QImage(task.outputPath()).convertToFormat(QImage::Format_RGBA8888);
    const QString copy = canvas.folder.filePath(QStringLiteral("copy.") + QLatin1String(format));
    runAgainst(state, [&] { canvas.run(task); },
               {{"ratio", "saveMs", [&] { written.save(copy, format); }}});
}

void imageExportPng(benchmark::State &state)
{
    imageExport(state, "png");
}
BENCHMARK(imageExportPng)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

void imageExportJpeg(benchmark::State &state)
{
    imageExport(state, "jpg");
}
BENCHMARK(imageExportJpeg)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

void stlExport(benchmark::State &state)
{
    ExportCanvas &canvas = *theCanvas;
    const RenderTask task = canvas.task(RenderTask::Export, QStringLiteral("outlines.stl"),
                                        QStringLiteral("stl"));
    QFile written(task.outputPath());
    if (!canvas.run(task) || !written.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the STL export failed");
        return;
    }
    const QByteArray bytes = written.readAll();
    const QString copy = canvas.folder.filePath(QStringLiteral("copy.stl"));
    // "ratio" writes the same bytes the way the export writes them: beside the target, synced
    // and renamed over it. "ratioPlainWrite" writes them into a plain file in one write, which
    // shows what the atomic replacement itself costs.
    runAgainst(state, [&] { canvas.run(task); },
               {{"ratio", "atomicWriteMs",
                 [&] {
                     QSaveFile file(copy);
                     file.open(QIODevice::WriteOnly);
                     file.write(bytes);
                     file.flush();
                     file.commit();
                 }},
                {"ratioPlainWrite", "plainWriteMs", [&] {
                     QFile file(copy);
                     file.open(QIODevice::WriteOnly);
                     file.write(bytes);
                 }}});
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(stlExport)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

void imageSet(benchmark::State &state)
{
    ExportCanvas &canvas = *theCanvas;
    const RenderTask task = canvas.task(RenderTask::MachineLearningPackage, QStringLiteral("set"),
                                        QStringLiteral("JPG"));
    if (!canvas.run(task)) {
        state.SkipWithError("the image set failed");
        return;
    }
    const QDir set(task.outputPath());
    const QStringList names{QStringLiteral("before.jpg"), QStringLiteral("simulation.jpg"),
                            QStringLiteral("sim_teeth.png"), QStringLiteral("lip_mask.png")};
    // The set saves GL's pixels scaled smoothly, in the layout Qt's scaling gives them; the
    // reference saves the same pixels in that layout.
    const QImage::Format frameFormat = QImage(2, 2, QImage::Format_RGBA8888)
                                           .scaledToHeight(1, Qt::SmoothTransformation)
                                           .format();
    QList<QImage> images;
    for (const QString &name : names)
        images.append(QImage(set.filePath(name)).convertToFormat(frameFormat));
    const QDir copies(canvas.folder.filePath(QStringLiteral("copies")));
    copies.mkpath(QStringLiteral("."));
    runAgainst(state, [&] { canvas.run(task); },
               {{"ratio", "saveMs", [&] {
                     for (int i = 0; i < names.size(); ++i)
                         images.at(i).save(copies.filePath(names.at(i)));
                 }}});
}
// Last: the image set leaves guides, measures and outline colours as its frames need them.
BENCHMARK(imageSet)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const BenchGlEnvironment gl("bench_exports");
    if (!gl.isReady())
        return 1;

    theCanvas = std::make_unique<ExportCanvas>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theCanvas.reset();

    return 0;
}
