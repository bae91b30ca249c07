/*
 * Checks that a scene read through GMCaseFile ends up with the content scale of the graphics
 * device, whatever scale it was stored with, and that a texture fill inside it is rescaled to
 * match. The test builds a small scene, serializes it, and has a recording provider hand those
 * bytes back when the case file reads the scene. The device has to exist and carry its scale
 * before getScene is called. One OpenGL context and one device are set up for the whole class and
 * shared by the data rows.
 */
#include "storage/GMCaseFile.h"

#include "../../support/RecordingCaseDataProvider.h"
#include "../../vellum/render/GlTestContext.h"
#include "render/GraphicsDevice.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"

#include <QJsonArray>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

namespace {

const QString sceneId = QStringLiteral("{7a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d}");

} // namespace

// A loaded scene takes the content scale of the device that draws it, its teeth fills' scale
// turned to match.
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
    // The context comes first because the device works through OpenGL. QVERIFY leaves the function
    // on failure, so no device is created without a context.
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
    QTest::addColumn<float>("fillScale");

    // The fill is stored at 4 and stretched by stored over device scale: 4 * 2 / 1 = 8.
    QTest::addRow("lower") << 2.0f << 1.0f << 8.0f;
    // The plain ratio would give 4 * 1 / 3, about 1.33, but the expected fill is 2, half the
    // stored value.
    QTest::addRow("higher") << 1.0f << 3.0f << 2.0f;
    QTest::addRow("same") << 2.0f << 2.0f << 4.0f;
    // A stored scale that is not a number counts as 1: 4 * 1 / 2 = 2.
    QTest::addRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 2.0f << 2.0f;
}

void TestGMCaseFileScenesGl::loadedSceneTakesTheDeviceScale()
{
    QFETCH(float, storedScale);
    QFETCH(float, deviceScale);
    QFETCH(float, fillScale);

    QTemporaryDir folder;
    const QString texturePath = folder.filePath(QStringLiteral("tooth.png"));
    QImage image(8, 4, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QVERIFY(image.save(texturePath));

    auto stored = std::make_shared<LibVellum::Scene>();
    auto layer = std::make_shared<LibVellum::ContentLayer>();
    layer->setTag(RequiredFrontal);
    stored->addContentLayer(layer);
    stored->setContentScaleFactor(storedScale);
    auto stroke = std::make_shared<LibVellum::Stroke>();
    stroke->path()->append(Vector2(0.0f, 0.0f));
    stroke->path()->append(Vector2(4.0f, 0.0f));
    stroke->path()->append(Vector2(4.0f, 4.0f));
    stroke->path()->setClosed(true);
    auto fill = std::make_shared<LibVellum::SimulationComponent>(stroke->elementId(),
                                                                 LibVellum::SimulationtexTextureInfo());
    fill->setTexture(LibVellum::Texture2D::fromFile(texturePath, LibVellum::FilterLinear,
                                                    LibVellum::WrapClampToEdge));
    // The fillScale column is worked out from this 4.
    fill->setScale(Vector2(4.0f, 4.0f));
    stroke->addChild(fill);
    layer->addDesignLayer()->addChild(stroke);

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
    // The device is shared by the rows, so its scale is set anew before getScene; otherwise the
    // load would meet the scale of the previous row.
    m_device->setContentScale(deviceScale);

    const QFuture<LibVellum::SynchronizingScene> read = caseFile.getScene(sceneId);
    // Waiting this way keeps the event loop running, so steps of the load that are queued to this
    // thread can finish.
    QVERIFY(QTest::qWaitFor([&read] { return read.isFinished(); }));
    const LibVellum::SynchronizingScene scene = read.result();
    QVERIFY(!scene.isEmpty());
    QCOMPARE(scene.scene->contentScaleFactor(), deviceScale);

    const auto design = scene.scene->activeContentLayer()->designLayers().constFirst();
    QCOMPARE(design->children().size(), 1);
    const auto loadedFill = std::dynamic_pointer_cast<LibVellum::SimulationComponent>(
        design->children().constFirst()->children().constFirst());
    QVERIFY(loadedFill);
    QCOMPARE(loadedFill->scale().x, fillScale);
    QCOMPARE(loadedFill->scale().y, fillScale);
}

QTEST_MAIN(TestGMCaseFileScenesGl)
#include "tst_gmcasefilescenesgl.moc"
