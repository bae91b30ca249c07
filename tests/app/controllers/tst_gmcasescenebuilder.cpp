/*
 * These tests build scenes from small photo files and inspect the resulting element trees without
 * drawing them. They cover the parts each kind of scene gets, how calibration records turn, scale
 * and place the photos, and how scenes of an older layout are brought into the current one. The
 * photos and handle images are prepared once and shared, while each test makes its own records,
 * builder and scene. Where a data row has to choose the kind of scene, it carries a Build value
 * that build() turns into a builder call. Elements are found by key through the content layer, so
 * many checks cover that registration as well as the child lists.
 */
#include "../../vellum/scene/VectorCompare.h"
#include "CaseScenePhotos.h"

#include "controllers/GMCaseSceneBuilder.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/TextureRegistry.h"
#include "scene/BasicTextVersioned.h"
#include "scene/CalibrationLine.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/ElementId.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"

#include <QTest>

#include <numbers>

using namespace LibVellum;

namespace {

// Lets a data row name a builder call together with its arguments. A new value needs a case in
// build(), which otherwise returns a null scene for it.
enum class Build {
    Design,
    DesignWithoutSecondary,
    DesignWithoutGuides,
    Rotation,
    RotationWithoutGuides,
    Retracted,
    RetractedMatch,
};

constexpr float Pi = std::numbers::pi_v<float>;
// Stands in the tag columns for a photo that must be missing. No row uses it as a real tag.
constexpr int NoPhoto = -2;

std::shared_ptr<Texture2D> registered(int key)
{
    return TextureRegistry::instance()->texture(key, 0);
}

// The keys come in child order, so comparing the lists checks the order of the children as well as
// which ones are there.
QList<int> childKeys(const SceneElement &parent)
{
    QList<int> keys;
    for (const SceneElement::Pointer &child : parent.children())
        keys.append(child->key());
    return keys;
}

// Looks at direct children only; an element inside a nested layer is not counted.
int countOfType(const SceneElement &parent, int type)
{
    int count = 0;
    for (const SceneElement::Pointer &child : parent.children())
        count += child->elementType() == type ? 1 : 0;
    return count;
}

// How often element appears in the child lists of the subtree of root.
int occurrences(const SceneElement &root, const SceneElement::Pointer &element)
{
    // This counts entries in child lists, because parent() can name just one parent. An element
    // listed under two layers gives 2 although its own parent looks right. The root itself is not
    // counted.
    int count = 0;
    for (const SceneElement::Pointer &child : root.children())
        count += (child == element ? 1 : 0) + occurrences(*child, element);
    return count;
}

// A missing sprite or one without a tiled texture gives an empty path, so a comparison fails with
// a readable message instead of following a null pointer.
QString photoPath(const std::shared_ptr<Sprite> &photo)
{
    return photo && photo->tiledTexture() ? photo->tiledTexture()->coordinator()->sourcePath() : QString();
}

} // namespace

// Test data columns carry their values through Qt's meta-type system, which has to know the type.
// The macro specialises a Qt template, so it stands at global scope although the enum lives in the
// unnamed namespace.
Q_DECLARE_METATYPE(Build)

class TestGMCaseSceneBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void scenesHoldTheirParts_data();
    void scenesHoldTheirParts();
    void photoSpritesShowTiledPhotos();
    void guideLinesTakeKeysTexturesPositionsAndLabels_data();
    void guideLinesTakeKeysTexturesPositionsAndLabels();
    void proportionGuideFollowsTheMidline();
    void calibrationLineTakesTheMatchLine_data();
    void calibrationLineTakesTheMatchLine();

    void primaryPhotoAndMaskTurn_data();
    void primaryPhotoAndMaskTurn();
    void secondaryPhotoTakesTheMatch_data();
    void secondaryPhotoTakesTheMatch();
    void retractedSceneLeavesTheMatchOut();
    void scaleMeasureSetsMillimetresPerUnit_data();
    void scaleMeasureSetsMillimetresPerUnit();

    void createContentLayerAddsPartsByTag_data();
    void createContentLayerAddsPartsByTag();

    void ensureGuidesLayerKeepsCurrentScenes();
    void ensureGuidesLayerMovesLegacyGuides_data();
    void ensureGuidesLayerMovesLegacyGuides();
    void migrateLipMaskNeedsSimulationLayer();
    void migrateLipMaskMovesMaskIntoMaskLayer_data();
    void migrateLipMaskMovesMaskIntoMaskLayer();

private:
    std::shared_ptr<Scene> build(Build kind, const GMCaseSceneBuilder &builder) const;

    CaseScenePhotos m_case;
    // Paths of the photo files, filled once in initTestCase and only read afterwards. An empty
    // path means that the photo could not be made.
    QString m_frontal;
    QString m_retracted;
    QString m_occlusal;
};

void TestGMCaseSceneBuilder::initTestCase()
{
    QVERIFY(m_case.create());
    QVERIFY(CaseScenePhotos::registerHandleImages());
    // The frontal photo is 64 by 48 and the retracted one 48 by 64, so a mix-up of the two shows
    // in their sizes.
    m_frontal = m_case.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(64, 48), QColor(200, 150, 120));
    m_retracted = m_case.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(48, 64), QColor(120, 80, 60));
    m_occlusal = m_case.addPhoto(QStringLiteral("RequiredOcclusal.jpg"), QSize(32, 32), QColor(90, 90, 90));
    QVERIFY(!m_frontal.isEmpty() && !m_retracted.isEmpty() && !m_occlusal.isEmpty());
}

