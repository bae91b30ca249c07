/*
 * Checks the simulation layer, which puts material images on the fills of tooth strokes, together
 * with the tables it relies on for default boxes and image numbers. The helper scene holds one
 * content layer with a design layer and the simulation layer; tests add tooth strokes to the
 * design layer and then call the simulation layer. Whitening, highlights and brightness live in
 * class-wide values of the effects, shared by the whole process. They are therefore reset around
 * each test, and creating a simulation layer resets the mixing values as well.
 */
#include "VectorCompare.h"

#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/Texture2D.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/MouthShadow.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/ToothDefaults.h"
#include "scene/VirizSimulationLayer.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// A Qt resource path that plays two roles: the prefix of the image files and the key under which a
// material's component transforms are stored.
const QString Frenalto = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");

// A scene with one content layer, its design layer and the simulation layer.
struct SimulationScene
{
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::shared_ptr<ContentLayer> content;
    std::shared_ptr<DesignLayer> design;
    std::shared_ptr<VirizSimulationLayer> simulation = std::make_shared<VirizSimulationLayer>();

    // The member initialisers have already created the scene and the simulation layer when this
    // body runs. A new content layer comes with a design layer, which is why first() can be taken
    // right away.
    SimulationScene()
    {
        content = scene->newContentLayer();
        design = content->designLayers().first();
        simulation->setKey(SimulationLayerKey);
        content->addChild(simulation);
    }

    // A closed square tooth outline around (cx, cy) with the tag and, optionally, a fill.
    std::shared_ptr<Stroke> addTooth(const QString &tag, float cx, float cy, bool withFill = true,
                                     bool closed = true)
    {
        // The corners lie 5 to either side and 4 above and below, so the centre of the bounding
        // box is (cx, cy). The tests compare the position of the fill with that point.
        auto stroke = std::make_shared<Stroke>();
        for (const Vector2 &corner : {Vector2(-5.0f, -4.0f), Vector2(5.0f, -4.0f),
                                      Vector2(5.0f, 4.0f), Vector2(-5.0f, 4.0f)}) {
            stroke->path()->append(Vector2(cx, cy) + corner);
        }
        stroke->path()->setClosed(closed);
        stroke->setUserTag(tag);
        design->addChild(stroke);
        stroke->worldTransform();
        if (withFill) {
            // The fill is created with the element id of its stroke, the same id under which the
            // simulation layer stores the transform. It is the first child of the stroke, where
            // fillOf() looks for it.
            auto fill = std::make_shared<SimulationComponent>(stroke->elementId(),
                                                              SimulationtexTextureInfo());
            stroke->addChild(fill);
        }
        return stroke;
    }
};

// Expects a stroke that has children, since first() must not be called on an empty list. The
// result is null if the first child is of another type.
std::shared_ptr<SimulationComponent> fillOf(const std::shared_ptr<Stroke> &stroke)
{
    return std::dynamic_pointer_cast<SimulationComponent>(stroke->children().first());
}

} // namespace

// The slots go from the lookup tables through the shared values to whole runs of applyTexture()
// and of switching the simulation on and off.
class TestVirizSimulationLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void forToothTag_data();
    void forToothTag();
    void materialToothNumber_data();
    void materialToothNumber();

    void newLayerResetsTheClassWideValues();
    void globalSettersReachTheClassWideValues_data();
    void globalSettersReachTheClassWideValues();
    void componentTransformLeavesAnEmptyEntry();

    void applyTextureLoadsTheFourShadesAndPlacesTheFill();
    void secondApplyTextureReusesTheStoredTransform();
    void applyTextureSkipsOpenChildlessAndOtherStrokes();
    void toothWithoutMaterialImagesKeepsItsFill_data();
    void toothWithoutMaterialImagesKeepsItsFill();
    void activateAndDeactivateSwitchTheSimulation();
    void invalidDesignLayerIndexDoesNothing();
    void connectDesignLayerReplacesTheEarlierConnection();
};

