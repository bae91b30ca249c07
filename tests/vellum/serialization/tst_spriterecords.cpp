/*
 * Checks how sprites are saved and loaded, above all their photo paths, which are stored relative
 * to the case folder and resolved against it again on loading. The tests use fixtures as they are,
 * patch their JSON or add sprites in code, and then compare saved bytes or loaded values. Data
 * root, case folder and fallback folder are settings shared by the whole process: initTestCase
 * writes the photos once, and init resets the settings before each test. The last two tests change
 * a setting on the main thread while a worker loads or saves, and expect each file to be handled
 * under a single value of it.
 */
#include "GMCpuPool.h"
#include "render/Effect.h"
#include "render/LibraryGlobals.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/ContentLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"

#include "../scene/OrientedJpeg.h"
#include "SceneFiles.h"

#include <QDir>
#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

// The current case in every test that does not set another. The name also stands inside stored
// paths in photoPaths_data, so it cannot be changed here alone.
const QString CaseName = QStringLiteral("CaseA");
const QString OtherCaseName = QStringLiteral("CaseB");

// Searches only the direct children of the first content layer, so a sprite below another sprite
// is not found. Null means an unknown id or an element that is not a Sprite.
std::shared_ptr<Sprite> spriteById(const Scene &scene, ElementId id)
{
    for (const SceneElement::Pointer &child : scene.contentLayerAt(0)->children()) {
        if (child->elementId() == id)
            return std::dynamic_pointer_cast<Sprite>(child);
    }
    return {};
}

} // namespace

// The photos and both temporary folders are made once for all tests, while init runs before every
// row. A test may therefore leave the case folder or data root changed, but must not alter the
// photo files.
class SpriteRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void goldenSprites_data() { addKinds(); }
    void goldenSprites();
    void jsonThroughBinary();
    void storedValues_data() { addKinds(); }
    void storedValues();
    void photoPaths_data();
    void photoPaths();
    void oneCharacterPathsAreAbsent();
    void texturesMadeInMemoryAreAbsent_data() { addKinds(); }
    void texturesMadeInMemoryAreAbsent();
    void onePathMemberServesBoth();
    void photoOutsideTheCaseKeepsItsFullPath();
    void photoPathsIgnoreRedundantSeparators_data();
    void photoPathsIgnoreRedundantSeparators();
    void olderSpriteVersions_data();
    void olderSpriteVersions();
    void olderScenesDropPhotoSmudgesAndSimulation_data() { addKinds(); }
    void olderScenesDropPhotoSmudgesAndSimulation();
    void oneLoadSeesOneCaseFolder_data() { addKinds(); }
    void oneLoadSeesOneCaseFolder();
    void oneSaveSeesOneDataRoot();

private:
    // Has no separator at its end, so callers add one before the path below it.
    QString caseRoot(const QString &caseName = CaseName) const
    {
        return m_dataRoot.path() + QLatin1Char('/') + caseName;
    }
    void writePhoto(const QString &relativePath, quint16 orientation, const QString &caseName = CaseName);

    QTemporaryDir m_dataRoot;
    // The cache gets a folder of its own, apart from the photos, and goes away with the test
    // object.
    QTemporaryDir m_cache;
};

