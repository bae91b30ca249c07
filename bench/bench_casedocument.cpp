#include "BenchRun.h"
#include "BenchFutures.h"
#include "BenchTiming.h"
#include "cloud/GMLocalCaseUploader.h"
#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"
#include "render/LibraryGlobals.h"
#include "scene/Scene.h"
#include "serialization/SceneSerializer.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/LayerThreads.h"

#include "SceneDesign.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>


namespace {

using benchfutures::resultOf;

const QString UserId = QStringLiteral("bench-uid");
const QUuid CaseId = QUuid::fromString(QStringLiteral("{5e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b}"));

using benchtiming::Clock;
using benchtiming::secondsSince;

// A 12 MP camera photo with some structure, so that its JPEG is of a realistic size.
QByteArray cameraJpeg()
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(200, 160, 140));
    gradient.setColorAt(1, QColor(60, 40, 30));
    painter.fillRect(photo.rect(), gradient);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(1200, 900, 1600, 1200));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 90);
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A signed-in local backend with one cloud case of the user whose complete copy is in the
// gallery, and a document controller with that case in its gallery. The case holds one design:
// the scene-file design grown to 32 teeth of 200 points, each with its fill.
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

        const QString gallery = m_root.filePath(QStringLiteral("gallery"));
        QDir().mkpath(gallery);
        CaseGalleryModel::setRootPath(gallery);
        LibVellum::setDataRootPath(gallery);
        LibVellum::setCachePath(gallery + QStringLiteral("/cache"));

        GMCaseFile writer(CaseId);
        writer.setDataProvider(std::make_shared<GMLocalFileCaseDataProvider>(bundlePath()));
        writer.createDefaultPhotos();
        writer.setOwnerUid(UserId);
        writer.setFirstName(QStringLiteral("Ada"));
        writer.setLastName(QStringLiteral("Lovelace"));
        SceneDesign::Options design;
        design.teeth = 32;
        design.pointsPerTooth = 200;
        design.dataRoot = gallery;
        m_sceneId = writer.addScene({SceneDesign::build(design)}, QStringLiteral("Design"));
        writer.setActiveSceneId(m_sceneId);
        writer.setCaseMetaDirty();
        m_ready = resultOf(writer.save(true));
        // The case's cloud document, as the program writes it.
        backend->documents().seed(QStringLiteral("gmr_cases/") + idText(), writer.writeToFirestore());
        // Marked as uploaded, so that the uploader leaves the case alone while it is measured.
        const QString markerPath = GMLocalCaseUploader::uploadMarkerPath(gallery, idText());
        QSaveFile marker(markerPath);
        m_ready = m_ready && QDir().mkpath(QFileInfo(markerPath).absolutePath()) && marker.open(QIODevice::WriteOnly) && marker.write("2026-01-01T00:00:00Z") > 0
            && marker.commit();

        QFile photo(m_root.filePath(QStringLiteral("camera.jpg")));
        m_ready = m_ready && photo.open(QIODevice::WriteOnly) && photo.write(cameraJpeg()) > 0;

        m_controller = std::make_unique<GMCaseDocumentController>();
        m_controller->setSessionActive(true);
        m_controller->completeInit();
        CaseGalleryModel *model = m_controller->galleryModel();
        const QVariantMap entry{{QStringLiteral("id"), idText()},
                                {QStringLiteral("firstName"), QStringLiteral("Ada")},
                                {QStringLiteral("lastName"), QStringLiteral("Lovelace")}};
        model->addImportedCase(new GMCaseMetadata(entry, model));
        model->setCaseLocallyDownloaded(idText(), true);
    }

    ~CloudCase()
    {
        m_controller.reset();
        localcloud::Backend::waitIdle(10000);
        m_app.reset();
        localcloud::Backend::close();
    }

    bool isReady() const { return m_ready; }
    static QString idText() { return CaseId.toString(QUuid::WithBraces); }
    QString bundlePath() const { return CaseGalleryModel::rootPath() + u'/' + idText() + u'/'; }
    QString photoPath() const { return m_root.filePath(QStringLiteral("camera.jpg")); }
    QString caseInfoPath() const { return bundlePath() + GMAppConstants::caseInfoFileName; }
    QString scenePath() const { return bundlePath() + m_sceneId + QStringLiteral(".scene"); }
    GMCaseDocumentController *controller() const { return m_controller.get(); }

    // Opens the case from the gallery as the user does; true once the controller reports it
    // opened.
    bool open() const
    {
        QEventLoop loop;
        bool opened = false;
        const auto quit = [&](bool success) {
            opened = success;
            loop.quit();
        };
        GMCaseDocumentController *controller = m_controller.get();
        const QList<QMetaObject::Connection> connections{
            QObject::connect(controller, &GMCaseDocumentController::caseOpenedSuccessfully, &loop, [&] { quit(true); }),
            QObject::connect(controller, &GMCaseDocumentController::caseLoadingFailed, &loop, [&] { quit(false); }),
            QObject::connect(controller, &GMCaseDocumentController::caseDownloadError, &loop, [&] { quit(false); }),
        };
        controller->openCase(QVariant(idText()));
        loop.exec();
        for (const QMetaObject::Connection &connection : connections)
            QObject::disconnect(connection);
        return opened;
    }

    // Imports the photo into the slot of the open case; true once the controller reports it
    // stored, false when it could not read it.
    bool import(int tag) const
    {
        QEventLoop loop;
        bool done = false;
        GMCaseDocumentController *controller = m_controller.get();
        const QList<QMetaObject::Connection> connections{
            QObject::connect(controller, &GMCaseDocumentController::photoImportDone, &loop, [&] {
                done = true;
                loop.quit();
            }),
            QObject::connect(controller, &GMCaseDocumentController::photoReadFailed, &loop, &QEventLoop::quit),
        };
        controller->importPhotoForActiveCase(tag, photoPath());
        loop.exec();
        for (const QMetaObject::Connection &connection : connections)
            QObject::disconnect(connection);
        return done;
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
    std::unique_ptr<GMCaseDocumentController> m_controller;
    QString m_sceneId;
    bool m_ready = true;
};