// Qt Test calls this before each test function and each data row. The shared values are
// class-wide, so without the reset a value set by one test would reach the next.
void TestVirizSimulationLayer::init()
{
    EffectTextureMix::resetSharedValues();
    EffectWhitening::resetSharedValues();
}

// Resetting afterwards matters too: a _data slot runs before init(), and the one for the global
// setters reads the shared values to build its expectations.
void TestVirizSimulationLayer::cleanup()
{
    init();
}

void TestVirizSimulationLayer::forToothTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<Vector2>("center");
    QTest::addColumn<Vector2>("offset");

    // Each row gives the centre and offset of the default box for one tag. 11 and 21 share their
    // offset and the height of their centre and differ only in x.
    QTest::newRow("14") << "14" << Vector2(23.585f, 64.65f) << Vector2(21.255f, 50.62f);
    QTest::newRow("13") << "13" << Vector2(70.26f, 62.285f) << Vector2(30.46f, 61.075f);
    QTest::newRow("11") << "11" << Vector2(227.505f, 81.79f) << Vector2(56.995f, 68.64f);
    QTest::newRow("21") << "21" << Vector2(341.345f, 81.79f) << Vector2(56.995f, 68.64f);
    QTest::newRow("24") << "24" << Vector2(539.335f, 65.28f) << Vector2(24.325f, 50.36f);
    QTest::newRow("41") << "41" << Vector2(264.81f, 65.4645f) << Vector2(34.8015f, 50.8215f);
    QTest::newRow("45") << "45" << Vector2(21.6985f, 53.816f) << Vector2(18.4665f, 43.5f);
    QTest::newRow("31") << "31" << Vector2(334.53f, 65.3865f) << Vector2(34.4735f, 50.7375f);
    QTest::newRow("35") << "35" << Vector2(577.484f, 53.316f) << Vector2(18.465f, 43.0f);
    // The same values as in the row for 13, which serves as the fallback for a tag without an
    // entry of its own.
    const Vector2 canineCenter(70.26f, 62.285f);
    const Vector2 canineOffset(30.46f, 61.075f);
    QTest::newRow("15 has no row") << "15" << canineCenter << canineOffset;
    QTest::newRow("18 has no row") << "18" << canineCenter << canineOffset;
    QTest::newRow("empty") << "" << canineCenter << canineOffset;
    // The tag is matched as it stands: a leading space is not trimmed, so the fallback applies
    // instead of the box for 11.
    QTest::newRow("padded is not a tag") << " 11" << canineCenter << canineOffset;
}

void TestVirizSimulationLayer::forToothTag()
{
    QFETCH(QString, tag);
    QFETCH(Vector2, center);
    QFETCH(Vector2, offset);
    const AABB box = ToothDefaults::forToothTag(tag);
    // The box is valid for unknown tags as well, so callers get a usable size in every row of this
    // table.
    QVERIFY(box.valid);
    // The nearest floats of the table: exact.
    QVERIFY(SceneTest::sameBits(box.center, center));
    QVERIFY(SceneTest::sameBits(box.offset, offset));
}

// Back teeth borrow the images of a neighbour: 17 and 18 map to 16, 27 to 26, 36 and 38 to 35, and
// 48 to 45. Other numbers pass through unchanged, and text that is not a number gives 0.
void TestVirizSimulationLayer::materialToothNumber_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("number");
    QTest::newRow("15 keeps its own") << "15" << 15;
    QTest::newRow("16") << "16" << 16;
    QTest::newRow("17 uses 16") << "17" << 16;
    QTest::newRow("18 uses 16") << "18" << 16;
    QTest::newRow("27 uses 26") << "27" << 26;
    QTest::newRow("36 uses 35") << "36" << 35;
    QTest::newRow("38 uses 35") << "38" << 35;
    QTest::newRow("48 uses 45") << "48" << 45;
    // No check is made that the tooth exists: 19 comes back as it is.
    QTest::newRow("19 is not a molar of the set") << "19" << 19;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestVirizSimulationLayer::materialToothNumber()
{
    QFETCH(QString, tag);
    QFETCH(int, number);
    QCOMPARE(VirizSimulationLayer::materialToothNumber(tag), number);
}

