#pragma once

#include "../../support/RecordingCaseDataProvider.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"

#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/GMDesignController.h"
#include "documents/FaceData.h"
#include "documents/FaceFeature.h"
#include "storage/GMCaseFile.h"

#include "render/LibraryGlobals.h"
#include "render/RenderTask.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace designpagetest {

constexpr QSize WindowSize(1000, 700);

// The scene files of the case, kept in memory by the test's provider.
struct SceneFiles
{
    mutable QMutex mutex;
    QMap<QUuid, QByteArray> bytes;
};

// The design page's surroundings: a signed-in application whose document controller has a new
// case, generated photos and stored face data, with the case's storage replaced by a recording
// provider that keeps scene files in memory; and a canvas in a real window.
class DesignPage
{
public:
    // Once per test program.
    bool open()
    {
        if (!m_folder.isValid() || !m_photos.create())
            return false;
        if (!m_cloud.open(m_folder.path()))
            return false;
        const QString gallery = CaseGalleryModel::rootPath();
        if (!QDir().mkpath(gallery))
            return false;
        m_frontal = m_photos.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(2000, 1300), QColor(150, 100, 80));
        m_retracted = m_photos.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), QColor(40, 60, 160));
        if (m_frontal.isEmpty() || m_retracted.isEmpty())
            return false;
        if (!m_window.create(WindowSize))
            return false;
        m_canvas = m_window.addCanvas(WindowSize);
        if (!m_canvas || !CaseScenePhotos::registerHandleImages())
            return false;
        documents()->setSessionActive(true);
        return true;
    }

    void close()
    {
        delete m_canvas;
        m_window.destroy();
        m_cloud.close();
    }

    // A new active case without variations, stored by a fresh provider; false when a step fails.
    bool startCase()
    {
        // The previous case's last writes may still be landing in the gallery while it is cleared.
        if (!QTest::qWaitFor([] { return documentcontrollertest::SignedInCloud::clearCases(); }, 10000)) {
            qWarning("The gallery of the previous case could not be cleared");
            return false;
        }
        documents()->newCase();
        const std::shared_ptr<GMCaseFile> caseFile = documents()->activeCaseFile();
        if (!caseFile) {
            qWarning("No case was started");
            return false;
        }
        // The new case's first save runs on the case's workers; its state, not a signal that may
        // come before anyone listens, tells when it has ended.
        if (!QTest::qWaitFor([&caseFile] { return !caseFile->isSavingInProgress(); }, 30000)) {
            qWarning("The new case's first save did not end");
            return false;
        }

        // The photos lie in the case's own folder, as the scenes expect them.
        const QString bundle = CaseGalleryModel::rootPath() + u'/' + caseFile->idText() + u'/';
        if (!QDir().mkpath(bundle + QStringLiteral("requiredImages"))) {
            qWarning("The case's photo folder could not be made");
            return false;
        }
        for (const QString &photo : {m_frontal, m_retracted}) {
            if (!QFile::copy(photo, bundle + QStringLiteral("requiredImages/") + QFileInfo(photo).fileName())) {
                qWarning("A photo could not be copied into the case");
                return false;
            }
        }

        m_files = std::make_shared<SceneFiles>();
        m_provider = std::make_shared<RecordingCaseDataProvider>(bundle);
        const std::shared_ptr<SceneFiles> files = m_files;
        m_provider->completeCalls(QStringLiteral("writeSceneData"), [files](const QVariantList &arguments) {
            const QMutexLocker locker(&files->mutex);
            files->bytes.insert(arguments.at(0).toUuid(), arguments.at(1).toByteArray());
            return QVariant();
        });
        answerReads();
        m_provider->completeCalls(QStringLiteral("deleteSceneData"), [files](const QVariantList &arguments) {
            const QMutexLocker locker(&files->mutex);
            return QVariant(files->bytes.remove(arguments.at(0).toUuid()) > 0);
        });
        caseFile->setDataProvider(m_provider);
        caseFile->startWatchingVariations();
        caseFile->setFrontalFaceData(face());
        return true;
    }

    // Scene reads answer with the stored bytes, at once or when the test completes them.
    void answerReads() const
    {
        const std::shared_ptr<SceneFiles> files = m_files;
        m_provider->completeCalls(QStringLiteral("readSceneData"), [files](const QVariantList &arguments) {
            const QMutexLocker locker(&files->mutex);
            return QVariant(files->bytes.value(arguments.at(0).toUuid()));
        });
    }
    void holdReads() const { m_provider->holdCalls(QStringLiteral("readSceneData")); }
    // Completes every held read with the bytes stored now.
    bool completeHeldReads() const
    {
        bool completed = true;
        for (const qsizetype call : m_provider->heldCalls(QStringLiteral("readSceneData")))
            completed = m_provider->complete(call) && completed;
        return completed;
    }
    qsizetype readCount() const { return m_provider->callsOf(QStringLiteral("readSceneData")).size(); }

    // Lets the case go and waits until nothing of it is left.
    bool endCase()
    {
        const QPointer<GMCaseFile> closed = documents()->activeCaseFile().get();
        documents()->closeActiveCase();
        const bool gone = QTest::qWaitFor([&closed] { return closed.isNull(); }, 10000);
        const std::shared_ptr<LibVellum::DrawContext> drawContext = m_canvas->drawContext();
        drawContext->activeRenderPanel()->setScene(nullptr);
        m_window.frame();
        m_provider.reset();
        return gone && documentcontrollertest::SignedInCloud::settle();
    }

    // A controller of the page as the page makes it: with the application and the canvas.
    std::unique_ptr<GMDesignController> controller() const
    {
        auto controller = std::make_unique<GMDesignController>();
        controller->setAppController(QVariant::fromValue(application()));
        controller->setRenderItem(QVariant::fromValue(m_canvas.data()));
        return controller;
    }

    // The page's first steps: the scene content, then the page has appeared; false when no
    // scene was shown.
    static bool show(GMDesignController &controller)
    {
        controller.initSceneContent();
        if (!QTest::qWaitFor([&controller] { return !controller.currentSceneId().isEmpty(); }, 10000))
            return false;
        controller.viewDidAppear();
        return true;
    }

    // Whether the default smile of a new variation, which shows a moment after its scene, has
    // shown: importedStrokesReady spies on the controller. The page draws its first frames of the
    // scene meanwhile, which take a sanitized build on a loaded machine seconds.
    static bool smileShown(const QSignalSpy &importedStrokesReady)
    {
        return QTest::qWaitFor([&importedStrokesReady] { return !importedStrokesReady.isEmpty(); }, 30000);
    }

    // As show(), then the new variation's default smile is taken out again, with its undo step,
    // once it has been shown: for tests that start from a design without teeth.
    bool showWithoutDefaultSmile(GMDesignController &controller) const
    {
        QSignalSpy shown(&controller, &GMViewControllerBase::importedStrokesReady);
        if (!show(controller) || !smileShown(shown))
            return false;
        const std::shared_ptr<LibVellum::Scene> scene = shownScene();
        const SceneLock lock(scene);
        const std::shared_ptr<LibVellum::ContentLayer> layer = scene->activeContentLayer();
        for (const std::shared_ptr<LibVellum::DesignLayer> &design : layer->designLayers()) {
            for (const LibVellum::SceneElement::Pointer &child : LibVellum::SceneElement::List(design->children())) {
                if (child->elementType() == LibVellum::StrokeType)
                    design->removeChild(child);
            }
        }
        scene->undoStack()->clear();
        return true;
    }

    // The elements whose fill textures the canvas fitted, in the order of its reports, once two
    // more frames have run the tasks queued so far.
    QList<int> fittedTextures(const QSignalSpy &done)
    {
        m_window.frame();
        m_window.frame();
        QList<int> fitted;
        for (const QList<QVariant> &report : done) {
            const auto task = report.at(0).value<LibVellum::RenderTask>();
            if (task.type() == 3)
                fitted.append(task.elementId());
        }
        return fitted;
    }

    // Posted work has run and no save of the case is running.
    bool settled() const
    {
        QCoreApplication::sendPostedEvents();
        const std::shared_ptr<GMCaseFile> caseFile = activeCase();
        return !caseFile || !caseFile->isSavingInProgress();
    }

    // A stored variation of a design scene built from the photos; its id.
    QString addStoredVariation(const QString &name) const
    {
        const std::shared_ptr<GMCaseFile> caseFile = activeCase();
        const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
        const QString sceneId = caseFile->addScene(
            {builder.buildDesignScene(caseFile->localCasePhotoPath(RequiredFrontal),
                                      caseFile->localCasePhotoPath(RequiredRetracted), true)},
            name);
        if (!documentcontrollertest::finished(caseFile->save(true)) || storedScene(sceneId).isEmpty())
            return {};
        return sceneId;
    }

    // Stored variations named "a", "b", ... with the first one active; their ids, empty when one
    // could not be stored.
    QStringList addVariations(int count) const
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = addStoredVariation(QString(QChar(u'a' + i)));
            if (id.isEmpty())
                return {};
            ids.append(id);
        }
        activeCase()->setActiveSceneId(ids.constFirst());
        return ids;
    }

    // The variations, and a new controller that shows the first of them once nothing is being
    // saved; empty ids when a step fails.
    QStringList showVariations(std::unique_ptr<GMDesignController> &shower, int count) const
    {
        const QStringList ids = addVariations(count);
        shower = controller();
        if (ids.isEmpty() || !show(*shower) || !QTest::qWaitFor([this] { return settled(); }, 10000))
            return {};
        return ids;
    }

    QByteArray storedScene(const QString &sceneId) const
    {
        const QMutexLocker locker(&m_files->mutex);
        return m_files->bytes.value(QUuid::fromString(sceneId));
    }

    bool hasStoredScene(const QString &sceneId) const
    {
        const QMutexLocker locker(&m_files->mutex);
        return m_files->bytes.contains(QUuid::fromString(sceneId));
    }

    void storeScene(const QString &sceneId, const QByteArray &bytes) const
    {
        const QMutexLocker locker(&m_files->mutex);
        m_files->bytes.insert(QUuid::fromString(sceneId), bytes);
    }

    void removeStoredScene(const QString &sceneId) const
    {
        const QMutexLocker locker(&m_files->mutex);
        m_files->bytes.remove(QUuid::fromString(sceneId));
    }

    // The scene ids the provider was asked to write, in order.
    QStringList writtenScenes() const
    {
        QStringList ids;
        for (const RecordingCaseDataProvider::Call &call : m_provider->callsOf(QStringLiteral("writeSceneData")))
            ids.append(call.arguments.at(0).toUuid().toString());
        return ids;
    }

    QStringList deletedScenes() const
    {
        QStringList ids;
        for (const RecordingCaseDataProvider::Call &call : m_provider->callsOf(QStringLiteral("deleteSceneData")))
            ids.append(call.arguments.at(0).toUuid().toString());
        return ids;
    }

    // What the program's quit does with the page shown: its controller hands its state to the
    // case, then the case's final save runs; false when the save does not end.
    bool quit(GMViewControllerBase &page) const
    {
        page.flushSceneToCase();
        const QFuture<void> finalSave = documents()->finalShutdownSave();
        return QTest::qWaitFor([&finalSave] { return finalSave.isFinished(); }, 15000);
    }

    // The case as the next start of the program reads it: a new case file from the case
    // information written last (an empty record when none was written since startCase()).
    std::unique_ptr<GMCaseFile> storedCase() const
    {
        const QList<RecordingCaseDataProvider::Call> writes = m_provider->callsOf(QStringLiteral("writeCaseMetaData"));
        auto stored = std::make_unique<GMCaseFile>();
        stored->readFromJson(writes.isEmpty() ? QJsonObject() : writes.constLast().arguments.at(0).toJsonObject());
        return stored;
    }

    std::shared_ptr<LibVellum::Scene> shownScene() const
    {
        return m_canvas->drawContext()->activeRenderPanel()->scene();
    }

    GMApplicationController *application() const { return m_cloud.application(); }
    GMCaseDocumentController *documents() const { return application()->documentController(); }
    std::shared_ptr<GMCaseFile> activeCase() const { return documents()->activeCaseFile(); }
    RecordingCaseDataProvider &provider() const { return *m_provider; }
    LibVellum::VellumItem *canvas() const { return m_canvas; }
    CanvasWindow &window() { return m_window; }

