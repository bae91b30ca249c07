/*
 * Checks that tooth fills and the smile simulation layer come through saving and loading
 * unchanged, in JSON and in binary. A test loads a fixture, or a JSON fixture patched with
 * replacedAfter, and then compares the resaved bytes or the loaded values. Stored texture paths
 * are relative to the data root, so initTestCase points that root at a temporary folder before the
 * first load. Loading a smile also sets the shared values of EffectWhitening and EffectTextureMix,
 * so those are read right after the load that set them.
 */
#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/LibraryGlobals.h"
#include "render/Texture2D.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"

#include "SceneFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

// The path as the fixtures store it, below the data root and with its leading slash. It serves
// both as the expected value and as the text that texturePathFromTheFile replaces.
const QString ToothTexture = QStringLiteral("/SimulationMaterials/GMR-Frenalto/tooth21.png");

// Gives null for an unknown id and also for an element that is not a Stroke.
std::shared_ptr<Stroke> strokeById(const Scene &scene, ElementId id)
{
    // Only direct children of the first design layer are searched, so the fixtures must keep their
    // tooth strokes there. constFirst needs at least one design layer.
    const auto design = scene.contentLayerAt(0)->designLayers().constFirst();
    for (const SceneElement::Pointer &child : design->children()) {
        if (child->elementId() == id)
            return std::dynamic_pointer_cast<Stroke>(child);
    }
    return {};
}

// The fill of the tooth stroke with the given id.
std::shared_ptr<SimulationComponent> fillOf(const Scene &scene, ElementId strokeId)
{
    const auto stroke = strokeById(scene, strokeId);
    // constFirst must not be called on an empty list, so a stroke without children gives null
    // here.
    if (!stroke || stroke->children().isEmpty())
        return {};
    // Only the first child is looked at. A test that puts in its own fill therefore has to remove
    // the old one first, or start from a stroke without children.
    return std::dynamic_pointer_cast<SimulationComponent>(stroke->children().constFirst());
}

// The values shared by the fixtures that hold a placement. By default a failing check returns from
// this helper only: the test is marked as failed, but the caller goes on.
void verifyStoredPlacement(const SimulationtexTextureInfo &info, const QString &root)
{
    // A placement left at its defaults fails here, before the single values are compared.
    QVERIFY(info.initialized);
    QCOMPARE(info.texturePath, root + ToothTexture);
    QCOMPARE(info.scale, Vector2(1.25f, 0.75f));
    QCOMPARE(info.angle, 0.5f);
    QVERIFY(info.adjustPosition);
    QCOMPARE(info.position, Vector2(-3.0f, 4.5f));
}

void verifyStoredTransforms(const SimulationComponent &fill)
{
    const auto &transforms = fill.storedTransforms();
    // The keys are compared first because value() gives an empty list for a missing key too.
    // Without this line a lost "photos/b.jpg" would pass the last check.
    QCOMPARE(transforms.keys(), QStringList({QStringLiteral("photos/a.jpg"), QStringLiteral("photos/b.jpg")}));
    QCOMPARE(transforms.value(QStringLiteral("photos/a.jpg")), QList<Vector2>({Vector2(1.0f, 1.0f), Vector2(2.0f, 3.0f)}));
    QVERIFY(transforms.value(QStringLiteral("photos/b.jpg")).isEmpty());
}

} // namespace

// Qt Test calls each _data slot before the slot of the same name and runs that slot once per row;
// addKinds supplies the rows that QFETCH reads as "kind". The golden and binary tests compare
// bytes, the others look at single values of the loaded scene.
class SimulationRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void goldenFills_data() { addKinds(); }
    void goldenFills();
    void jsonThroughBinary();
    void storedValues_data() { addKinds(); }
    void storedValues();
    void olderFills_data();
    void olderFills();
    void texturePathFromTheFile_data();
    void texturePathFromTheFile();
    void variantPathsFromTheFile_data();
    void variantPathsFromTheFile();
    void firstOfTwoTransformKeysStays();
    void placementOutsideTheDataRootIsNotSaved();
    void placementUnderAnUntidyDataRootIsSaved_data();
    void placementUnderAnUntidyDataRootIsSaved();
    void goldenSmile_data() { addKinds(); }
    void goldenSmile();
    void smileThroughBinary();
    void smileValues_data() { addKinds(); }
    void smileValues();
    void olderSmileLayers_data();
    void olderSmileLayers();
    void whiteningClampedForTheWhiteningEffectOnly_data();
    void whiteningClampedForTheWhiteningEffectOnly();
    void firstOfTwoMaterialsStays();
    void builtSmileRoundTrip_data() { addKinds(); }
    void builtSmileRoundTrip();
    void transformNamingAnotherObject_data() { addKinds(); }
    void transformNamingAnotherObject();