void TestVirizSimulationLayer::newLayerResetsTheClassWideValues()
{
    // All three values differ from the defaults 0.5, 1.0 and 0.5, so the checks below can only
    // pass if constructing the layer resets them.
    EffectTextureMix::setSharedWhitening(0.9f);
    EffectTextureMix::setSharedHighlights(0.1f);
    EffectTextureMix::setSharedBrightness(0.2f);
    VirizSimulationLayer layer;
    QCOMPARE(layer.elementType(), 19);
    // The layer reports no bounds of its own.
    QVERIFY(!layer.localBounds().valid);
    QCOMPARE(layer.globalWhitening(), 0.5f);
    QCOMPARE(layer.globalHighlights(), 1.0f);
    QCOMPARE(layer.globalBrightness(), 0.5f);
    QCOMPARE(EffectTextureMix::sharedWhitening(), 0.5f);
}

// Each row calls one setter and lists all five shared values afterwards, so a setter that also
// changes a value it should not touch is noticed.
void TestVirizSimulationLayer::globalSettersReachTheClassWideValues_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("mixWhitening");
    QTest::addColumn<float>("mixHighlights");
    QTest::addColumn<float>("mixBrightness");
    QTest::addColumn<float>("whitening");
    QTest::addColumn<float>("lightness");

    // The defaults of the whitening effect are read here instead of being written as numbers. They
    // are the reset values, because cleanup() has run after the preceding test.
    const float lightness = EffectWhitening::sharedLightness();
    const float whitening = EffectWhitening::sharedWhitening();
    // Whitening reaches both effects: the mixing value and the whitening value become 0.7, and the
    // lightness stays.
    QTest::newRow("whitening") << 0 << 0.7f << 0.7f << 1.0f << 0.5f << 0.7f << lightness;
    // Highlights go to the mixing effect alone.
    QTest::newRow("highlights") << 1 << 0.2f << 0.5f << 0.2f << 0.5f << whitening << lightness;
    // Brightness is passed to the mixing effect and also becomes the lightness of the whitening
    // effect.
    QTest::newRow("brightness") << 2 << 0.8f << 0.5f << 1.0f << 0.8f << whitening << 0.8f;
    // The mixing effect keeps 1.5 as given, while the lightness is limited to 1.0.
    QTest::newRow("brightness clamps for whitening")
        << 2 << 1.5f << 0.5f << 1.0f << 1.5f << whitening << 1.0f;
}

void TestVirizSimulationLayer::globalSettersReachTheClassWideValues()
{
    QFETCH(int, which);
    QFETCH(float, value);
    QFETCH(float, mixWhitening);
    QFETCH(float, mixHighlights);
    QFETCH(float, mixBrightness);
    QFETCH(float, whitening);
    QFETCH(float, lightness);

    // Creating the layer sets the mixing values to their defaults, which is what the columns for
    // the untouched values expect.
    auto layer = std::make_shared<VirizSimulationLayer>();
    switch (which) {
    case 0:
        layer->setGlobalWhitening(value);
        QCOMPARE(layer->globalWhitening(), value);
        break;
    case 1:
        layer->setGlobalHighlights(value);
        QCOMPARE(layer->globalHighlights(), value);
        break;
    default:
        layer->setGlobalBrightness(value);
        QCOMPARE(layer->globalBrightness(), value);
        break;
    }
    QVERIFY(layer->isModified());
    QCOMPARE(EffectTextureMix::sharedWhitening(), mixWhitening);
    QCOMPARE(EffectTextureMix::sharedHighlights(), mixHighlights);
    QCOMPARE(EffectTextureMix::sharedBrightness(), mixBrightness);
    QCOMPARE(EffectWhitening::sharedWhitening(), whitening);
    QCOMPARE(EffectWhitening::sharedLightness(), lightness);
}

