/*
 * Runs the simulation tool against a real scene, tool manager and undo stack, and checks the fills
 * it lays into tooth outlines and the undo steps its sliders leave. A test usually draws outlines
 * with addStroke, activates the tool through the manager so that tagged outlines get a material
 * fill, and then reads the result back from the stroke, the layer or the stack. Tests that need a
 * photo fill turn a material one into it with showPhoto after activation. The effect classes keep
 * shared values outside the scene, so these are reset around each test along with the scene
 * itself.
 */
#include "../render/TileFixture.h"
#include "../scene/SceneGlFixture.h"
#include "../scene/VectorCompare.h"

#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/DrawContext.h"
#include "tools/EffectTextureMixCommand.h"
#include "tools/RenderPanel.h"
#include "tools/SimulationTool.h"
#include "tools/SmudgeTool.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace LibVellum;

namespace {

const QString Frenalto = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");

// The entries of a closed macro: its first entry is the empty place holder of its start.
int macroEntries(const UndoCommand::Pointer &macro)
{
    // A macro of two commands reports three children, so this gives 2. The argument must be a
    // non-null macro that has its place holder; a child count of 0 would give -1.
    return macro->childCount() - 1;
}

// Returns an empty string for a sprite without a tiled texture, so a material fill compares
// unequal to the photo path instead of dereferencing null.
QString photoOf(const Sprite &sprite)
{
    return sprite.tiledTexture() ? sprite.tiledTexture()->coordinator()->sourcePath() : QString();
}

} // namespace

// Qt Test calls the private slots by name: initTestCase and cleanupTestCase once for the run, init
// and cleanup around each test function and again around each data row. A slot ending in _data
// fills the table for the slot of the same name without the suffix.
class TestSimulationTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sitsInItsTableRow();
    void activationGivesEachTaggedOutlineAFill();
    void secondActivationAddsNoFill();
    void backTeethShowTheLastToothOfTheirRow_data();
    void backTeethShowTheLastToothOfTheirRow();
    void onlyOpenStrokesRefuseActivation();
    void untaggedClosedStrokeAllowsActivationWithoutAFill();
    void strokeWithAFillKeepsIt();
    void materialScaleFollowsTheTemplateBox_data();
    void materialScaleFollowsTheTemplateBox();
    void materialFolderMustBeAResource_data();
    void materialFolderMustBeAResource();
    void textureInfoPathNeedsAPlainTag_data();
    void textureInfoPathNeedsAPlainTag();
    void newFillTakesThePhotoOfTheOthers();
    void sameModeAnnouncesNothing();
    void deactivationEndsInModeZero();
    void fillSignalsAreConnectedOnce();
    void smudgeDeactivationClearsTheEditingAids();

    void whiteningWithOnlyMaterialFillsMovesTheLayer();
    void brightnessWithBothKindsIsOneMacro();
    void sliderDragIsOneStep();
    void selectedPhotoFillHasItsOwnWhitening();
    void resetWhiteningIsOneStep();
    void resetWhiteningWithoutFillsPushesTheLayerCommand();

private:
    std::shared_ptr<Stroke> addStroke(const QString &tag, bool closed = true, float x = 0.0f);
    // The cast is unchecked and relies on the simulation row holding this type, which
    // sitsInItsTableRow proves with a dynamic cast. It needs m_manager, so it works only between
    // init and cleanup.
    SimulationTool &tool() const { return static_cast<SimulationTool &>(*m_manager->toolAt(ToolManager::SimulationRow)); }
    std::shared_ptr<SimulationComponent> fillOf(const std::shared_ptr<Stroke> &stroke) const
    {
        return SimulationComponent::ofStroke(*stroke);
    }
    void showPhoto(const std::shared_ptr<SimulationComponent> &fill) const;
    // Belongs to the current scene, so counts and indexes taken from it mean nothing in the next
    // test.
    UndoStack *stack() const { return m_scene->undoStack(); }

    // The GL fixture, the cache folders and the photo path last for the whole run; the members
    // below them are rebuilt by init for each test.
    SceneGlFixture m_gl;
    std::unique_ptr<TileTest::CacheFolders> m_folders;
    QString m_photo;
    std::shared_ptr<DrawContext> m_context;
    std::shared_ptr<Scene> m_scene;
    std::shared_ptr<ContentLayer> m_content;
    std::shared_ptr<DesignLayer> m_design;
    std::unique_ptr<ToolManager> m_manager;
};

