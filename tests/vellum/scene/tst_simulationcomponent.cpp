/*
 * Checks a fill that takes its mask from the outline of its parent stroke, and the mixing of its
 * four shades on a GL surface. Tests that need a stroke build a ToothFixture and call Update,
 * which copies the outline and turns it into the mask; some then edit the outline and look at
 * needsPathUpdate before the next Update. Drawing tests go on through prepareResources and render
 * and read pixels back from the shared surface. Brightness, whitening and highlights are values
 * shared by all texture mixes, so they are reset before and after each test. Some notifications
 * are queued and arrive only when a test runs the event loop.
 */
#include "SceneGlFixture.h"
#include "VectorCompare.h"
#include "../render/TileFixture.h"

#include "render/EffectTextureMix.h"
#include "render/LibraryGlobals.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"

#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace LibVellum;

namespace {

// The outline edits that fillFollowsItsStroke can make. They pass through the data table as int,
// the type its column is declared with, and are cast back for the switch.
enum OutlineChange {
    MovePoint,
    AddPoint,
    OpenPath,
};

// A closed stroke through n points on a circle of radius 8 around (16, 16) of the stroke,
// placed at offset in the scene, with a fill as its first child.
struct ToothFixture
{
    std::shared_ptr<Stroke> stroke = std::make_shared<Stroke>();
    // Made in the constructor body, because it needs the element id of the finished stroke.
    std::shared_ptr<SimulationComponent> fill;

    // With the default offset the circle's centre lands on (32, 32) in the scene: 16 inside the
    // stroke plus 16 of position. Point 0 is then (24, 16) in the stroke and (40, 32) in the
    // scene.
    explicit ToothFixture(int n, Vector2 offset = Vector2(16.0f, 16.0f))
    {
        for (int i = 0; i < n; ++i) {
            // The angle stops one step short of a full turn, so the first point is not repeated at
            // the end; the closed flag joins last to first. With n = 8 the step is 45 degrees.
            const float a = 2.0f * std::numbers::pi_v<float> * float(i) / float(n);
            stroke->path()->append(Vector2(16.0f + 8.0f * std::cos(a), 16.0f + 8.0f * std::sin(a)));
        }
        stroke->path()->setClosed(true);
        stroke->setPosition(offset);
        // Called for its effect, after the position is set, so that the stroke's matrices include
        // the offset before the outline is mapped to the scene.
        stroke->worldTransform();
        fill = std::make_shared<SimulationComponent>(stroke->elementId(), SimulationtexTextureInfo());
        // The pixel test expects the background to stay black outside the outline, so the fill
        // gets no colour there.
        fill->setOuterMaskColor(Color4ub::NoColor);
        // The fill's own position is then a scene position. If it inherited the stroke's offset, a
        // fill placed at (32, 32) would land on (48, 48), away from the mask.
        fill->setInheritParentTransform(false);
        stroke->addChild(fill);
    }