private:
    QString dataRoot() const { return m_dataRoot.path(); }

    // Its path differs from run to run, so expected absolute paths are built from dataRoot(),
    // while the fixtures hold only the part below it.
    QTemporaryDir m_dataRoot;
};

void SimulationRecordsTest::initTestCase()
{
    // A failure in initTestCase keeps the test functions from running, so none of them works with
    // an empty root path.
    QVERIFY(m_dataRoot.isValid());
    setDataRootPath(m_dataRoot.path());
}

// Written value by value: the placement relative to the data root, "-" for absent variants
// under the unnamed keys that follow the placement.
void SimulationRecordsTest::goldenFills()
{
    QFETCH(Kind, kind);
    const QByteArray golden = fixture(QStringLiteral("fills"), kind);
    QCOMPARE(resave(kind, kind, golden), golden);
    // Once the first check has passed, the inner result equals the fixture. A difference here
    // would come from state that an earlier load or save left behind.
    QCOMPARE(resave(kind, kind, resave(kind, kind, golden)), golden);
}

void SimulationRecordsTest::jsonThroughBinary()
{
    const QByteArray json = fixture(QStringLiteral("fills"), Json);
    // Read from the inside out: JSON is loaded and written as binary, then that binary is loaded
    // and written as JSON. A value the binary kind loses or rounds shows up as different text.
    QCOMPARE(resave(Binary, Json, resave(Json, Binary, json)), json);
}

void SimulationRecordsTest::storedValues()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("fills"), kind));
    // Stroke 30 carries the fill with every kind of value, stroke 31 one with nothing but
    // defaults.
    const auto fill = fillOf(*scene, 30);
    QVERIFY(fill);
    // The id the fill holds must match the stroke it hangs under, since both name the same tooth.
    QCOMPARE(fill->associatedStrokeId(), 30u);
    verifyStoredTransforms(*fill);
    verifyStoredPlacement(fill->textureInfo(), dataRoot());
    QVERIFY(fill->whitenedTexture());
    QCOMPARE(fill->whitenedTexture()->sourcePath(), QStringLiteral(":/SimulationMaterials/GMR-Frenalto/whitened.png"));
    // An absent variant must load as a null texture, not as a texture whose path is the absent
    // mark.
    QVERIFY(!fill->highlightsTexture());
    QVERIFY(!fill->whitenedHighlightsTexture());
    // The outline follows the parent stroke from the next draw step on.
    QVERIFY(fill->needsPathUpdate());

    const auto bare = fillOf(*scene, 31);
    QVERIFY(bare);
    QVERIFY(!bare->textureInfo().initialized);
    // The default scale is 1, not 0, so a fill without a placement must not pick up zeroed values.
    QCOMPARE(bare->textureInfo().scale, Vector2(1.0f, 1.0f));
    QVERIFY(bare->storedTransforms().isEmpty());
    QVERIFY(!bare->whitenedTexture());
}

void SimulationRecordsTest::olderFills_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("placement");
    // The first element fixes the type as a pair of const char * and bool, and the braces after it
    // convert to that. The name stays a C string because addRow formats it with %s.
    for (const auto &[name, placement] : {std::pair{"fill-v0", false}, {"fill-v1", false},
                                          {"fill-v2", true}, {"textureinfo-v1", true}}) {
        // Four fixtures in two kinds give eight rows.
        QTest::addRow("%s json", name) << QString::fromLatin1(name) << Json << placement;
        QTest::addRow("%s binary", name) << QString::fromLatin1(name) << Binary << placement;
    }
}