// orientation 0 writes no EXIF block.
void SpriteRecordsTest::writePhoto(const QString &relativePath, quint16 orientation, const QString &caseName)
{
    const QString path = caseRoot(caseName) + QLatin1Char('/') + relativePath;
    // The photos lie in subfolders that do not exist at first, and opening a file for writing does
    // not create them.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray jpeg = orientedJpeg(image, orientation != 0 ? EXIF_IFD_0 : -1, EXIF_BYTE_ORDER_INTEL, orientation);
    QVERIFY(!jpeg.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed when it goes out of scope, so the bytes are on disk before a test reads
    // the photo.
    file.write(jpeg);
}

// The photos lie in a case folder of a temporary data root; the frontal one carries EXIF
// orientation 6, which only files before sprite version 3 take from the image.
void SpriteRecordsTest::initTestCase()
{
    QVERIFY(m_dataRoot.isValid());
    QVERIFY(m_cache.isValid());
    setDataRootPath(m_dataRoot.path());
    setCachePath(m_cache.path());
    writePhoto(QStringLiteral("requiredImages/RequiredFrontal.jpg"), 6);
    writePhoto(QStringLiteral("requiredImages/RequiredRetracted.jpg"), 0);
    writePhoto(QStringLiteral("photos/user.jpg"), 0);
    // A second case with the same photos, for loads that meet a change of case folder.
    writePhoto(QStringLiteral("requiredImages/RequiredFrontal.jpg"), 6, OtherCaseName);
    writePhoto(QStringLiteral("requiredImages/RequiredRetracted.jpg"), 0, OtherCaseName);
    writePhoto(QStringLiteral("photos/user.jpg"), 0, OtherCaseName);
    // Makes sure that the image really says 6. Otherwise the tests that tell the stored tag from
    // the image's own would prove nothing.
    QCOMPARE(Sprite::readExifOrientation(caseRoot() + QStringLiteral("/requiredImages/RequiredFrontal.jpg")), 6);
}

void SpriteRecordsTest::init()
{
    // Qt Test calls init after a failed test too, so one that returned early cannot pass its
    // settings on to the next.
    setDataRootPath(m_dataRoot.path());
    setCaseFolder(CaseName);
    setFallbackCaseFolder(QString());
}

// Written value by value in record order: both "path" members, "_" for what is absent, zero
// boxes of the mask outlines.
void SpriteRecordsTest::goldenSprites()
{
    QFETCH(Kind, kind);
    const QByteArray golden = fixture(QStringLiteral("sprites"), kind);
    // Saving has to turn the resolved photo paths back into the stored relative ones, or the bytes
    // would contain the temporary folder.
    QCOMPARE(resave(kind, kind, golden), golden);
    QCOMPARE(resave(kind, kind, resave(kind, kind, golden)), golden);
}

void SpriteRecordsTest::jsonThroughBinary()
{
    const QByteArray json = fixture(QStringLiteral("sprites"), Json);
    // The path through binary must keep both "path" members of a sprite, absent ones included, for
    // the text to match again.
    QCOMPARE(resave(Binary, Json, resave(Json, Binary, json)), json);
}

void SpriteRecordsTest::storedValues()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("sprites"), kind));
    const auto layer = scene->contentLayerAt(0);
    // Shared pointers compare by address, so the layer's two photos have to be the very sprites
    // among its children and not copies of them.
    QCOMPARE(layer->primaryPhoto(), spriteById(*scene, 50));
    QCOMPARE(layer->secondaryPhoto(), spriteById(*scene, 51));

    const auto icon = spriteById(*scene, 52);
    QCOMPARE(icon->width(), 64);
    QCOMPARE(icon->height(), 32);
    QVERIFY(icon->texture());
    QCOMPARE(icon->texture()->sourcePath(), QStringLiteral(":/manipulators/moveHandle@2x.png"));
    // Sprite 52 has a plain texture and no photo, sprite 50 below the opposite. Each of the two
    // paths must end up in its own place.
    QVERIFY(!icon->tiledTexture());
    // A stored null effect leaves the sprite without one.
    QVERIFY(!icon->effect());
    QCOMPARE(icon->innerMaskColor(), Color4ub(255, 0, 0, 255));
    QCOMPARE(icon->outerMaskColor(), Color4ub(0, 0, 255, 128));
    QCOMPARE(icon->maskPathCount(), 2);
    QVERIFY(icon->maskPathAt(0).path.isClosed());
    QCOMPARE(icon->maskPathAt(0).path.pointCount(), 3);
    QVERIFY(!icon->maskPathAt(1).path.isClosed());
    // The stored boxes are zeros; the entries still know their extent.
    const AABB bounds = icon->maskPathAt(0).path.boundingBox();
    // Taken over as stored, both vectors would be zero. The values 5 and 2.5 can only come from
    // the outline's points.
    QCOMPARE(bounds.center, Vector2(5.0f, 2.5f));
    QCOMPARE(bounds.offset, Vector2(5.0f, 2.5f));

    const auto blank = spriteById(*scene, 53);
    QVERIFY(!blank->texture());
    QVERIFY(!blank->tiledTexture());
    QCOMPARE(blank->color(), Color4ub(10, 20, 30, 40));
    QCOMPARE(blank->displayedColor(), Color4ub(10, 20, 30, 40));
    // Unlike sprite 52, whose null effect was stored, this one must have an effect after loading.
    QVERIFY(blank->effect());

    const auto frontal = spriteById(*scene, 50);
    QCOMPARE(photoSource(*frontal), caseRoot() + QStringLiteral("/requiredImages/RequiredFrontal.jpg"));
    // A photo is held as a tiled texture only, so the plain one stays null.
    QVERIFY(!frontal->texture());
    QCOMPARE(frontal->photoTag(), 0);
    // The current version keeps the stored tag whatever the image says (6).
    QCOMPARE(frontal->exifTag(), 1);
    QCOMPARE(spriteById(*scene, 51)->photoTag(), 1);
}