    // Every outline point, in scene coordinates, lies on the mask path.
    bool maskFollowsOutline() const
    {
        // Before the first successful Update there is no mask path, and maskPathAt(0) would have
        // nothing to return.
        if (fill->maskPathCount() != 1)
            return false;
        const Path &mask = fill->maskPathAt(0).path;
        for (const Vector2 &point : stroke->path()->points()) {
            const Vector2 scenePoint = stroke->mapToScene(point);
            bool found = false;
            // The search runs one way only: each outline point must have a mask point within 0.01,
            // which absorbs float rounding, while the points that resampling puts in between are
            // not checked.
            for (const Vector2 &maskPoint : mask.points())
                found = found || Vector2::distance(maskPoint, scenePoint) < 0.01f;
            if (!found)
                return false;
        }
        return true;
    }
};

// The four shades of a material, each an 8 x 8 image of one colour, so that a pixel tells which
// shade it came from: normal red, whitened green, highlights blue, both yellow.
std::shared_ptr<Texture2D> shade(const char *folder)
{
    // The keys are the only folder names that give a usable colour; any other name yields an
    // invalid QColor.
    static const QHash<QByteArray, QColor> colours{
        {"NormalShade/NoHighlights", QColor(255, 0, 0)},
        {"Whitened/NoHighlights", QColor(0, 255, 0)},
        {"NormalShade/Highlights", QColor(0, 0, 255)},
        {"Whitened/Highlights", QColor(255, 255, 0)},
    };
    // This format stores the bytes in the order R, G, B, A on any machine, which is what GL_RGBA
    // expects. A row is 8 x 4 = 32 bytes, so there is no padding between rows.
    QImage image(8, 8, QImage::Format_RGBA8888);
    image.fill(colours.value(folder));
    return Texture2D::fromPixels(GL_RGBA, image.constBits(), image.width(), image.height(),
                                 FilterLinear, WrapClampToEdge);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init and cleanup around each row.
class TestSimulationComponent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstUpdateBuildsTheMaskFromTheOutline();
    void fillFollowsItsStroke_data();
    void fillFollowsItsStroke();
    void parentStrokeModifiedCatchesCountAndClosedChanges_data();
    void parentStrokeModifiedCatchesCountAndClosedChanges();
    void twoPointOutlineIsNotResampled();
    void fillWithoutStrokeSkipsTheRestOfUpdate();
    void invalidateConnectsOnce();
    void fourShadesReachUnitsZeroToThree_data();
    void fourShadesReachUnitsZeroToThree();
    void unreadShadeShowsTheNormalShadeAndIsReadLater();
    void storeTransformsAndTextureId();
    void tiledTextureIdDropsTheDataRoot();
    void emitTextureUpdatedNamesTheStroke();

private:
    // One surface for the whole run: made in initTestCase, started afresh on black in init, and
    // destroyed in cleanupTestCase.
    SceneGlFixture m_gl;
};

void TestSimulationComponent::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them runs without a GL
    // surface.
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestSimulationComponent::cleanupTestCase()
{
    m_gl.destroy();
}

void TestSimulationComponent::init()
{
    // A test that sets whitening or highlights would otherwise hand them on to the next row.
    EffectTextureMix::resetSharedValues();
    m_gl.begin(Color4ub::Black);
}

void TestSimulationComponent::cleanup()
{
    // The reset stands before the check because QCOMPARE returns from the function when it fails.
    // A GL error found here is charged to the test that has just run.
    EffectTextureMix::resetSharedValues();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

void TestSimulationComponent::firstUpdateBuildsTheMaskFromTheOutline()
{
    ToothFixture tooth(8);
    QCOMPARE(tooth.fill->elementType(), 23);
    QVERIFY(!tooth.fill->areSignalsConnected());
    // A single Update makes the connections, copies the outline and builds the mask; the checks
    // below cover all three.
    tooth.fill->Update(nullptr, nullptr);
    QVERIFY(tooth.fill->areSignalsConnected());
    QVERIFY(!tooth.fill->needsPathUpdate());
    // The copy keeps the stroke's own 8 points, while the mask is resampled to MaskPathPoints.
    QCOMPARE(tooth.fill->strokePathCopy().pointCount(), 8);
    QCOMPARE(tooth.fill->maskPathCount(), 1);
    const Path &mask = tooth.fill->maskPathAt(0).path;
    QVERIFY(mask.isClosed());
    QCOMPARE(mask.pointCount(), SimulationComponent::MaskPathPoints);
    QVERIFY(!tooth.fill->maskPathAt(0).texture);
    QVERIFY(tooth.maskFollowsOutline());
}

void TestSimulationComponent::fillFollowsItsStroke_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("change");
    QTest::newRow("moved point") << 8 << int(MovePoint);
    QTest::newRow("added point") << 9 << int(AddPoint);
    QTest::newRow("opened path") << 8 << int(OpenPath);
}

void TestSimulationComponent::fillFollowsItsStroke()
{
    QFETCH(int, points);
    QFETCH(int, change);
    ToothFixture tooth(points);
    tooth.fill->Update(nullptr, nullptr);
    // Delivers whatever the first Update left queued, so that a flag raised later comes from the
    // edit below.
    QCoreApplication::processEvents();
    QVERIFY(!tooth.fill->needsPathUpdate());

    switch (OutlineChange(change)) {
    case MovePoint:
        // This setter marks the fill during the call: no pass of the event loop is needed before
        // the check after the switch.
        tooth.stroke->setPathPoint(2, Vector2(30.0f, 2.0f));
        break;
    case AddPoint:
        // Inserting does not rebuild by itself: the queued outline notification catches it.
        tooth.stroke->insertPathPoint(1, Vector2(30.0f, 20.0f));
        QVERIFY(!tooth.fill->needsPathUpdate());
        QCoreApplication::processEvents();
        break;
    case OpenPath:
        // Changing the flag on the path itself goes past the stroke, so markPathChanged has to
        // pass the change on to the fill.
        tooth.stroke->path()->setClosed(false);
        tooth.stroke->markPathChanged();
        break;
    }
    QVERIFY(tooth.fill->needsPathUpdate());
    tooth.fill->Update(nullptr, nullptr);
    const Path &mask = tooth.fill->maskPathAt(0).path;
    // The mask is closed even in the row that opens the outline, since a fill needs an area to
    // cover.
    QVERIFY(mask.isClosed());
    QCOMPARE(mask.pointCount(), SimulationComponent::MaskPathPoints);
    QVERIFY(tooth.maskFollowsOutline());
    // The copy must be renewed together with the mask. In the added-point row both sides are now
    // 10.
    QCOMPARE(tooth.fill->strokePathCopy().pointCount(), tooth.stroke->path()->pointCount());
}

void TestSimulationComponent::parentStrokeModifiedCatchesCountAndClosedChanges_data()
{
    QTest::addColumn<bool>("movePoint");
    QTest::addColumn<bool>("toggleClosed");
    QTest::addColumn<bool>("addPoint");
    QTest::addColumn<bool>("needsUpdate");

    // A changed point count is enough by itself. With the count unchanged, a moved point and a
    // changed closed flag must come together, so each of the first two rows expects no update.
    QTest::newRow("moved point only") << true << false << false << false;
    QTest::newRow("closed flag only") << false << true << false << false;
    QTest::newRow("moved point and closed flag") << true << true << false << true;
    QTest::newRow("added point") << false << false << true << true;
}

void TestSimulationComponent::parentStrokeModifiedCatchesCountAndClosedChanges()
{
    QFETCH(bool, movePoint);
    QFETCH(bool, toggleClosed);
    QFETCH(bool, addPoint);
    QFETCH(bool, needsUpdate);

    ToothFixture tooth(8);
    // Leaves needsPathUpdate false, so the value compared at the end is the work of
    // parentStrokeModified alone.
    tooth.fill->Update(nullptr, nullptr);
    // Edits straight on the path, past the stroke's own notification.
    Path &outline = *tooth.stroke->path();
    if (movePoint)
        outline.setPoint(0, Vector2(40.0f, 40.0f));
    if (toggleClosed)
        outline.setClosed(false);
    if (addPoint)
        outline.append(Vector2(1.0f, 1.0f));
    tooth.fill->parentStrokeModified();
    QCOMPARE(tooth.fill->needsPathUpdate(), needsUpdate);
}

void TestSimulationComponent::twoPointOutlineIsNotResampled()
{
    // The two points are the ends of a diameter, (24, 16) and (8, 16) in the stroke. The mask
    // keeps just these two instead of MaskPathPoints, yet is still closed.
    ToothFixture tooth(2);
    tooth.fill->Update(nullptr, nullptr);
    const Path &mask = tooth.fill->maskPathAt(0).path;
    QCOMPARE(mask.pointCount(), 2);
    QVERIFY(mask.isClosed());
}

void TestSimulationComponent::fillWithoutStrokeSkipsTheRestOfUpdate()
{
    // The sprite's Update would try the image and fall back to 500 x 500.
    auto fill = std::make_shared<SimulationComponent>(7, SimulationtexTextureInfo());
    // Naming the file does not read it, so no warning is expected until the second Update below.
    fill->setTexture(std::make_shared<Texture2D>(QStringLiteral("/nonexistent/tooth.png")));
    // The flag decides how far Update goes. While it is set, Update looks for the stroke, finds
    // none, clears the flag and stops, leaving the width at 0. The second call finds it clear and
    // goes on to the image.
    fill->setNeedsPathUpdate(true);
    fill->Update(nullptr, nullptr);
    QVERIFY(!fill->needsPathUpdate());
    QCOMPARE(fill->width(), 0);
    QCOMPARE(fill->maskPathCount(), 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("tooth.png")));
    fill->Update(nullptr, nullptr);
    QCOMPARE(fill->width(), 500);
}