// Fills before version 2 keep the default placement; a placement of version 1 drops its source
// path and stays in step.
void SimulationRecordsTest::olderFills()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(bool, placement);
    const auto scene = load(kind, fixture(name, kind));
    const auto fill = fillOf(*scene, 30);
    QVERIFY(fill);
    QCOMPARE(fill->associatedStrokeId(), 30u);
    verifyStoredTransforms(*fill);
    // True for fill-v2 and textureinfo-v1, which must load the very values the current fixture
    // holds; the other two must end up with an empty path and a scale of 1.
    if (placement) {
        verifyStoredPlacement(fill->textureInfo(), dataRoot());
    } else {
        QVERIFY(fill->textureInfo().texturePath.isEmpty());
        QCOMPARE(fill->textureInfo().scale, Vector2(1.0f, 1.0f));
    }
    // None of these fixtures brings a variant texture, so all three have to be null whatever the
    // version.
    QVERIFY(!fill->whitenedTexture());
    QVERIFY(!fill->highlightsTexture());
    QVERIFY(!fill->whitenedHighlightsTexture());
}

void SimulationRecordsTest::texturePathFromTheFile_data()
{
    QTest::addColumn<QByteArray>("stored");
    // The part expected below the data root. An empty text means that the fill ends up with no
    // texture path at all.
    QTest::addColumn<QString>("loaded");
    QTest::addRow("inside") << QByteArray("/SimulationMaterials/x.png") << QStringLiteral("/SimulationMaterials/x.png");
    // With a root of /tmp/r this names /tmp/r/b.png, which is inside. The loaded path keeps its
    // spelling, steps back included.
    QTest::addRow("inside after a step back") << QByteArray("/a/../b.png") << QStringLiteral("/a/../b.png");
    QTest::addRow("empty keeps the path") << QByteArray() << QString();
    QTest::addRow("parent folder") << QByteArray("/../outside.png") << QString();
    // The stored text is joined without a separator, so /tmp/r becomes /tmp/r-other/tooth.png.
    // That begins with the root's text but lies beside the folder, so comparing prefixes without
    // the separator would let it in.
    QTest::addRow("sibling of the root") << QByteArray("-other/tooth.png") << QString();
    // Cleaned, this is the root folder itself and not something inside it, so it is refused as
    // well.
    QTest::addRow("the root itself") << QByteArray("/.") << QString();
}

// Joined to the data root and taken only while it stays inside; otherwise like an empty text.
void SimulationRecordsTest::texturePathFromTheFile()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, loaded);
    const QByteArray text = replacedAfter(fixture(QStringLiteral("fills"), Json), "\"TexturePath\"",
                                          ToothTexture.toUtf8(), stored);
    // The scene is a temporary that ends with this statement. The shared pointer keeps the fill
    // beyond it.
    const auto fill = fillOf(*load(Json, text), 30);
    QCOMPARE(fill->textureInfo().texturePath, loaded.isEmpty() ? QString() : dataRoot() + loaded);
    // Checked for the refused rows too: only the path is dropped, and the rest of the placement
    // still loads.
    QCOMPARE(fill->textureInfo().scale, Vector2(1.25f, 0.75f));
}

void SimulationRecordsTest::variantPathsFromTheFile_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("taken");
    // The only row that is taken: a variant texture has to come from the program's resources,
    // which the ":/" in front marks.
    QTest::addRow("resource") << QByteArray(":/SimulationMaterials/other.png") << true;
    QTest::addRow("file") << QByteArray("/etc/passwd") << false;
    QTest::addRow("relative file") << QByteArray("../tooth.png") << false;
    // As short as the "-" that stands for an absent variant, but with another character.
    QTest::addRow("one character") << QByteArray("x") << false;
    QTest::addRow("empty") << QByteArray() << false;
}

