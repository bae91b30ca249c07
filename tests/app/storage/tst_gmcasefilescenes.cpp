#include "storage/GMCaseFile.h"

#include "../../support/RecordingCaseDataProvider.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "serialization/SceneSerializer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <optional>

namespace {

const QString sceneId = QStringLiteral("{7a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d}");
const QString otherSceneId = QStringLiteral("{0f0e0d0c-0b0a-4909-8807-060504030201}");

enum class Stored { Binary, Json, JsonAfterBlanks, Damaged, Nothing };

// A scene of one content layer per tag.
std::shared_ptr<LibVellum::Scene> sceneWithLayers(std::initializer_list<int> tags)
{
    auto scene = std::make_shared<LibVellum::Scene>();
    for (const int tag : tags) {
        auto layer = std::make_shared<LibVellum::ContentLayer>();
        layer->setTag(tag);
        scene->addContentLayer(layer);
    }
    return scene;
}

QByteArray storedBytes(Stored stored, const std::shared_ptr<LibVellum::Scene> &scene)
{
    switch (stored) {
    case Stored::Binary:
        return GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scene);
    case Stored::Json:
        return GMCaseFile::serializeScene(QStringLiteral("c_json"), scene);
    case Stored::JsonAfterBlanks:
        return " \r\n\t" + GMCaseFile::serializeScene(QStringLiteral("c_json"), scene);
    case Stored::Damaged: {
        const QByteArray bytes = GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scene);
        return bytes.left(bytes.size() / 2) + QByteArray(16, '\xff');
    }
    case Stored::Nothing:
        break;
    }
    return {};
}

LibVellum::SynchronizingScene sceneOf(const QFuture<LibVellum::SynchronizingScene> &future)
{
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }))
        return {};
    return future.isCanceled() || future.resultCount() == 0 ? LibVellum::SynchronizingScene()
                                                             : future.result();
}

} // namespace

Q_DECLARE_METATYPE(Stored)

class TestGMCaseFileScenes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readScene_data();
    void readScene();
    void contentLayersWithoutAPhotoAreDropped();
    void loadErrorLastsUntilTheNextRead();
    void readOutlivesTheCase();
    void callbackGetsTheScene();

private:
    // A case of the four default photo slots whose one variation is stored as dataType.
    void openCase(const QString &dataType);

    std::shared_ptr<RecordingCaseDataProvider> m_provider;
    std::unique_ptr<GMCaseFile> m_case;
};

void TestGMCaseFileScenes::init()
{
    m_provider = std::make_shared<RecordingCaseDataProvider>();
    m_case = std::make_unique<GMCaseFile>();
}

void TestGMCaseFileScenes::cleanup()
{
    m_case.reset();
    m_provider.reset();
}

void TestGMCaseFileScenes::openCase(const QString &dataType)
{
    m_case->readFromJson(QJsonObject{
        {QStringLiteral("id"), QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}")},
        {QStringLiteral("scenes_meta"),
         QJsonArray{QJsonObject{{QStringLiteral("scene_id"), sceneId},
                                {QStringLiteral("name"), QStringLiteral("Design")},
                                {QStringLiteral("scene_data_type"), dataType}}}}});
    m_case->setDataProvider(m_provider);
}

void TestGMCaseFileScenes::readScene_data()
{
    QTest::addColumn<QString>("dataType");
    QTest::addColumn<QString>("requestedId");
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<bool>("archiveError");
    QTest::addColumn<bool>("marksScenesMeta");

    QTest::addRow("binary") << "c_pbin" << sceneId << Stored::Binary << true << false << false;
    QTest::addRow("id in other letter case")
        << "c_pbin" << sceneId.toUpper() << Stored::Binary << true << false << false;
    QTest::addRow("json") << "c_json" << sceneId << Stored::Json << true << false << true;
    QTest::addRow("json after blanks")
        << "c_json" << sceneId << Stored::JsonAfterBlanks << true << false << true;
    // A save stopped after writing the converted scene but before the case information.
    QTest::addRow("binary still named json")
        << "c_json" << sceneId << Stored::Binary << true << false << true;
    QTest::addRow("json named binary") << "c_pbin" << sceneId << Stored::Json << true << false << true;
    QTest::addRow("old binary kind") << "b_binary" << sceneId << Stored::Binary << false << false << false;
    QTest::addRow("unknown id") << "c_pbin" << otherSceneId << Stored::Binary << false << false << false;
    QTest::addRow("damaged") << "c_pbin" << sceneId << Stored::Damaged << false << true << false;
    QTest::addRow("no bytes") << "c_pbin" << sceneId << Stored::Nothing << false << false << false;
}