// Looking up a transform is not a pure read: a miss returns an empty result but leaves an entry
// for that id under the material. Code that tests for the presence of an entry has to allow for
// this.
void TestVirizSimulationLayer::componentTransformLeavesAnEmptyEntry()
{
    VirizSimulationLayer layer;
    QVERIFY(!layer.componentTransform(Frenalto, 5));
    // value() returns a copy, or an empty container for an unknown key, so this check cannot
    // create the entry it looks for.
    QVERIFY(layer.componentTransforms().value(Frenalto).contains(5));
    // The order is anchor, scale, position, angle. Three vectors in a row can be swapped without a
    // compile error, so each gets different numbers.
    layer.setComponentTransform(Frenalto, 5, Vector2(1.0f, 2.0f), Vector2(3.0f, 4.0f),
                                Vector2(5.0f, 6.0f), 0.5f);
    const auto stored = layer.componentTransform(Frenalto, 5);
    QVERIFY(stored);
    QCOMPARE(stored->anchor, Vector2(1.0f, 2.0f));
    QCOMPARE(stored->scale, Vector2(3.0f, 4.0f));
    QCOMPARE(stored->position, Vector2(5.0f, 6.0f));
    QCOMPARE(stored->angle, 0.5f);
}

void TestVirizSimulationLayer::applyTextureLoadsTheFourShadesAndPlacesTheFill()
{
    SimulationScene s;
    // Tag 17 has no images of its own and uses those of 16, which is why the file names below
    // contain 16.
    const auto stroke = s.addTooth(QStringLiteral("17"), 100.0f, 50.0f);
    const auto fill = fillOf(stroke);
    // The spies must exist before applyTexture() is called, as they record only what is emitted
    // after they connect.
    QSignalSpy autoScale(s.simulation.get(), &VirizSimulationLayer::autoScaleRequested);
    QSignalSpy textureUpdated(fill.get(), &SimulationComponent::simulationComponentTextureUpdated);
    // Set after the layer was created, because its construction would overwrite the value.
    // applyTexture() must bring it back to 0.5.
    EffectTextureMix::setSharedWhitening(0.9f);

    s.simulation->applyTexture(Frenalto);

    QCOMPARE(stroke->templateBasePath(), Frenalto);
    QVERIFY(fill->texture());
    // The four images are the combinations of normal or whitened shade with and without
    // highlights. Each must end up in its own slot, so all four paths are compared.
    QCOMPARE(fill->texture()->sourcePath(), Frenalto + "/NormalShade/NoHighlights/16@2x.png");
    QCOMPARE(fill->whitenedTexture()->sourcePath(), Frenalto + "/Whitened/NoHighlights/16@2x.png");
    QCOMPARE(fill->highlightsTexture()->sourcePath(), Frenalto + "/NormalShade/Highlights/16@2x.png");
    QCOMPARE(fill->whitenedHighlightsTexture()->sourcePath(),
             Frenalto + "/Whitened/Highlights/16@2x.png");
    // The fill takes the size of its image.
    const QImage image(Frenalto + "/NormalShade/NoHighlights/16@2x.png");
    // A failed load would give a null image of width 0, and the width check below would then prove
    // nothing.
    QVERIFY(!image.isNull());
    QCOMPARE(fill->width(), image.width());

    // With no transform stored yet, the fill goes to the centre of the tooth outline at scale 0.5,
    // with no anchor shift and no rotation.
    QCOMPARE(fill->position(), Vector2(100.0f, 50.0f));
    QCOMPARE(fill->scale(), Vector2(0.5f, 0.5f));
    QCOMPARE(fill->anchor(), Vector2(0.0f, 0.0f));
    QCOMPARE(fill->angle(), 0.0f);
    // The computed placement is also stored under the material and the id of the stroke, so that
    // the next run can reuse it.
    const auto stored = s.simulation->componentTransform(Frenalto, int(stroke->elementId()));
    QVERIFY(stored);
    QCOMPARE(stored->position, Vector2(100.0f, 50.0f));
    QCOMPARE(stored->scale, Vector2(0.5f, 0.5f));

    QCOMPARE(fill->effect()->type(), int(Effect::TextureMixType));
    QCOMPARE(fill->effect()->value2(), 0.5f);
    QCOMPARE(EffectTextureMix::sharedWhitening(), 0.5f);
    QCOMPARE(EffectTextureMix::sharedHighlights(), 1.0f);
    QCOMPARE(EffectTextureMix::sharedBrightness(), 0.5f);
    // One signal for the single fill, carrying the id of the stroke, and one request for auto
    // scaling for the whole run.
    QCOMPARE(textureUpdated.count(), 1);
    QCOMPARE(textureUpdated.at(0).at(0).value<ElementId>(), stroke->elementId());
    QCOMPARE(autoScale.count(), 1);
    QVERIFY(s.simulation->isModified());
}

