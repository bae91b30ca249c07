/*
 * Checks how strokes and their brushes are stored, by loading scene fixtures, comparing what
 * arrives in memory and saving them again as Json or Binary. The tests share no state: each loads
 * its own scene, and strokesOf turns its first design layer into a lookup by element id. Golden
 * tests compare saved bytes, the older-version tests check what old records become, and others
 * edit the JSON text or load records that must be refused. The last test starts from strokes built
 * in code instead of stored ones.
 */
#include "render/Texture2D.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"
#include "scene/ToothDefaults.h"

#include "SceneFiles.h"

#include <QRegularExpression>
#include <QTest>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

// The strokes of the first design layer of the first content layer, by element id.
QHash<ElementId, std::shared_ptr<Stroke>> strokesOf(const Scene &scene)
{
    QHash<ElementId, std::shared_ptr<Stroke>> strokes;
    // constFirst needs a non-empty list, so a fixture used here must end up with at least one
    // design layer after loading.
    const auto design = scene.contentLayerAt(0)->designLayers().constFirst();
    for (const SceneElement::Pointer &child : design->children()) {
        // The cast also accepts classes derived from Stroke, such as DistortionStroke, and gives
        // null for other elements, which are left out. Two strokes with the same id would collapse
        // into one entry, which the size checks in the tests would show.
        if (auto stroke = std::dynamic_pointer_cast<Stroke>(child))
            strokes.insert(stroke->elementId(), stroke);
    }
    return strokes;
}

// The brush values every fixture brush is written with.
void verifyFixtureBrush(const BrushDefinition &brush)
{
    // A failing QCOMPARE returns from this helper only. The test is marked as failed, but the
    // caller carries on with its next line.
    QCOMPARE(brush.meshingType, 1);
    QCOMPARE(brush.textureRepeat, Vector2(2.0f, 3.0f));
    QCOMPARE(brush.radiusBounds, Vector2(0.5f, 4.0f));
    QCOMPARE(brush.color, Color4ub(10, 20, 30, 40));
    QCOMPARE(brush.lineStyle, 2);
    // The stored path never names the texture: every brush keeps the shared default.
    QCOMPARE(brush.texture, Texture2D::defaultTexture());
}

// Kept apart from verifyFixtureBrush because a brush can carry the common values without being
// sampled: stroke 32 of the strokes fixture passes that helper and would fail the first check
// here.
void verifyFixtureSampling(const BrushDefinition &brush)
{
    QVERIFY(brush.isSampledTextureBrush);
    QCOMPARE(brush.textureCenter, Vector2(5.0f, 6.0f));
    QCOMPARE(brush.textureRotation, 0.5f);
    QCOMPARE(brush.textureZoom, 2.0f);
    QCOMPARE(brush.textureWidth, 128);
    QCOMPARE(brush.textureHeight, 64);
}

} // namespace

// Qt Test runs a slot ending in _data before the slot it is named after, then runs that test once
// for each row. Column names and types must match the QFETCH calls, so the slots that use addKinds
// rely on it for the "kind" column.
class StrokeRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenStrokes_data() { addKinds(); }
    void goldenStrokes();
    void jsonThroughBinary();
    void storedValues_data() { addKinds(); }
    void storedValues();
    void olderStrokeVersions_data();
    void olderStrokeVersions();
    void savedOlderStrokeIsCurrent();
    void olderBrushVersions_data();
    void olderBrushVersions();
    void templateBasePath_data();
    void templateBasePath();
    void toothTagFollowsTheLineStyle();
    void brushColourKeepsItsLowBits();
    void looseStrokeMovesToTheDesignLayer_data() { addKinds(); }
    void looseStrokeMovesToTheDesignLayer();
    void refusedStrokes_data();
    void refusedStrokes();
    void builtStrokesRoundTrip_data() { addKinds(); }
    void builtStrokesRoundTrip();
};

// The fixture is written value by value in record order: a save that changes a key, the order
// or an unnamed member stops matching.
void StrokeRecordsTest::goldenStrokes()
{
    QFETCH(Kind, kind);
    const QByteArray golden = fixture(QStringLiteral("strokes"), kind);
    // The comparison is byte for byte, so even a change that loads to equal values fails if it
    // alters spacing, number format or order.
    QCOMPARE(resave(kind, kind, golden), golden);
    // Feeds the saved output in as input, so a file must stay the same over a second load and save
    // too.
    QCOMPARE(resave(kind, kind, resave(kind, kind, golden)), golden);
}