void TestSimulationTool::initTestCase()
{
    // A failed check returns from this function at once, and Qt Test then skips the test
    // functions, so none of them runs without a GL context.
    QVERIFY2(m_gl.create(), m_gl.error());
    m_folders = std::make_unique<TileTest::CacheFolders>();
    QVERIFY(m_folders->isValid());
    // The saved path is kept because tests compare it with the source path that a photo fill
    // reports.
    m_photo = m_folders->savePhoto(QStringLiteral("teeth.png"), TileTest::filledImage(64, 48, qRgb(210, 200, 190)));
}

void TestSimulationTool::cleanupTestCase()
{
    m_folders.reset();
    m_gl.destroy();
}

void TestSimulationTool::init()
{
    m_gl.begin();
    // These values outlive a scene. Without the reset, a brightness left at 0.3 by one test would
    // break another that expects to start from 0.5.
    EffectTextureMix::resetSharedValues();
    EffectWhitening::resetSharedValues();
    m_context = std::make_shared<DrawContext>();
    m_scene = std::make_shared<Scene>();
    m_content = m_scene->newContentLayer();
    m_scene->setActiveContentLayer(m_content);
    // The layer tag becomes a folder in the tooth texture path: textureInfoPathNeedsAPlainTag
    // expects "/2/" because of this line.
    m_content->setTag(2);
    m_context->activeRenderPanel()->setScene(m_scene);
    m_design = m_content->designLayers().constFirst();
    // Built last, on a context whose render panel already shows the scene.
    m_manager = std::make_unique<ToolManager>(m_context);
}

void TestSimulationTool::cleanup()
{
    // Released in the reverse order of init: the manager and its tools go before the scene and the
    // context they work on.
    m_manager.reset();
    m_design.reset();
    m_content.reset();
    m_scene.reset();
    m_context.reset();
    EffectTextureMix::resetSharedValues();
    EffectWhitening::resetSharedValues();
    // Checked last, so that GL errors raised while the objects above are released count against
    // the test too, and so that a failure here can't skip the cleanup.
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

// A 20 x 30 box outline at x.
std::shared_ptr<Stroke> TestSimulationTool::addStroke(const QString &tag, bool closed, float x)
{
    // The box spans x to x + 20 and 0 to 30, so its half extent is (10, 15). With x at 40 a second
    // outline covers 40 to 60 and stays clear of one at 0. An open path keeps the same four
    // corners but lacks the closing edge. The stroke joins the design layer directly, so it has no
    // fill until the tool is asked for one.
    auto stroke = std::make_shared<Stroke>();
    for (const Vector2 &corner : {Vector2(0.0f, 0.0f), Vector2(20.0f, 0.0f), Vector2(20.0f, 30.0f),
                                  Vector2(0.0f, 30.0f)}) {
        stroke->path()->append(Vector2(x, 0.0f) + corner);
    }
    stroke->path()->setClosed(closed);
    stroke->setUserTag(tag);
    m_design->addChild(stroke);
    stroke->worldTransform();
    return stroke;
}

void TestSimulationTool::showPhoto(const std::shared_ptr<SimulationComponent> &fill) const
{
    // Turns a material fill into a photo fill by giving it a tiled texture of the saved photo and
    // a whitening effect in place of the texture mix. The fill must exist already, so call this
    // after activation.
    fill->setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::CacheCoordinator(m_photo)));
    fill->createWhiteningEffect();
}

