#include "GMCpuPool.h"
#include "render/LibraryGlobals.h"
#include "render/Texture2D.h"
#include "render/TextureCacheCoordinator.h"
#include "render/Texture2DSplit.h"
#include "scene/BasicTextVersioned.h"
#include "scene/BrushDefinition.h"
#include "scene/ControlPointVersioned.h"
#include "scene/ContentLayer.h"
#include "scene/Sprite.h"
#include "scene/Layer.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"

#include "SceneFiles.h"

#include <QDir>
#include <QFuture>
#include <QImage>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <vector>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

void collectIds(const SceneElement::Pointer &element, std::vector<ElementId> &ids)
{
    ids.push_back(element->elementId());
    for (const SceneElement::Pointer &child : element->children())
        collectIds(child, ids);
}

} // namespace

class SceneConcurrencyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAndSavesWhileElementsAreMade();
    void designLoadsWhileTexturesAreUsed();
    void loadedGuideHearsItsHandlesOnTheGuiThread();
};

// Scenes load and save on the pool while the main thread makes elements: every id the main
// thread gets is new, even while loads raise the counter past the ids of their files, and none
// is an id that a load had taken by then.
void SceneConcurrencyTest::loadsAndSavesWhileElementsAreMade()
{
    const QByteArray json = fixture(QStringLiteral("golden"), Json);
    const QByteArray binary = fixture(QStringLiteral("golden"), Binary);
    const auto shared = load(Json, json);

    // The ids of the loaded scenes, in the order the loads ended.
    QMutex takenMutex;
    std::vector<ElementId> taken;
    const auto recordTaken = [&](const std::shared_ptr<Scene> &scene) {
        std::vector<ElementId> ids;
        for (int i = 0; i < scene->contentLayerCount(); ++i)
            collectIds(scene->contentLayerAt(i), ids);
        const QMutexLocker locker(&takenMutex);
        taken.insert(taken.end(), ids.cbegin(), ids.cend());
    };

    std::atomic<int> failures{0};
    QList<QFuture<void>> tasks;
    for (int task = 0; task < 6; ++task) {
        tasks.append(QtConcurrent::run(gmCpuPool(), [&, task] {
            for (int round = 0; round < 100; ++round) {
                try {
                    if (task % 3 == 0) {
                        // A file whose first id lies just ahead of the counter, where its raise
                        // races the main thread's new ids, or so far ahead that the main thread
                        // gets there only after the load.
                        const quint32 ahead = task == 0 ? 3 : 1000;
                        QByteArray raising = json;
                        raising.replace("\"_id\": 10,", "\"_id\": " + QByteArray::number(elementIdCounter() + ahead) + ",");
                        if (const auto scene = load(Json, raising))
                            recordTaken(scene);
                        else
                            ++failures;
                    } else if (task % 3 == 1) {
                        const auto scene = load(Binary, binary);
                        recordTaken(scene);
                        if (save(Binary, scene) != binary)
                            ++failures;
                    } else {
                        const SceneLock lock(shared);
                        if (save(Json, shared) != json)
                            ++failures;
                    }
                } catch (const std::exception &) {
                    ++failures;
                }
            }
        }));
    }

    // Each id the main thread made, with how many taken ids had been recorded before.
    struct MadeId
    {
        ElementId id;
        size_t takenBefore;
    };
    std::vector<MadeId> made;
    std::set<ElementId> ids;
    bool madeTwice = false;
    const auto anyRunning = [&tasks] {
        return std::any_of(tasks.cbegin(), tasks.cend(), [](const QFuture<void> &f) { return f.isRunning(); });
    };
    while (anyRunning() || made.size() < 2000) {
        size_t takenBefore = 0;
        {
            const QMutexLocker locker(&takenMutex);
            takenBefore = taken.size();
        }
        Layer layer;
        madeTwice = !ids.insert(layer.elementId()).second || madeTwice;
        made.push_back({layer.elementId(), takenBefore});
    }
    for (QFuture<void> &task : tasks)
        task.waitForFinished();
    QCOMPARE(failures.load(), 0);
    QVERIFY2(!madeTwice, "an id was handed out twice");

    std::map<ElementId, size_t> firstTaken;
    for (size_t i = 0; i < taken.size(); ++i)
        firstTaken.emplace(taken[i], i);
    for (const MadeId &id : made) {
        const auto loaded = firstTaken.find(id.id);
        if (loaded != firstTaken.cend() && loaded->second < id.takenBefore)
            QFAIL(qPrintable(QStringLiteral("id %1 was made after a load had taken it").arg(id.id)));
    }
}

