/*
 * Runs the undoable commands that change how teeth look, a material or photo for the fills and the
 * removal of smudges from a photo, against small scenes built in memory. The tests push a command
 * on an UndoStack, which also carries it out, then read the fills, the simulation layer's global
 * values or the photo's children, and most go on to undo. A command names the look it will go back
 * to as soon as it is built, so the scene must already show that look by then. The effects keep
 * shared values outside any scene, so these are reset around each test.
 */
#include "../render/TileFixture.h"
#include "../scene/VectorCompare.h"

#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/ClearSmudgesCommand.h"
#include "tools/SetTeethTextureCommand.h"
#include "tools/UndoStack.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

// The tests compare a fill's texture path with one of these folders plus a slash, so any file of
// the folder passes while a folder whose name merely starts the same does not.
const QString Frenalto = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");
const QString Quix = QStringLiteral(":/SimulationMaterials/QUIX-SS1");

// The defaults the view controller hands a photo command.
const Vector2 PhotoAnchor(3.0f, -2.0f);
const Vector2 PhotoPosition(40.0f, 30.0f);
const float PhotoAngle = 0.1f;
// The two factors differ so that swapped axes would show up. On a fill they are expected 1.2 times
// larger, that is 2.4 and 1.8.
const Vector2 PhotoScale(2.0f, 1.5f);

// A content layer with its simulation layer and one tooth outline with a fill per tag, each
// showing its tooth of the material folder.
struct TextureScene
{
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::shared_ptr<ContentLayer> content;
    std::shared_ptr<DesignLayer> design;
    std::shared_ptr<VirizSimulationLayer> simulation = std::make_shared<VirizSimulationLayer>();

    // The command is handed the design layer and no simulation layer, so the simulation layer has
    // to hang on the same content layer, under its key, to be within its reach.
    TextureScene()
    {
        content = scene->newContentLayer();
        scene->setActiveContentLayer(content);
        design = content->designLayers().constFirst();
        content->registerKey(simulation, SimulationLayerKey);
        content->addChild(simulation);
    }

    // Adds a closed rectangle 10 wide and 8 high and returns its stroke. Without the fill the
    // tooth is a bare outline, which lets a test choose which tooth carries a texture.
    std::shared_ptr<Stroke> addTooth(const QString &tag, bool withFill = true)
    {
        // Teeth stand 20 apart by the number already in the layer: the third one starts at 2 * 20
        // = 40 and ends at 50, so outlines never overlap.
        const float x = float(design->children().size()) * 20.0f;
        auto stroke = std::make_shared<Stroke>();
        for (const Vector2 &corner : {Vector2(0.0f, 0.0f), Vector2(10.0f, 0.0f),
                                      Vector2(10.0f, 8.0f), Vector2(0.0f, 8.0f)}) {
            stroke->path()->append(Vector2(x, 0.0f) + corner);
        }
        stroke->path()->setClosed(true);
        // The tag is set before the stroke joins the layer, because the layer picks the place of a
        // tooth by its tag when it is added. Tagging afterwards leaves the order alone, which
        // photoSwitchTakesItsOldPathFromTheUpperTeeth() makes use of.
        stroke->setUserTag(tag);
        design->addChild(stroke);
        stroke->worldTransform();
        if (withFill)
            stroke->addChild(std::make_shared<SimulationComponent>(stroke->elementId(), SimulationtexTextureInfo()));
        return stroke;
    }

    // The material folder on every fill, as the tool leaves it.
    void showMaterial(const QString &folder) { simulation->applyTexture(folder); }

    // Builds the command without running it; the caller pushes it. The id list stays empty, and
    // the anchors, keyed by stroke id, are left out unless a test wants a tooth to have its own.
    std::shared_ptr<SetTeethTextureCommand> command(const QString &path,
                                                    const SetTeethTextureCommand::StrokeAnchors &anchors = {}) const
    {
        return std::make_shared<SetTeethTextureCommand>(design, QList<ElementId>(), path, PhotoAnchor,
                                                        PhotoPosition, PhotoAngle, PhotoScale, anchors);
    }
};