void TestSimulationTool::sitsInItsTableRow()
{
    const auto simulation = std::dynamic_pointer_cast<SimulationTool>(m_manager->toolAt(ToolManager::SimulationRow));
    QVERIFY(simulation);
    QCOMPARE(simulation->name(), QStringLiteral("Simulate"));
    QCOMPARE(simulation->iconName(), QStringLiteral("Simulation"));
    QCOMPARE(simulation->toolType(), 105);
    QVERIFY(simulation->isSimulationTool());
    QCOMPARE(simulation->toolMode(), 0);
    // Guards against a second table row being given the same tool type.
    QCOMPARE(m_manager->toolsOfType(105).size(), size_t(1));

    const SmudgeTool *smudge = simulation->smudgeTool();
    QCOMPARE(smudge->name(), QStringLiteral("Smudge"));
    QCOMPARE(smudge->iconName(), QStringLiteral("Simulate_Smudge"));
    QCOMPARE(smudge->toolType(), 101);
    QCOMPARE(smudge->smudgeSize(), 20);
    // The smudge tool is owned by the simulation tool, and its opacity signal has to reach
    // listeners of the outer tool. Emitting it by hand tests the relay without a smudge stroke.
    QSignalSpy relayed(simulation.get(), &SimulationTool::activePhotoOpacityChanged);
    Q_EMIT simulation->smudgeTool()->activePhotoOpacityChanged();
    QCOMPARE(relayed.count(), 1);
}

void TestSimulationTool::activationGivesEachTaggedOutlineAFill()
{
    const auto eleven = addStroke(QStringLiteral("11"));
    const auto twentyOne = addStroke(QStringLiteral("21"), true, 40.0f);
    // The spies must exist before activation, since they record only what is emitted after they
    // are made.
    QSignalSpy modes(&tool(), &SimulationTool::toolModeChanged);
    QSignalSpy values(&tool(), &SimulationTool::effectValuesChanged);

    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));

    QCOMPARE(tool().toolMode(), 3);
    QCOMPARE(modes.count(), 1);
    // Only a lower bound: how often the values are announced during activation is left open, while
    // the mode change must come exactly once.
    QVERIFY(values.count() >= 1);
    QVERIFY(m_content->virizSimulationLayer());
    for (const auto &stroke : {eleven, twentyOne}) {
        QCOMPARE(stroke->children().size(), 1);
        const auto fill = fillOf(stroke);
        QVERIFY(fill);
        QCOMPARE(fill->associatedStrokeId(), stroke->elementId());
        QCOMPARE(stroke->templateBasePath(), Frenalto);
        const QString tooth = stroke->toothTag() + QStringLiteral("@2x.png");
        QCOMPARE(fill->texture()->sourcePath(), Frenalto + QStringLiteral("/NormalShade/NoHighlights/") + tooth);
        QCOMPARE(fill->whitenedTexture()->sourcePath(), Frenalto + QStringLiteral("/Whitened/NoHighlights/") + tooth);
        QCOMPARE(fill->highlightsTexture()->sourcePath(), Frenalto + QStringLiteral("/NormalShade/Highlights/") + tooth);
        QCOMPARE(fill->whitenedHighlightsTexture()->sourcePath(), Frenalto + QStringLiteral("/Whitened/Highlights/") + tooth);
        QVERIFY(std::dynamic_pointer_cast<EffectTextureMix>(fill->effect()));
        // The fill is a child of the stroke but is placed in its own right, which is why its
        // position is compared with the centre of the outline's box below.
        QVERIFY(!fill->inheritsParentTransform());
        QCOMPARE(fill->outerMaskColor(), Color4ub(0, 0, 0, 0));
        QCOMPARE(fill->maskPathCount(), 1);
        QVERIFY(fill->maskPathAt(0).path.isClosed());
        QCOMPARE(fill->position(), stroke->path()->boundingBox().center);
        QVERIFY(fill->isActive());
        QVERIFY(fill->isSelectable());
        // The outline gives way to its fill: it loses its colour and can't be selected, while the
        // fill can.
        QVERIFY(stroke->hasNoColor());
        QVERIFY(!stroke->isSelectable());
    }
}