void TestVirizSimulationLayer::secondApplyTextureReusesTheStoredTransform()
{
    SimulationScene s;
    const auto stroke = s.addTooth(QStringLiteral("11"), 100.0f, 50.0f);
    const auto fill = fillOf(stroke);
    s.simulation->applyTexture(Frenalto);
    // Overwrites the entry stored by the first run with values that the default placement could
    // not produce.
    s.simulation->setComponentTransform(Frenalto, int(stroke->elementId()), Vector2(1.0f, 2.0f),
                                        Vector2(0.75f, 0.75f), Vector2(90.0f, 40.0f), 0.3f);
    // Moves the fill away from the stored values, so that they can only come back through the
    // second run.
    fill->setAngle(1.0f);
    fill->setPosition(Vector2(0.0f, 0.0f));

    s.simulation->applyTexture(Frenalto);
    QCOMPARE(fill->position(), Vector2(90.0f, 40.0f));
    QCOMPARE(fill->scale(), Vector2(0.75f, 0.75f));
    QCOMPARE(fill->anchor(), Vector2(1.0f, 2.0f));
    // The angle does not come from the stored transform: it is 0 after the run, neither the 0.3
    // stored nor the 1.0 set on the fill.
    QCOMPARE(fill->angle(), 0.0f);
}

void TestVirizSimulationLayer::applyTextureSkipsOpenChildlessAndOtherStrokes()
{
    SimulationScene s;
    // The last argument leaves the outline open, although the stroke has both a tag and a fill.
    const auto open = s.addTooth(QStringLiteral("11"), 10.0f, 10.0f, true, false);
    const auto childless = s.addTooth(QStringLiteral("12"), 30.0f, 10.0f, false);
    // The shadow's path is closed, so an open outline is not what keeps it out; the kind of
    // element is.
    auto shadow = std::make_shared<MouthShadow>();
    shadow->path()->append(Vector2(0.0f, 0.0f));
    shadow->path()->setClosed(true);
    s.design->addChild(shadow);

    s.simulation->applyTexture(Frenalto);
    QVERIFY(open->templateBasePath().isEmpty());
    QVERIFY(!fillOf(open)->texture());
    // A closed tooth without a fill still records the chosen material. There is just nothing to
    // put a texture on.
    QCOMPARE(childless->templateBasePath(), Frenalto);
    QVERIFY(shadow->templateBasePath().isEmpty());
    // The open stroke does not even get an empty entry, so its transform was never looked up.
    QVERIFY(!s.simulation->componentTransforms().value(Frenalto).contains(int(open->elementId())));
}

void TestVirizSimulationLayer::toothWithoutMaterialImagesKeepsItsFill_data()
{
    QTest::addColumn<QString>("material");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("default material") << Frenalto << QStringList();
    // The second column lists the teeth for which the material has no images; they are expected to
    // keep what they had. For the default material that list is empty.
    QTest::newRow("first other material") << QStringLiteral(":/SimulationMaterials/QUIX-SS1")
                                          << QStringList{QStringLiteral("16"), QStringLiteral("26")};
    QTest::newRow("second other material") << QStringLiteral(":/SimulationMaterials/QUIX-SS7")
                                           << QStringList{QStringLiteral("16"), QStringLiteral("26")};
}