std::shared_ptr<Scene> TestGMCaseSceneBuilder::build(Build kind, const GMCaseSceneBuilder &builder) const
{
    // There is no default branch, so a compiler can warn when a new Build value is not handled.
    // The return after the switch covers values outside the enum.
    switch (kind) {
    case Build::Design:
        return builder.buildDesignScene(m_frontal, m_retracted, true);
    case Build::DesignWithoutSecondary:
        // An empty path is how a caller says that there is no retracted photo; the design is then
        // built without a secondary sprite.
        return builder.buildDesignScene(m_frontal, QString(), true);
    case Build::DesignWithoutGuides:
        return builder.buildDesignScene(m_frontal, m_retracted, false);
    case Build::Rotation:
        return builder.buildRotationCalibrationScene(m_frontal, true);
    case Build::RotationWithoutGuides:
        return builder.buildRotationCalibrationScene(m_frontal, false);
    case Build::Retracted:
        return builder.buildRetractedScene(m_retracted);
    case Build::RetractedMatch:
        return builder.buildRetractedMatchScene(m_frontal, m_retracted);
    }
    return {};
}

void TestGMCaseSceneBuilder::scenesHoldTheirParts_data()
{
    QTest::addColumn<Build>("kind");
    QTest::addColumn<int>("primaryTag");
    QTest::addColumn<int>("secondaryTag");
    QTest::addColumn<bool>("secondaryShown");
    QTest::addColumn<bool>("guidesLayer");
    QTest::addColumn<QList<int>>("guideKeys");
    QTest::addColumn<int>("designLayers");
    QTest::addColumn<int>("calibrationLines");

    // Key 4 is the horizontal guide, 5 the midline and 7 the proportion guide. They are compared
    // as a list, so they must also stand in this order.
    const QList<int> defaultGuides{4, 5, 7};
    QTest::newRow("design") << Build::Design << 0 << 1 << false << true << defaultGuides << 1 << 0;
    QTest::newRow("design, no retracted photo")
        << Build::DesignWithoutSecondary << 0 << NoPhoto << false << true << defaultGuides << 1 << 0;
    // Whether there is a guides layer and which guides it holds are separate columns, because a
    // design without guides still has the layer, empty, while the rotation scene without guides
    // has no such layer at all.
    QTest::newRow("design without guides")
        << Build::DesignWithoutGuides << 0 << 1 << false << true << QList<int>() << 1 << 0;
    QTest::newRow("rotation") << Build::Rotation << 0 << NoPhoto << false << true
                              << QList<int>{5, 18, 19, 20, 21} << 0 << 0;
    QTest::newRow("rotation without guides")
        << Build::RotationWithoutGuides << 0 << NoPhoto << false << false << QList<int>() << 0 << 0;
    // The retracted scene puts its one photo in the secondary place, with tag 1, and leaves the
    // primary place empty. It is the one kind whose secondary photo is visible from the start.
    QTest::newRow("retracted") << Build::Retracted << NoPhoto << 1 << true << false << QList<int>() << 0 << 1;
    QTest::newRow("retracted match")
        << Build::RetractedMatch << 0 << 1 << false << false << QList<int>() << 0 << 1;
}

// Every scene has one content layer; its parts are told by the builder that made it.
void TestGMCaseSceneBuilder::scenesHoldTheirParts()
{
    QFETCH(Build, kind);
    QFETCH(int, primaryTag);
    QFETCH(int, secondaryTag);
    QFETCH(bool, secondaryShown);
    QFETCH(bool, guidesLayer);
    QFETCH(QList<int>, guideKeys);
    QFETCH(int, designLayers);
    QFETCH(int, calibrationLines);

    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    const std::shared_ptr<Scene> scene = build(kind, builder);
    QVERIFY(scene);
    QCOMPARE(scene->contentLayerCount(), 1);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    QCOMPARE(layer, scene->contentLayerAt(0));

    const std::shared_ptr<Sprite> primary = layer->primaryPhoto();
    // Presence is compared before the details, so a photo that should not be there fails as surely
    // as a missing one.
    QCOMPARE(bool(primary), primaryTag != NoPhoto);
    if (primary) {
        QCOMPARE(primary->photoTag(), primaryTag);
        QCOMPARE(photoPath(primary), m_frontal);
    }
    const std::shared_ptr<Sprite> secondary = layer->secondaryPhoto();
    QCOMPARE(bool(secondary), secondaryTag != NoPhoto);
    if (secondary) {
        QCOMPARE(secondary->photoTag(), secondaryTag);
        QCOMPARE(photoPath(secondary), m_retracted);
        // The secondary photo is hidden by its colour and stays in the layer. The displayed colour
        // is checked too, so that the sprite really shows what was set on it.
        const Color4ub expected = secondaryShown ? Color4ub::White : Color4ub::NoColor;
        QCOMPARE(secondary->color(), expected);
        QCOMPARE(secondary->displayedColor(), expected);
    }

    // The cast gives null for an element of another type, so a wrong layer under this key fails
    // like a missing one.
    const auto guides = std::dynamic_pointer_cast<GuidesLayer>(layer->elementByKey(GuidesLayerKey));
    QCOMPARE(bool(guides), guidesLayer);
    if (guides) {
        // A child list and a child's parent are separate records of the same link, so both sides
        // are checked.
        QCOMPARE(guides->parent(), SceneElement::Pointer(layer));
        QCOMPARE(childKeys(*guides), guideKeys);
    }
    QCOMPARE(countOfType(*layer, DesignLayerType), designLayers);
    QCOMPARE(countOfType(*layer, CalibrationLineType), calibrationLines);
}