void TestSimulationTool::secondActivationAddsNoFill()
{
    const auto stroke = addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    const auto first = fillOf(stroke);
    // Row -1 stands for no tool, so this deactivates the simulation tool and the next call is a
    // true second activation.
    QVERIFY(m_manager->activateToolAt(-1));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));

    QCOMPARE(stroke->children().size(), 1);
    // Compares pointers, so a fill that was replaced by an equal new one would fail here even
    // though the child count is still 1.
    QCOMPARE(fillOf(stroke), first);
}

void TestSimulationTool::backTeethShowTheLastToothOfTheirRow_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("image");

    // In these rows the upper jaw stops at 6 and the lower jaw at 5: 17 shows 16 and 28 shows 26,
    // while 38 shows 35 and 46 shows 45. Tooth 44 lies within its row and keeps its own image.
    QTest::newRow("17") << "17" << "16@2x.png";
    QTest::newRow("28") << "28" << "26@2x.png";
    QTest::newRow("38") << "38" << "35@2x.png";
    QTest::newRow("44") << "44" << "44@2x.png";
    QTest::newRow("46") << "46" << "45@2x.png";
}

void TestSimulationTool::backTeethShowTheLastToothOfTheirRow()
{
    QFETCH(QString, tag);
    QFETCH(QString, image);

    const auto stroke = addStroke(tag);
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    const QString source = fillOf(stroke)->texture()->sourcePath();
    // The leading slash makes the whole file name count, not just its ending.
    QVERIFY2(source.endsWith(QLatin1Char('/') + image), qPrintable(source));
    // A path alone doesn't prove that the image exists; a width above zero shows that it was
    // loaded.
    QVERIFY(fillOf(stroke)->texture()->width() > 0);
}

void TestSimulationTool::onlyOpenStrokesRefuseActivation()
{
    const auto open = addStroke(QStringLiteral("11"), false);
    QSignalSpy failures(m_manager.get(), &ToolManager::toolActivationFailed);
    int reason = 0;

    // Asking directly gives the reason code 1; going through the manager turns the refusal into
    // one signal that carries the text for the user. Both paths must agree.
    QVERIFY(!tool().canActivateTool(&reason));
    QCOMPARE(reason, 1);
    QVERIFY(!m_manager->activateToolAt(ToolManager::SimulationRow));
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.at(0).at(0).toString(),
             QStringLiteral("No teeth found in the current design.  Please create some teeth before "
                            "activating the Simulation tool."));
    // A refused activation must leave nothing behind: the mode stays 0 and the open stroke gets no
    // fill.
    QCOMPARE(tool().toolMode(), 0);
    QVERIFY(open->children().isEmpty());
}

void TestSimulationTool::untaggedClosedStrokeAllowsActivationWithoutAFill()
{
    const auto untagged = addStroke(QString());
    // The reason pointer is optional, so null is passed here. A closed outline is enough to allow
    // activation, but without a tag there is no tooth image to choose and no fill is made.
    QVERIFY(tool().canActivateTool(nullptr));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    QVERIFY(untagged->children().isEmpty());
}

// The design controller asks for the fill again when a tooth gets its tag.
void TestSimulationTool::strokeWithAFillKeepsIt()
{
    const auto stroke = addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    const auto fill = fillOf(stroke);

    // The tag changes while the fill is in place, and the request is then repeated by hand. The
    // same fill object must remain as the only child.
    stroke->setUserTag(QStringLiteral("12"));
    tool().addSimulationComponentForStroke(m_content->tag(), stroke);

    QCOMPARE(stroke->children().size(), 1);
    QCOMPARE(fillOf(stroke), fill);
}