void StrokeRecordsTest::jsonThroughBinary()
{
    const QByteArray json = fixture(QStringLiteral("strokes"), Json);
    // The inner call runs first and turns the JSON into binary; the outer one turns that back.
    // Identical text at the end means the binary record carries everything that the JSON shows.
    QCOMPARE(resave(Binary, Json, resave(Json, Binary, json)), json);
}

void StrokeRecordsTest::storedValues()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("strokes"), kind));
    const auto strokes = strokesOf(*scene);
    // The fixture holds ids 30 to 34. Checking the count first matters because value() returns a
    // null pointer for an id that is not there.
    QCOMPARE(strokes.size(), 5);

    const auto tooth = strokes.value(30);
    QCOMPARE(tooth->toothTag(), QStringLiteral("21"));
    QCOMPARE(tooth->depth(), 3.0f);
    QCOMPARE(tooth->sizeMode(), 1);
    QCOMPARE(tooth->zoom(), 1.5f);
    QCOMPARE(tooth->meshing()->meshingType(), int(Meshing::CMRSplineMeshing));
    QCOMPARE(tooth->path()->pointCount(), 4);
    QVERIFY(tooth->path()->isClosed());
    // The stroke has a radius, colour and line style of its own, next to those of its brush. The
    // fixture gives them different values, for example line style 1 here and 2 in the brush, so
    // reading one in place of the other shows up.
    QCOMPARE(tooth->brushRadius(), 2.5f);
    QCOMPARE(tooth->brushColor(), Color4ub(200, 100, 50, 255));
    QCOMPARE(tooth->brushLineStyle(), 1);
    QCOMPARE(tooth->stashedBrushColor(), Color4ub(1, 2, 3, 4));
    QCOMPARE(tooth->templateBasePath(), QStringLiteral(":/SimulationMaterials/GMR-Frenalto"));
    // These numbers come from the record itself. Strokes of older versions end up with the
    // ToothDefaults box instead, as olderStrokeVersions checks.
    QCOMPARE(tooth->initialBoundingBox().center, Vector2(1.0f, 2.0f));
    QCOMPARE(tooth->initialBoundingBox().offset, Vector2(3.0f, 4.0f));
    // Meshed before its first draw: the mesh revision is ahead of the path's.
    QCOMPARE(tooth->path()->revision(), 1u);
    QCOMPARE(tooth->meshedRevision(), 2);
    QVERIFY(tooth->brush());
    verifyFixtureBrush(*tooth->brush());
    verifyFixtureSampling(*tooth->brush());

    const auto polyline = strokes.value(31);
    QCOMPARE(polyline->meshing()->meshingType(), int(Meshing::PolylineMeshing));
    verifyFixtureSampling(*polyline->brush());

    const auto unsampled = strokes.value(32);
    QCOMPARE(unsampled->meshing()->meshingType(), int(Meshing::RectangleMeshing));
    verifyFixtureBrush(*unsampled->brush());
    // An unsampled brush still has sampling fields. Finding 128 or 2.0 in them would mean that
    // values of a sampled brush had leaked into this one.
    QVERIFY(!unsampled->brush()->isSampledTextureBrush);
    QCOMPARE(unsampled->brush()->textureWidth, 250);
    QCOMPARE(unsampled->brush()->textureZoom, 1.0f);

    // A stroke without a brush must come back with a null pointer, not with a brush full of
    // defaults.
    QVERIFY(!strokes.value(33)->brush());
    QVERIFY(strokes.value(33)->toothTag().isEmpty());

    // The map holds plain Stroke pointers, so only the cast can show that the derived type was
    // restored. It gives null if the record came back as a Stroke.
    const auto smudge = std::dynamic_pointer_cast<DistortionStroke>(strokes.value(34));
    QVERIFY(smudge);
    // Later sampled brushes read their own values without the versions the first carried.
    QCOMPARE(smudge->brush()->textureCenter, Vector2(-1.0f, 0.25f));
    QCOMPARE(smudge->brush()->textureZoom, 1.0f);
    QCOMPARE(smudge->brush()->textureWidth, 250);
}

