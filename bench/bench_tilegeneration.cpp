#include "render/LibraryGlobals.h"
#include "render/TextureCacheCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

// A 24-megapixel camera photo: a smooth gradient with noise, so that the JPEG decoder works about
// as hard as on a real one. Made once, in a temporary data root with its own tile cache.
class Photo
{
public:
    Photo()
    {
        LibVellum::setDataRootPath(m_root.path());
        LibVellum::setCachePath(m_root.filePath(QStringLiteral("cache")));

        constexpr int width = 6000;
        constexpr int height = 4000;
        QImage image(width, height, QImage::Format_RGB32);
        std::minstd_rand random(7);
        std::uniform_int_distribution<int> noise(-24, 24);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int base = 40 + 160 * x / width;
                line[x] = qRgb(qBound(0, base + noise(random), 255), qBound(0, 60 + 120 * y / height + noise(random), 255),
                               qBound(0, 200 - base / 2 + noise(random), 255));
            }
        }
        m_path = QDir(m_root.path()).filePath(QStringLiteral("photo.jpg"));
        image.save(m_path, "JPG", 90);
    }

    QString path() const { return m_path; }

private:
    QTemporaryDir m_root;
    QString m_path;
};

const Photo &photo()
{
    static const Photo instance;
    return instance;
}

// Decoding, halving and writing every level; includes removing the previous run's tiles, which
// is small beside the rest.
void tileGeneration(benchmark::State &state)
{
    const auto coordinator = LibVellum::TextureCacheCoordinator::CacheCoordinator(photo().path());
    coordinator->waitForTiles();
    for (auto _ : state) {
        coordinator->regenerateTiles();
        coordinator->waitForTiles();
    }
}
BENCHMARK(tileGeneration)->Unit(benchmark::kMillisecond)->UseRealTime();

// What showing the photo whole would cost at least: decoding it once.
void decoding(benchmark::State &state)
{
    for (auto _ : state) {
        QImageReader reader(photo().path());
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(decoding)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reports as usual, and remembers each benchmark's time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_realTime[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio() const
    {
        const auto generation = m_realTime.find("tileGeneration");
        const auto decoding = m_realTime.find("decoding");
        if (generation == m_realTime.end() || decoding == m_realTime.end() || decoding->second <= 0)
            return;
        std::printf("tile generation / decoding: %.2f\n", generation->second / decoding->second);
    }

private:
    std::map<std::string, double> m_realTime;
};

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