void TestSimulationTool::materialScaleFollowsTheTemplateBox_data()
{
    QTest::addColumn<Vector2>("templateOffset");
    QTest::addColumn<Vector2>("scale");

    // The outline's half extent is (10, 15); the device draws at content scale 2.
    QTest::newRow("no template box") << Vector2(0.0f, 0.0f) << Vector2(0.5f, 0.5f);
    QTest::newRow("half the size") << Vector2(5.0f, 7.5f) << Vector2(1.0f, 1.0f);
    QTest::newRow("flat box") << Vector2(20.0f, 0.0f) << Vector2(0.25f, 0.5f);
}

void TestSimulationTool::materialScaleFollowsTheTemplateBox()
{
    QFETCH(Vector2, templateOffset);
    QFETCH(Vector2, scale);

    const auto stroke = addStroke(QStringLiteral("11"));
    AABB box;
    box.valid = true;
    box.offset = templateOffset;
    // Set before activation, because the scale is read from the fill that activation creates.
    stroke->setToothParameters(box);
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));

    const Vector2 actual = fillOf(stroke)->scale();
    // Checked first so that a division by a zero extent shows up as such and not as a puzzling
    // mismatch.
    QVERIFY(std::isfinite(actual.x) && std::isfinite(actual.y));
    QCOMPARE(actual, scale);
}

void TestSimulationTool::materialFolderMustBeAResource_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("used");

    const QString quix = QStringLiteral(":/SimulationMaterials/QUIX-SS7");
    // Only the first row names a resource, so it alone keeps its folder; the others fall back to
    // the default material.
    QTest::newRow("resource") << quix << quix;
    QTest::newRow("none") << QString() << Frenalto;
    QTest::newRow("absolute file path") << QStringLiteral("/etc/teeth") << Frenalto;
    QTest::newRow("relative file path") << QStringLiteral("../teeth") << Frenalto;
}

void TestSimulationTool::materialFolderMustBeAResource()
{
    QFETCH(QString, folder);
    QFETCH(QString, used);

    const auto stroke = addStroke(QStringLiteral("11"));
    stroke->setTemplateBasePath(folder);
    // The warning is expected just for a folder that is given and refused; an empty one falls back
    // silently. It has to be announced before activation, and Qt Test fails the row if the message
    // never comes.
    if (!folder.isEmpty() && folder != used)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a resource path")));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));

    // The fallback is written back to the stroke, so the refused path doesn't stay in the design.
    QCOMPARE(stroke->templateBasePath(), used);
    QVERIFY(fillOf(stroke)->texture()->sourcePath().startsWith(used + QLatin1Char('/')));
}

void TestSimulationTool::textureInfoPathNeedsAPlainTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("path");

    // The path is the local folder, the layer tag and the tooth tag: "/case/teeth", 2 and "11"
    // give "/case/teeth/2/11.png". A tag with a dot, slash or space gives an empty path, so it
    // can't lead out of the folder.
    QTest::newRow("tooth number") << "11" << "/case/teeth/2/11.png";
    QTest::newRow("letters, dash, underscore") << "U_1-a" << "/case/teeth/2/U_1-a.png";
    QTest::newRow("parent folder") << "../../secret" << "";
    QTest::newRow("separator") << "11/x" << "";
    QTest::newRow("space") << "1 1" << "";
}