void StrokeRecordsTest::olderStrokeVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<Kind>("kind");
    // The current version is 6, as savedOlderStrokeIsCurrent expects, so 0 to 5 are the ones
    // before it. Six versions in two kinds make twelve rows.
    for (int version = 0; version <= 5; ++version) {
        QTest::addRow("v%d json", version) << version << Json;
        QTest::addRow("v%d binary", version) << version << Binary;
    }
}

// Each fixture holds tooth 21 with a sampled brush (first-generation before version 2) and
// an untagged rectangle stroke without brush.
void StrokeRecordsTest::olderStrokeVersions()
{
    QFETCH(int, version);
    QFETCH(Kind, kind);
    // The version number picks the fixture: 3 loads stroke-v3.
    const auto scene = load(kind, fixture(QStringLiteral("stroke-v%1").arg(version), kind));
    const auto strokes = strokesOf(*scene);
    QCOMPARE(strokes.size(), 2);

    const auto tooth = strokes.value(30);
    QVERIFY(tooth->brush());
    // typeid looks up the dynamic type only when given the object, not a pointer to it. The brush
    // must be a BrushDefinitionV2 for every version, including 0 and 1, whose fixtures hold the
    // first-generation brush.
    const auto &toothBrush = *tooth->brush();
    QCOMPARE(typeid(toothBrush), typeid(BrushDefinitionV2));
    verifyFixtureBrush(*tooth->brush());
    verifyFixtureSampling(*tooth->brush());
    QCOMPARE(tooth->meshing()->meshingType(), int(Meshing::CMRSplineMeshing));
    QCOMPARE(tooth->brushLineStyle(), 1);
    // Every version takes the default material in place of a template folder of old.
    QCOMPARE(tooth->templateBasePath(), QStringLiteral(":/SimulationMaterials/GMR-Frenalto"));

    // A version 0 tooth comes back without a tag, so its box is the one ToothDefaults gives for an
    // empty tag, and its stashed colour is white. From version 1 on, the tag and the colour are
    // those of the fixture.
    if (version == 0) {
        QVERIFY(tooth->toothTag().isEmpty());
        QCOMPARE(tooth->stashedBrushColor(), Color4ub::White);
        const AABB fallback = ToothDefaults::forToothTag(QString());
        QCOMPARE(tooth->initialBoundingBox().center, fallback.center);
        QCOMPARE(tooth->initialBoundingBox().offset, fallback.offset);
    } else {
        QCOMPARE(tooth->toothTag(), QStringLiteral("21"));
        QCOMPARE(tooth->stashedBrushColor(), Color4ub(1, 2, 3, 4));
        const AABB box = ToothDefaults::forToothTag(QStringLiteral("21"));
        // Makes sure that tooth 21 really has a default box, so that the comparisons below do not
        // merely match two invalid ones.
        QVERIFY(box.valid);
        QCOMPARE(tooth->initialBoundingBox().valid, true);
        QCOMPARE(tooth->initialBoundingBox().center, box.center);
        QCOMPARE(tooth->initialBoundingBox().offset, box.offset);
    }

    const auto plain = strokes.value(31);
    QVERIFY(!plain->brush());
    QCOMPARE(plain->meshing()->meshingType(), int(Meshing::RectangleMeshing));
    // Only version 0 receives the default material; later empty paths stay empty.
    QCOMPARE(plain->templateBasePath().isEmpty(), version != 0);
}

void StrokeRecordsTest::savedOlderStrokeIsCurrent()
{
    // An old stroke is only converted in memory while loading; this test follows it through a save
    // to see that the file takes the current form.
    const auto scene = load(Json, fixture(QStringLiteral("stroke-v1"), Json));
    const QByteArray saved = save(Json, scene);
    // The first stroke of the file: the tagged tooth stacks behind the untagged one.
    static const QRegularExpression currentStroke(QStringLiteral("\"cereal_class_version\": 6,\\s*\"value0\": \\{\\s*\"_id\": 31,"));
    QVERIFY(currentStroke.match(QString::fromUtf8(saved)).hasMatch());
    // Neither of these keys may appear in a current save, whereas the box key below must, because
    // the box is now stored with the stroke.
    QVERIFY(!saved.contains("\"Brush\""));
    QVERIFY(!saved.contains("\"BrushLineStyle\""));
    QVERIFY(saved.contains("\"m_initialBoundingBox.center\""));

    // Loading the saved text again shows that the box and the sampled brush gained by the
    // conversion were written out too.
    const auto reloaded = load(Json, saved);
    const auto tooth = strokesOf(*reloaded).value(30);
    const AABB box = ToothDefaults::forToothTag(QStringLiteral("21"));
    QCOMPARE(tooth->initialBoundingBox().center, box.center);
    verifyFixtureSampling(*tooth->brush());
}