// Designs with brushes and photos load on the pool while the GUI thread takes the brushes' glow
// texture and makes elements: no crash, no id twice. A loaded photo's tiles are generated
// afterwards and reported on the GUI thread, where the sprite lives.
void SceneConcurrencyTest::designLoadsWhileTexturesAreUsed()
{
    QTemporaryDir dataRoot;
    QTemporaryDir cache;
    QVERIFY(dataRoot.isValid());
    QVERIFY(cache.isValid());
    const QString caseName = QStringLiteral("CaseA");
    for (const QString &name : {QStringLiteral("RequiredFrontal.jpg"), QStringLiteral("RequiredRetracted.jpg")}) {
        const QString path = dataRoot.path() + QLatin1Char('/') + caseName + QStringLiteral("/requiredImages/") + name;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QImage image(600, 300, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        QVERIFY(image.save(path, "JPG"));
    }
    setDataRootPath(dataRoot.path());
    setCachePath(cache.path());
    setCaseFolder(caseName);
    setFallbackCaseFolder(QString());

    const QByteArray strokes = fixture(QStringLiteral("strokes"), Json);
    const QByteArray sprites = fixture(QStringLiteral("sprites"), Binary);
    QFuture<std::shared_ptr<Scene>> loading = QtConcurrent::run(gmCpuPool(), [&] {
        std::shared_ptr<Scene> last;
        for (int round = 0; round < 20; ++round) {
            if (!load(Json, strokes))
                return std::shared_ptr<Scene>();
            last = load(Binary, sprites);
            if (!last)
                return last;
        }
        return last;
    });

    std::set<ElementId> ids;
    const QString glow = QString::fromLatin1(BrushDefinition::GlowTexturePath);
    while (loading.isRunning() || ids.size() < 200) {
        const auto texture = Texture2D::fromFile(glow, FilterNearest, WrapClampToEdge);
        QVERIFY(texture);
        QVERIFY(texture->width() > 0);
        Layer layer;
        QVERIFY2(ids.insert(layer.elementId()).second, "an id was handed out twice");
    }
    // No event has been processed yet: whatever the tiles report is still to come.
    const std::shared_ptr<Scene> scene = loading.result();
    QVERIFY(scene);
    const auto photo = scene->contentLayerAt(0)->primaryPhoto();
    QVERIFY(photo);
    QVERIFY(photo->tiledTexture());
    QCOMPARE(photo->thread(), QThread::currentThread());
    QSignalSpy finished(photo.get(), &Sprite::loadingFinished);
    bool tilesReadyWhenReported = false;
    QThread *reportedOn = nullptr;
    connect(photo.get(), &Sprite::loadingFinished, this, [&] {
        reportedOn = QThread::currentThread();
        tilesReadyWhenReported = photo->tiledTexture()->coordinator()->tilesReady();
    });
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, 20000);
    QCOMPARE(finished.at(0).at(0).toInt(), photo->photoTag());
    QCOMPARE(reportedOn, QThread::currentThread());
    QVERIFY(tilesReadyWhenReported);
    QVERIFY(QFileInfo::exists(photo->tiledTexture()->coordinator()->tileFilePath(0, 0, 0)));
}

// The guide's handles reach it through queued connections: a guide read on the pool lives on
// the GUI thread, so a handle drag shows the label once the event loop has run, not before.
void SceneConcurrencyTest::loadedGuideHearsItsHandlesOnTheGuiThread()
{
    QTemporaryDir dataRoot;
    QVERIFY(dataRoot.isValid());
    setDataRootPath(dataRoot.path());
    const QByteArray file = fixture(QStringLiteral("proportion-guide-v6"), Binary);
    const std::shared_ptr<Scene> scene = QtConcurrent::run(gmCpuPool(), [&] { return load(Binary, file); }).result();
    QVERIFY(scene);
    std::shared_ptr<ProportionGuide> guide;
    for (const SceneElement::Pointer &child : scene->contentLayerAt(0)->children()) {
        if (const auto found = std::dynamic_pointer_cast<ProportionGuide>(child))
            guide = found;
    }
    QVERIFY(guide);
    QCOMPARE(guide->thread(), QThread::currentThread());
    const auto label = guide->label();
    QVERIFY(!label->isActive());

    Q_EMIT guide->endHandle()->controlPointMoveStarted();
    QVERIFY(!label->isActive());
    QTRY_VERIFY(label->isActive());
    Q_EMIT guide->endHandle()->controlPointMoveFinished();
    QVERIFY(label->isActive());
    QTRY_VERIFY(!label->isActive());
}

QTEST_GUILESS_MAIN(SceneConcurrencyTest)
#include "tst_sceneconcurrency.moc"
