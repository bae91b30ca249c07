/*
 * Times the first download of a whole case through CaseAssetSynchronizer against a plain copy of
 * the same stored bytes. CloudCase fills a local backend with the case document, its photos and
 * one change record for each photo. Each iteration empties both target folders, replays the change
 * log while an event loop waits for the outcome, then copies the files straight out of the
 * backend's store. The benchmark reaches the fixture through theCase, so main sets that pointer
 * before the run, and the fixture must outlive it.
 */
#include "BenchRun.h"
#include "BenchTiming.h"
#include "cloud/CaseAssetSynchronizer.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

// Also the sequence number of the last change record, which firstDownload expects on finishing.
constexpr int Files = 200;
// Kept a multiple of four: the bytes are filled as 24576 quint32 values, and a remainder would
// stay uninitialized.
constexpr qsizetype FileBytes = 96 * 1024;
const QString UserId = QStringLiteral("bench-uid");
const QString CaseId = QStringLiteral("{0d6f1e2a-9b3c-4d5e-8f70-112233445566}");

using benchtiming::Clock;
using benchtiming::secondsSince;

// The index is padded to three digits, so 7 gives photos/photo-007.jpg. The upload and its change
// record both take the path from here and so agree.
QString relativePath(int index)
{
    return QStringLiteral("photos/photo-%1.jpg").arg(index, 3, 10, QLatin1Char('0'));
}

QString remotePath(int index)
{
    return QStringLiteral("gmr_cases/%1/%2/%3").arg(UserId, CaseId, relativePath(index));
}