void TestSimulationComponent::invalidateConnectsOnce()
{
    ToothFixture tooth(8);
    // The effect must exist before invalidate, which connects its change signal to the fill's own.
    tooth.fill->createTextureMixEffect();
    tooth.fill->invalidate();
    tooth.fill->invalidate();
    QSignalSpy forwarded(tooth.fill.get(), &SimulationComponent::effectValuesChanged);
    // The notifying setter is a member of EffectTextureMix, hence the cast. Had both calls to
    // invalidate connected, this one change would be forwarded twice.
    std::static_pointer_cast<EffectTextureMix>(tooth.fill->effect())->setValue2AndNotify(0.3f);
    QCoreApplication::processEvents();
    QCOMPARE(forwarded.count(), 1);
}

void TestSimulationComponent::fourShadesReachUnitsZeroToThree_data()
{
    QTest::addColumn<float>("whitening");
    QTest::addColumn<float>("highlights");
    QTest::addColumn<Color4ub>("expected");

    // With both values at 0 or 1 a single shade is shown unblended, so colours compare exactly.
    // The unit is whitening + 2 x highlights: 1 and 1 give unit 3, the yellow shade.
    QTest::newRow("unit 0") << 0.0f << 0.0f << Color4ub(255, 0, 0, 255);
    QTest::newRow("unit 1") << 1.0f << 0.0f << Color4ub(0, 255, 0, 255);
    QTest::newRow("unit 2") << 0.0f << 1.0f << Color4ub(0, 0, 255, 255);
    QTest::newRow("unit 3") << 1.0f << 1.0f << Color4ub(255, 255, 0, 255);
}

