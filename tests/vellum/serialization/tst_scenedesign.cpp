/*
 * Builds a full design, saves it, loads it and saves it again, and wants the same bytes both
 * times: in JSON, in binary, and from JSON through binary and back. The data root, cache and case
 * folders are global settings, so initTestCase keeps the former ones, points them at temporary
 * folders and writes the photos there before a design is built, and cleanupTestCase puts the
 * former ones back. After the byte comparison the main test walks the loaded scene part by part,
 * because two saves that both lack a part would be equal as well.
 */
#include "render/LibraryGlobals.h"
#include "scene/ProportionGuide.h"
#include "scene/ProportionMeasurmentCaliper.h"
#include "scene/RulerDimension.h"
#include "scene/VirizCurveGuide.h"

#include "SceneDesign.h"
#include "SceneFiles.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

const QString CaseName = QStringLiteral("CaseA");
// The order matters: content layer i is expected to show entry 2 * i as its primary photo and
// entry 2 * i + 1 as its secondary one.
const QStringList PhotoNames = {
    QStringLiteral("requiredImages/RequiredFrontal.jpg"),
    QStringLiteral("requiredImages/RequiredRetracted.jpg"),
    QStringLiteral("requiredImages/RequiredOcclusal.jpg"),
    QStringLiteral("requiredImages/Required12OClock.jpg"),
};

} // namespace

// Every record of a design at once: photos of two content layers on JPEGs of a case folder,
// tooth outlines with fills, the smile simulation layer, a smudge stroke, a masked sprite, the
// lip mask with its mouth shadow, guide lines, the proportion guide with its smile curve, ruler
// dimensions and a proportion caliper. Parts that a load makes anew keep the stored ids, so a
// second save writes the first one's bytes.
class SceneDesignTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void savesLoadsAndSavesAlike_data();
    void savesLoadsAndSavesAlike();
    void jsonThroughBinary();

private:
    std::shared_ptr<Scene> buildDesign() const;
    QString caseRoot() const { return m_dataRoot.path() + QLatin1Char('/') + CaseName; }

    // Both folders are deleted with the test object, which outlives cleanupTestCase, so the global
    // paths are put back before their targets vanish.
    QTemporaryDir m_dataRoot;
    QTemporaryDir m_cache;
    CaseFolders m_formerFolders;
    QString m_formerCache;
};

void SceneDesignTest::initTestCase()
{
    QVERIFY(m_dataRoot.isValid());
    QVERIFY(m_cache.isValid());
    // Read before the setters below run, or cleanupTestCase would restore the temporary folders.
    m_formerFolders = caseFolders();
    m_formerCache = cachePath();
    setDataRootPath(m_dataRoot.path());
    setCachePath(m_cache.path());
    setCaseFolder(CaseName);
    setFallbackCaseFolder(QString());
    for (const QString &name : PhotoNames) {
        const QString path = caseRoot() + QLatin1Char('/') + name;
        // QImage::save creates no folders. The names share one folder, and mkpath also succeeds
        // when it is already there.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QImage image(32, 16, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels; the fill gives the file defined contents.
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(path, "JPG"));
    }
}

void SceneDesignTest::cleanupTestCase()
{
    setDataRootPath(m_formerFolders.dataRoot);
    setCaseFolder(m_formerFolders.caseFolder);
    setFallbackCaseFolder(m_formerFolders.fallbackCaseFolder);
    setCachePath(m_formerCache);
}

std::shared_ptr<Scene> SceneDesignTest::buildDesign() const
{
    SceneDesign::Options options;
    options.dataRoot = m_dataRoot.path();
    for (const QString &name : PhotoNames)
        options.photos.append(caseRoot() + QLatin1Char('/') + name);
    return SceneDesign::build(options);
}

void SceneDesignTest::savesLoadsAndSavesAlike_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addRow("json") << Json;
    QTest::addRow("binary") << Binary;
}