void SpriteRecordsTest::photoPaths_data()
{
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("loaded");
    // Stored path on the left, expected path below the case folder on the right; an empty right
    // side means no photo. For example, CaseA/requiredImages/mask.jpg loses its case folder and
    // its old file name, /etc/passwd ends up as etc/passwd inside the case, and
    // requiredImages/../../CaseB/p.jpg is refused because it cleans to ../CaseB/p.jpg.
    const std::pair<const char *, const char *> rows[] = {
        {"requiredImages/RequiredRetracted.jpg", "requiredImages/RequiredRetracted.jpg"},
        {"CaseA/requiredImages/mask.jpg", "requiredImages/RequiredRetracted.jpg"},
        {"requiredImages/profile.jpg", "requiredImages/RequiredFrontal.jpg"},
        {"x/requiredImages/occlusal.jpg", "requiredImages/RequiredOcclusal.jpg"},
        {"requiredImages/twelveOClock.jpg", "requiredImages/Required12OClock.jpg"},
        {"E:/old/CaseA/requiredImages/RequiredFrontal.jpg", "requiredImages/RequiredFrontal.jpg"},
        {"E:/old/CaseA/photos/p.jpg", "E:/old/CaseA/photos/p.jpg"},
        // Another case's photo without the case folder in it stays as it is.
        {"E:/old/CaseB/requiredImages/RequiredFrontal.jpg", "E:/old/CaseB/requiredImages/RequiredFrontal.jpg"},
        {"/etc/passwd", "etc/passwd"},
        {"../CaseB/requiredImages/RequiredFrontal.jpg", ""},
        {"requiredImages/../../CaseB/p.jpg", ""},
        {"..", ""},
    };
    // The twelve paths are tried with either folder, which gives 24 rows, because the fallback
    // must resolve them exactly as the case folder does.
    for (const bool fallback : {false, true}) {
        for (const auto &[stored, loaded] : rows) {
            QTest::addRow("%s %s", fallback ? "fallback" : "case", stored)
                << fallback << QByteArray(stored) << QString::fromLatin1(loaded);
        }
    }
}

// Stored photo paths lead into the case folder or nowhere, with the case folder or, while
// none is set, the fallback one.
void SpriteRecordsTest::photoPaths()
{
    QFETCH(bool, fallback);
    QFETCH(QByteArray, stored);
    QFETCH(QString, loaded);
    if (fallback) {
        // init has already set the case folder, and the fallback only counts once that is empty.
        setCaseFolder(QString());
        setFallbackCaseFolder(CaseName);
    }
    const QByteArray text = replacedAfter(fixture(QStringLiteral("sprites"), Json), "\"_id\": 51",
                                          "requiredImages/RequiredRetracted.jpg", stored);
    const auto scene = load(Json, text);
    const auto photo = spriteById(*scene, 51);
    // A refused path must leave the sprite without a photo. There is no source to compare then, so
    // the test ends here.
    if (loaded.isEmpty()) {
        QVERIFY(!photo->tiledTexture());
        return;
    }
    // Only the path is compared. Some of the expected files, such as RequiredOcclusal.jpg, are not
    // among the photos initTestCase writes.
    QCOMPARE(photoSource(*photo), QDir::cleanPath(caseRoot() + QLatin1Char('/') + loaded));
}

void SpriteRecordsTest::oneCharacterPathsAreAbsent()
{
    QByteArray text = fixture(QStringLiteral("sprites"), Json);
    text = replacedAfter(text, "\"_id\": 53", "\"path\": \"_\"", "\"path\": \"x\"");
    // The same search text as before: the first call has used up one "_", so this one reaches the
    // sprite's other "path" member.
    text = replacedAfter(text, "\"_id\": 53", "\"path\": \"_\"", "\"path\": \"/\"");
    const auto sprite = spriteById(*load(Json, text), 53);
    // Neither path counts as a file name, not even "/", which would otherwise name a folder.
    QVERIFY(!sprite->texture());
    QVERIFY(!sprite->tiledTexture());
}