void SimulationRecordsTest::variantPathsFromTheFile()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, taken);
    // In this record "value2" is the highlights variant, which the fixture leaves absent. Putting
    // the row's text there tests one variant and leaves its neighbours as they were.
    const QByteArray text = replacedAfter(fixture(QStringLiteral("fills"), Json), "\"_id\": 70",
                                          "\"value2\": \"-\"", "\"value2\": \"" + stored + '"');
    const auto fill = fillOf(*load(Json, text), 30);
    // A refused path must leave a null pointer, not a texture without an image.
    QCOMPARE(bool(fill->highlightsTexture()), taken);
    if (taken)
        QCOMPARE(fill->highlightsTexture()->sourcePath(), QString::fromUtf8(stored));
}

void SimulationRecordsTest::firstOfTwoTransformKeysStays()
{
    // Renaming the second key gives two entries called "photos/a.jpg", the first with two vectors
    // and the second with an empty list.
    const QByteArray text = replacedAfter(fixture(QStringLiteral("fills"), Json), "\"_id\": 70",
                                          "photos/b.jpg", "photos/a.jpg");
    const auto fill = fillOf(*load(Json, text), 30);
    QCOMPARE(fill->storedTransforms().size(), 1);
    // The size tells which entry won: 2 for the first, 0 if the second had replaced it.
    QCOMPARE(fill->storedTransforms().value(QStringLiteral("photos/a.jpg")).size(), 2);
}

// A placement whose texture is not under the data root cannot be stored relative to it: only
// "Initialized": false is written, and the reloaded fill has no placement.
void SimulationRecordsTest::placementOutsideTheDataRootIsNotSaved()
{
    const auto scene = load(Json, fixture(QStringLiteral("fills"), Json));
    const auto stroke = strokeById(*scene, 31);
    // fillOf takes the first child, so the fixture's own fill has to go before the new one is
    // added.
    stroke->removeChild(stroke->children().constFirst());
    SimulationtexTextureInfo outside;
    outside.texturePath = QStringLiteral("/elsewhere/tooth.png");
    // Differs from the default of 1, so the last check can tell a dropped placement from one that
    // was stored.
    outside.scale = Vector2(2.0f, 2.0f);
    stroke->addChild(std::make_shared<SimulationComponent>(31, outside));

    const QByteArray saved = save(Json, scene);
    QVERIFY(saved.contains("\"TextureInfo\": {\n"));
    const auto reloaded = fillOf(*load(Json, saved), 31);
    QVERIFY(!reloaded->textureInfo().initialized);
    QVERIFY(reloaded->textureInfo().texturePath.isEmpty());
    QCOMPARE(reloaded->textureInfo().scale, Vector2(1.0f, 1.0f));
}

void SimulationRecordsTest::placementUnderAnUntidyDataRootIsSaved_data()
{
    QTest::addColumn<QString>("root");
    const QString clean = dataRoot();
    // For a root of /tmp/r the rows are /tmp/r, /tmp/r/ and /tmp//r, three spellings of one
    // folder.
    const qsizetype lastSeparator = clean.lastIndexOf(QLatin1Char('/'));
    QTest::addRow("clean") << clean;
    QTest::addRow("trailing separator") << clean + QLatin1Char('/');
    QTest::addRow("doubled separator") << QString(clean).insert(lastSeparator, QLatin1Char('/'));
}

// The setting may be spelt with redundant separators while the photo's path, cleaned by its
// tile cache, is not: the placement is still stored relative to the root and found again.
void SimulationRecordsTest::placementUnderAnUntidyDataRootIsSaved()
{
    QFETCH(QString, root);
    const auto scene = load(Json, fixture(QStringLiteral("fills"), Json));
    const auto stroke = strokeById(*scene, 31);
    stroke->removeChild(stroke->children().constFirst());
    SimulationtexTextureInfo photo;
    photo.initialized = true;
    // Built from the clean root, so in two of the rows the path does not begin with the root as
    // the setting spells it.
    photo.texturePath = dataRoot() + QStringLiteral("/cases/c1/requiredImages/RequiredFrontal.jpg");
    photo.scale = Vector2(2.0f, 3.0f);
    stroke->addChild(std::make_shared<SimulationComponent>(31, photo));

    // Switched only now, so that both the save and the load back run under the row's spelling.
    setDataRootPath(root);
    const QByteArray saved = save(Json, scene);
    const auto reloaded = fillOf(*load(Json, saved), 31);
    // Put back before the checks: a failing one returns from the function and would leave the
    // untidy root to the tests that follow.
    setDataRootPath(dataRoot());

    QVERIFY(saved.contains("\"TexturePath\": \"/cases/c1/requiredImages/RequiredFrontal.jpg\""));
    QVERIFY(reloaded->textureInfo().initialized);
    // The loaded path may carry the separators of the root it was joined to, so it is cleaned
    // before the comparison.
    QCOMPARE(QDir::cleanPath(reloaded->textureInfo().texturePath), photo.texturePath);
    QCOMPARE(reloaded->textureInfo().scale, photo.scale);
}