void TestSimulationTool::textureInfoPathNeedsAPlainTag()
{
    QFETCH(QString, tag);
    QFETCH(QString, path);

    // Must be set before activation, when the fill's texture info is filled in.
    tool().setTeethTextureLocalPath(QStringLiteral("/case/teeth"));
    const auto stroke = addStroke(tag);
    if (path.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No tooth texture path")));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    // The fill is made even when the tag is refused; only its texture path stays empty.
    QCOMPARE(fillOf(stroke)->textureInfo().texturePath, path);
}

void TestSimulationTool::newFillTakesThePhotoOfTheOthers()
{
    const auto first = addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    // From here the only existing fill shows a photo, and that is what the new fill must copy. The
    // primary photo added below supplies the angle of 0.3.
    showPhoto(fillOf(first));
    auto photo = std::make_shared<Sprite>();
    photo->setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::CacheCoordinator(m_photo)));
    photo->setAnchor(Vector2(4.0f, 3.0f));
    photo->setPosition(Vector2(100.0f, 50.0f));
    photo->setAngle(0.3f);
    m_content->addElement(photo);
    m_content->setPrimaryPhoto(photo);

    // Added while the tool is already active, so this outline has no fill until the missing ones
    // are asked for.
    const auto second = addStroke(QStringLiteral("12"), true, 40.0f);
    tool().addMissingSimulationComponents();

    const auto fill = fillOf(second);
    QVERIFY(fill);
    QCOMPARE(photoOf(*fill), m_photo);
    QVERIFY(std::dynamic_pointer_cast<EffectWhitening>(fill->effect()));
    QCOMPARE(fill->scale(), Vector2(1.2f, 1.2f));
    QCOMPARE(fill->angle(), 0.3f);
    // A photo fill draws from its tiled texture, so none of the four material textures may be set.
    QVERIFY(!fill->texture());
    QVERIFY(!fill->whitenedTexture() && !fill->highlightsTexture() && !fill->whitenedHighlightsTexture());
    // Laid over the photo, with its anchor on the tooth: the fill sits on the tooth's centre.
    QCOMPARE(fill->position(), fill->maskPathAt(0).path.boundingBox().center);
}

void TestSimulationTool::sameModeAnnouncesNothing()
{
    const auto stroke = addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    // Gives the test a selection to lose: setting mode 3 again must keep it, and a real change to
    // mode 1 must clear it in both the tool and the scene.
    tool().selectFill(fillOf(stroke));
    QSignalSpy modes(&tool(), &SimulationTool::toolModeChanged);
    QSignalSpy selections(&tool(), &SimulationTool::selectionChanged);

    tool().setToolMode(3);
    QCOMPARE(modes.count(), 0);
    QCOMPARE(tool().selectedFill(), fillOf(stroke));

    tool().setToolMode(1);
    QCOMPARE(modes.count(), 1);
    QVERIFY(!tool().selectedFill());
    QVERIFY(m_scene->selection().isEmpty());
    QVERIFY(selections.count() >= 1);
}

void TestSimulationTool::deactivationEndsInModeZero()
{
    addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    QSignalSpy modes(&tool(), &SimulationTool::toolModeChanged);
    QVERIFY(m_manager->activateToolAt(-1));
    // Leaving goes from 3 to 0 in one announced change, with no mode in between.
    QCOMPARE(tool().toolMode(), 0);
    QCOMPARE(modes.count(), 1);
}

void TestSimulationTool::fillSignalsAreConnectedOnce()
{
    const auto stroke = addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    const auto fill = fillOf(stroke);
    QSignalSpy values(&tool(), &SimulationTool::effectValuesChanged);
    QSignalSpy textures(m_design.get(), &DesignLayer::simulationComponentTextureUpdated);

    // Activation has connected the signals already. If these repeated calls added connections, the
    // single emissions below would be counted several times.
    for (int i = 0; i < 3; ++i) {
        tool().connectSimulationComponents();
        tool().connectStrokeSignals();
    }
    Q_EMIT fill->effectValuesChanged();
    fill->emitTextureUpdated();

    QCOMPARE(values.count(), 1);
    QCOMPARE(textures.count(), 1);
    // The design layer passes on the id of the stroke, not that of the fill that sent the signal.
    QCOMPARE(textures.at(0).at(0).value<ElementId>(), stroke->elementId());
}