void TestGMCaseSceneBuilder::photoSpritesShowTiledPhotos()
{
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    // The match scene is used because it holds both photos, so one loop can check the two sprites.
    const std::shared_ptr<Scene> scene = builder.buildRetractedMatchScene(m_frontal, m_retracted);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    for (const std::shared_ptr<Sprite> &photo : {layer->primaryPhoto(), layer->secondaryPhoto()}) {
        QVERIFY(photo);
        QVERIFY(!photo->isSelectable());
        QVERIFY(photo->showsLoadingIndicator());
        QVERIFY(photo->isActive());
        QCOMPARE(photo->parent(), SceneElement::Pointer(layer));
        // The tiles of one photo are shared by every sprite that shows it.
        QCOMPARE(photo->tiledTexture()->coordinator(),
                 TextureCacheCoordinator::CacheCoordinator(photoPath(photo)));
    }
    // The photos have swapped sides: 64 is the width of the frontal one and the height of the
    // retracted one. Exchanged sprites would give 48 in both checks.
    QCOMPARE(layer->primaryPhoto()->width(), 64);
    QCOMPARE(layer->secondaryPhoto()->height(), 64);
    QCOMPARE(layer->primaryPhoto()->color(), Color4ub::White);

    // An empty path makes no sprite.
    auto empty = std::make_shared<ContentLayer>();
    // The layer starts without children, so an empty child list shows that nothing was added, not
    // even a sprite without an image.
    builder.addPhotoSprite(empty, QString(), QString());
    QVERIFY(empty->children().isEmpty());
}

void TestGMCaseSceneBuilder::guideLinesTakeKeysTexturesPositionsAndLabels_data()
{
    QTest::addColumn<Build>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<Vector2>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("active");

    // The case's midline lies at x = 37.
    QTest::newRow("design: horizontal, hidden")
        << Build::Design << 4 << 1 << Vector2(0, 0) << QString() << false;
    // The design puts its midline at x = 0 although the record says 37; the rotation scene is the
    // one that takes the recorded value.
    QTest::newRow("design: midline at the origin")
        << Build::Design << 5 << 0 << Vector2(0, 0) << QString() << true;
    QTest::newRow("rotation: midline") << Build::Rotation << 5 << 0 << Vector2(37, 0) << "Midline" << true;
    // The eye guides are placed from the midline, 200 units to each side: 37 - 200 = -163 here and
    // 37 + 200 = 237 for the left eye. The two horizontal guides take a fixed y and do not move
    // with the midline.
    QTest::newRow("rotation: right eye")
        << Build::Rotation << 18 << 0 << Vector2(-163, 0) << "Right Eye" << true;
    QTest::newRow("rotation: left eye") << Build::Rotation << 19 << 0 << Vector2(237, 0) << "Left Eye" << true;
    QTest::newRow("rotation: lip commissure")
        << Build::Rotation << 20 << 1 << Vector2(0, 800) << "Lip Commissure" << true;
    QTest::newRow("rotation: pupils") << Build::Rotation << 21 << 1 << Vector2(0, 200) << "Pupils" << true;
}

void TestGMCaseSceneBuilder::guideLinesTakeKeysTexturesPositionsAndLabels()
{
    QFETCH(Build, kind);
    QFETCH(int, key);
    QFETCH(int, orientation);
    QFETCH(Vector2, position);
    QFETCH(QString, label);
    QFETCH(bool, active);

    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    // The value differs from zero, so that a guide placed from the record can be told from one
    // left at the origin.
    calibration->setMidlineX(37);
    const std::shared_ptr<Scene> scene = build(kind, GMCaseSceneBuilder(calibration));
    const SceneElement::Pointer guides = scene->activeContentLayer()->elementByKey(GuidesLayerKey);
    QVERIFY(guides);
    const auto guide = std::dynamic_pointer_cast<GuideLine>(guides->findChildByKey(key));
    QVERIFY(guide);
    QCOMPARE(guide->parent(), guides);
    QCOMPARE(guide->orientation(), orientation);
    // Orientation 0 is a vertical line, placed by its x and shown with image 102; orientation 1 is
    // a horizontal line, placed by its y and shown with image 101.
    QCOMPARE(guide->handle()->texture(), registered(orientation == 0 ? 102 : 101));
    // Two missing textures would compare as equal in the check before, so the image itself has to
    // be there.
    QVERIFY(guide->handle()->texture());
    COMPARE_VECTOR(guide->handle()->position(), position);
    QCOMPARE(guide->depth(), 2e-6f);
    // A guide without a label object counts as one with an empty text, which is what the design
    // rows expect.
    QCOMPARE(guide->label() ? guide->label()->textString() : QString(), label);
    QCOMPARE(guide->isActive(), active);
    // The handle has an active state of its own. It must follow the guide, or a hidden guide would
    // leave an active handle behind.
    QCOMPARE(guide->handle()->isActive(), active);
}