void SimulationRecordsTest::goldenSmile()
{
    QFETCH(Kind, kind);
    const QByteArray golden = fixture(QStringLiteral("smile"), kind);
    QCOMPARE(resave(kind, kind, golden), golden);
    QCOMPARE(resave(kind, kind, resave(kind, kind, golden)), golden);
}

void SimulationRecordsTest::smileThroughBinary()
{
    const QByteArray json = fixture(QStringLiteral("smile"), Json);
    // This fixture also carries a null transform and the mask outline, so both have to pass
    // through binary as well as the plain numbers.
    QCOMPARE(resave(Binary, Json, resave(Json, Binary, json)), json);
}

void SimulationRecordsTest::smileValues()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("smile"), kind));
    const auto layer = scene->contentLayerAt(0)->virizSimulationLayer();
    QVERIFY(layer);
    // Values set while reading are what the file holds, not an edit.
    QVERIFY(!layer->isModified());
    QCOMPARE(layer->globalWhitening(), 0.25f);
    QCOMPARE(layer->globalHighlights(), 0.75f);
    QCOMPARE(layer->globalBrightness(), 0.625f);
    // Loading hands the layer's values on to the effects. The brightness of 0.625 arrives twice,
    // as the lightness of EffectWhitening and as the brightness of EffectTextureMix.
    QCOMPARE(EffectWhitening::sharedWhitening(), 0.25f);
    QCOMPARE(EffectWhitening::sharedLightness(), 0.625f);
    QCOMPARE(EffectTextureMix::sharedWhitening(), 0.25f);
    QCOMPARE(EffectTextureMix::sharedHighlights(), 0.75f);
    QCOMPARE(EffectTextureMix::sharedBrightness(), 0.625f);
    QCOMPARE(layer->maskStrokePath().pointCount(), 3);
    QVERIFY(layer->maskStrokePath().isClosed());

    // The outer key is the material's resource path, the inner one a stroke id.
    const auto &transforms = layer->componentTransforms();
    QCOMPARE(transforms.size(), 2);
    const auto frenalto = transforms.value(QStringLiteral(":/SimulationMaterials/GMR-Frenalto"));
    QCOMPARE(frenalto.size(), 2);
    QVERIFY(frenalto.value(30));
    QCOMPARE(frenalto.value(30)->anchor, Vector2(1.0f, 2.0f));
    QCOMPARE(frenalto.value(30)->scale, Vector2(0.5f, 0.5f));
    QCOMPARE(frenalto.value(30)->position, Vector2(10.0f, -4.0f));
    QCOMPARE(frenalto.value(30)->angle, 0.25f);
    // A stored null stays null and counts as absent.
    QVERIFY(frenalto.contains(31));
    // value() gives null for a missing key as well, so only the contains check before it shows
    // that the null was really stored.
    QVERIFY(!frenalto.value(31));
    QVERIFY(!layer->componentTransform(QStringLiteral(":/SimulationMaterials/GMR-Frenalto"), 31));
    // The entry exists but is null, so setting it has to put a real transform there rather than
    // write through the one it finds.
    layer->setComponentTransform(QStringLiteral(":/SimulationMaterials/GMR-Frenalto"), 31,
                                 Vector2(), Vector2(1.0f, 1.0f), Vector2(), 0.0f);
    QVERIFY(layer->componentTransform(QStringLiteral(":/SimulationMaterials/GMR-Frenalto"), 31));
    // Stroke 30 has an entry under both materials. A scale of 2 here against 0.5 above shows that
    // they are kept apart.
    QCOMPARE(transforms.value(QStringLiteral(":/SimulationMaterials/GMR-Lumina")).value(30)->scale, Vector2(2.0f, 2.0f));
}

