#include "BenchRun.h"
#include "render/LibraryGlobals.h"
#include "render/TextureCacheCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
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
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Decoding, halving and writing every level, against what showing the photo whole would cost at
// least: decoding it once. Both run in every iteration, so a busy machine weighs on them alike.
// The previous run's tiles are removed before the clock starts: a photo opened for the first time
// has none.
void tileGenerationAgainstDecoding(benchmark::State &state)
{
    const auto coordinator = LibVellum::TextureCacheCoordinator::CacheCoordinator(photo().path());
    coordinator->waitForTiles();
    double generating = 0.0;
    double decoding = 0.0;
    for (auto _ : state) {
        decoding += secondsOf([] {
            QImageReader reader(photo().path());
            const QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        });
        coordinator->dropCache();
        const double seconds = secondsOf([&coordinator] {
            coordinator->regenerateTiles();
            coordinator->waitForTiles();
        });
        generating += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = decoding > 0.0 ? generating / decoding : 0.0;
}
BENCHMARK(tileGenerationAgainstDecoding)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    return benchrun::runBenchmarks(argc, argv);
}