void TestGMCaseSceneBuilder::proportionGuideFollowsTheMidline()
{
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    const std::shared_ptr<Scene> scene = builder.buildDesignScene(m_frontal, m_retracted, true);
    const SceneElement::Pointer guides = scene->activeContentLayer()->elementByKey(GuidesLayerKey);
    const auto proportion = std::dynamic_pointer_cast<ProportionGuide>(guides->findChildByKey(7));
    QVERIFY(proportion);
    // The proportion guide is tied to the midline by element id, not by key, so the midline must
    // already be in the layer when the proportion guide is added.
    QCOMPARE(proportion->midlineGuideId(), guides->findChildByKey(5)->elementId());
    // The layer's key lookup finds the guides as well as their layer does.
    for (const int key : {4, 5, 7})
        QCOMPARE(scene->activeContentLayer()->elementByKey(key), guides->findChildByKey(key));
    QVERIFY(proportion->isActive());
    QVERIFY(proportion->startHandle()->isActive());
    QCOMPARE(proportion->startHandle()->texture(), registered(100));
    QCOMPARE(proportion->lengthHandle()->texture(), registered(100));
    QCOMPARE(proportion->movementHandle()->texture(), registered(108));

    // Without a midline there is nothing to bind the guide to.
    auto bare = std::make_shared<GuidesLayer>();
    // Guide 18 is vertical like the midline but has another key, and only key 5 is accepted as the
    // midline. The layer therefore keeps its one child.
    builder.addGuideLine(bare, 18, 0, 0, 0, QString());
    builder.addProportionGuide(bare);
    QCOMPARE(childKeys(*bare), QList<int>{18});
}

void TestGMCaseSceneBuilder::calibrationLineTakesTheMatchLine_data()
{
    QTest::addColumn<Build>("kind");
    QTest::addColumn<QLineF>("primaryLine");
    QTest::addColumn<QLineF>("secondaryLine");
    QTest::addColumn<Vector2>("start");
    QTest::addColumn<Vector2>("end");

    // The two lines share no coordinate, so a scene that takes the wrong one cannot pass. The
    // match scene has to use the primary line, the retracted scene the secondary one.
    const QLineF frontal(-120, 40, 130, 42);
    const QLineF retracted(-90, -10, 95, -12);
    QTest::newRow("match scene: frontal line")
        << Build::RetractedMatch << frontal << retracted << Vector2(-120, 40) << Vector2(130, 42);
    QTest::newRow("retracted scene: retracted line")
        << Build::Retracted << frontal << retracted << Vector2(-90, -10) << Vector2(95, -12);
    // An unset line is replaced by a default of 200 units along the x axis, centred on the origin.
    QTest::newRow("unset line") << Build::RetractedMatch << QLineF() << retracted << Vector2(-100, 0)
                                << Vector2(100, 0);
    // A first point at the origin marks the whole line as unset: from (0, 0) to (50, 50) the
    // second point is ignored and the default from -100 to 100 is used.
    QTest::newRow("first point unset")
        << Build::Retracted << frontal << QLineF(0, 0, 50, 50) << Vector2(-100, 0) << Vector2(100, 0);
}

void TestGMCaseSceneBuilder::calibrationLineTakesTheMatchLine()
{
    QFETCH(Build, kind);
    QFETCH(QLineF, primaryLine);
    QFETCH(QLineF, secondaryLine);
    QFETCH(Vector2, start);
    QFETCH(Vector2, end);

    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    calibration->primaryMatchLine() = primaryLine;
    calibration->secondaryMatchLine() = secondaryLine;
    const std::shared_ptr<Scene> scene = build(kind, GMCaseSceneBuilder(calibration));
    const SceneElement::List lines = scene->activeContentLayer()->childrenOfType(CalibrationLineType);
    QCOMPARE(lines.size(), 1);
    // The list was already filtered by element type and has one entry, so the static cast is to
    // the right class.
    const auto line = std::static_pointer_cast<CalibrationLine>(lines.constFirst());
    COMPARE_VECTOR_EXACT(line->startPoint(), start);
    COMPARE_VECTOR_EXACT(line->endPoint(), end);
    // Both handles have to exist before the texture of one is read.
    QVERIFY(line->startHandle() && line->endHandle());
    QCOMPARE(line->startHandle()->texture(), registered(100));
}

void TestGMCaseSceneBuilder::primaryPhotoAndMaskTurn_data()
{
    QTest::addColumn<int>("ownTurns");
    QTest::addColumn<int>("givenTurns");
    QTest::addColumn<float>("givenDegrees");
    QTest::addColumn<float>("angle");

    QTest::newRow("upright") << 0 << 0 << 0.0f << 0.0f;
    // The angle is the quarter turns plus the degrees, in radians: one turn and 10 degrees make 90
    // + 10 = 100 degrees.
    QTest::newRow("a quarter turn and 10 degrees") << 1 << 1 << 10.0f << Pi / 2 + 10 * Pi / 180;
    // A rotation this large is dropped as a whole and not wrapped to 40 degrees; the quarter turn
    // still applies.
    QTest::newRow("400 degrees are ignored") << 1 << 1 << 400.0f << Pi / 2;
    // A full turn is still accepted and stays -2 pi as given, although it looks the same as no
    // turn.
    QTest::newRow("-360 degrees still count") << 0 << 0 << -360.0f << -2 * Pi;
    // The quarter turns come from the builder's record, the degrees from the given one.
    QTest::newRow("turns of the builder's record") << 2 << 3 << -5.0f << Pi - 5 * Pi / 180;
}

