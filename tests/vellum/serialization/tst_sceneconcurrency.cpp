#include "GMCpuPool.h"
#include "render/LibraryGlobals.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"

#include "SceneFiles.h"

#include <QFuture>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <set>

using namespace LibVellum;
using namespace SceneFiles;

class SceneConcurrencyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAndSavesWhileElementsAreMade();
};

// Scenes load and save on the pool while the main thread makes elements: every id the main
// thread gets is new, even while loads raise the counter past the ids of their files.
void SceneConcurrencyTest::loadsAndSavesWhileElementsAreMade()
{
    const QByteArray json = fixture(QStringLiteral("golden"), Json);
    const QByteArray binary = fixture(QStringLiteral("golden"), Binary);
    const auto shared = load(Json, json);
    dropMaskLayers(*shared);

    std::atomic<int> failures{0};
    QList<QFuture<void>> tasks;
    for (int task = 0; task < 6; ++task) {
        tasks.append(QtConcurrent::run(gmCpuPool(), [&, task] {
            for (int round = 0; round < 100; ++round) {
                try {
                    if (task % 3 == 0) {
                        // A file whose ids lie just ahead of the counter.
                        QByteArray raising = json;
                        raising.replace("\"_id\": 10,", "\"_id\": " + QByteArray::number(elementIdCounter() + 3) + ",");
                        if (!load(Json, raising))
                            ++failures;
                    } else if (task % 3 == 1) {
                        const auto scene = load(Binary, binary);
                        dropMaskLayers(*scene);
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

    std::set<ElementId> ids;
    int made = 0;
    const auto anyRunning = [&tasks] {
        return std::any_of(tasks.cbegin(), tasks.cend(), [](const QFuture<void> &f) { return f.isRunning(); });
    };
    while (anyRunning() || made < 2000) {
        Layer layer;
        QVERIFY2(ids.insert(layer.elementId()).second, "an id was handed out twice");
        ++made;
    }
    for (QFuture<void> &task : tasks)
        task.waitForFinished();
    QCOMPARE(failures.load(), 0);
}

QTEST_GUILESS_MAIN(SceneConcurrencyTest)
#include "tst_sceneconcurrency.moc"