void TestSimulationTool::smudgeDeactivationClearsTheEditingAids()
{
    const auto stroke = addStroke(QStringLiteral("11"));
    const auto editor = std::make_shared<StrokeEditManip>(stroke->elementId(), m_context);
    // The editor lands in the active content layer, which the next line confirms. Without that
    // check the test could pass with nothing to remove.
    m_scene->addElement(editor);
    QCOMPARE(m_content->childrenOfType(StrokeEditManipType).size(), 1);
    // The open state is read through a static function, so it isn't tied to one manager; the test
    // must end with the magnifier closed.
    m_manager->activateMagnifier(Vector2(10.0f, 10.0f));
    SmudgeTool *smudge = tool().smudgeTool();
    QSignalSpy dismissed(m_manager.get(), &ToolManager::magnifierDismissed);

    // Called directly and not through the manager, so the clearing can only come from the smudge
    // tool's own activation and deactivation.
    smudge->activate();
    smudge->deactivate();

    QVERIFY(m_content->childrenOfType(StrokeEditManipType).isEmpty());
    QVERIFY(!ToolManager::isMagnifierOpen());
    QCOMPARE(dismissed.count(), 1);
}

// Sliders

void TestSimulationTool::whiteningWithOnlyMaterialFillsMovesTheLayer()
{
    addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    // The count before the change is also the index of the next command, so command(steps) is the
    // one that the slider pushes. The tests below use the same trick.
    const int steps = stack()->count();

    tool().setWhiteningValue(0.8f);

    QCOMPARE(stack()->count(), steps + 1);
    QVERIFY(std::dynamic_pointer_cast<EffectTextureMixCommand>(stack()->command(steps)));
    QCOMPARE(m_content->virizSimulationLayer()->globalWhitening(), 0.8f);
    QCOMPARE(tool().whiteningValue(), 0.8f);
}

void TestSimulationTool::brightnessWithBothKindsIsOneMacro()
{
    const auto material = addStroke(QStringLiteral("11"));
    const auto photo = addStroke(QStringLiteral("21"), true, 40.0f);
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    // One fill now shows a photo and the other keeps its material, so the change needs two
    // commands: one for the shared lightness and one for the layer's brightness.
    showPhoto(fillOf(photo));
    const auto layer = m_content->virizSimulationLayer();
    const int steps = stack()->count();

    tool().setBrightnessValue(0.3f);

    QCOMPARE(stack()->count(), steps + 1);
    const UndoCommand::Pointer macro = stack()->command(steps);
    // The doubled ampersand is part of the stored name; Qt menus show "&&" as a single "&".
    QCOMPARE(macro->name(), QStringLiteral("Whitening/Lightness && TextureMix"));
    QCOMPARE(macroEntries(macro), 2);
    QCOMPARE(layer->globalBrightness(), 0.3f);
    QCOMPARE(EffectWhitening::sharedLightness(), 0.3f);
    // One undo must take back both commands, so the layer and the shared values of both effects
    // return to 0.5.
    stack()->undo();
    QCOMPARE(layer->globalBrightness(), 0.5f);
    QCOMPARE(EffectTextureMix::sharedBrightness(), 0.5f);
    QCOMPARE(EffectWhitening::sharedLightness(), 0.5f);
}

void TestSimulationTool::sliderDragIsOneStep()
{
    const auto stroke = addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    showPhoto(fillOf(stroke));
    const auto layer = m_content->virizSimulationLayer();
    // A starting value that no slider step produces, so the undo below can't reach it by accident.
    layer->setGlobalWhitening(0.15f);
    const int steps = stack()->count();

    tool().beginWhiteningInteraction();
    // Ten changes from 0.05 to 0.5 must merge into a single entry. Undoing it goes back to 0.15,
    // the value before the drag, and not to 0.45, the step before the last.
    for (int i = 1; i <= 10; ++i)
        tool().setWhiteningValue(0.05f * float(i));
    tool().endWhiteningInteraction();

    QCOMPARE(stack()->count(), steps + 1);
    const UndoCommand::Pointer macro = stack()->command(steps);
    QCOMPARE(macro->name(), QStringLiteral("Whitening/Lightness"));
    QCOMPARE(macroEntries(macro), 1);
    QCOMPARE(layer->globalWhitening(), 0.5f);
    stack()->undo();
    QCOMPARE(layer->globalWhitening(), 0.15f);
}