// The default smile's twelve teeth simulated with the default material, then another chosen: a
// tooth the chosen material has no images of keeps the default material's fill, and the log
// says so once instead of failing to read its images.
void TestVirizSimulationLayer::toothWithoutMaterialImagesKeepsItsFill()
{
    QFETCH(QString, material);
    QFETCH(QStringList, kept);
    SimulationScene s;
    QList<std::shared_ptr<Stroke>> teeth;
    // Gives the tags 11 to 16 and 21 to 26. The first quadrant lies at negative x: place 3 puts 13
    // at -60 and 23 at 60.
    for (const int quadrant : {1, 2}) {
        for (int place = 1; place <= 6; ++place)
            teeth.append(s.addTooth(QString::number(quadrant * 10 + place), float(place * 20 * (quadrant == 1 ? -1 : 1)), 0.0f));
    }
    // Fills every tooth first, so that there is something to keep when the next material lacks an
    // image.
    s.simulation->applyTexture(Frenalto);

    // From here on, a warning about an unreadable image fails the test, so missing images have to
    // be detected before an attempt to load them.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot read the image")));
    if (!kept.isEmpty()) {
        // Besides hiding the message, this demands it: the test fails if the expected text does
        // not appear. It must be registered before the call that logs it.
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("The material \\S+ has no images of the teeth ")
                                                + kept.join(QStringLiteral(", "))));
    }
    s.simulation->applyTexture(material);

    // as_const keeps the range loop from detaching the list.
    for (const std::shared_ptr<Stroke> &tooth : std::as_const(teeth)) {
        const QString tag = tooth->toothTag();
        const QString shown = kept.contains(tag) ? Frenalto : material;
        const std::shared_ptr<SimulationComponent> fill = fillOf(tooth);
        // The pointers are checked before their paths are read, and the tag is printed on failure
        // to show which tooth it was.
        QVERIFY2(fill->texture() && fill->whitenedTexture() && fill->highlightsTexture()
                     && fill->whitenedHighlightsTexture(),
                 qPrintable(tag));
        QCOMPARE(fill->texture()->sourcePath(), shown + "/NormalShade/NoHighlights/" + tag + "@2x.png");
        QCOMPARE(fill->whitenedHighlightsTexture()->sourcePath(), shown + "/Whitened/Highlights/" + tag + "@2x.png");
        QVERIFY2(fill->width() > 0, qPrintable(tag));
        // Teeth that keep their old images must also still sit at the centre of their outline.
        QCOMPARE(fill->position(), Vector2(tooth->path()->boundingBox().center));
        // The design's material is the one chosen, for every tooth.
        QCOMPARE(tooth->templateBasePath(), material);
    }
}

