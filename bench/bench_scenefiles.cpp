// cereal's JSON archive first: it sets RapidJSON's assertion and its default parse and write
// flags (full precision, NaN and infinity) before any RapidJSON header is read, so the plain
// RapidJSON figures below use the very parser and writer configuration the scene files do.
#include <cereal/archives/json.hpp>

#include "render/LibraryGlobals.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "serialization/SceneSerializer.h"

#include "SceneDesign.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/prettywriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

using namespace LibVellum;

namespace {

static_assert(rapidjson::kParseDefaultFlags == (rapidjson::kParseFullPrecisionFlag | rapidjson::kParseNanAndInfFlag),
              "RapidJSON was included before cereal set its parse flags");
static_assert(rapidjson::kWriteDefaultFlags == rapidjson::kWriteNanAndInfFlag,
              "RapidJSON was included before cereal set its write flags");

constexpr int Teeth = 32;
constexpr int ToothPoints = 200;
// Fill textures are stored relative to this root; no file under it is read.
const QString DataRoot = QStringLiteral("/bench-data-root");

// The design of the scene-file tests grown to 32 teeth of 200 points. Its photo sprites have no
// tiled photos, so the figures are the file format's and not the tile cache's.
std::shared_ptr<Scene> makeDesign()
{
    SceneDesign::Options options;
    options.teeth = Teeth;
    options.pointsPerTooth = ToothPoints;
    options.dataRoot = DataRoot;
    return SceneDesign::build(options);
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

// The DOM the scene loader's archive builds: the same bytes through the same stream wrapper.
void parsePlain(rapidjson::Document &document, const std::string &json)
{
    std::istringstream in(json);
    rapidjson::IStreamWrapper stream(in);
    document.ParseStream(stream);
    if (document.HasParseError())
        std::abort();
}

// Rewrites a parsed document with the scene saver's writer options: pretty, four spaces, up
// to 324 decimal places, into a standard stream.
std::string prettyRewrite(const rapidjson::Document &document)
{
    std::ostringstream out;
    rapidjson::OStreamWrapper stream(out);
    rapidjson::PrettyWriter<rapidjson::OStreamWrapper> writer(stream);
    writer.SetIndent(' ', 4);
    writer.SetMaxDecimalPlaces(324);
    document.Accept(writer);
    return std::move(out).str();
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
        parsePlain(document, files().json);
        benchmark::DoNotOptimize(document.IsObject());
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
    parsePlain(document, files().json);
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
    setDataRootPath(DataRoot);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Files &f = files();
    rapidjson::Document document;
    parsePlain(document, f.json);
    const double jsonLoad = secondsPerCall([&] { loaded(f.json, false); });
    const double binaryLoad = secondsPerCall([&] { loaded(f.binary, true); });
    const double plainParse = secondsPerCall([&] {
        rapidjson::Document d;
        parsePlain(d, f.json);
    });
    const double jsonSave = secondsPerCall([&] { saved(f.scene, false); });
    const double binarySave = secondsPerCall([&] { saved(f.scene, true); });
    const double plainWrite = secondsPerCall([&] { prettyRewrite(document); });

    std::printf("\nTwo content layers, %d teeth of %d points with fills, smile simulation layer, smudge stroke,\n"
                "masked sprite, lip masks with a mouth shadow, guide lines, proportion guide with smile curve,\n"
                "ruler dimensions, proportion caliper, four photo sprites without tiled photos\n",
                Teeth, ToothPoints);
    std::printf("JSON file   %zu bytes\nbinary file %zu bytes (%.4f of JSON)\n", f.json.size(), f.binary.size(),
                double(f.binary.size()) / double(f.json.size()));
    std::printf("JSON load / plain RapidJSON parse   %.2f\n", jsonLoad / plainParse);
    std::printf("JSON save / plain RapidJSON rewrite %.2f\n", jsonSave / plainWrite);
    std::printf("binary load / JSON load             %.4f\n", binaryLoad / jsonLoad);
    std::printf("binary save / JSON save             %.4f\n", binarySave / jsonSave);
    std::printf("JSON load %.3f ms, plain parse %.3f ms, binary load %.3f ms\n", jsonLoad * 1e3, plainParse * 1e3,
                binaryLoad * 1e3);
    std::printf("JSON save %.3f ms, plain rewrite %.3f ms, binary save %.3f ms\n", jsonSave * 1e3, plainWrite * 1e3,
                binarySave * 1e3);
    return 0;
}