void TestGMCaseSceneBuilder::primaryPhotoAndMaskTurn()
{
    QFETCH(int, ownTurns);
    QFETCH(int, givenTurns);
    QFETCH(float, givenDegrees);
    QFETCH(float, angle);

    const auto own = std::make_shared<GMCaseCalibrationInfo>();
    // Quarter turns are recorded per photo path, so they have to be set for the very photo the
    // scene shows.
    own->setBaseOrientation(ownTurns, m_frontal);
    const GMCaseSceneBuilder builder(own);
    const std::shared_ptr<Scene> scene = builder.buildRotationCalibrationScene(m_frontal, false);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    // The rotation scene gets a mask sprite by hand. It goes into the mask layer and is registered
    // with the content layer under its key, so that it can be looked up there.
    auto mask = std::make_shared<Sprite>();
    layer->maskLayer()->addChild(mask);
    layer->registerKey(mask, LipMaskSpriteKey);

    const auto given = std::make_shared<GMCaseCalibrationInfo>();
    given->setBaseOrientation(givenTurns, m_frontal);
    given->setMainPhotoRotation(givenDegrees);
    // The given record differs from the one the builder was made with, which shows which of the
    // two each part of the angle is taken from.
    builder.applyPhotoCalibration(scene, given);
    QCOMPARE(layer->primaryPhoto()->angle(), angle);
    // The mask must turn exactly as the photo does, or it would no longer cover the same part of
    // the picture.
    QCOMPARE(mask->angle(), angle);
}

void TestGMCaseSceneBuilder::secondaryPhotoTakesTheMatch_data()
{
    QTest::addColumn<int>("turns");
    QTest::addColumn<float>("degrees");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<float>("angle");
    QTest::addColumn<Vector2>("appliedAnchor");
    QTest::addColumn<Vector2>("appliedPosition");

    QTest::newRow("no anchor, no position")
        << 1 << 20.0f << QPointF() << QPointF() << Pi / 2 + 20 * Pi / 180 << Vector2(0, 0) << Vector2(0, 0);
    // The anchor is turned by minus the quarter turns: (10, 0) turned by -90 degrees becomes (0,
    // -10). The position is taken over as it is.
    QTest::newRow("anchor turned back by the quarter turns")
        << 1 << 0.0f << QPointF(10, 0) << QPointF(30, 40) << Pi / 2 << Vector2(0, -10) << Vector2(30, 40);
    // The fine rotation of -15 degrees goes into the angle alone. With no quarter turns the anchor
    // stays at (4, 6).
    QTest::newRow("upright anchor") << 0 << -15.0f << QPointF(4, 6) << QPointF(-3, 2) << -15 * Pi / 180
                                    << Vector2(4, 6) << Vector2(-3, 2);
    // A half turn negates both coordinates, so (5, -7) becomes (-5, 7).
    QTest::newRow("half turn") << 2 << 0.0f << QPointF(5, -7) << QPointF(1, 1) << Pi << Vector2(-5, 7)
                               << Vector2(1, 1);
}

void TestGMCaseSceneBuilder::secondaryPhotoTakesTheMatch()
{
    QFETCH(int, turns);
    QFETCH(float, degrees);
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, position);
    QFETCH(float, angle);
    QFETCH(Vector2, appliedAnchor);
    QFETCH(Vector2, appliedPosition);

    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    // The turns are recorded for the retracted photo only, so the frontal photo in the same scene
    // has to stay upright.
    calibration->setBaseOrientation(turns, m_retracted);
    calibration->setSecondaryRotation(degrees);
    calibration->setSecondaryScale(1.5f);
    calibration->setSecondaryAnchorPos(anchor);
    calibration->setSecondaryPos(position);
    const std::shared_ptr<Scene> scene =
        GMCaseSceneBuilder(calibration).buildRetractedMatchScene(m_frontal, m_retracted);
    const std::shared_ptr<Sprite> secondary = scene->activeContentLayer()->secondaryPhoto();
    // The angle is added up from two float parts, so the last digits may differ from the expected
    // value; hence a small tolerance.
    QVERIFY(qAbs(secondary->angle() - angle) < 1e-6f);
    COMPARE_VECTOR_EXACT(secondary->scale(), Vector2(1.5f, 1.5f));
    // Turning by a right angle leaves a tiny remainder where the exact result is 0, and a relative
    // comparison against 0 would reject it. A fixed tolerance accepts it.
    QVERIFY2(qAbs(secondary->anchor().x - appliedAnchor.x) < 1e-5f
                 && qAbs(secondary->anchor().y - appliedAnchor.y) < 1e-5f,
             qPrintable(SceneTest::describe(secondary->anchor(), appliedAnchor)));
    COMPARE_VECTOR(secondary->position(), appliedPosition);
    // The frontal photo keeps its own orientation.
    QCOMPARE(scene->activeContentLayer()->primaryPhoto()->angle(), 0.0f);
}