void SimulationRecordsTest::olderSmileLayers_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<Kind>("kind");
    // Seven versions in two kinds give fourteen rows, each with a fixture named after its version.
    for (int version = 0; version <= 6; ++version) {
        QTest::addRow("v%d json", version) << version << Json;
        QTest::addRow("v%d binary", version) << version << Binary;
    }
}

// Id lists and the placement of the oldest layers are dropped; before version 5 the stored
// lightness is the brightness and highlights stay at 1; only version 6 holds transforms.
void SimulationRecordsTest::olderSmileLayers()
{
    QFETCH(int, version);
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("smile-v%1").arg(version), kind));
    const auto layer = scene->contentLayerAt(0)->virizSimulationLayer();
    QVERIFY(layer);
    QVERIFY(!layer->isModified());
    QCOMPARE(layer->globalWhitening(), 0.25f);
    QCOMPARE(layer->globalBrightness(), 0.625f);
    QCOMPARE(EffectWhitening::sharedLightness(), 0.625f);
    QCOMPARE(EffectTextureMix::sharedBrightness(), 0.625f);
    // The change lies between versions 4 and 5: a version 4 file gives 1, a version 5 file the
    // stored 0.75.
    QCOMPARE(layer->globalHighlights(), version <= 4 ? 1.0f : 0.75f);
    QCOMPARE(EffectTextureMix::sharedHighlights(), version <= 4 ? 1.0f : 0.75f);
    // Up to version 5 the map has to be empty; version 6 brings the same two materials as the
    // current fixture.
    QCOMPARE(layer->componentTransforms().size(), version == 6 ? 2 : 0);
    QCOMPARE(layer->maskStrokePath().pointCount(), 3);
}

void SimulationRecordsTest::whiteningClampedForTheWhiteningEffectOnly_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<float>("layerValue");
    QTest::addColumn<float>("whiteningEffect");
    // A stored 1.5 stays 1.5 in the layer and in EffectTextureMix, while EffectWhitening gets 1.
    // The next row does the same at the lower end, with -0.5 and 0.
    QTest::addRow("above one") << QByteArray("1.5") << 1.5f << 1.0f;
    QTest::addRow("negative") << QByteArray("-0.5") << -0.5f << 0.0f;
    QTest::addRow("inside") << QByteArray("0.75") << 0.75f << 0.75f;
}

void SimulationRecordsTest::whiteningClampedForTheWhiteningEffectOnly()
{
    QFETCH(QByteArray, stored);
    QFETCH(float, layerValue);
    QFETCH(float, whiteningEffect);
    // The stored texts go in as bare JSON numbers, without quotes, just as the 0.25 they replace.
    const QByteArray text = replacedAfter(fixture(QStringLiteral("smile"), Json), "\"GlobalWhitening\"",
                                          "0.25", stored);
    const auto layer = load(Json, text)->contentLayerAt(0)->virizSimulationLayer();
    QCOMPARE(layer->globalWhitening(), layerValue);
    QCOMPARE(EffectTextureMix::sharedWhitening(), layerValue);
    QCOMPARE(EffectWhitening::sharedWhitening(), whiteningEffect);
}

void SimulationRecordsTest::firstOfTwoMaterialsStays()
{
    // The second material takes the name of the first, so the file holds two entries with one key.
    const QByteArray text = replacedAfter(fixture(QStringLiteral("smile"), Json), "\"SimulationComponentTransformData\"",
                                          "GMR-Lumina", "GMR-Frenalto");
    const auto layer = load(Json, text)->contentLayerAt(0)->virizSimulationLayer();
    const auto &transforms = layer->componentTransforms();
    QCOMPARE(transforms.size(), 1);
    // The first entry has a scale of 0.5 for stroke 30, the renamed one 2, so this value shows
    // which of them was kept.
    QCOMPARE(transforms.value(QStringLiteral(":/SimulationMaterials/GMR-Frenalto")).value(30)->scale, Vector2(0.5f, 0.5f));
}