void TestSimulationTool::selectedPhotoFillHasItsOwnWhitening()
{
    const auto stroke = addStroke(QStringLiteral("11"));
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    const auto fill = fillOf(stroke);
    showPhoto(fill);
    fill->effect()->setValue2(0.2f);
    // The layer's 0.7 differs from the fill's 0.2, so the value read shows which of the two the
    // tool uses. With a photo fill selected it reads and writes value2 of that fill and leaves the
    // layer alone.
    m_content->virizSimulationLayer()->setGlobalWhitening(0.7f);
    tool().selectFill(fill);

    QCOMPARE(tool().whiteningValue(), 0.2f);
    tool().setWhiteningValue(0.4f);
    QCOMPARE(tool().whiteningValue(), 0.4f);
    QCOMPARE(fill->effect()->value2(), 0.4f);
    QCOMPARE(m_content->virizSimulationLayer()->globalWhitening(), 0.7f);
}

void TestSimulationTool::resetWhiteningIsOneStep()
{
    const auto material = addStroke(QStringLiteral("11"));
    const auto photo = addStroke(QStringLiteral("21"), true, 40.0f);
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    showPhoto(fillOf(photo));
    const auto layer = m_content->virizSimulationLayer();
    // Every value starts away from its reset value, so an untouched one can't pass for a reset
    // one. The layer's whitening is the exception to the reset and must stay at 0.6.
    layer->setGlobalBrightness(0.9f);
    layer->setGlobalWhitening(0.6f);
    fillOf(material)->effect()->setValue2(0.8f);
    fillOf(photo)->effect()->setValue2(0.3f);
    fillOf(photo)->effect()->setValue3(0.9f);
    const int steps = stack()->count();

    tool().resetWhitening();

    QCOMPARE(stack()->count(), steps + 1);
    QCOMPARE(stack()->command(steps)->name(), QStringLiteral("Reset Whitening"));
    QCOMPARE(layer->globalBrightness(), 0.5f);
    QCOMPARE(layer->globalWhitening(), 0.6f);
    // The same slot resets differently by kind of effect: value2 goes to 0.5 on the material fill
    // but to 0 on the photo fill, whose value3 goes to 0.5.
    QCOMPARE(fillOf(material)->effect()->value2(), 0.5f);
    QCOMPARE(fillOf(photo)->effect()->value2(), 0.0f);
    QCOMPARE(fillOf(photo)->effect()->value3(), 0.5f);
    stack()->undo();
    QCOMPARE(layer->globalBrightness(), 0.9f);
    QCOMPARE(fillOf(material)->effect()->value2(), 0.8f);
    QCOMPARE(fillOf(photo)->effect()->value2(), 0.3f);
    QCOMPARE(fillOf(photo)->effect()->value3(), 0.9f);
}

void TestSimulationTool::resetWhiteningWithoutFillsPushesTheLayerCommand()
{
    // A closed outline without a tag lets the tool activate but gets no fill, so the reset has
    // only the layer to act on and its macro holds a single entry.
    addStroke(QString());
    QVERIFY(m_manager->activateToolAt(ToolManager::SimulationRow));
    const int steps = stack()->count();

    tool().resetWhitening();

    QCOMPARE(stack()->count(), steps + 1);
    QCOMPARE(macroEntries(stack()->command(steps)), 1);
}

// Supplies main and runs the slots. The moc output is included after it because a class with
// Q_OBJECT that is declared in a source file needs its meta-object code in the same file.
QTEST_MAIN(TestSimulationTool)
#include "tst_simulationtool.moc"