void TestGMCaseSceneBuilder::retractedSceneLeavesTheMatchOut()
{
    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    // Each match value set here differs from its neutral one, so any that reached the sprite would
    // show in the checks.
    calibration->setBaseOrientation(2, m_retracted);
    calibration->setSecondaryRotation(30);
    calibration->setSecondaryScale(2);
    calibration->setSecondaryPos(QPointF(5, 5));
    calibration->setSecondaryAnchorPos(QPointF(8, 9));
    // The builder shares this record with the test, so if it cleared the match in place to build
    // the scene, the checks at the end would see it.
    const std::shared_ptr<Scene> scene = GMCaseSceneBuilder(calibration).buildRetractedScene(m_retracted);
    const std::shared_ptr<Sprite> photo = scene->activeContentLayer()->secondaryPhoto();
    // Only the two quarter turns remain, giving pi; the 30 degrees of the match are not added.
    QCOMPARE(photo->angle(), Pi);
    COMPARE_VECTOR_EXACT(photo->scale(), Vector2(1, 1));
    COMPARE_VECTOR_EXACT(photo->anchor(), Vector2(0, 0));
    COMPARE_VECTOR_EXACT(photo->position(), Vector2(0, 0));
    // The case's own record keeps its match.
    QCOMPARE(calibration->secondaryRotation(), 30.0f);
    QCOMPARE(calibration->secondaryScale(), 2.0f);
    QCOMPARE(calibration->secondaryPos(), QPointF(5, 5));
    QCOMPARE(calibration->secondaryAnchorPos(), QPointF(8, 9));
}

void TestGMCaseSceneBuilder::scaleMeasureSetsMillimetresPerUnit_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<float>("millimetres");
    QTest::addColumn<float>("scale");

    // The scene starts at 0.5 millimetres per unit.
    QTest::newRow("400 units of 10 mm") << QLineF(-200, 0, 200, 0) << 10.0f << 0.025f;
    // The scale is the length in millimetres divided by the length of the line: 10 / 400 = 0.025
    // in the row before, and here the line is 50 units long, so 20 / 50 = 0.4.
    QTest::newRow("diagonal 50 units of 20 mm") << QLineF(0, 0, 30, 40) << 20.0f << 0.4f;
    // A line of no length would mean a division by zero, so the scene keeps the 0.5 it had.
    QTest::newRow("length 0 changes nothing") << QLineF(7, 7, 7, 7) << 10.0f << 0.5f;
    // A length just above zero must be refused as well: 10 / 0.000001 would make ten million
    // millimetres per unit.
    QTest::newRow("too short to tell") << QLineF(0, 0, 1e-6, 0) << 10.0f << 0.5f;
}

void TestGMCaseSceneBuilder::scaleMeasureSetsMillimetresPerUnit()
{
    QFETCH(QLineF, line);
    QFETCH(float, millimetres);
    QFETCH(float, scale);

    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    calibration->setScaleCalibrationMeasure({line, millimetres}, 0);
    // The builder's own record has no measure, so a new scale can only come from the record passed
    // to applyPhotoCalibration.
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    const std::shared_ptr<Scene> scene = builder.buildRotationCalibrationScene(m_frontal, false);
    // A starting scale that no measuring row expects tells a scale that was left alone from one
    // that was computed.
    scene->setMeasurementScale(0.5f);
    // The scene has a second scale, the content scale factor, which the measurement must not
    // touch.
    const float deviceScale = scene->contentScaleFactor();
    builder.applyPhotoCalibration(scene, calibration);
    QCOMPARE(scene->measurementScale(), scale);
    QCOMPARE(scene->contentScaleFactor(), deviceScale);
}

void TestGMCaseSceneBuilder::createContentLayerAddsPartsByTag_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("designAndGuides");
    QTest::addColumn<bool>("proportionShown");

    // Layers for tags 0 and 1 hold just their photo. The other tags tried here also get a design
    // layer and guides.
    QTest::newRow("frontal") << 0 << false << false;
    QTest::newRow("retracted") << 1 << false << false;
    QTest::newRow("occlusal") << 2 << true << true;
    QTest::newRow("right profile") << 5 << true << true;
    // A user photo gets the same three guides, but its proportion guide starts hidden.
    QTest::newRow("user photo") << 100 << true << false;
}

void TestGMCaseSceneBuilder::createContentLayerAddsPartsByTag()
{
    QFETCH(int, tag);
    QFETCH(bool, designAndGuides);
    QFETCH(bool, proportionShown);

    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    const std::shared_ptr<Scene> scene = builder.buildDesignScene(m_frontal, m_retracted, true);
    // The same occlusal file is used for every row, so the parts can depend only on the tag.
    const std::shared_ptr<ContentLayer> layer = builder.createContentLayer(scene, m_occlusal, tag);
    QVERIFY(layer);
    QCOMPARE(scene->contentLayerCount(), 2);
    QCOMPARE(scene->contentLayerAt(1), layer);
    // Adding a layer does not show it.
    QCOMPARE(scene->activeContentLayerIndex(), 0);
    QCOMPARE(layer->tag(), tag);
    QCOMPARE(layer->primaryPhoto()->photoTag(), tag);
    QCOMPARE(photoPath(layer->primaryPhoto()), m_occlusal);
    QVERIFY(!layer->secondaryPhoto());

    QCOMPARE(countOfType(*layer, DesignLayerType), designAndGuides ? 1 : 0);
    const SceneElement::Pointer guides = layer->elementByKey(GuidesLayerKey);
    QCOMPARE(bool(guides), designAndGuides);
    // Three children are the photo, the design layer and the guides layer; one child is the photo
    // alone. The count also catches an extra part that the checks by type would miss.
    QCOMPARE(layer->children().size(), designAndGuides ? 3 : 1);
    // The rows for the frontal and retracted tags end here, since they have no guides to look
    // into.
    if (!guides)
        return;
    QCOMPARE(guides->parent(), SceneElement::Pointer(layer));
    QCOMPARE(childKeys(*guides), (QList<int>{4, 5, 7}));
    // The guides are registered with the layer, so its lookups find them.
    QCOMPARE(layer->elementByKey(5), guides->findChildByKey(5));
    const SceneElement::Pointer proportion = layer->elementByKey(7);
    QVERIFY(proportion);
    // The proportion guide is created even when it is hidden, and its start handle has to share
    // its state.
    QCOMPARE(proportion->isActive(), proportionShown);
    QCOMPARE(std::static_pointer_cast<ProportionGuide>(proportion)->startHandle()->isActive(),
             proportionShown);
}