CloudCase *theCase = nullptr;

// Both are timed in every iteration, so a busy machine weighs on them alike; the counters are
// medians, the ratio that of the iterations' ratios. The cloud writes an import starts are let finish outside the timed spans.
void importAgainstDecode(benchmark::State &state)
{
    if (!theCase->controller()->hasActiveCase() && !theCase->open()) {
        state.SkipWithError("the case did not open");
        return;
    }
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        auto start = Clock::now();
        const bool imported = theCase->import(2);
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        if (!imported) {
            state.SkipWithError("the photo was not imported");
            return;
        }
        localcloud::LayerThreads::waitIdle(30000);

        start = Clock::now();
        const QImage decoded = QImageReader(theCase->photoPath()).read();
        samples.add(seconds, secondsSince(start));
        if (decoded.size() != QSize(4000, 3000)) {
            state.SkipWithError("the photo could not be decoded");
            return;
        }
    }
    state.counters["importMs"] = 1e3 * samples.measuredMedian();
    state.counters["decodeMs"] = 1e3 * samples.referenceMedian();
    state.counters["ratio"] = samples.ratio();
}
BENCHMARK(importAgainstDecode)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The open from the gallery against the floor under it that the case-file benchmark uses: the
// case's two files read and its scene file's bytes loaded into a scene, on one thread. The
// scene is released outside the timed span.
void openAgainstFileRead(benchmark::State &state)
{
    benchtiming::PairedSamples samples;
    for (auto _ : state) {
        auto start = Clock::now();
        const bool opened = theCase->open();
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        if (!opened) {
            state.SkipWithError("the case did not open");
            return;
        }

        start = Clock::now();
        const QByteArray caseInfo = fileBytes(theCase->caseInfoPath());
        const QByteArray sceneBytes = fileBytes(theCase->scenePath());
        const std::shared_ptr<LibVellum::Scene> scene = LibVellum::SceneSerializer::loadSceneBinary(
            std::string_view(sceneBytes.constData(), std::size_t(sceneBytes.size())));
        samples.add(seconds, secondsSince(start));
        if (caseInfo.isEmpty() || !scene) {
            state.SkipWithError("the case's files could not be read");
            return;
        }
        localcloud::LayerThreads::waitIdle(30000);
    }
    state.counters["openMs"] = 1e3 * samples.measuredMedian();
    state.counters["readMs"] = 1e3 * samples.referenceMedian();
    state.counters["ratio"] = samples.ratio();
}
BENCHMARK(openAgainstFileRead)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Images and the thumbnail provider need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Every step logs; the figures are the controller's, not the terminal's.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=false"));
    CloudCase cloudCase;
    if (!cloudCase.isReady())
        return 1;
    theCase = &cloudCase;
    return benchrun::runBenchmarks(argc, argv);
}
