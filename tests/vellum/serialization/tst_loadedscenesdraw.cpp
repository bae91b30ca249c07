#include "../scene/SceneGlFixture.h"
#include "SceneFiles.h"

#include "render/RenderBuffer.h"
#include "scene/ContentLayer.h"
#include "scene/MouthShadow.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QDir>
#include <QTest>

using namespace LibVellum;
using namespace SceneFiles;

// A file that loads is shown at once: whatever a load accepts must also survive its first
// frame, where the elements look up their keyed neighbours and build their geometry.
class LoadedScenesDrawTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void everyLoadedFixtureDraws_data();
    void everyLoadedFixtureDraws();
    void mouthShadowBesideAForeignMaskSlotStaysEmpty_data();
    void mouthShadowBesideAForeignMaskSlotStaysEmpty();

private:
    // Lays the scene out and draws it once on a canvas of 64 x 48 logical pixels.
    void drawOnce(const std::shared_ptr<Scene> &scene);

    SceneGlFixture m_gl;
};

void LoadedScenesDrawTest::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
}

void LoadedScenesDrawTest::cleanupTestCase()
{
    m_gl.destroy();
}

void LoadedScenesDrawTest::cleanup()
{
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

void LoadedScenesDrawTest::drawOnce(const std::shared_ptr<Scene> &scene)
{
    DrawContext context;
    auto panel = std::make_shared<RenderPanel>();
    panel->setScene(scene);
    panel->setRect(QRect(0, 0, 64, 48));
    context.addRenderPanel(panel);
    context.resize(64, 48);
    context.render();
    m_gl.device()->bindRenderTarget(RenderBuffer::defaultRenderBuffer());
}

void LoadedScenesDrawTest::everyLoadedFixtureDraws_data()
{
    QTest::addColumn<QString>("name");
    const QDir folder(QFINDTESTDATA(QStringLiteral("data/scenes")));
    const QStringList names = folder.entryList({QStringLiteral("*.json"), QStringLiteral("*.pbin")}, QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void LoadedScenesDrawTest::everyLoadedFixtureDraws()
{
    QFETCH(QString, name);
    const Kind kind = name.endsWith(QLatin1String(".json")) ? Json : Binary;
    std::shared_ptr<Scene> scene;
    try {
        scene = load(kind, fixture(name));
    } catch (const cereal::Exception &) {
        // Refused files are the load tests' business.
        return;
    }
    drawOnce(scene);
}

void LoadedScenesDrawTest::mouthShadowBesideAForeignMaskSlotStaysEmpty_data()
{
    addKinds();
}

// The lip-mask tool, or a later file, puts a mouth shadow under the layer in the mask slot; when
// that slot holds a plain layer the shadow has no outline to follow.
void LoadedScenesDrawTest::mouthShadowBesideAForeignMaskSlotStaysEmpty()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("mask-slot-holds-layer"), kind));
    auto shadow = std::make_shared<MouthShadow>();
    {
        const SceneLock lock(scene);
        const auto content = scene->contentLayerAt(0);
        const auto slot = content->elementByKey(MaskLayerKey);
        QVERIFY(slot);
        QVERIFY(!content->maskLayer());
        shadow->setKey(MouthShadowKey);
        slot->addChild(shadow);
        shadow->rebuild();
    }
    QVERIFY(shadow->path()->isEmpty());

    drawOnce(scene);
    drawOnce(scene);
    QVERIFY(shadow->path()->isEmpty());
    QVERIFY(std::isfinite(shadow->brushRadius()));
}

QTEST_MAIN(LoadedScenesDrawTest)
#include "tst_loadedscenesdraw.moc"