void TestGMCaseSceneBuilder::ensureGuidesLayerKeepsCurrentScenes()
{
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    const std::shared_ptr<Scene> scene = builder.buildDesignScene(m_frontal, m_retracted, true);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    const SceneElement::Pointer guides = layer->elementByKey(GuidesLayerKey);
    // A scene read from a file has its guides registered with the content layer as well, so the
    // layer's key lookups find them inside the guides layer.
    layer->registerKey(guides, GuidesLayerKey);
    // The lists hold the elements themselves, so comparing them later shows that the same objects
    // are still there in the same order, not just elements with equal keys.
    const SceneElement::List before = layer->children();
    const SceneElement::List guidesBefore = guides->children();
    QCOMPARE(childKeys(*guides), (QList<int>{4, 5, 7}));

    builder.ensureGuidesLayer(scene);
    QCOMPARE(layer->children(), before);
    QCOMPARE(guides->children(), guidesBefore);
    // Taking a guide out and putting it back would leave it unregistered.
    for (const SceneElement::Pointer &guide : guidesBefore)
        QCOMPARE(layer->elementByKey(guide->key()), guide);
}

void TestGMCaseSceneBuilder::ensureGuidesLayerMovesLegacyGuides_data()
{
    QTest::addColumn<int>("activeLayer");
    QTest::addColumn<bool>("guidesLayerPresent");

    QTest::newRow("first layer shown") << 0 << false;
    // The migration is for the first layer whichever one the scene shows.
    QTest::newRow("another layer shown") << 1 << false;
    // Reading a scene file gives every content layer its standard layers, an empty guides layer
    // among them, before the migration runs.
    QTest::newRow("empty guides layer present") << 0 << true;
    QTest::newRow("empty guides layer present, another layer shown") << 1 << true;
}

void TestGMCaseSceneBuilder::ensureGuidesLayerMovesLegacyGuides()
{
    QFETCH(int, activeLayer);
    QFETCH(bool, guidesLayerPresent);

    auto scene = std::make_shared<Scene>();
    const std::shared_ptr<ContentLayer> layer = scene->newContentLayer();
    // A second, empty content layer lets the rows show another layer than the first, and lets the
    // counts below reveal a guide that went to the wrong one.
    scene->newContentLayer();
    scene->setActiveContentLayer(scene->contentLayerAt(activeLayer));

    QHash<int, SceneElement::Pointer> legacy;
    // In the older layout the guides lie directly in the content layer. Keys 4, 5, 6, 7 and 13 are
    // to be moved, while the element with key 8 is to be dropped.
    for (const int key : {4, 5, 6, 7, 8, 13}) {
        // Key 7 is made as a proportion guide and the others as guide lines, so each key has an
        // element of its proper class.
        SceneElement::Pointer element = key == 7 ? SceneElement::Pointer(std::make_shared<ProportionGuide>())
                                                 : SceneElement::Pointer(std::make_shared<GuideLine>());
        element->setKey(key);
        layer->addChild(element);
        legacy.insert(key, element);
    }
    // Keyless elements stay where they are.
    auto design = std::make_shared<Layer>();
    layer->addChild(design);
    SceneElement::Pointer present;
    if (guidesLayerPresent) {
        // The standard layers are added after the old guides, so the guides layer is already
        // there, empty, when the migration runs.
        layer->ensureStandardLayers();
        present = layer->elementByKey(GuidesLayerKey);
        QVERIFY(present);
        QVERIFY(present->children().isEmpty());
    }
    // The expected list is what remains once the old guides are taken out, in unchanged order. The
    // hash gives them in no fixed order, which does not matter for removing them.
    SceneElement::List expectedChildren = layer->children();
    for (const SceneElement::Pointer &element : std::as_const(legacy))
        expectedChildren.removeOne(element);

    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    builder.ensureGuidesLayer(scene);

    const auto guides = std::dynamic_pointer_cast<GuidesLayer>(layer->elementByKey(GuidesLayerKey));
    QVERIFY(guides);
    // A guides layer that is already there has to be filled and not replaced. Otherwise a new one
    // is expected as the last child.
    if (present)
        QCOMPARE(guides, present);
    else
        expectedChildren.append(guides);
    QCOMPARE(guides->parent(), SceneElement::Pointer(layer));
    // The moved guides have to stand in this order, and key 8 must be missing.
    QCOMPARE(childKeys(*guides), (QList<int>{4, 5, 6, 7, 13}));
    QCOMPARE(layer->children(), expectedChildren);
    QVERIFY(expectedChildren.contains(design));
    for (auto it = legacy.cbegin(); it != legacy.cend(); ++it) {
        // Each element lives in one place at most: a second parent would draw it twice.
        const int expected = it.key() == 8 ? 0 : 1;
        // Both content layers are searched through all their levels, so a copy left in the old
        // place or put into the other layer is counted too.
        const int count =
            occurrences(*layer, it.value()) + occurrences(*scene->contentLayerAt(1), it.value());
        QCOMPARE(count, expected);
        if (expected == 1) {
            QCOMPARE(it.value()->parent(), SceneElement::Pointer(guides));
            // A moved guide must stay registered with the content layer, or key lookups would lose
            // it although it is in the tree.
            QCOMPARE(layer->elementByKey(it.key()), it.value());
        }
    }
    // The test still holds the dropped element, so a null result means that its key was
    // unregistered and not merely that the object is gone.
    QVERIFY(!layer->elementByKey(8));
}