// Fills with placements and variants and transforms of two materials made in code keep every
// value through both kinds.
void SimulationRecordsTest::builtSmileRoundTrip()
{
    QFETCH(Kind, kind);
    const auto scene = load(Json, fixture(QStringLiteral("smile"), Json));
    const auto layer = scene->contentLayerAt(0)->virizSimulationLayer();
    for (const ElementId strokeId : {30u, 31u}) {
        SimulationtexTextureInfo info;
        info.texturePath = dataRoot() + QStringLiteral("/SimulationMaterials/GMR-Lumina/tooth%1.png").arg(strokeId);
        // Gives 0.125 for stroke 30 and 0.25 for stroke 31. Both are exact as float, and they
        // differ, so swapped fills would be noticed.
        info.angle = 0.125f * float(strokeId - 29);
        auto fill = std::make_shared<SimulationComponent>(strokeId, info);
        fill->setWhitenedTexture(std::make_shared<Texture2D>(QStringLiteral(":/SimulationMaterials/GMR-Lumina/whitened.png")));
        // The highlights variant is left unset, so that an absent variant is saved beside two
        // present ones.
        fill->setWhitenedHighlightsTexture(std::make_shared<Texture2D>(QStringLiteral(":/SimulationMaterials/GMR-Lumina/both.png")));
        strokeById(*scene, strokeId)->addChild(fill);
        // For stroke 30 this replaces the transform the fixture already holds under this material,
        // whose scale was 2 in both directions.
        layer->setComponentTransform(QStringLiteral(":/SimulationMaterials/GMR-Lumina"), int(strokeId),
                                     Vector2(1.0f, 1.0f), Vector2(0.5f, 2.0f), Vector2(-1.0f, 8.0f), 0.5f);
    }
    // Differs from the fixture's 0.25, so an old value written by mistake would show after the
    // reload.
    layer->setGlobalWhitening(0.875f);
    // A drawn layer has its outline's box cached; the reloaded layer must write that box again.
    layer->maskStrokePath().boundingBox();

    const QByteArray first = save(kind, scene);
    const auto reloaded = load(kind, first);
    // Equal bytes prove only that both saves agree. The single values are checked afterwards
    // because a value lost in the first save would be missing from both.
    QCOMPARE(save(kind, reloaded), first);

    const auto fill = fillOf(*reloaded, 31);
    QCOMPARE(fill->textureInfo().texturePath, dataRoot() + QStringLiteral("/SimulationMaterials/GMR-Lumina/tooth31.png"));
    QCOMPARE(fill->textureInfo().angle, 0.25f);
    QCOMPARE(fill->whitenedHighlightsTexture()->sourcePath(), QStringLiteral(":/SimulationMaterials/GMR-Lumina/both.png"));
    QVERIFY(!fill->highlightsTexture());
    const auto reloadedLayer = reloaded->contentLayerAt(0)->virizSimulationLayer();
    QCOMPARE(reloadedLayer->globalWhitening(), 0.875f);
    const auto transform = reloadedLayer->componentTransforms().value(QStringLiteral(":/SimulationMaterials/GMR-Lumina")).value(31);
    QVERIFY(transform);
    QCOMPARE(transform->position, Vector2(-1.0f, 8.0f));
}

// cereal would cast a back-reference to whatever it names.
void SimulationRecordsTest::transformNamingAnotherObject()
{
    QFETCH(Kind, kind);
    // In this fixture the place of a fill transform refers to a scene element. The load has to
    // fail with an error instead of handing that element out as a transform.
    const QString error = loadError(kind, fixture(QStringLiteral("refused-fill-transform-names-element"), kind));
    // Only the start of the message is fixed; on a mismatch the whole text is printed.
    QVERIFY2(error.startsWith(QLatin1String("Stored pointer does not name a fill transform")), qPrintable(error));
}

// Starts a QCoreApplication, so the tests need no display. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SimulationRecordsTest)
#include "tst_simulationrecords.moc"
