#include "../scene/SceneGlFixture.h"
#include "../tools/ToolCanvas.h"
#include "SceneFiles.h"

#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/RulerDimension.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"

#include <QTest>

#include <memory>

using namespace LibVellum;
using namespace SceneFiles;

// A scene file holds the box each path had cached and the source of each sprite's image as the
// editor last left them, and frames refresh both. A scene opened and saved again at once, before
// any frame, must still write what it writes once shown: the outline of the lip mask the tool
// makes, the guide and measure labels, the ruler's end caps.
class SaveBeforeFrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadedSceneSavesAsShown_data();
    void loadedSceneSavesAsShown();

private:
    // The editor's design: two tooth outlines on a photo, the lip mask that the tool builds
    // around them, a midline with its name, a proportion guide and a ruler dimension.
    void buildDesign();
    // Shows the scene on the canvas for one frame.
    void show(const std::shared_ptr<Scene> &scene);

    SceneGlFixture m_gl;
    std::unique_ptr<ToolCanvas> m_c;
};

void SaveBeforeFrameTest::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(ToolCanvas::registerHandleImages());
    // The ruler's end caps of both styles and its label background, under the names of the
    // larger images as a high-density display registers them. A frame gives a loaded ruler's
    // caps these textures again; a scene file names the images it loads by the same names.
    const QList<QPair<int, QString>> rulerImages{
        {RulerDimension::NormalTextureKey, QStringLiteral(":/Manip/curve_manip@2x.png")},
        {RulerDimension::CompactTextureKey, QStringLiteral(":/Manip/rotateHandle@2x.png")},
        {RulerDimension::LabelTextureKey, QStringLiteral(":/Manip/manipButtonGeneric@2x.png")},
    };
    for (const auto &[key, path] : rulerImages) {
        const auto texture = Texture2D::fromFile(path, FilterLinear, WrapClampToEdge);
        QVERIFY(texture && texture->width() > 0);
        TextureRegistry::instance()->registerTexture(texture, key, 0);
    }
}

void SaveBeforeFrameTest::cleanupTestCase()
{
    m_gl.destroy();
}

void SaveBeforeFrameTest::init()
{
    m_c = std::make_unique<ToolCanvas>();
    buildDesign();
}

void SaveBeforeFrameTest::cleanup()
{
    m_c.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

void SaveBeforeFrameTest::buildDesign()
{
    {
        const SceneLock lock(m_c->scene);
        auto photo = std::make_shared<Sprite>();
        photo->setSize(300, 200);
        photo->setTexture(Texture2D::fromFileHiDpi(QStringLiteral(":/Manip/moveHandle.png"),
                                                   FilterLinear, WrapClampToEdge));
        m_c->content->addElement(photo, m_c->design);
        m_c->content->setPrimaryPhoto(photo);
        m_c->content->ensureStandardLayers();

        const std::shared_ptr<GuidesLayer> guides = m_c->content->guidesLayer();
        auto midline = std::make_shared<GuideLine>(GuideLine::Vertical);
        midline->setupHandles({});
        midline->setLabel(QStringLiteral("Midline"));
        guides->addGuide(midline, GuidesLayer::MidlineGuideKey);
        auto proportion = std::make_shared<ProportionGuide>(midline->elementId());
        proportion->createParts({}, {});
        guides->addGuide(proportion, GuidesLayer::ProportionGuideKey);
        proportion->setHalfWidth(120.0f);
        proportion->setGuideLengthValue(60.0f);

        auto ruler = std::make_shared<RulerDimension>(Vector2(-60, 40), Vector2(60, 40));
        m_c->content->measuresLayer()->addChild(ruler);
        ruler->invalidate();
    }
    m_c->addBox(-50, -30, -5, 30, QStringLiteral("11"));
    m_c->addBox(5, -30, 50, 30, QStringLiteral("21"));
    m_c->frame();
    // The tool makes the mask around the teeth when it first starts, then the user moves on.
    QVERIFY(m_c->manager->activateToolAt(ToolManager::LipMaskRow));
    m_c->frame();
    QVERIFY(m_c->manager->activateToolAt(ToolManager::SelectRow));
    m_c->frame();
    QVERIFY(m_c->content->maskLayer()->maskSprite());
    QVERIFY(!m_c->content->maskLayer()->maskPath().isEmpty());
}

void SaveBeforeFrameTest::show(const std::shared_ptr<Scene> &scene)
{
    m_c->panel->setScene(scene);
    m_c->frame();
    m_c->panel->setScene(m_c->scene);
}

void SaveBeforeFrameTest::loadedSceneSavesAsShown_data()
{
    addKinds();
}

void SaveBeforeFrameTest::loadedSceneSavesAsShown()
{
    QFETCH(Kind, kind);
    const std::shared_ptr<Scene> opened = load(kind, save(kind, m_c->scene));
    const QByteArray savedAtOnce = save(kind, opened);
    show(opened);
    QCOMPARE(savedAtOnce, save(kind, opened));

    // The design holds the parts whose saves a frame used to change.
    const std::shared_ptr<ContentLayer> content = opened->activeContentLayer();
    const auto ruler = std::dynamic_pointer_cast<RulerDimension>(content->measuresLayer()->children().value(0));
    QVERIFY(ruler && ruler->label());
    QVERIFY(!content->maskLayer()->maskPath().isEmpty());

    // A loaded layer takes the standard stacking order and its images their full resource
    // names, so the editor's own file may differ from the first one of a loaded scene; from
    // there on the file stays as it is, shown or not.
    QCOMPARE(save(kind, load(kind, savedAtOnce)), savedAtOnce);
}

QTEST_MAIN(SaveBeforeFrameTest)
#include "tst_savebeforeframe.moc"