void TestGMCaseSceneBuilder::migrateLipMaskNeedsSimulationLayer()
{
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    const std::shared_ptr<Scene> scene = builder.buildDesignScene(m_frontal, QString(), true);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    // The shadow lies in the content layer as in the older layout, so there is something that
    // could be moved. Without a simulation layer the migration has to leave it in place.
    auto shadow = std::make_shared<MouthShadow>();
    shadow->setKey(MouthShadowKey);
    layer->addChild(shadow);
    const SceneElement::List before = layer->children();

    builder.migrateLipMask(scene);
    // Comparing the full child list also catches a layer that the migration would have added.
    QCOMPARE(layer->children(), before);
    QCOMPARE(shadow->parent(), SceneElement::Pointer(layer));
}

void TestGMCaseSceneBuilder::migrateLipMaskMovesMaskIntoMaskLayer_data()
{
    QTest::addColumn<QList<Vector2>>("strokePoints");
    QTest::addColumn<QList<Vector2>>("maskPoints");

    // The two paths differ in length, four points against three, so the result tells which of them
    // the mask layer ended up with.
    const QList<Vector2> mouth{{-50, 0}, {0, -20}, {50, 0}, {0, 20}};
    // These points repeat the path that the test gives the mask layer; the two places have to be
    // changed together.
    const QList<Vector2> earlier{{-10, 0}, {10, 0}, {0, 10}};
    QTest::newRow("mask stroke") << mouth << mouth;
    // An empty stroke leaves the mask layer's own path.
    QTest::newRow("empty mask stroke") << QList<Vector2>() << earlier;
}

void TestGMCaseSceneBuilder::migrateLipMaskMovesMaskIntoMaskLayer()
{
    QFETCH(QList<Vector2>, strokePoints);
    QFETCH(QList<Vector2>, maskPoints);

    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    const std::shared_ptr<Scene> scene = builder.buildDesignScene(m_frontal, m_retracted, true);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    const SceneElement::Pointer guides = layer->elementByKey(GuidesLayerKey);

    // The older layout: the mask in the simulation layer, the shadow in the content layer, the
    // guides layer before both.
    auto simulation = std::make_shared<VirizSimulationLayer>();
    simulation->setKey(SimulationLayerKey);
    layer->addChild(simulation);
    for (const Vector2 &p : strokePoints)
        simulation->maskStrokePath().append(p);
    // The path is closed even when it has no points, so in the empty row the migration cannot go
    // by the closed state to tell whether there is a stroke.
    simulation->maskStrokePath().setClosed(true);
    // The mask sprite sits one level below the simulation layer's direct children, so the
    // migration has to search deeper to find it.
    auto holder = std::make_shared<Layer>();
    simulation->addChild(holder);
    auto maskSprite = std::make_shared<Sprite>();
    maskSprite->setKey(LipMaskSpriteKey);
    holder->addChild(maskSprite);
    auto shadow = std::make_shared<MouthShadow>();
    shadow->setKey(MouthShadowKey);
    layer->addChild(shadow);
    const std::shared_ptr<MaskLayer> mask = layer->maskLayer();
    Path earlier;
    for (const Vector2 &p : {Vector2(-10, 0), Vector2(10, 0), Vector2(0, 10)})
        earlier.append(p);
    // The mask layer already has a path before the migration, which makes a replaced path
    // distinguishable from a kept one.
    mask->setMaskPath(earlier);

    builder.migrateLipMask(scene);

    QCOMPARE(maskSprite->parent(), SceneElement::Pointer(mask));
    QCOMPARE(shadow->parent(), SceneElement::Pointer(mask));
    // The new parent alone does not show that the old layer let go. One occurrence in the whole
    // tree means that each element was moved and not copied.
    QCOMPARE(occurrences(*layer, maskSprite), 1);
    QCOMPARE(occurrences(*layer, shadow), 1);
    // The mask layer's own accessors must know the moved elements, not just its child list.
    QCOMPARE(mask->maskSprite(), maskSprite);
    QCOMPARE(mask->mouthShadow(), shadow);
    QCOMPARE(mask->maskPath().points(), maskPoints);
    // The closed state comes with the stroke, so it is required only when there was one. The path
    // that the test gave the mask layer was not closed by it.
    QVERIFY(mask->maskPath().isClosed() || strokePoints.isEmpty());

    const SceneElement::List children = layer->children();
    const qsizetype maskIndex = children.indexOf(mask);
    // The index is checked first, since both a mask layer that is missing (-1) and one at the very
    // start (0) would make the next access leave the list.
    QVERIFY(maskIndex > 0);
    // The mask layer has to stand directly after the guides layer, wherever the two end up in the
    // content layer.
    QCOMPARE(children.at(maskIndex - 1), guides);
    // Reordering must neither list the guides layer twice nor take away its registration, so both
    // are checked.
    QCOMPARE(children.count(guides), 1);
    QCOMPARE(layer->elementByKey(GuidesLayerKey), guides);
}

QTEST_MAIN(TestGMCaseSceneBuilder)
#include "tst_gmcasescenebuilder.moc"
