#include "BenchRun.h"
#include "BenchTiming.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Bundles = 500;

using benchtiming::Clock;
using benchtiming::secondsSince;

// A gallery root of Bundles cases, each listed in the gallery file with an enciphered case
// information file of a usual size.
class Gallery
{
public:
    Gallery()
    {
        qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toUtf8());
        CaseGalleryModel::setRootPath(m_folder.filePath(QStringLiteral("gallery/bench-uid")));
        QJsonArray entries;
        for (int i = 0; i < Bundles; ++i) {
            const QString id = QUuid::createUuid().toString();
            m_ids.append(id);
            entries.append(QJsonObject{{QStringLiteral("id"), id},
                                       {QStringLiteral("firstName"), QStringLiteral("Case %1").arg(i)},
                                       {QStringLiteral("storageType"), QStringLiteral("0")}});
            const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundlePath(id) + u'/');
            provider->writeCaseMetaData(caseInfo(i)).waitForFinished();
            m_ready = m_ready && QFileInfo::exists(caseInfoPath(id));
        }
        QFile gallery(CaseGalleryModel::galleryFilePath());
        m_ready = m_ready && gallery.open(QIODevice::WriteOnly)
            && gallery.write(QJsonDocument(entries).toJson()) > 0;
    }

    bool isReady() const { return m_ready; }
    const QStringList &ids() const { return m_ids; }
    static QString bundlePath(const QString &id) { return CaseGalleryModel::rootPath() + u'/' + id; }
    static QString caseInfoPath(const QString &id) { return bundlePath(id) + QStringLiteral("/caseInfo.dat"); }

    bool forgetSignatures() const
    {
        const QString cache = CaseGalleryModel::rootPath() + QStringLiteral("/cloud_cache");
        return QDir(cache).removeRecursively();
    }

private:
    static QJsonObject caseInfo(int index)
    {
        QJsonArray scenes;
        for (int scene = 0; scene < 6; ++scene)
            scenes.append(QJsonObject{{QStringLiteral("scene_id"), QUuid::createUuid().toString()},
                                      {QStringLiteral("name"), QStringLiteral("Design %1").arg(scene)}});
        return {{QStringLiteral("firstName"), QStringLiteral("Case %1").arg(index)},
                {QStringLiteral("lastName"), QStringLiteral("Bench")},
                {QStringLiteral("notes"), QString(2000, u'n')},
                {QStringLiteral("scenes"), scenes}};
    }

    QTemporaryDir m_folder;
    QStringList m_ids;
    bool m_ready = true;
};

Gallery *theGallery = nullptr;

// The load of a whole gallery into seconds; the model goes outside the timed span.
bool timedLoad(double &seconds)
{
    const auto start = Clock::now();
    auto model = std::make_unique<CaseGalleryModel>();
    seconds = secondsSince(start);
    return model->rowCount() == Bundles;
}

// Cold: no signature files, so every bundle is decoded; against decoding the same bundles
// directly. Both are timed in every iteration; the counters are medians, the ratio that of the
// iterations' ratios.
void coldLoadAgainstDecoding(benchmark::State &state)
{
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        if (!theGallery->forgetSignatures()) {
            state.SkipWithError("the signature files could not be removed");
            return;
        }
        double load = 0.0;
        if (!timedLoad(load)) {
            state.SkipWithError("the gallery did not load whole");
            return;
        }
        state.SetIterationTime(load);

        const auto start = Clock::now();
        int decoded = 0;
        for (const QString &id : theGallery->ids())
            decoded += GMLocalFileCaseDataProvider::readCaseMetaData(Gallery::bundlePath(id)).isEmpty() ? 0 : 1;
        samples.add(load, secondsSince(start));
        if (decoded != Bundles) {
            state.SkipWithError("a bundle did not decode");
            return;
        }
    }
    state.counters["loadMs"] = 1e3 * samples.measuredMedian();
    state.counters["decodeMs"] = 1e3 * samples.referenceMedian();
    state.counters["ratio"] = samples.ratio();
}
BENCHMARK(coldLoadAgainstDecoding)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

// Warm: every bundle signed and unchanged; against reading and parsing the gallery file, and one
// file-information query and one small file read per bundle: the least a load that checks each
// bundle can cost.
void warmLoadAgainstFileChecks(benchmark::State &state)
{
    double unused = 0.0;
    if (!timedLoad(unused)) {
        state.SkipWithError("the gallery did not load whole");
        return;
    }
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        double load = 0.0;
        if (!timedLoad(load)) {
            state.SkipWithError("the gallery did not load whole");
            return;
        }
        state.SetIterationTime(load);

        const auto start = Clock::now();
        QFile galleryFile(CaseGalleryModel::galleryFilePath());
        if (!galleryFile.open(QIODevice::ReadOnly)
            || QJsonDocument::fromJson(galleryFile.readAll()).array().size() != Bundles) {
            state.SkipWithError("the gallery file could not be read");
            return;
        }
        qint64 bytes = 0;
        for (const QString &id : theGallery->ids()) {
            const QFileInfo caseInfo(Gallery::caseInfoPath(id));
            bytes += caseInfo.size() + caseInfo.lastModified().toMSecsSinceEpoch() % 2;
            QFile signature(CaseGalleryModel::metadataCachePath(id));
            if (signature.open(QIODevice::ReadOnly))
                bytes += signature.readAll().size();
        }
        samples.add(load, secondsSince(start));
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["loadMs"] = 1e3 * samples.measuredMedian();
    state.counters["checkMs"] = 1e3 * samples.referenceMedian();
    state.counters["ratio"] = samples.ratio();
}
BENCHMARK(warmLoadAgainstFileChecks)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each load logs its summary and each model its end; the figures are the loads', not the
    // terminal's.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=false\ngmr.warning=false"));
    Gallery gallery;
    if (!gallery.isReady())
        return 1;
    theGallery = &gallery;
    return benchrun::runBenchmarks(argc, argv);
}