void TestSimulationComponent::fourShadesReachUnitsZeroToThree()
{
    QFETCH(float, whitening);
    QFETCH(float, highlights);
    QFETCH(Color4ub, expected);

    ToothFixture tooth(8);
    SimulationComponent &fill = *tooth.fill;
    fill.setTexture(shade("NormalShade/NoHighlights"));
    fill.setWhitenedTexture(shade("Whitened/NoHighlights"));
    fill.setHighlightsTexture(shade("NormalShade/Highlights"));
    fill.setWhitenedHighlightsTexture(shade("Whitened/Highlights"));
    // A texture made from pixels knows its size at once, so the fill has its width before any
    // Update.
    QCOMPARE(fill.width(), 8);
    fill.createTextureMixEffect();
    // Brightness 0.25 in the program keeps the colours as they are.
    fill.effect()->setValue2(1.0f);
    EffectTextureMix::setSharedBrightness(0.25f);
    EffectTextureMix::setSharedWhitening(whitening);
    EffectTextureMix::setSharedHighlights(highlights);
    // The image of 8 pixels becomes 32 units wide, 16 either side of the centre set on the next
    // line, which is also the centre of the outline.
    fill.setUniformScale(4.0f);
    fill.setPosition(Vector2(32.0f, 32.0f));
    fill.worldTransform();

    // Update comes first because it builds the mask that confines the drawing.
    fill.Update(nullptr, nullptr);
    fill.prepareResources(nullptr);
    fill.render(nullptr);
    // The outline: radius 8 around (32, 32); the image covers 16..48.
    QCOMPARE(m_gl.pixel(32, 32), expected);
    // This point lies within the image but about 18.4 from the centre (13 in each direction),
    // beyond the radius of 8, so only the mask keeps it black.
    QCOMPARE(m_gl.pixel(19, 19), Color4ub::Black);
}