void TestVirizSimulationLayer::activateAndDeactivateSwitchTheSimulation()
{
    SimulationScene s;
    const auto coloured = s.addTooth(QStringLiteral("11"), 10.0f, 10.0f);
    const auto transparent = s.addTooth(QStringLiteral("21"), 30.0f, 10.0f);
    // The two teeth differ only in tag, place and brush: this one has no colour, which matters
    // once the simulation is switched off.
    transparent->setBrushColor(Color4ub::NoColor);

    // Two photos, each with a distortion stroke as a child, differ in role and in colour.
    // Switching on must activate the stroke of the first and leave that of the second alone.
    auto white = std::make_shared<Sprite>();
    auto whiteSmudge = std::make_shared<DistortionStroke>();
    white->addChild(whiteSmudge);
    s.content->setPrimaryPhoto(white);
    auto dimmed = std::make_shared<Sprite>();
    auto dimmedSmudge = std::make_shared<DistortionStroke>();
    dimmed->addChild(dimmedSmudge);
    s.content->setSecondaryPhoto(dimmed);
    dimmed->setColor(Color4ub(200, 200, 200, 255));
    whiteSmudge->setActive(false, false);
    dimmedSmudge->setActive(false, false);

    for (const auto &stroke : {coloured, transparent}) {
        // An unlikely colour and an inactive state, so that the white and active fills expected
        // below must come from the activation.
        fillOf(stroke)->setColor(Color4ub(1, 2, 3, 4));
        fillOf(stroke)->setActive(false, false);
    }

    s.simulation->activateSimulation();
    QVERIFY(s.simulation->isActive());
    for (const auto &stroke : {coloured, transparent}) {
        QVERIFY(fillOf(stroke)->isActive());
        QVERIFY(fillOf(stroke)->isSelectable());
        QCOMPARE(fillOf(stroke)->color(), Color4ub::White);
        QVERIFY(stroke->isSelectable());
    }
    QVERIFY(whiteSmudge->isActive());
    QVERIFY(!dimmedSmudge->isActive());

    s.simulation->deactivateSimulation();
    QVERIFY(!s.simulation->isActive());
    QVERIFY(!fillOf(coloured)->isActive());
    QVERIFY(!fillOf(transparent)->isActive());
    // With the fills off, the stroke with a brush colour stays selectable, while the one without a
    // colour does not.
    QVERIFY(coloured->isSelectable());
    QVERIFY(!transparent->isSelectable());
    QVERIFY(!whiteSmudge->isActive());
}

void TestVirizSimulationLayer::invalidDesignLayerIndexDoesNothing()
{
    SimulationScene s;
    const auto stroke = s.addTooth(QStringLiteral("11"), 10.0f, 10.0f);
    // A second design layer becomes active and then goes, as a damaged file can leave it.
    const auto second = s.content->addDesignLayer();
    s.content->removeChild(second);
    // Confirms the starting point: removing the layer leaves the index at 1, although the only
    // remaining design layer is at index 0.
    QCOMPARE(s.content->activeDesignLayerIndex(), 1);

    QSignalSpy autoScale(s.simulation.get(), &VirizSimulationLayer::autoScaleRequested);
    const QRegularExpression warning(QStringLiteral("active design layer"));
    // One registration covers one message, so it is repeated before the second call. If the
    // warning does not come, the test fails.
    QTest::ignoreMessage(QtWarningMsg, warning);
    s.simulation->applyTexture(Frenalto);
    QVERIFY(stroke->templateBasePath().isEmpty());
    // Returning early also means that no auto scaling is requested.
    QCOMPARE(autoScale.count(), 0);
    QTest::ignoreMessage(QtWarningMsg, warning);
    // Switched off beforehand, because a fill that was already active could not show that
    // activation did nothing.
    fillOf(stroke)->setActive(false, false);
    s.simulation->activateSimulation();
    QVERIFY(!fillOf(stroke)->isActive());
}

void TestVirizSimulationLayer::connectDesignLayerReplacesTheEarlierConnection()
{
    SimulationScene s;
    // This layer is not part of the scene; connecting needs only the pointer to it.
    auto other = std::make_shared<DesignLayer>();
    s.simulation->connectDesignLayer(s.design.get());
    s.simulation->connectDesignLayer(other.get());
    const QObject *simulation = s.simulation.get();
    // disconnect() returns false when there was nothing to disconnect, so it serves as a probe
    // here. The null slot matches any slot of the receiver. The first layer must have no
    // connection left, and the second must have one for each signal.
    QVERIFY(!QObject::disconnect(s.design.get(), &SceneElement::childAdded, simulation, nullptr));
    QVERIFY(!QObject::disconnect(s.design.get(), &SceneElement::childRemoved, simulation, nullptr));
    QVERIFY(QObject::disconnect(other.get(), &SceneElement::childAdded, simulation, nullptr));
    QVERIFY(QObject::disconnect(other.get(), &SceneElement::childRemoved, simulation, nullptr));
}

// Uses a core application object, so the tests run without a window system.
QTEST_GUILESS_MAIN(TestVirizSimulationLayer)
#include "tst_virizsimulationlayer.moc"