void StrokeRecordsTest::olderBrushVersions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    // Two fixtures in two kinds make four rows. In each, stroke 30 has a sampled brush and stroke
    // 31 an unsampled one.
    for (const char *name : {"brush-v0", "brush-v1"}) {
        QTest::addRow("%s json", name) << QString::fromLatin1(name) << Json;
        QTest::addRow("%s binary", name) << QString::fromLatin1(name) << Binary;
    }
}

void StrokeRecordsTest::olderBrushVersions()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(name, kind));
    const auto strokes = strokesOf(*scene);
    verifyFixtureBrush(*strokes.value(30)->brush());
    verifyFixtureSampling(*strokes.value(30)->brush());
    // The stored path names no file and is not followed.
    verifyFixtureBrush(*strokes.value(31)->brush());
    QVERIFY(!strokes.value(31)->brush()->isSampledTextureBrush);
}

void StrokeRecordsTest::templateBasePath_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("loaded");
    // Both outdated rows, with and without a subfolder, must load as the default material. The
    // lower-case row must be kept as it is, so the match is case-sensitive, and an empty path
    // stays empty.
    QTest::addRow("outdated folder") << QByteArray(":/VirizTemplates/Natural") << QStringLiteral(":/SimulationMaterials/GMR-Frenalto");
    QTest::addRow("outdated prefix only") << QByteArray(":/VirizTemplates") << QStringLiteral(":/SimulationMaterials/GMR-Frenalto");
    QTest::addRow("other case") << QByteArray(":/viriztemplates/Natural") << QStringLiteral(":/viriztemplates/Natural");
    QTest::addRow("material") << QByteArray(":/SimulationMaterials/Other") << QStringLiteral(":/SimulationMaterials/Other");
    QTest::addRow("empty") << QByteArray() << QString();
}

void StrokeRecordsTest::templateBasePath()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, loaded);
    // The anchor ties the edit to stroke 30, the one examined below. Only the JSON fixture is
    // used, because its text can be edited in place.
    const QByteArray text = replacedAfter(fixture(QStringLiteral("strokes"), Json), "\"_id\": 30",
                                          ":/SimulationMaterials/GMR-Frenalto", stored);
    const auto scene = load(Json, text);
    QCOMPARE(strokesOf(*scene).value(30)->templateBasePath(), loaded);
}

// The tooth tag is read by position, whatever its key.
void StrokeRecordsTest::toothTagFollowsTheLineStyle()
{
    // cereal names unnamed values value0, value1 and so on when it writes JSON, but reads them
    // back in sequence. Changing both the key and the value shows that the new value is found
    // without its old name.
    const QByteArray text = replacedAfter(fixture(QStringLiteral("strokes"), Json), "\"_id\": 30",
                                          "\"value1\": \"21\"", "\"tag\": \"11\"");
    const auto scene = load(Json, text);
    QCOMPARE(strokesOf(*scene).value(30)->toothTag(), QStringLiteral("11"));
}

void StrokeRecordsTest::brushColourKeepsItsLowBits()
{
    const QByteArray text = replacedAfter(fixture(QStringLiteral("strokes"), Json), "\"_id\": 30",
                                          "\"r\": 10", "\"r\": 300");
    const auto scene = load(Json, text);
    // 300 is 256 + 44, and an 8-bit channel keeps the remainder, 44.
    QCOMPARE(strokesOf(*scene).value(30)->brush()->color.r, quint8(44));
}

void StrokeRecordsTest::looseStrokeMovesToTheDesignLayer()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("contentlayer-loose-stroke"), kind));
    const auto layer = scene->contentLayerAt(0);
    // The stroke must be gone from the content layer's own children and present in the design
    // layer, so that it is neither lost nor held twice.
    for (const SceneElement::Pointer &child : layer->children())
        QVERIFY(child->elementType() != StrokeType);
    const auto strokes = strokesOf(*scene);
    QCOMPARE(strokes.size(), 1);
    QCOMPARE(strokes.value(20)->toothTag(), QStringLiteral("11"));
}

