#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "serialization/SceneSerializer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The scene saver writes NaN and infinity; this RapidJSON's pretty writer takes write flags only
// as the default, so they are set there.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

using namespace LibVellum;

namespace {

constexpr int OutlineCount = 32;
constexpr int OutlinePoints = 200;

// The flags the scene loader parses with, so that the plain parse does the same work.
constexpr unsigned ParseFlags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseNanAndInfFlag;

// 32 closed tooth-like outlines of 200 points in a design layer: no photos, so the figures are
// the file format's and not the tile cache's.
std::shared_ptr<Scene> makeDesign()
{
    auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    scene->setActiveContentLayer(layer);
    const auto design = layer->designLayers().first();
    for (int s = 0; s < OutlineCount; ++s) {
        auto stroke = std::make_shared<Stroke>();
        for (int i = 0; i < OutlinePoints; ++i) {
            const float a = 6.2831853f * float(i) / float(OutlinePoints);
            stroke->path()->append(Vector2(100.0f * float(s) + 40.0f * std::cos(a), 60.0f * std::sin(a)));
        }
        stroke->path()->setClosed(true);
        design->addChild(stroke);
    }
    return scene;
}

std::string saved(const std::shared_ptr<Scene> &scene, bool binary)
{
    const SceneLock lock(scene);
    std::ostringstream out;
    const bool ok = binary ? SceneSerializer::saveSceneBinary(scene, out) : SceneSerializer::saveSceneJson(scene, out);
    if (!ok)
        std::abort();
    return std::move(out).str();
}

std::shared_ptr<Scene> loaded(const std::string &bytes, bool binary)
{
    std::istringstream in(bytes);
    auto scene = binary ? SceneSerializer::loadSceneBinary(in) : SceneSerializer::loadSceneJson(in);
    if (!scene)
        std::abort();
    return scene;
}

struct Files
{
    std::shared_ptr<Scene> scene = makeDesign();
    std::string json = saved(scene, false);
    std::string binary = saved(scene, true);
};

const Files &files()
{
    static const Files instance;
    return instance;
}

// Rewrites a parsed document the way the scene saver writes: pretty, four spaces.
std::string prettyRewrite(const rapidjson::Document &document)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void loadJson(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded(files().json, false));
}

void loadBinary(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded(files().binary, true));
}

void parsePlainJson(benchmark::State &state)
{
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<ParseFlags>(files().json.data(), files().json.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
}

void saveJson(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(saved(files().scene, false));
}

void saveBinary(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(saved(files().scene, true));
}

void writePlainJson(benchmark::State &state)
{
    rapidjson::Document document;
    document.Parse<ParseFlags>(files().json.data(), files().json.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(prettyRewrite(document));
}

BENCHMARK(loadJson)->Unit(benchmark::kMillisecond);
BENCHMARK(loadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(parsePlainJson)->Unit(benchmark::kMillisecond);
BENCHMARK(saveJson)->Unit(benchmark::kMillisecond);
BENCHMARK(saveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(writePlainJson)->Unit(benchmark::kMillisecond);

// Mean seconds of one call, over at least half a second of calls.
double secondsPerCall(const std::function<void()> &call)
{
    using Clock = std::chrono::steady_clock;
    call();
    int calls = 0;
    const auto start = Clock::now();
    double elapsed = 0.0;
    do {
        call();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.5);
    return elapsed / calls;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Files &f = files();
    rapidjson::Document document;
    document.Parse<ParseFlags>(f.json.data(), f.json.size());
    const double jsonLoad = secondsPerCall([&] { loaded(f.json, false); });
    const double binaryLoad = secondsPerCall([&] { loaded(f.binary, true); });
    const double plainParse = secondsPerCall([&] {
        rapidjson::Document d;
        d.Parse<ParseFlags>(f.json.data(), f.json.size());
    });
    const double jsonSave = secondsPerCall([&] { saved(f.scene, false); });
    const double binarySave = secondsPerCall([&] { saved(f.scene, true); });
    const double plainWrite = secondsPerCall([&] { prettyRewrite(document); });

    std::printf("\n%d closed outlines of %d points\n", OutlineCount, OutlinePoints);
    std::printf("JSON file   %zu bytes\nbinary file %zu bytes (%.4f of JSON)\n", f.json.size(), f.binary.size(),
                double(f.binary.size()) / double(f.json.size()));
    std::printf("JSON load / plain RapidJSON parse   %.2f\n", jsonLoad / plainParse);
    std::printf("JSON save / plain RapidJSON rewrite %.2f\n", jsonSave / plainWrite);
    std::printf("binary load / JSON load             %.4f\n", binaryLoad / jsonLoad);
    std::printf("binary save / JSON save             %.4f\n", binarySave / jsonSave);
    return 0;
}
