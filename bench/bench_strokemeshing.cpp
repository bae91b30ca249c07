/*
 * Measures two jobs on 32 closed outlines against plain memory writes: rebuilding their meshes in
 * the shared vertex buffer, and exporting them through the scene. Each iteration times the real
 * job first and its reference second, and stores the two as a pair. Only the real job's time is
 * reported as the iteration time; the pairs give the "ratio" counter. Main sets up the GL
 * environment before the benchmarks run, and they use it through global state instead of receiving
 * it.
 */
#include "BenchGlEnvironment.h"
#include "BenchTiming.h"
#include "render/BufferObject.h"
#include "render/MemBuffer.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

using namespace LibVellum;

namespace {

constexpr int OutlineCount = 32;
constexpr int OutlinePoints = 200;

// Tooth-like closed outlines of 200 points, side by side, in a design layer of the active
// content layer.
struct Outlines
{
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    QList<std::shared_ptr<Stroke>> strokes;

    // Needs a new content layer to come with at least one design layer, since first() must not be
    // called on an empty list. Each stroke is held by both the scene and the list.
    Outlines()
    {
        const auto layer = scene->newContentLayer();
        scene->setActiveContentLayer(layer);
        const auto design = layer->designLayers().first();
        for (int s = 0; s < OutlineCount; ++s) {
            auto stroke = std::make_shared<Stroke>();
            for (int i = 0; i < OutlinePoints; ++i) {
                const float a = 6.2831853f * float(i) / float(OutlinePoints);
                // Centres lie 100 apart and each outline reaches 40 to either side, so outline 0
                // spans -40 to 40, outline 1 spans 60 to 140, and a gap of 20 remains. The last
                // point stops one step short of the first; closing the path joins them.
                stroke->path()->append(
                    Vector2(100.0f * float(s) + 40.0f * std::cos(a), 60.0f * std::sin(a)));
            }
            stroke->path()->setClosed(true);
            design->addChild(stroke);
            strokes.append(stroke);
        }
    }

    quint32 vertexBytes() const
    {
        quint32 bytes = 0;
        for (const auto &stroke : strokes)
            bytes += stroke->meshing()->vertexBytes();
        return bytes;
    }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rebuilding every outline after an edit, against copying the same bytes into the same mapped
// ranges: what the CPU evaluation of arc lengths costs on top of the upload.
void splineMeshingAgainstCopy(benchmark::State &state)
{
    Meshing::ResetGlobal();
    Outlines outlines;
    // The first build stays outside the clock, and the mesh sizes read below depend on it.
    for (const auto &stroke : outlines.strokes)
        stroke->prepareResources(nullptr);
    BufferObject *vertices = Meshing::sharedVertexBuffer();
    // Sized from the first outline but copied for each one, so all outlines must have equally
    // large meshes; a larger one would make memcpy read past the end.
    std::vector<char> source(outlines.strokes.first()->meshing()->vertexBytes(), 1);

    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto &stroke : outlines.strokes) {
            // Marks the path as edited, so that the next call has a mesh to rebuild.
            stroke->path()->touch();
            stroke->prepareResources(nullptr);
        }
        const double built = secondsSince(start);
        state.SetIterationTime(built);

        start = std::chrono::steady_clock::now();
        for (const auto &stroke : outlines.strokes) {
            const MeshingStroke &mesh = *stroke->meshing();
            // An outline whose range can't be mapped is skipped and adds no copying to the
            // reference time.
            if (void *target = vertices->mapRange(mesh.vertexBase(), mesh.vertexBytes())) {
                std::memcpy(target, source.data(), mesh.vertexBytes());
                vertices->unmap(mesh.vertexBase(), mesh.vertexBytes(), source.data());
            }
        }
        samples.add(built, secondsSince(start));
    }
    state.counters["ratio"] = samples.ratio();
    state.SetBytesProcessed(int64_t(state.iterations()) * outlines.vertexBytes());
}
BENCHMARK(splineMeshingAgainstCopy)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The STL export of the outlines, against writing the same bytes facet by facet.
void stlExportAgainstWrite(benchmark::State &state)
{
    Outlines outlines;
    const auto probe = MemBuffer::createWritable();
    // An untimed export that finds the number of bytes the reference has to write.
    outlines.scene->forActiveContentLayer(*probe, "Created with Glimora");
    const quint32 total = probe->position();
    const std::vector<char> facet(MeshingStroke::StlFacetBytes, 0);

    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        // The inner scope destroys the output before the clock is read, so its release counts in
        // the export's time, as it does in the reference's.
        auto start = std::chrono::steady_clock::now();
        {
            const auto output = MemBuffer::createWritable();
            outlines.scene->forActiveContentLayer(*output, "Created with Glimora");
            benchmark::DoNotOptimize(output->data());
        }
        const double exported = secondsSince(start);
        state.SetIterationTime(exported);

        start = std::chrono::steady_clock::now();
        {
            const auto output = MemBuffer::createWritable();
            // Rounds up to whole facets: a total one byte over ten facets takes eleven writes.
            for (quint32 written = 0; written < total; written += MeshingStroke::StlFacetBytes)
                output->write(facet.data(), MeshingStroke::StlFacetBytes);
            benchmark::DoNotOptimize(output->data());
        }
        samples.add(exported, secondsSince(start));
    }
    state.counters["ratio"] = samples.ratio();
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(stlExportAgainstWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Declared after the application, so it is destroyed first.
    const BenchGlEnvironment gl("bench_strokemeshing");
    if (!gl.isReady())
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    return 0;
}