// Looks the fill up again on each call, so a check after undo sees the fill the stroke has then
// and not one remembered from before.
std::shared_ptr<SimulationComponent> fillOf(const std::shared_ptr<Stroke> &stroke)
{
    return SimulationComponent::ofStroke(*stroke);
}

// A photo sits in the tiled texture, and its source path tells which one. The result is empty
// while the fill has no tiled texture.
QString photoOf(const Sprite &fill)
{
    return fill.tiledTexture() ? fill.tiledTexture()->coordinator()->sourcePath() : QString();
}

// A material sits in the plain texture, apart from any photo. The result is empty when there is
// none, so a prefix check on it fails instead of crashing.
QString materialOf(const Sprite &fill)
{
    return fill.texture() ? fill.texture()->sourcePath() : QString();
}

} // namespace

// Each test builds its own scene; what they share is the cache folder with its photo, and the
// effects' shared values.
class TestTeethTextureCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void materialRetexturesEveryFillAndResetsTheGlobals();
    void photoGoesToTheUpperTeethOnly();
    void undoingPhotoToMaterialBringsThePhotoBackWithItsPlacement();
    void oldPathComesFromTheLastStrokeWithAFill();
    void photoSwitchTakesItsOldPathFromTheUpperTeeth();
    void unusableOldPathAppliesNothing_data();
    void unusableOldPathAppliesNothing();
    void goneDesignLayerDoesNothing();
    void isLowerTooth_data();
    void isLowerTooth();

    void clearSmudgesRemovesAndRestoresInOrder();
    void secondClearSmudgesIsAnEmptyStep();
    void clearSmudgesWithoutThePhotoChangesNothing();

private:
    // Has to live as long as the tests, since the photos they load are saved through it.
    std::unique_ptr<TileTest::CacheFolders> m_folders;
    QString m_photo;
};

void TestTeethTextureCommands::initTestCase()
{
    m_folders = std::make_unique<TileTest::CacheFolders>();
    QVERIFY(m_folders->isValid());
    m_photo = m_folders->savePhoto(QStringLiteral("teeth.png"), TileTest::filledImage(64, 48, qRgb(200, 190, 180)));
}

// The shared values belong to the effect classes and not to a scene, so a test that changes them
// would otherwise hand them to the next one.
void TestTeethTextureCommands::init()
{
    EffectTextureMix::resetSharedValues();
    EffectWhitening::resetSharedValues();
}

// Repeats the reset after a test, also after one that failed halfway, so the last test leaves the
// defaults behind as well.
void TestTeethTextureCommands::cleanup()
{
    init();
}

void TestTeethTextureCommands::materialRetexturesEveryFillAndResetsTheGlobals()
{
    TextureScene s;
    const auto right = s.addTooth(QStringLiteral("11"));
    const auto left = s.addTooth(QStringLiteral("21"));
    s.showMaterial(Frenalto);
    // These three values differ from the 0.5, 1.0 and 0.5 expected below, so the checks can tell a
    // reset from values left untouched.
    s.simulation->setGlobalWhitening(0.1f);
    s.simulation->setGlobalHighlights(0.2f);
    s.simulation->setGlobalBrightness(0.3f);

    UndoStack stack;
    const auto command = s.command(Quix);
    QCOMPARE(command->oldTexturePath(), Frenalto);
    stack.push(command);

    // Both teeth are checked, since changing just the first or the last fill would pass a test
    // with a single tooth.
    for (const auto &stroke : {right, left})
        QVERIFY2(materialOf(*fillOf(stroke)).startsWith(Quix + QLatin1Char('/')), qPrintable(materialOf(*fillOf(stroke))));
    QCOMPARE(s.simulation->globalWhitening(), 0.5f);
    QCOMPARE(s.simulation->globalHighlights(), 1.0f);
    QCOMPARE(s.simulation->globalBrightness(), 0.5f);
    stack.undo();
    QVERIFY(materialOf(*fillOf(right)).startsWith(Frenalto + QLatin1Char('/')));
}