// A texture made from pixels, such as a label's painted text, names no file. The loaded sprite
// has no texture until it is drawn, and writes what the drawn one wrote.
void SpriteRecordsTest::texturesMadeInMemoryAreAbsent()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("sprites"), kind));
    auto painted = std::make_shared<Sprite>();
    // 16 by 8 pixels of four bytes each make 512 bytes, the amount GL_RGBA needs for the size
    // passed below.
    const QByteArray pixels(16 * 8 * 4, '\x7f');
    painted->setTexture(Texture2D::fromPixels(GL_RGBA, pixels.constData(), 16, 8, FilterLinear,
                                              WrapClampToEdge));
    QVERIFY(painted->texture());
    // The painted sprite hangs below sprite 53, so it is reached through that sprite's children
    // and not through spriteById.
    spriteById(*scene, 53)->addChild(painted);
    const QByteArray file = save(kind, scene);

    const auto loaded = load(kind, file);
    const auto children = spriteById(*loaded, 53)->children();
    QCOMPARE(children.size(), 1);
    QVERIFY(!std::static_pointer_cast<Sprite>(children.constFirst())->texture());
    // The first save met a texture without a file, this one no texture at all. Both must write the
    // same mark for it.
    QCOMPARE(save(kind, loaded), file);
}

// The second read of "path" finds the first member again when there is only one.
void SpriteRecordsTest::onePathMemberServesBoth()
{
    // The comma goes with the member, so the text stays valid JSON.
    const QByteArray text = replacedAfter(fixture(QStringLiteral("sprites"), Json), "\"_id\": 52",
                                          "\"path\": \"_\",", "");
    const auto sprite = spriteById(*load(Json, text), 52);
    QVERIFY(sprite->texture());
    QVERIFY(sprite->tiledTexture());
    // The one path left names a resource. Read as a photo, it is still placed below the case
    // folder like other stored photo paths.
    QVERIFY(photoSource(*sprite).startsWith(caseRoot() + QLatin1Char('/')));
}

// A tiled photo outside the case folder is saved with its full path instead of a cut that
// would name another file; loading it back stays inside the case folder.
void SpriteRecordsTest::photoOutsideTheCaseKeepsItsFullPath()
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/outside.jpg");
    // The image is written first, so that the sprite is given a photo that really exists.
    QImage(4, 4, QImage::Format_RGB32).save(outside, "JPG");

    const auto scene = load(Json, fixture(QStringLiteral("sprites"), Json));
    spriteById(*scene, 53)->setPhotoSource(outside);
    const QByteArray saved = save(Json, scene);
    // Cutting off the length of the case folder without comparing it would leave a meaningless
    // rest of this path.
    QVERIFY(saved.contains("\"path\": \"" + outside.toUtf8() + '"'));

    const auto photo = spriteById(*load(Json, saved), 53);
    // Having no photo is as good a result as one inside the case folder. What the check rules out
    // is a photo at the outside path.
    if (photo->tiledTexture())
        QVERIFY(photoSource(*photo).startsWith(caseRoot() + QLatin1Char('/')));
}

void SpriteRecordsTest::photoPathsIgnoreRedundantSeparators_data()
{
    QTest::addColumn<QString>("dataRoot");
    QTest::addColumn<QString>("caseFolder");

    QString doubled = m_dataRoot.path();
    // Turns /tmp/r into /tmp//r. The rows then add separators at the end, and around the case
    // name, as in /CaseA//.
    doubled.insert(doubled.lastIndexOf(QLatin1Char('/')), QLatin1Char('/'));
    QTest::newRow("data root") << doubled + QLatin1Char('/') << CaseName;
    QTest::newRow("case folder") << m_dataRoot.path() << QLatin1Char('/') + CaseName + QStringLiteral("//");
    QTest::newRow("both") << doubled + QStringLiteral("//") << QLatin1Char('/') + CaseName + QLatin1Char('/');
}

// Separators a setting repeats name the same folder: the photos are still saved relative to
// the case, and come back when the case is opened again.
void SpriteRecordsTest::photoPathsIgnoreRedundantSeparators()
{
    QFETCH(QString, dataRoot);
    QFETCH(QString, caseFolder);
    setDataRootPath(dataRoot);
    setCaseFolder(caseFolder);

    const auto scene = load(Json, fixture(QStringLiteral("sprites"), Json));
    // The source must come out in its clean form although the settings are not, or a later
    // comparison with the case folder would fail.
    QCOMPARE(photoSource(*spriteById(*scene, 51)), caseRoot() + QStringLiteral("/requiredImages/RequiredRetracted.jpg"));
    const QByteArray saved = save(Json, scene);
    QVERIFY(saved.contains("\"path\": \"requiredImages/RequiredRetracted.jpg\""));
    // A path that could not be made relative would be written in full and so contain the data
    // root.
    QVERIFY(!saved.contains(m_dataRoot.path().toUtf8()));

    // The settings are still the untidy ones, so the relative path is also resolved against them
    // and not only written.
    const auto reopened = load(Json, saved);
    QCOMPARE(photoSource(*spriteById(*reopened, 51)), caseRoot() + QStringLiteral("/requiredImages/RequiredRetracted.jpg"));
}