private:
    // Both eyes and the mouth on the frontal photo, as stored landmarks.
    static FaceData face()
    {
        const auto feature = [](int type, const QPointF &center) {
            FaceFeature found;
            found.setType(type);
            found.setPoints({center - QPointF(40, 10), center + QPointF(40, 10), center + QPointF(0, 20)});
            return found;
        };
        FaceData data;
        data.setFeatures({{FaceFeature::RightEye, feature(FaceFeature::RightEye, {-200, -200})},
                          {FaceFeature::LeftEye, feature(FaceFeature::LeftEye, {200, -200})},
                          {FaceFeature::MouthOuter, feature(FaceFeature::MouthOuter, {0, 250})},
                          {FaceFeature::MouthInner, feature(FaceFeature::MouthInner, {0, 250})}});
        data.setHasFace(true);
        return data;
    }

    QTemporaryDir m_folder;
    CaseScenePhotos m_photos;
    documentcontrollertest::SignedInCloud m_cloud;
    CanvasWindow m_window;
    QPointer<LibVellum::VellumItem> m_canvas;
    QString m_frontal;
    QString m_retracted;
    std::shared_ptr<RecordingCaseDataProvider> m_provider;
    std::shared_ptr<SceneFiles> m_files;
};

// A design of the case's photos with the square outline of tooth "11" when withTooth is true,
// and an empty smile simulation layer when simulated is true.
inline std::shared_ptr<LibVellum::Scene> squareToothDesign(const GMCaseFile &caseFile, bool simulated,
                                                           bool withTooth = true)
{
    using namespace LibVellum;
    const GMCaseSceneBuilder builder(caseFile.calibrationInfo());
    const std::shared_ptr<Scene> scene = builder.buildDesignScene(
        caseFile.localCasePhotoPath(RequiredFrontal), caseFile.localCasePhotoPath(RequiredRetracted), true);
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    if (simulated) {
        auto simulation = std::make_shared<VirizSimulationLayer>();
        layer->registerKey(simulation, SimulationLayerKey);
        layer->addChild(simulation);
    }
    if (withTooth) {
        auto tooth = std::make_shared<Stroke>();
        for (const Vector2 &corner : {Vector2(-20, -30), Vector2(20, -30), Vector2(20, 30), Vector2(-20, 30)})
            tooth->path()->append(corner);
        tooth->path()->setClosed(true);
        tooth->setUserTag(QStringLiteral("11"));
        layer->designLayers().constFirst()->addChild(tooth);
    }
    return scene;
}

} // namespace designpagetest