void StrokeRecordsTest::refusedStrokes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");
    // 4294967295 is 2^32 - 1, which becomes -1 when forced into a signed 32-bit integer. Separate
    // rows for it and for -1 make sure that the message reports the number as it was stored.
    const std::pair<const char *, const char *> rows[] = {
        {"refused-meshing-type", "Stored meshing type 3 is unknown"},
        {"refused-meshing-type-huge", "Stored meshing type 4294967295 is unknown"},
        {"refused-meshing-type-negative", "Stored meshing type -1 is unknown"},
        {"refused-brush-names-element", "Stored pointer does not name a brush"},
    };
    for (const auto &[name, message] : rows) {
        QTest::addRow("%s json", name) << QString::fromLatin1(name) << Json << QString::fromLatin1(message);
        QTest::addRow("%s binary", name) << QString::fromLatin1(name) << Binary << QString::fromLatin1(message);
    }
}

void StrokeRecordsTest::refusedStrokes()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    const QString error = loadError(kind, fixture(name, kind));
    // Only the start is compared, so the error may go on with further detail. On a mismatch the
    // whole text is printed.
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

// A smudge stroke with its own sampled brush and a tooth outline made in code keep every
// value through both kinds.
void StrokeRecordsTest::builtStrokesRoundTrip()
{
    QFETCH(Kind, kind);
    // The base scene is read from JSON in both rows; kind only decides how the finished scene is
    // saved and reloaded.
    const auto scene = load(Json, fixture(QStringLiteral("contentlayer-v2"), Json));
    const auto design = scene->contentLayerAt(0)->designLayers().constFirst();

    auto tooth = std::make_shared<Stroke>(1);
    for (const Vector2 &point : {Vector2(0.0f, 0.0f), Vector2(3.0f, 0.0f), Vector2(3.0f, 5.0f)})
        tooth->path()->append(point);
    tooth->path()->setClosed(true);
    tooth->setUserTag(QStringLiteral("11"));
    design->addChild(tooth);

    auto smudge = std::make_shared<DistortionStroke>();
    smudge->path()->append(Vector2(1.0f, 1.0f));
    smudge->path()->append(Vector2(2.0f, 2.0f));
    auto brush = std::make_shared<BrushDefinitionV2>();
    brush->isSampledTextureBrush = true;
    // The sampling values differ from those of the fixture brushes, and the width of 96 also
    // differs from the 250 seen on an unsampled brush, so a default cannot pass for a stored
    // value.
    brush->textureCenter = Vector2(7.0f, 8.0f);
    brush->textureRotation = 0.75f;
    brush->textureWidth = 96;
    smudge->setBrush(brush);
    design->addChild(smudge);

    // A path stores its cached box as it stands; the editor has drawn these before any save.
    tooth->path()->boundingBox();
    smudge->path()->boundingBox();
    const QByteArray first = save(kind, scene);
    const auto reloaded = load(kind, first);
    // Equal bytes cover every stored value at once; the checks below then name the ones that
    // matter most, so a failure is easier to place.
    QCOMPARE(save(kind, reloaded), first);

    const auto strokes = strokesOf(*reloaded);
    // The ids come from the strokes built above, so the lookup also shows that element ids survive
    // the save.
    QCOMPARE(strokes.value(tooth->elementId())->toothTag(), QStringLiteral("11"));
    QCOMPARE(strokes.value(tooth->elementId())->meshing()->meshingType(), int(Meshing::RectangleMeshing));
    const auto loadedSmudge = std::dynamic_pointer_cast<DistortionStroke>(strokes.value(smudge->elementId()));
    QVERIFY(loadedSmudge);
    QVERIFY(loadedSmudge->brush()->isSampledTextureBrush);
    QCOMPARE(loadedSmudge->brush()->textureCenter, Vector2(7.0f, 8.0f));
    QCOMPARE(loadedSmudge->brush()->textureRotation, 0.75f);
    QCOMPARE(loadedSmudge->brush()->textureWidth, 96);
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc file is
// included below because a Q_OBJECT class defined in a .cpp file needs its generated code in the
// same unit.
QTEST_GUILESS_MAIN(StrokeRecordsTest)
#include "tst_strokerecords.moc"