void SpriteRecordsTest::olderSpriteVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<Kind>("kind");
    // Three versions in two kinds give six rows.
    for (int version = 0; version <= 2; ++version) {
        QTest::addRow("v%d json", version) << version << Json;
        QTest::addRow("v%d binary", version) << version << Binary;
    }
}

// The frontal photo is stored under its old name with the case folder in front, the user
// photo under its own name with tag 7 where tags are stored.
void SpriteRecordsTest::olderSpriteVersions()
{
    QFETCH(int, version);
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("sprite-v%1").arg(version), kind));
    const auto frontal = spriteById(*scene, 50);
    QCOMPARE(frontal->width(), 300);
    QCOMPARE(frontal->height(), 200);
    // Both the folder in front and the old file name have to be translated to reach this path.
    QCOMPARE(photoSource(*frontal), caseRoot() + QStringLiteral("/requiredImages/RequiredFrontal.jpg"));
    QCOMPARE(frontal->photoTag(), 0);
    // Here the tag comes from the image, which says 6, and not from the file as it does for the
    // current version.
    QCOMPARE(frontal->exifTag(), 6);

    const auto user = spriteById(*scene, 51);
    QCOMPARE(user->width(), 30);
    // Version 0 stores no tags, and the user photo then gets -1. The frontal photo has tag 0 even
    // there.
    QCOMPARE(user->photoTag(), version == 0 ? -1 : 7);
    // This photo was written without an EXIF block, which reads as 0.
    QCOMPARE(user->exifTag(), 0);
}

void SpriteRecordsTest::olderScenesDropPhotoSmudgesAndSimulation()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("scene-v4-repairs"), kind));
    QVERIFY(!scene->contentLayerAt(0)->virizSimulationLayer());
    const auto photo = scene->contentLayerAt(0)->primaryPhoto();
    // The children can only be looked at if the repair has kept the photo itself.
    QVERIFY(photo);
    for (const SceneElement::Pointer &child : photo->children())
        QVERIFY(child->elementType() != DistortionStrokeType);
}

// The GUI thread may switch cases while a worker loads a file: every photo of that file still
// resolves against one case folder, never some against the old and some against the new one.
void SpriteRecordsTest::oneLoadSeesOneCaseFolder()
{
    QFETCH(Kind, kind);
    const auto built = load(Json, fixture(QStringLiteral("sprites"), Json));
    const auto layer = built->contentLayerAt(0);
    for (int i = 0; i < 24; ++i) {
        // These sprites alternate between two photos, so the file holds different paths that all
        // have to lead to the same case.
        auto sprite = std::make_shared<Sprite>();
        sprite->setPhotoSource(caseRoot() + (i % 2 ? QStringLiteral("/photos/user.jpg")
                                                   : QStringLiteral("/requiredImages/RequiredRetracted.jpg")));
        // A sprite that did not take its photo would write no path and make the counts below fall
        // short.
        QVERIFY(sprite->tiledTexture());
        layer->addChild(sprite);
    }
    const QByteArray bytes = save(kind, built);
    const QString rootPrefix = QDir::cleanPath(m_dataRoot.path()) + QLatin1Char('/');

    std::atomic<bool> done{false};
    // The worker captures locals by reference, so the function must not return before
    // loads.result(). No check that could return early may stand between the two.
    QFuture<QStringList> loads = QtConcurrent::run(gmCpuPool(), [&] {
        // Findings are collected as text because QVERIFY returns without a value and so does not
        // fit into a function that returns a list.
        QStringList mixed;
        for (int round = 0; round < 60; ++round) {
            const auto scene = load(kind, bytes);
            QSet<QString> cases;
            int photos = 0;
            for (const SceneElement::Pointer &child : scene->contentLayerAt(0)->children()) {
                const auto sprite = std::dynamic_pointer_cast<Sprite>(child);
                if (!sprite || !sprite->tiledTexture())
                    continue;
                ++photos;
                // Cuts the root off and keeps the first folder: /tmp/r/CaseA/photos/user.jpg gives
                // CaseA. More than one name in the set means that the load met both cases.
                cases.insert(photoSource(*sprite).mid(rootPrefix.size()).section(QLatin1Char('/'), 0, 0));
            }
            // The photos of the fixture count as well, so there may be more than 24 but not fewer.
            // A photo dropped in the middle of a switch is therefore caught too.
            if (cases.size() != 1 || photos < 24)
                mixed.append(QStringList(cases.cbegin(), cases.cend()).join(QLatin1Char(',')) + QLatin1Char('/')
                             + QString::number(photos));
        }
        // Set after the last round, so the case folder keeps changing during all sixty loads.
        done = true;
        return mixed;
    });
    // Switches without a pause to hit as many moments of a load as possible. Either case may be
    // set when the loop ends; init puts CaseA back for the next test.
    for (bool other = false; !done; other = !other)
        setCaseFolder(other ? OtherCaseName : CaseName);
    // Waits for the worker, after which its captured locals are no longer in use.
    const QStringList mixed = loads.result();
    QVERIFY2(mixed.isEmpty(), qPrintable(mixed.join(QLatin1Char(' '))));
}

