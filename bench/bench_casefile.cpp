#include "BenchFutures.h"
#include "BenchGlEnvironment.h"
#include "BenchTiming.h"

#include "render/LibraryGlobals.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SynchronizingScene.h"
#include "serialization/SceneSerializer.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseFile.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include "SceneDesign.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

using namespace LibVellum;

namespace {

using benchfutures::resultOf;

constexpr int Teeth = 32;
constexpr int ToothPoints = 200;
constexpr double FrameMilliseconds = 16.0;
// Fill textures are stored relative to this root; no file under it is read.
const QString DataRoot = QStringLiteral("/bench-data-root");

using benchtiming::Clock;
using benchtiming::secondsSince;

// The processor time of all the process's threads, in seconds: the work an open does on the
// pools and on this thread, without the waits at its hand-offs.
double processorSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + 1e-9 * double(time.tv_nsec);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A case bundle written once through the local provider: the case information with the four
// photo slots and one variation whose scene is the scene-file design grown to 32 teeth of 200
// points, each with its fill.
class Bundle
{
public:
    Bundle()
        : m_path(m_root.path() + u'/' + m_caseId.toString() + u'/')
    {
        // Without the folder the bundle's path would start at the file system's root.
        if (!m_root.isValid()) {
            std::fprintf(stderr, "no temporary folder for the case bundle\n");
            std::exit(1);
        }
        SceneDesign::Options options;
        options.teeth = Teeth;
        options.pointsPerTooth = ToothPoints;
        options.dataRoot = DataRoot;

        GMCaseFile writer(m_caseId);
        writer.setDataProvider(std::make_shared<GMLocalFileCaseDataProvider>(m_path));
        writer.createDefaultPhotos();
        writer.setFirstName(QStringLiteral("Ada"));
        writer.setLastName(QStringLiteral("Lovelace"));
        writer.setPrimaryConcerns(QStringLiteral("Gaps between the upper incisors"));
        m_sceneId = writer.addScene({SceneDesign::build(options)}, QStringLiteral("Design"));
        writer.setActiveSceneId(m_sceneId);
        if (!resultOf(writer.save(true))) {
            std::fprintf(stderr, "the case bundle could not be written\n");
            std::exit(1);
        }
    }

    QString path() const { return m_path; }
    QUuid caseId() const { return m_caseId; }
    QString sceneId() const { return m_sceneId; }
    QString caseInfoPath() const { return m_path + GMAppConstants::caseInfoFileName; }
    QString scenePath() const { return m_path + m_sceneId + QStringLiteral(".scene"); }

private:
    QTemporaryDir m_root;
    const QUuid m_caseId = QUuid::createUuid();
    const QString m_path;
    QString m_sceneId;
};

// Made in main() while the graphics device exists.
std::unique_ptr<Bundle> theBundle;

// The editor's way in: the case information through the provider, then the active variation's
// scene read, deserialized on the CPU pool and prepared on this thread. Empty on failure.
SynchronizingScene openCase(GMCaseFile &caseFile,
                            const std::shared_ptr<GMAbstractCaseDataProvider> &provider)
{
    if (!resultOf(caseFile.loadCase(provider)))
        return {};
    return resultOf(caseFile.getScene(caseFile.activeSceneId()));
}

std::shared_ptr<GMAbstractCaseDataProvider> bundleProvider()
{
    return std::make_shared<GMLocalFileCaseDataProvider>(theBundle->path());
}

// The tooth outlines of the first content layer's design.
int teethOf(const Scene &scene)
{
    return int(scene.contentLayerAt(0)->designLayers().constFirst()->children().size());
}

// The floor under an open: the two files read and the scene file's bytes loaded where they are,
// on one thread.
std::shared_ptr<Scene> readFiles()
{
    const QByteArray caseInfo = fileBytes(theBundle->caseInfoPath());
    const QByteArray sceneBytes = fileBytes(theBundle->scenePath());
    if (caseInfo.isEmpty())
        return {};
    return SceneSerializer::loadSceneBinary(
        std::string_view(sceneBytes.constData(), std::size_t(sceneBytes.size())));
}

// Both are timed in every iteration, so a busy machine weighs on them alike. The counters are
// medians, the ratios those of the iterations' ratios: a busy machine holds up some iterations by whole milliseconds, the open with its
// hand-offs between threads more often than the read. cpuRatio compares the processor time of
// the two, which the waits at the hand-offs leave out. Each starts with no scene alive: a live
// scene would hand the next load its fill textures from the texture cache. Scenes are released
// outside the timed spans.
void caseOpenAgainstFileRead(benchmark::State &state)
{
    benchtiming::PairedSamples wallClock;
    benchtiming::PairedSamples processor;
    for (auto _ : state) {
        GMCaseFile caseFile(theBundle->caseId());
        const auto provider = bundleProvider();
        double work = processorSeconds();
        auto start = Clock::now();
        SynchronizingScene opened = openCase(caseFile, provider);
        const double seconds = secondsSince(start);
        const double openWork = processorSeconds() - work;
        state.SetIterationTime(seconds);
        if (opened.isEmpty() || opened.scene->contentLayerCount() == 0
            || teethOf(*opened.scene) != Teeth) {
            state.SkipWithError("the case could not be opened whole");
            return;
        }
        const int contentLayers = opened.scene->contentLayerCount();
        opened = {};

        work = processorSeconds();
        start = Clock::now();
        const std::shared_ptr<Scene> read = readFiles();
        wallClock.add(seconds, secondsSince(start));
        processor.add(openWork, processorSeconds() - work);
        if (!read || read->contentLayerCount() != contentLayers || teethOf(*read) != Teeth) {
            state.SkipWithError("the case's files could not be read whole");
            return;
        }
    }
    state.counters["openMs"] = 1e3 * wallClock.measuredMedian();
    state.counters["readMs"] = 1e3 * wallClock.referenceMedian();
    state.counters["ratio"] = wallClock.ratio();
    state.counters["cpuRatio"] = processor.ratio();
}
BENCHMARK(caseOpenAgainstFileRead)->UseManualTime()->Unit(benchmark::kMillisecond);

// The snapshot the editor takes when it hands the design back: synchronous on the GUI thread,
// so it is measured against one frame at 60 Hz.
void setSceneAgainstFrame(benchmark::State &state)
{
    GMCaseFile caseFile(theBundle->caseId());
    const SynchronizingScene scene = openCase(caseFile, bundleProvider());
    if (scene.isEmpty()) {
        state.SkipWithError("the case could not be opened");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool scheduled = caseFile.setScene(scene, theBundle->sceneId());
        const double seconds = secondsSince(start);
        total += seconds;
        state.SetIterationTime(seconds);
        if (!scheduled) {
            state.SkipWithError("setScene refused the design");
            return;
        }
    }
    const double milliseconds = 1e3 * total / double(state.iterations());
    state.counters["ms"] = milliseconds;
    state.counters["ratio"] = milliseconds / FrameMilliseconds;
}
BENCHMARK(setSceneAgainstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Every open logs its steps and every closed case its photo model's end; the figures are the
    // case file's, not the terminal's.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=false\ngmr.warning=false"));
    const BenchGlEnvironment gl("bench_casefile");
    if (!gl.isReady())
        return 1;
    setDataRootPath(DataRoot);
    theBundle = std::make_unique<Bundle>();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nCase of %d teeth of %d points with fills: case information %lld bytes, scene file %lld bytes\n",
                Teeth, ToothPoints, QFile(theBundle->caseInfoPath()).size(),
                QFile(theBundle->scenePath()).size());
    theBundle.reset();
    return 0;
}