void TestGMCaseFileScenes::readScene()
{
    QFETCH(QString, dataType);
    QFETCH(QString, requestedId);
    QFETCH(Stored, stored);
    QFETCH(bool, loads);
    QFETCH(bool, archiveError);
    QFETCH(bool, marksScenesMeta);

    openCase(dataType);
    m_provider->completeCalls(QStringLiteral("readSceneData"),
                              storedBytes(stored, sceneWithLayers({RequiredFrontal})));
    if (archiveError)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Caught cereal exception: .+")));

    const LibVellum::SynchronizingScene scene = sceneOf(m_case->getScene(requestedId));

    const QList<RecordingCaseDataProvider::Call> reads = m_provider->callsOf(QStringLiteral("readSceneData"));
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads.first().arguments.value(0).value<QUuid>(), QUuid::fromString(requestedId));
    QCOMPARE(!scene.isEmpty(), loads);
    if (loads)
        QCOMPARE(scene.scene->contentLayerCount(), 1);
    QCOMPARE(!m_case->lastSceneLoadError().isEmpty(), archiveError);
    QCOMPARE(bool(m_case->dirtyFlags() & GMCaseFile::ScenesMetaDirty), marksScenesMeta);
}

void TestGMCaseFileScenes::contentLayersWithoutAPhotoAreDropped()
{
    openCase(QStringLiteral("c_pbin"));
    m_provider->completeCalls(
        QStringLiteral("readSceneData"),
        storedBytes(Stored::Binary, sceneWithLayers({UserPhotoBase + 7, RequiredFrontal, UserPhotoBase + 8,
                                                     RequiredRetracted})));

    const LibVellum::SynchronizingScene scene = sceneOf(m_case->getScene(sceneId));

    QVERIFY(!scene.isEmpty());
    QCOMPARE(scene.scene->contentLayerCount(), 2);
    QCOMPARE(scene.scene->contentLayerAt(0)->tag(), int(RequiredFrontal));
    QCOMPARE(scene.scene->contentLayerAt(1)->tag(), int(RequiredRetracted));
}

void TestGMCaseFileScenes::loadErrorLastsUntilTheNextRead()
{
    openCase(QStringLiteral("c_pbin"));
    m_provider->completeCalls(QStringLiteral("readSceneData"),
                              storedBytes(Stored::Damaged, sceneWithLayers({RequiredFrontal})));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Caught cereal exception:")));
    QVERIFY(sceneOf(m_case->getScene(sceneId)).isEmpty());
    QVERIFY(!m_case->lastSceneLoadError().isEmpty());

    m_provider->holdCalls(QStringLiteral("readSceneData"));
    const QFuture<LibVellum::SynchronizingScene> next = m_case->getScene(sceneId);
    QVERIFY(m_case->lastSceneLoadError().isEmpty());
    const QList<qsizetype> held = m_provider->heldCalls(QStringLiteral("readSceneData"));
    QCOMPARE(held.size(), 1);
    QVERIFY(m_provider->fail(held.first(), QStringLiteral("bundle gone")));
    QVERIFY(sceneOf(next).isEmpty());
    QVERIFY(m_case->lastSceneLoadError().isEmpty());
}

void TestGMCaseFileScenes::readOutlivesTheCase()
{
    openCase(QStringLiteral("c_pbin"));
    m_provider->holdCalls(QStringLiteral("readSceneData"));
    const QFuture<LibVellum::SynchronizingScene> read = m_case->getScene(sceneId);
    m_case.reset();

    const QList<qsizetype> held = m_provider->heldCalls(QStringLiteral("readSceneData"));
    QCOMPARE(held.size(), 1);
    QVERIFY(m_provider->complete(held.first(),
                                 storedBytes(Stored::Binary, sceneWithLayers({RequiredFrontal}))));
    QVERIFY(QTest::qWaitFor([&read] { return read.isFinished(); }));
    QVERIFY(sceneOf(read).isEmpty());
}

void TestGMCaseFileScenes::callbackGetsTheScene()
{
    openCase(QStringLiteral("c_pbin"));
    m_provider->completeCalls(QStringLiteral("readSceneData"),
                              storedBytes(Stored::Binary, sceneWithLayers({RequiredFrontal})));
    std::optional<LibVellum::SynchronizingScene> handedIn;
    m_case->getSceneWithCallback(sceneId,
                                 [&handedIn](LibVellum::SynchronizingScene scene) { handedIn = scene; });
    QTRY_VERIFY(handedIn.has_value());
    QVERIFY(!handedIn->isEmpty());
}

QTEST_MAIN(TestGMCaseFileScenes)
#include "tst_gmcasefilescenes.moc"