// Likewise while a worker saves: every photo path and fill texture of one file is written
// relative to the same data root, all of them or, under another root, none.
void SpriteRecordsTest::oneSaveSeesOneDataRoot()
{
    const auto scene = load(Json, fixture(QStringLiteral("sprites"), Json));
    const auto layer = scene->contentLayerAt(0);
    constexpr int Count = 24;
    const QString texture = QStringLiteral("/SimulationMaterials/GMR-Frenalto/tooth11.png");
    for (int i = 0; i < Count; ++i) {
        auto sprite = std::make_shared<Sprite>();
        sprite->setPhotoSource(caseRoot() + QStringLiteral("/photos/user.jpg"));
        QVERIFY(sprite->tiledTexture());
        layer->addChild(sprite);
        // A fill beside each photo puts two kinds of path into the file, and both depend on the
        // data root.
        SimulationtexTextureInfo info;
        info.texturePath = m_dataRoot.path() + texture;
        layer->addChild(std::make_shared<SimulationComponent>(0, info));
    }
    const QByteArray relativePhoto = "\"path\": \"photos/user.jpg\"";
    const QByteArray fullPhoto = "\"path\": \"" + caseRoot().toUtf8() + "/photos/user.jpg\"";
    const QByteArray placement = "\"TexturePath\": \"" + texture.toUtf8() + '"';
    // Nothing lies under this root, so a save that sees it has to write full photo paths and leave
    // the placements out.
    const QString otherRoot = m_dataRoot.path() + QStringLiteral("-elsewhere");

    std::atomic<bool> done{false};
    QFuture<QStringList> saves = QtConcurrent::run(gmCpuPool(), [&] {
        QStringList mixed;
        for (int round = 0; round < 60; ++round) {
            // Held for one save and released at the end of the round. The scene itself stays the
            // same; only the setting changes meanwhile.
            const SceneLock lock(scene);
            const QByteArray json = save(Json, scene);
            const qsizetype relative = json.count(relativePhoto);
            const qsizetype full = json.count(fullPhoto);
            const qsizetype placed = json.count(placement);
            // A good file counts 24/0/24 under the real root or 0/24/0 under the other one.
            // Something like 20/4/24 means that the root changed halfway. The counts are exact, so
            // the fixture must not contain these texts itself.
            const bool underRoot = relative == Count && full == 0 && placed == Count;
            const bool elsewhere = relative == 0 && full == Count && placed == 0;
            if (!underRoot && !elsewhere)
                mixed.append(QStringLiteral("%1/%2/%3").arg(relative).arg(full).arg(placed));
        }
        done = true;
        return mixed;
    });
    for (bool other = false; !done; other = !other)
        setDataRootPath(other ? otherRoot : m_dataRoot.path());
    const QStringList mixed = saves.result();
    // The loop may have stopped on the other root, so the real one is set again before the check
    // can end the test.
    setDataRootPath(m_dataRoot.path());
    QVERIFY2(mixed.isEmpty(), qPrintable(mixed.join(QLatin1Char(' '))));
}

// Runs with a QCoreApplication, so loading photos and making a texture from pixels have to work
// without a window.
QTEST_GUILESS_MAIN(SpriteRecordsTest)
#include "tst_spriterecords.moc"
