#include "BenchRun.h"
#include "BenchTiming.h"
#include "render/LibraryGlobals.h"
#include "render/TextureCacheCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <functional>
#include <random>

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

double secondsOf(const std::function<void()> &work)
{
    const auto start = benchtiming::Clock::now();
    work();
    return benchtiming::secondsSince(start);
}

// Decoding, halving and writing every level, against what showing the photo whole would cost at
// least: decoding it once. Both run in every iteration, so a busy machine weighs on them alike;
// the ratio is the median of the iterations' ratios. The decode has one thread, so the
// generation gets a pool of the argument's threads: one compares the same work on the same
// threads, the pool's default what the program does on this machine. The previous run's tiles
// are removed before the clock starts: a photo opened for the first time has none.
void tileGenerationAgainstDecoding(benchmark::State &state)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int defaultThreads = pool->maxThreadCount();
    if (state.range(0) > 0)
        pool->setMaxThreadCount(int(state.range(0)));
    const auto coordinator = LibVellum::TextureCacheCoordinator::CacheCoordinator(photo().path());
    coordinator->waitForTiles();
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        const double decoding = secondsOf([] {
            QImageReader reader(photo().path());
            const QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        });
        coordinator->dropCache();
        const double seconds = secondsOf([&coordinator] {
            coordinator->regenerateTiles();
            coordinator->waitForTiles();
        });
        samples.add(seconds, decoding);
        state.SetIterationTime(seconds);
    }
    pool->setMaxThreadCount(defaultThreads);
    state.counters["threads"] = state.range(0) > 0 ? double(state.range(0)) : double(defaultThreads);
    state.counters["decodeMs"] = 1e3 * samples.referenceMedian();
    state.counters["ratio"] = samples.ratio();
}
BENCHMARK(tileGenerationAgainstDecoding)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(benchtiming::MinimumSamples)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    return benchrun::runBenchmarks(argc, argv);
}