// Tags 31 and 48 are lower teeth, 11 and 28 upper ones. The photo must reach the second pair and
// leave the first pair with the very texture and effect it had.
void TestTeethTextureCommands::photoGoesToTheUpperTeethOnly()
{
    TextureScene s;
    const auto lower = s.addTooth(QStringLiteral("31"));
    const auto lowerRight = s.addTooth(QStringLiteral("48"));
    const auto upper = s.addTooth(QStringLiteral("11"));
    const auto upperLeft = s.addTooth(QStringLiteral("28"));
    s.showMaterial(Frenalto);
    // Kept as a full path, so that even another file of the same material folder would count as a
    // change.
    const QString lowerTexture = materialOf(*fillOf(lower));

    UndoStack stack;
    // One upper tooth gets an anchor of its own and the other is left out of the map, which shows
    // what happens to a tooth without an entry.
    stack.push(s.command(m_photo, {{upper->elementId(), Vector2(6.0f, 5.0f)}}));

    for (const auto &stroke : {upper, upperLeft}) {
        const auto fill = fillOf(stroke);
        QCOMPARE(photoOf(*fill), m_photo);
        QVERIFY(std::dynamic_pointer_cast<EffectWhitening>(fill->effect()));
        // The extra textures that go with a material must be gone, not just hidden behind the
        // photo.
        QVERIFY(!fill->whitenedTexture() && !fill->highlightsTexture() && !fill->whitenedHighlightsTexture());
        QCOMPARE(fill->scale(), PhotoScale * 1.2f);
        QCOMPARE(fill->angle(), PhotoAngle);
        // The placement is also stored in the simulation layer under photo path and stroke id.
        // That record is what a later undo can restore from.
        const auto stored = s.simulation->componentTransform(m_photo, int(stroke->elementId()));
        QVERIFY(stored);
        QCOMPARE(stored->position, fill->position());
        QCOMPARE(stored->anchor, fill->anchor());
    }
    QCOMPARE(fillOf(upper)->anchor(), Vector2(6.0f, 5.0f));
    // A tooth missing from the map ends up with a zero anchor and not with PhotoAnchor, which is
    // (3, -2).
    QCOMPARE(fillOf(upperLeft)->anchor(), Vector2(0.0f, 0.0f));
    for (const auto &stroke : {lower, lowerRight}) {
        QVERIFY(!fillOf(stroke)->tiledTexture());
        QVERIFY(std::dynamic_pointer_cast<EffectTextureMix>(fillOf(stroke)->effect()));
    }
    QCOMPARE(materialOf(*fillOf(lower)), lowerTexture);
    // A photo starts with no whitening, where a material starts at 0.5; brightness is 0.5 for
    // both.
    QCOMPARE(s.simulation->globalWhitening(), 0.0f);
    QCOMPARE(s.simulation->globalBrightness(), 0.5f);
}

void TestTeethTextureCommands::undoingPhotoToMaterialBringsThePhotoBackWithItsPlacement()
{
    TextureScene s;
    const auto upper = s.addTooth(QStringLiteral("21"));
    s.showMaterial(Frenalto);
    UndoStack stack;
    stack.push(s.command(m_photo));
    // The user moves the tooth on the photo; its manipulator stores where it went.
    const Vector2 moved(77.0f, 66.0f);
    // Changes the stored placement and not the fill itself, so the values checked after undo can
    // come from the store alone.
    s.simulation->setComponentTransform(m_photo, int(upper->elementId()), Vector2(1.0f, 2.0f),
                                        Vector2(3.0f, 3.0f), moved, 0.0f);

    const auto toMaterial = s.command(Frenalto);
    QCOMPARE(toMaterial->oldTexturePath(), m_photo);
    stack.push(toMaterial);
    QVERIFY(!fillOf(upper)->tiledTexture());
    stack.undo();

    const auto fill = fillOf(upper);
    QCOMPARE(photoOf(*fill), m_photo);
    QCOMPARE(fill->position(), moved);
    // The stored scale comes back as it is: the factor 1.2 of a first placement is not applied
    // again, which would give 3.6.
    QCOMPARE(fill->scale(), Vector2(3.0f, 3.0f));
    QCOMPARE(fill->anchor(), Vector2(1.0f, 2.0f));
    QCOMPARE(s.simulation->globalWhitening(), 0.0f);
    QCOMPARE(s.simulation->globalBrightness(), 0.5f);
}

