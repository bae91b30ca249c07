#include "scene/Path.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A closed tooth-like outline of n points on an ellipse.
std::shared_ptr<LibVellum::Path> outline(int n)
{
    auto path = std::make_shared<LibVellum::Path>();
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * float(i) / float(n);
        path->append(Vector2(40.0f * std::cos(a), 60.0f * std::sin(a)));
    }
    path->setClosed(true);
    return path;
}

// Bounds are asked for on every hit test and draw; after an edit they are recomputed once.
void boundsAfterEdit(benchmark::State &state)
{
    const auto path = outline(int(state.range(0)));
    for (auto _ : state) {
        path->touch();
        benchmark::DoNotOptimize(path->boundingBox());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(boundsAfterEdit)->Arg(16)->Arg(256)->Arg(4096);

void cachedBounds(benchmark::State &state)
{
    const auto path = outline(256);
    for (auto _ : state)
        benchmark::DoNotOptimize(path->boundingBox());
}
BENCHMARK(cachedBounds);

// A template outline is resampled to about 200 points after it is built.
void resampleOutline(benchmark::State &state)
{
    const auto source = outline(int(state.range(0)));
    LibVellum::Path path;
    for (auto _ : state) {
        path.assign(*source);
        path.resample(200);
        benchmark::DoNotOptimize(path.pointCount());
    }
}
BENCHMARK(resampleOutline)->Arg(6)->Arg(12)->Arg(50);

} // namespace

BENCHMARK_MAIN();
