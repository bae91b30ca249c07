#include "storage/GMCaseFile.h"

#include "../../support/RecordingCaseDataProvider.h"
#include "../../vellum/render/GlTestContext.h"
#include "render/GraphicsDevice.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <limits>
#include <memory>

namespace {

const QString sceneId = QStringLiteral("{7a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d}");

} // namespace

// A loaded scene takes the content scale of the device that draws it.
class TestGMCaseFileScenesGl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadedSceneTakesTheDeviceScale_data();
    void loadedSceneTakesTheDeviceScale();

private:
    GlTestContext m_gl;
    LibVellum::GraphicsDevice *m_device = nullptr;
};

void TestGMCaseFileScenesGl::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    m_device = LibVellum::GraphicsDevice::create(false);
    QVERIFY(m_device);
}

void TestGMCaseFileScenesGl::cleanupTestCase()
{
    LibVellum::GraphicsDevice::destroy();
}

void TestGMCaseFileScenesGl::loadedSceneTakesTheDeviceScale_data()
{
    QTest::addColumn<float>("storedScale");
    QTest::addColumn<float>("deviceScale");

    QTest::addRow("lower") << 2.0f << 1.0f;
    QTest::addRow("higher") << 1.0f << 3.0f;
    QTest::addRow("same") << 2.0f << 2.0f;
    QTest::addRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 2.0f;
}

void TestGMCaseFileScenesGl::loadedSceneTakesTheDeviceScale()
{
    QFETCH(float, storedScale);
    QFETCH(float, deviceScale);

    auto stored = std::make_shared<LibVellum::Scene>();
    auto layer = std::make_shared<LibVellum::ContentLayer>();
    layer->setTag(RequiredFrontal);
    stored->addContentLayer(layer);
    stored->setContentScaleFactor(storedScale);

    const auto provider = std::make_shared<RecordingCaseDataProvider>();
    provider->completeCalls(QStringLiteral("readSceneData"),
                            GMCaseFile::serializeScene(QStringLiteral("c_pbin"), stored));
    GMCaseFile caseFile;
    caseFile.readFromJson(QJsonObject{
        {QStringLiteral("scenes_meta"),
         QJsonArray{QJsonObject{{QStringLiteral("scene_id"), sceneId},
                                {QStringLiteral("name"), QStringLiteral("Design")},
                                {QStringLiteral("scene_data_type"), QStringLiteral("c_pbin")}}}}});
    caseFile.setDataProvider(provider);
    m_device->setContentScale(deviceScale);

    const QFuture<LibVellum::SynchronizingScene> read = caseFile.getScene(sceneId);
    QVERIFY(QTest::qWaitFor([&read] { return read.isFinished(); }));
    const LibVellum::SynchronizingScene scene = read.result();
    QVERIFY(!scene.isEmpty());
    QCOMPARE(scene.scene->contentScaleFactor(), deviceScale);
}

QTEST_MAIN(TestGMCaseFileScenesGl)
#include "tst_gmcasefilescenesgl.moc"