void TestTeethTextureCommands::oldPathComesFromTheLastStrokeWithAFill()
{
    TextureScene s;
    const auto first = s.addTooth(QStringLiteral("11"), false);
    const auto second = s.addTooth(QStringLiteral("12"), false);
    // The design layer stacks its teeth by tag: the fill goes to the one that is not last.
    const auto withFill = s.design->children().constLast() == first ? second : first;
    // With the fill on the tooth that is not last, a command that looked at the last stroke alone
    // would find no old path.
    withFill->addChild(std::make_shared<SimulationComponent>(withFill->elementId(), SimulationtexTextureInfo()));
    s.showMaterial(Frenalto);

    UndoStack stack;
    const auto command = s.command(Quix);
    QCOMPARE(command->oldTexturePath(), Frenalto);
    stack.push(command);
    stack.undo();
    QVERIFY(materialOf(*fillOf(withFill)).startsWith(Frenalto + QLatin1Char('/')));
}

// A photo leaves the lower teeth on their material: undoing a second photo brings the first one
// back, also when a lower tooth is the last of the layer.
void TestTeethTextureCommands::photoSwitchTakesItsOldPathFromTheUpperTeeth()
{
    TextureScene s;
    // An empty tag keeps the drawing order, so the lower tooth can stay last once it is tagged.
    const auto upper = s.addTooth(QString());
    const auto lower = s.addTooth(QString());
    // Teeth identified after they were drawn keep their place in the layer.
    upper->setUserTag(QStringLiteral("11"));
    lower->setUserTag(QStringLiteral("31"));
    QCOMPARE(s.design->children().constLast(), lower);
    s.showMaterial(Frenalto);
    UndoStack stack;
    stack.push(s.command(m_photo));
    const QString retracted = m_folders->savePhoto(QStringLiteral("retracted.png"),
                                                   TileTest::filledImage(32, 24, qRgb(90, 80, 70)));

    const auto toRetracted = s.command(retracted);
    // The last fill belongs to the lower tooth and still shows Frenalto. Taking the old path from
    // there would make undo put a material where the first photo was.
    QCOMPARE(toRetracted->oldTexturePath(), m_photo);
    stack.push(toRetracted);
    QCOMPARE(photoOf(*fillOf(upper)), retracted);
    stack.undo();
    QCOMPARE(photoOf(*fillOf(upper)), m_photo);
    QVERIFY(materialOf(*fillOf(lower)).startsWith(Frenalto + QLatin1Char('/')));

    // A material retextures every tooth, so the last fill of either jaw names what it replaces.
    QCOMPARE(s.command(Quix)->oldTexturePath(), Frenalto);
}

// Two ways to have no usable old look: no path at all, and a path that does not lead into the
// resources.
void TestTeethTextureCommands::unusableOldPathAppliesNothing_data()
{
    QTest::addColumn<QString>("templateBasePath");

    QTest::newRow("none") << QString();
    QTest::newRow("outside the resources") << QStringLiteral("../../elsewhere");
}

void TestTeethTextureCommands::unusableOldPathAppliesNothing()
{
    QFETCH(QString, templateBasePath);

    TextureScene s;
    const auto upper = s.addTooth(QStringLiteral("11"));
    upper->setTemplateBasePath(templateBasePath);
    // The expected warning is announced before the command is built. The empty row must not
    // announce it, because QTest fails a test whose announced message never comes.
    if (!templateBasePath.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a resource path")));

    UndoStack stack;
    const auto command = s.command(m_photo);
    QCOMPARE(command->oldTexturePath(), QString());
    stack.push(command);
    stack.undo();
    // Nothing to go back to: the photo stays rather than an empty image taking its place.
    QCOMPARE(photoOf(*fillOf(upper)), m_photo);
}

void TestTeethTextureCommands::goneDesignLayerDoesNothing()
{
    TextureScene s;
    const auto upper = s.addTooth(QStringLiteral("11"));
    s.showMaterial(Frenalto);
    UndoStack stack;
    // An empty weak pointer stands for a layer that is gone before the command runs. Both push and
    // undo must cope with it and leave the teeth as they are.
    stack.push(std::make_shared<SetTeethTextureCommand>(std::weak_ptr<DesignLayer>(), QList<ElementId>(),
                                                        m_photo, PhotoAnchor, PhotoPosition, PhotoAngle,
                                                        PhotoScale, SetTeethTextureCommand::StrokeAnchors()));
    stack.undo();
    QVERIFY(!fillOf(upper)->tiledTexture());
}

void TestTeethTextureCommands::isLowerTooth_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("lower");

    for (const char *tag : {"31", "35", "38", "41", "48"})
        QTest::newRow(tag) << QString::fromLatin1(tag) << true;
    // The near misses: 30, 39, 40 and 49 lie just outside 31 to 38 and 41 to 48. "3l" ends in a
    // letter, and "+31" would pass a plain conversion to a number, so the tag has to be matched by
    // its characters.
    for (const char *tag : {"11", "28", "30", "39", "40", "49", "3", "", "3l", "+31"})
        QTest::newRow(tag[0] ? tag : "empty") << QString::fromLatin1(tag) << false;
}