// A local backend holding one case of Files uploaded photos, each with its change record.
class CloudCase
{
public:
    CloudCase()
    {
        localcloud::Backend *backend = localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
        m_app.reset(firebase::App::Create());
        localcloud::Device::SignIn signIn;
        signIn.uid = UserId;
        signIn.email = UserId + QStringLiteral("@example.com");
        backend->currentDevice()->setSignIn(signIn);

        const QString casePath = QStringLiteral("gmr_cases/") + CaseId;
        backend->documents().seed(casePath, MapFieldValue{{"owner_uid", FieldValue::String(UserId.toStdString())},
                                                          {"change_seq", FieldValue::Integer(Files)}});
        QByteArray bytes(FileBytes, Qt::Uninitialized);
        for (int i = 0; i < Files; ++i) {
            // Seeded with the index, so a photo has the same bytes in every run.
            QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                                   bytes.size() / qsizetype(sizeof(quint32)));
            // One failed write keeps m_ready false and skips the writes after it; main then ends
            // before any benchmark runs.
            m_ready = m_ready
                && backend->files().write(localcloud::FileStore::normalize(remotePath(i)), bytes,
                                          QStringLiteral("image/jpeg"));
            // Sequences start at 1, so the last photo, index 199, gets 200, the change_seq of the
            // case document.
            const qint64 seq = i + 1;
            // Five padded digits make the record names sort as text in sequence order: 00002 comes
            // before 00010.
            backend->documents().seed(
                casePath + QStringLiteral("/changes/") + QString::asprintf("%05lld", static_cast<long long>(seq)),
                MapFieldValue{{"operation", FieldValue::String("upload")},
                              {"path", FieldValue::String(relativePath(i).toStdString())},
                              {"timestamp", FieldValue::Timestamp(firebase::Timestamp(1'700'000'000 + seq, 0))},
                              {"seq", FieldValue::Integer(seq)}});
        }
    }

    ~CloudCase()
    {
        // The backend is given time to go idle before the app is released and the backend closed.
        // The temporary folder goes last, as a member destroyed after this body.
        localcloud::Backend::waitIdle(10000);
        m_app.reset();
        localcloud::Backend::close();
    }

    bool isReady() const { return m_ready; }
    QString caseFolder() const { return m_root.filePath(QStringLiteral("gallery/")) + CaseId; }
    QString copyFolder() const { return m_root.filePath(QStringLiteral("copy")); }
    // Where the backend keeps the object's bytes, the source of the plain copy.
    QString storedFile(int index) const
    {
        return localcloud::Backend::current()->files().filePath(localcloud::FileStore::normalize(remotePath(index)));
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
    bool m_ready = true;
};

// Not owned; points to the fixture on main's stack.
CloudCase *theCase = nullptr;

bool freshFolder(const QString &path)
{
    // A folder that does not exist yet counts as removed, so the first iteration passes too.
    return QDir(path).removeRecursively() && QDir().mkpath(path);
}

// Replays the whole change log into an empty case folder; true on syncFinished.
bool firstDownload(CaseAssetSynchronizer &synchronizer)
{
    QEventLoop loop;
    bool finished = false;
    const auto onFinished = QObject::connect(&synchronizer, &CaseAssetSynchronizer::syncFinished, &loop,
                                             [&](const QString &, qint64 sequence) {
                                                 // Finishing at any sequence other than the last
                                                 // record's counts as a failed download.
                                                 finished = sequence == Files;
                                                 loop.quit();
                                             });
    // A failure only ends the loop and leaves finished false.
    const auto onFailed = QObject::connect(&synchronizer, &CaseAssetSynchronizer::syncFailed, &loop, &QEventLoop::quit);
    if (synchronizer.beginSync(-1))
        loop.exec();
    // The synchronizer outlives this call and serves the next iteration, while the lambda refers
    // to locals that end here.
    QObject::disconnect(onFinished);
    QObject::disconnect(onFailed);
    return finished;
}

bool copyFiles()
{
    const QString target = theCase->copyFolder() + QStringLiteral("/photos/");
    if (!QDir().mkpath(target))
        return false;
    for (int i = 0; i < Files; ++i) {
        // QFile::copy does not overwrite, so a leftover file from an earlier iteration would make
        // this fail.
        if (!QFile::copy(theCase->storedFile(i), target + QStringLiteral("photo-%1.jpg").arg(i)))
            return false;
    }
    return true;
}

// Both are timed in every iteration, so a busy machine weighs on them alike; the counters are
// medians, the ratio that of the iterations' ratios. Each starts from an empty folder, made outside the timed span.
void firstDownloadAgainstFileCopy(benchmark::State &state)
{
    CaseAssetSynchronizer synchronizer;
    synchronizer.setLocalFolder(theCase->caseFolder());
    synchronizer.setRemoteBasePath(QStringLiteral("gmr_cases/%1/%2").arg(UserId, CaseId));
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        if (!freshFolder(theCase->caseFolder()) || !freshFolder(theCase->copyFolder())) {
            state.SkipWithError("the folders could not be emptied");
            return;
        }
        auto start = Clock::now();
        const bool downloaded = firstDownload(synchronizer);
        const double seconds = secondsSince(start);
        // Only the download counts as the iteration's time; the copy shows up in the counters
        // alone.
        state.SetIterationTime(seconds);
        if (!downloaded || QDir(theCase->caseFolder() + QStringLiteral("/photos")).entryList(QDir::Files).size() != Files) {
            state.SkipWithError("the case was not downloaded whole");
            return;
        }

        start = Clock::now();
        const bool copied = copyFiles();
        samples.add(seconds, secondsSince(start));
        if (!copied) {
            state.SkipWithError("the files could not be copied");
            return;
        }
    }
    state.counters["downloadMs"] = 1e3 * samples.measuredMedian();
    state.counters["copyMs"] = 1e3 * samples.referenceMedian();
    state.counters["ratio"] = samples.ratio();
}
BENCHMARK(firstDownloadAgainstFileCopy)->UseManualTime()->Iterations(benchtiming::MinimumSamples)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before firstDownload runs its event loop.
    QCoreApplication app(argc, argv);
    // Every file of a run logs its steps; the figures are the synchroniser's, not the terminal's.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=false"));
    CloudCase cloudCase;
    if (!cloudCase.isReady())
        return 1;
    theCase = &cloudCase;
    return benchrun::runBenchmarks(argc, argv);
}