// A whitened shade whose file cannot be read yet: the mix must not sample the whitened shade an
// earlier fill left bound, and the file is read once it is there.
void TestSimulationComponent::unreadShadeShowsTheNormalShadeAndIsReadLater()
{
    // Both fills sit on the outline of radius 8 around (32, 32).
    const auto draw = [](SimulationComponent &fill) {
        fill.createTextureMixEffect();
        fill.effect()->setValue2(1.0f);
        EffectTextureMix::setSharedBrightness(0.25f);
        // Full whitening without highlights asks for the whitened shade alone, so the pixel tells
        // which texture was really sampled.
        EffectTextureMix::setSharedWhitening(1.0f);
        EffectTextureMix::setSharedHighlights(0.0f);
        fill.setUniformScale(4.0f);
        fill.setPosition(Vector2(32.0f, 32.0f));
        fill.worldTransform();
        fill.Update(nullptr, nullptr);
        fill.prepareResources(nullptr);
        fill.render(nullptr);
    };

    ToothFixture earlier(8);
    earlier.fill->setTexture(shade("NormalShade/NoHighlights"));
    earlier.fill->setWhitenedTexture(shade("Whitened/NoHighlights"));
    draw(*earlier.fill);
    // Green is now what a leftover binding would show. In the fill below, red means the normal
    // shade stood in, and blue means the file was read.
    QCOMPARE(m_gl.pixel(32, 32), Color4ub(0, 255, 0, 255));

    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString whitenedPath = folder.filePath(QStringLiteral("whitened.png"));
    ToothFixture tooth(8);
    SimulationComponent &fill = *tooth.fill;
    fill.setTexture(shade("NormalShade/NoHighlights"));
    // As a material assignment makes it: read at once, and read again at each frame until it
    // reads, with one warning for the file however many frames it takes.
    const QByteArray unread = (QStringLiteral("Cannot read the image ") + whitenedPath).toUtf8();
    // This takes up one message with exactly this text; failOnWarning turns any further one into a
    // failure, so neither draw may warn again.
    QTest::ignoreMessage(QtWarningMsg, unread.constData());
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot read the image")));
    fill.setWhitenedTexture(Texture2D::fromFile(whitenedPath, FilterLinear, WrapClampToEdge));
    draw(fill);
    draw(fill);
    // The unread texture stays assigned with its path, which is what lets a later frame try again.
    QVERIFY(fill.whitenedTexture());
    QCOMPARE(fill.whitenedTexture()->sourcePath(), whitenedPath);
    QCOMPARE(m_gl.pixel(32, 32), Color4ub(255, 0, 0, 255));

    QImage blue(8, 8, QImage::Format_RGBA8888);
    blue.fill(QColor(0, 0, 255));
    QVERIFY(blue.save(whitenedPath));
    draw(fill);
    QCOMPARE(fill.whitenedTexture()->width(), 8);
    QCOMPARE(m_gl.pixel(32, 32), Color4ub(0, 0, 255, 255));
}

void TestSimulationComponent::storeTransformsAndTextureId()
{
    ToothFixture tooth(8);
    const auto texture = shade("NormalShade/NoHighlights");
    tooth.fill->setTexture(texture);
    // The GL name exists only after the upload, and the fill's texture id is that number written
    // as text.
    texture->upload();
    QVERIFY(texture->textureId() != 0);
    const QString id = QString::number(texture->textureId());
    QCOMPARE(tooth.fill->textureId(), id);

    tooth.fill->setScale(Vector2(2.0f, 3.0f));
    tooth.fill->setAnchor(Vector2(4.0f, 5.0f));
    tooth.fill->storeTransforms();
    tooth.fill->setScale(Vector2(6.0f, 7.0f));
    // Stored under the texture id, so a second call with the same texture replaces the first entry
    // instead of adding one. The value lists the scale, then the anchor.
    tooth.fill->storeTransforms();
    QCOMPARE(tooth.fill->storedTransforms().size(), 1);
    QCOMPARE(tooth.fill->storedTransforms().value(id),
             (QList<Vector2>{Vector2(6.0f, 7.0f), Vector2(4.0f, 5.0f)}));
}

void TestSimulationComponent::tiledTextureIdDropsTheDataRoot()
{
    TileTest::CacheFolders folders;
    const QString path = folders.savePhoto(QStringLiteral("p.png"),
                                           TileTest::filledImage(16, 16, qRgb(1, 1, 1)));
    SimulationComponent fill(1, SimulationtexTextureInfo());
    fill.setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::CacheCoordinator(path)));
    // Only the root is cut off, so the slash after it stays at the front.
    QCOMPARE(fill.textureId(), QStringLiteral("/p.png"));

    // A source outside the data root keeps its whole path.
    setDataRootPath(QStringLiteral("/elsewhere"));
    // The id is worked out at each call: the texture is the same as above, and only the root has
    // changed.
    QCOMPARE(fill.textureId(), path);
}

void TestSimulationComponent::emitTextureUpdatedNamesTheStroke()
{
    ToothFixture tooth(8);
    QSignalSpy updated(tooth.fill.get(), &SimulationComponent::simulationComponentTextureUpdated);
    tooth.fill->emitTextureUpdated();
    QCOMPARE(updated.count(), 1);
    // The signal carries the id of the parent stroke, which the fill was given in its constructor,
    // and not the fill's own id.
    QCOMPARE(updated.at(0).at(0).value<ElementId>(), tooth.stroke->elementId());
}

// Creates the application object that the GL tests need. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSimulationComponent)
#include "tst_simulationcomponent.moc"