void TestTeethTextureCommands::isLowerTooth()
{
    QFETCH(QString, tag);
    QFETCH(bool, lower);
    QCOMPARE(SetTeethTextureCommand::isLowerTooth(tag), lower);
}

namespace {

// A primary photo with three smudges around one other child.
struct SmudgedPhoto
{
    TextureScene s;
    std::shared_ptr<Sprite> photo = std::make_shared<Sprite>();
    SceneElement::List smudges;
    std::shared_ptr<Stroke> other = std::make_shared<Stroke>();

    // The other child goes in second, between the smudges, so a removal that took a run of
    // neighbours or stopped at the first stranger would be noticed.
    SmudgedPhoto()
    {
        s.content->addElement(photo);
        s.content->setPrimaryPhoto(photo);
        for (int i = 0; i < 3; ++i)
            smudges.append(std::make_shared<DistortionStroke>());
        photo->addChild(smudges[0]);
        photo->addChild(other);
        photo->addChild(smudges[1]);
        photo->addChild(smudges[2]);
    }
};

} // namespace

void TestTeethTextureCommands::clearSmudgesRemovesAndRestoresInOrder()
{
    SmudgedPhoto p;
    UndoStack stack;
    const auto command = std::make_shared<ClearSmudgesCommand>(p.s.scene.get(), p.photo->elementId());
    QCOMPARE(command->name(), QStringLiteral("Remove Smudges"));
    stack.push(command);
    QCOMPARE(p.photo->children(), SceneElement::List{p.other});

    stack.undo();
    // Undo appends the smudges in their own order and not in their old places: smudge 0 stood
    // before the other child and now follows it.
    QCOMPARE(p.photo->children(), (SceneElement::List{p.other, p.smudges[0], p.smudges[1], p.smudges[2]}));
    stack.redo();
    QCOMPARE(p.photo->children(), SceneElement::List{p.other});
}

void TestTeethTextureCommands::secondClearSmudgesIsAnEmptyStep()
{
    SmudgedPhoto p;
    UndoStack stack;
    stack.push(std::make_shared<ClearSmudgesCommand>(p.s.scene.get(), p.photo->elementId()));
    // Finds no smudges left, yet still takes a step on the stack. Undoing it must not bring back
    // those the first command removed; undoing the first then gives 1 + 3 = 4 children.
    stack.push(std::make_shared<ClearSmudgesCommand>(p.s.scene.get(), p.photo->elementId()));
    QCOMPARE(stack.count(), 2);

    stack.undo();
    QCOMPARE(p.photo->children(), SceneElement::List{p.other});
    stack.undo();
    QCOMPARE(p.photo->children().size(), 4);
}

void TestTeethTextureCommands::clearSmudgesWithoutThePhotoChangesNothing()
{
    SmudgedPhoto p;
    UndoStack stack;
    // The offset moves the id away from the elements built here, so the command finds no photo to
    // work on, neither on push nor on undo.
    stack.push(std::make_shared<ClearSmudgesCommand>(p.s.scene.get(), p.other->elementId() + 1000));
    stack.undo();
    QCOMPARE(p.photo->children().size(), 4);
}

// The test class is declared in this source file and not in a header, so its moc output has to be
// included below it.
QTEST_MAIN(TestTeethTextureCommands)
#include "tst_teethtexturecommands.moc"
