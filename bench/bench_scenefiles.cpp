// cereal's JSON archive first: it sets RapidJSON's assertion and its default parse and write
// flags (full precision, NaN and infinity) before any RapidJSON header is read, so the plain
// RapidJSON figures below use the very parser and writer configuration the scene files do.
#include <cereal/archives/json.hpp>

#include "render/LibraryGlobals.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "serialization/SceneSerializer.h"

#include "BenchTiming.h"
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
#include <memory>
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

// Made in main() before anything is timed.
struct Files
{
    std::shared_ptr<Scene> scene = makeDesign();
    std::string json = saved(scene, false);
    std::string binary = saved(scene, true);
};

std::unique_ptr<const Files> theFiles;

// The DOM the scene loader's archive builds: the same bytes through the same stream wrapper.
std::unique_ptr<rapidjson::Document> parsedPlain(const std::string &json)
{
    std::istringstream in(json);
    rapidjson::IStreamWrapper stream(in);
    auto document = std::make_unique<rapidjson::Document>();
    document->ParseStream(stream);
    if (document->HasParseError())
        std::abort();
    return document;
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

// The seconds of one call; what the call made is released after the clock has stopped.
template <typename Work>
double secondsOf(const Work &work)
{
    const auto start = std::chrono::steady_clock::now();
    const auto made = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(made);
    return seconds;
}

// Runs measured and reference once per iteration, so a busy machine weighs on both alike;
// reports the measured time and the median of the iterations' ratios.
template <typename Measured, typename Reference>
void compare(benchmark::State &state, const Measured &measured, const Reference &reference)
{
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        const double seconds = secondsOf(measured);
        samples.add(seconds, secondsOf(reference));
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = samples.ratio();
}

void jsonLoadAgainstPlainParse(benchmark::State &state)
{
    const Files &f = *theFiles;
    compare(state, [&f] { return loaded(f.json, false); }, [&f] { return parsedPlain(f.json); });
}

void jsonSaveAgainstPlainRewrite(benchmark::State &state)
{
    const Files &f = *theFiles;
    const auto document = parsedPlain(f.json);
    compare(state, [&f] { return saved(f.scene, false); }, [&document] { return prettyRewrite(*document); });
}

void binaryLoadAgainstJsonLoad(benchmark::State &state)
{
    const Files &f = *theFiles;
    compare(state, [&f] { return loaded(f.binary, true); }, [&f] { return loaded(f.json, false); });
}

void binarySaveAgainstJsonSave(benchmark::State &state)
{
    const Files &f = *theFiles;
    compare(state, [&f] { return saved(f.scene, true); }, [&f] { return saved(f.scene, false); });
}

// Minimum times count the measured side only: two seconds make a couple of dozen JSON calls, a
// tenth of a second about a hundred binary calls, each paired with a JSON call.
BENCHMARK(jsonLoadAgainstPlainParse)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonSaveAgainstPlainRewrite)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(binaryLoadAgainstJsonLoad)->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMillisecond);
BENCHMARK(binarySaveAgainstJsonSave)->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setDataRootPath(DataRoot);
    benchmark::Initialize(&argc, argv);
    theFiles = std::make_unique<const Files>();
    std::printf("Two content layers, %d teeth of %d points with fills, smile simulation layer, smudge stroke,\n"
                "masked sprite, lip masks with a mouth shadow, guide lines, proportion guide with smile curve,\n"
                "ruler dimensions, proportion caliper, four photo sprites without tiled photos\n",
                Teeth, ToothPoints);
    std::printf("JSON file   %zu bytes\nbinary file %zu bytes (%.4f of JSON)\n\n", theFiles->json.size(),
                theFiles->binary.size(), double(theFiles->binary.size()) / double(theFiles->json.size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theFiles.reset();
    return 0;
}