void SceneDesignTest::savesLoadsAndSavesAlike()
{
    QFETCH(Kind, kind);
    const QByteArray first = save(kind, buildDesign());
    const auto scene = load(kind, first);
    QCOMPARE(save(kind, scene), first);

    // The reloaded design holds every part, so the comparison covered each record.
    QCOMPARE(scene->contentLayerCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto layer = scene->contentLayerAt(i);
        // Layer 1, for example, takes entries 2 and 3, RequiredOcclusal.jpg and
        // Required12OClock.jpg. Sources are compared as full paths below the case folder.
        QCOMPARE(photoSource(*layer->primaryPhoto()), caseRoot() + QLatin1Char('/') + PhotoNames.at(2 * i));
        QCOMPARE(photoSource(*layer->secondaryPhoto()), caseRoot() + QLatin1Char('/') + PhotoNames.at(2 * i + 1));
    }
    const auto layer = scene->contentLayerAt(0);
    const auto strokes = layer->designLayers().constFirst()->children();
    QCOMPARE(strokes.size(), 8);
    for (const SceneElement::Pointer &element : strokes) {
        const auto tooth = std::static_pointer_cast<Stroke>(element);
        QCOMPARE(tooth->children().size(), 1);
        const auto fill = std::dynamic_pointer_cast<SimulationComponent>(tooth->children().constFirst());
        QVERIFY(fill);
        // The fill refers to its tooth by id, so a load that renumbered the tooth alone would
        // break the link.
        QCOMPARE(fill->associatedStrokeId(), tooth->elementId());
        // The expected path lies below the temporary data root and follows the tooth's own tag: a
        // tooth tagged 11 takes tooth11.png.
        QCOMPARE(fill->textureInfo().texturePath,
                 m_dataRoot.path() + QStringLiteral("/SimulationMaterials/GMR-Frenalto/tooth%1.png").arg(tooth->toothTag()));
        QCOMPARE(fill->storedTransforms().size(), 1);
    }
    const auto simulation = layer->virizSimulationLayer();
    QVERIFY(simulation);
    const auto &transforms = simulation->componentTransforms();
    QCOMPARE(transforms.size(), 2);
    QCOMPARE(transforms.value(SceneDesign::FirstMaterial).size(), 8);
    const auto second = transforms.value(SceneDesign::SecondMaterial);
    QCOMPARE(second.size(), 8);
    // One of the eight entries is null and must stay in the list as null. Dropping it would leave
    // seven entries and shift the ones behind it.
    QCOMPARE(std::count(second.cbegin(), second.cend(), nullptr), 1);

    const auto photoChildren = layer->primaryPhoto()->children();
    QCOMPARE(photoChildren.size(), 1);
    const auto smudge = std::dynamic_pointer_cast<DistortionStroke>(photoChildren.constFirst());
    QVERIFY(smudge);
    QVERIFY(smudge->brush()->isSampledTextureBrush);
    QCOMPARE(smudge->brush()->textureWidth, 96);

    const auto sprites = scene->contentLayerAt(1)->childrenOfType(SpriteType);
    // The layer may hold other sprites too, so the masked one is found by its two mask paths.
    const auto masked = std::find_if(sprites.cbegin(), sprites.cend(), [](const SceneElement::Pointer &element) {
        return std::static_pointer_cast<Sprite>(element)->maskPathCount() == 2;
    });
    QVERIFY(masked != sprites.cend());

    QVERIFY(layer->maskLayer()->mouthShadow());
    const auto guides = layer->guidesLayer()->children();
    const auto proportions = std::find_if(guides.cbegin(), guides.cend(), [](const SceneElement::Pointer &element) {
        return std::dynamic_pointer_cast<ProportionGuide>(element) != nullptr;
    });
    // QVERIFY leaves the function on failure, so the end iterator is not dereferenced below. The
    // static cast there is sound because the search matched by dynamic cast.
    QVERIFY(proportions != guides.cend());
    const auto guide = std::static_pointer_cast<ProportionGuide>(*proportions);
    QVERIFY(guide->virizCurve());
    QCOMPARE(guide->virizCurve()->path()->pointCount(), 5);
    QVERIFY(guide->curveStartHandle());
    QVERIFY(std::any_of(guides.cbegin(), guides.cend(), [](const SceneElement::Pointer &element) {
        return std::dynamic_pointer_cast<ProportionMeasurmentCaliper>(element) != nullptr;
    }));
    const auto measured = layer->measuresLayer()->children();
    QCOMPARE(measured.size(), 2);
    for (const SceneElement::Pointer &element : measured) {
        const auto dimension = std::dynamic_pointer_cast<RulerDimension>(element);
        QVERIFY(dimension);
        QVERIFY(dimension->startHandle() && dimension->endHandle() && dimension->labelHandle() && dimension->label());
    }
}

void SceneDesignTest::jsonThroughBinary()
{
    const QByteArray json = save(Json, buildDesign());
    // The inner call reads JSON and writes binary, the outer one turns that back into JSON. A
    // value or record that binary did not carry in full would show up as a difference.
    QCOMPARE(resave(Binary, Json, resave(Json, Binary, json)), json);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(SceneDesignTest)
#include "tst_scenedesign.moc"
