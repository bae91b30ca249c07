/*
 * Exercises a page controller's photo switching and layer setup, checking the scene, the undo
 * history, the signals, the analytics queue and the drawn pixels. One signed-in cloud, case,
 * window and canvas serve the whole run. Before each test row a new controller receives a newly
 * built scene with the frontal and the retracted photo; afterwards a running setup is aborted and
 * the scene is detached. The tests read the scene through the canvas's active render panel, so
 * their lookups work only between those two steps. Signal journals and snapshots are taken just
 * before the action they measure.
 */
#include "../../support/LogRecorder.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"
#include "ViewControllerFixture.h"

#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/GMViewControllerBase.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include "render/LibraryGlobals.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/ManipButton.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"
#include "tools/SelectTransformTool.h"
#include "tools/ToolManager.h"
#include "tools/TransformManip.h"
#include "tools/UndoStack.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace LibVellum;
using documentcontrollertest::SignedInCloud;
using namespace viewcontrollertest;

namespace {

// Two pixels a point: a 2000-unit photo fills the canvas's width at zoom 1.
constexpr QSize WindowSize(1000, 700);

// The case's photos: one colour each, the upper half lighter. The frontal and the occlusal
// photo have one size, so that one lies where the other was.
struct CasePhoto
{
    // Kept as a plain int because the controller takes tags as ints, -1 meaning no photo; it is
    // cast to RequiredImageType only to ask the case for the photo's path.
    int tag;
    QSize size;
    QColor color;
};
// Photos are centred on their layer's origin with y growing downwards, so this one spans x from
// -1000 to 1000 and y from -650 to 650. The probe points and corner positions in the tests are
// worked out from these numbers.
const CasePhoto Frontal{RequiredFrontal, QSize(2000, 1300), QColor(150, 100, 80)};
const CasePhoto Retracted{RequiredRetracted, QSize(300, 200), QColor(40, 60, 160)};
const CasePhoto Occlusal{RequiredOcclusal, QSize(2000, 1300), QColor(60, 150, 70)};
const CasePhoto TwelveOClock{Required12OClock, QSize(400, 300), QColor(200, 180, 60)};
const CasePhoto UserPhoto{UserPhotoBase, QSize(800, 600), QColor(140, 70, 160)};

// The frontal reference's alpha while another photo is placed, and its gap above that photo.
constexpr int ReferenceAlpha = 77;
// In scene units. With a photo 1300 high the reference moves up by 650 + 40 = 690, which puts its
// bottom edge at y = -40.
constexpr float ReferenceGap = 40.0f;

const QColor OpaqueWhite(255, 255, 255, 255);
const QColor Transparent(0, 0, 0, 0);

// Lets the tests compare the library's colours with QColor constants through QCOMPARE, alpha
// included. The alpha matters because photos and masks are hidden here by a transparent colour,
// not just by switching them off.
QColor colorOf(const Color4ub &color)
{
    return QColor(color.r, color.g, color.b, color.a);
}

// A page whose answer to whether a new photo is placed right away is the test's.
class SetupPageController : public GMViewControllerBase
{
public:
    // Read by the controller when a switch shows a photo. Calling startContentLayerSetup directly
    // starts a setup even while this is false, which is how most tests here begin one.
    bool allowsContentLayerSetup() const override { return allowsSetup; }

    bool allowsSetup = false;
};

// The transform frame the select tool shows in the content layer, null without one.
std::shared_ptr<TransformManip> transformFrameOf(ContentLayer &layer)
{
    // The manipulators hang in a layer of their own, so the frame is found by type among its
    // children. The first match is returned.
    for (const SceneElement::Pointer &child : layer.manipLayer()->children()) {
        if (auto frame = std::dynamic_pointer_cast<TransformManip>(child))
            return frame;
    }
    return nullptr;
}

// What a colour drawn with alpha over another gives.
QColor blended(const QColor &over, int alpha, const QColor &under)
{
    // Integer arithmetic, rounded down per channel. For example, red 150 at alpha 77 over red 78
    // gives (150 * 77 + 78 * 178) / 255 = 99. The result is opaque whatever alpha the two inputs
    // have.
    const auto channel = [alpha](int top, int bottom) { return (top * alpha + bottom * (255 - alpha)) / 255; };
    return QColor(channel(over.red(), under.red()), channel(over.green(), under.green()),
                  channel(over.blue(), under.blue()));
}

} // namespace

// Switching the photo a page shows and placing a newly shown photo over the frontal one, on a
// canvas in a real window, with a signed-in user's case made of generated photos.
class TestContentLayerSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init and cleanup around each row of a data-driven test, not just around each
    // function, so no row sees layers or undo steps left by the one before.
    void init();
    void cleanup();

    void isPhotoSet_data();
    void isPhotoSet();
    void retractedPhotoSharesTheFrontalLayer();
    void newPhotoLayerIsOneUndoStep();
    void noPhotoHidesTheFrontalLayer();
    void refusedSwitches_data();
    void refusedSwitches();
    void switchStartsSetup_data();
    void switchStartsSetup();
    void setupOnOcclusalPhoto();
    void endOfSetup_data();
    void endOfSetup();
    void setupOnUserPhoto_data();
    void setupOnUserPhoto();
    void userSeesSwitchAndSetup();

private:
    GMCaseDocumentController *documents() const { return m_cloud.application()->documentController(); }
    // Valid only between init and cleanup, since cleanup sets the panel's scene to null. The same
    // holds for frontal(), which would then call through a null pointer.
    std::shared_ptr<Scene> scene() const { return m_canvas->drawContext()->activeRenderPanel()->scene(); }
    std::shared_ptr<ContentLayer> frontal() const { return scene()->findContentLayerByTag(RequiredFrontal); }
    SelectTransformTool *selectTool() const;
    // A click on the canvas's lower left corner, where no photo lies while a setup runs.
    void clickBesideThePhotos();
    // Shows the photo of the tag with the page's setup refused; false when the switch failed.
    bool switchTo(int tag);
    // The analytics events that came after the queue held before.
    QList<const QMixpanelEvent *> eventsSince(const QSet<QMixpanelEvent *> &before) const;
    // A settled frame of the canvas, saved in the temporary folder under name.
    QImage savedFrame(const QString &name) const;
    // A frame whose pixels at points equal those of the frame before, saved the same way; for
    // frames that never settle whole.
    QImage settledAt(const QList<QPoint> &points, const QString &name) const;
    static QImage saved(const QImage &frame, const QString &name);

    // Declared before the cloud that opens in it, so it is destroyed after it: members go in
    // reverse order of declaration.
    QTemporaryDir m_root;
    SignedInCloud m_cloud;
    CanvasWindow m_window;
    // The window hands out the canvas, but cleanupTestCase deletes it. The QPointer turns null at
    // that moment instead of dangling.
    QPointer<VellumItem> m_canvas;
    // Must stay declared before m_analytics, which is given a pointer to it, so that it outlives
    // the client if the test ends before cleanupTestCase resets it.
    QNetworkAccessManager m_network;
    std::unique_ptr<QMixpanel> m_analytics;
    // Made anew by init and dropped by cleanup, so that neither the page's answer nor a
    // half-finished setup carries over to the next row.
    std::unique_ptr<SetupPageController> m_controller;
};

// The order matters: the cloud must be open before the document controller can be asked for, and
// the case's photo files must exist before init builds a scene from their paths. A failed QVERIFY
// here makes Qt Test skip the test functions.
void TestContentLayerSetup::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_cloud.open(m_root.path()));
    const QString gallery = CaseGalleryModel::rootPath();
    QVERIFY(QDir().mkpath(gallery));
    // Named before the window is created, so that the library's folders are already settled when
    // rendering starts.
    setDataRootPath(gallery);
    setCachePath(gallery + QStringLiteral("/cache"));

    m_analytics = std::make_unique<QMixpanel>(&m_network, nullptr);
    m_analytics->token = QStringLiteral("analytics-token");
    m_analytics->distinctId = QStringLiteral("device-1");
    // The setup tests read their events straight from this client's queue, so it has to be
    // installed before any setup starts. It is a raw pointer; cleanupTestCase takes it back before
    // the client is freed.
    setAnalyticsClient(m_analytics.get());

    documents()->setSessionActive(true);
    documents()->completeInit();
    // The spy is connected before the case is requested, so the signal is counted whether it comes
    // during newCase or later from the event loop.
    QSignalSpy opened(documents(), &GMCaseDocumentController::caseOpenedSuccessfully);
    documents()->newCase();
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
    const std::shared_ptr<GMCaseFile> caseFile = documents()->activeCaseFile();
    QVERIFY(caseFile);
    // Writing a file to the case's own path is what makes a photo count as set. Tags left out of
    // this list, such as OptionalLeftProfile and UserPhotoBase + 1, serve as the empty ones in
    // isPhotoSet.
    for (const CasePhoto &photo : {Frontal, Retracted, Occlusal, TwelveOClock, UserPhoto}) {
        const QString path = caseFile->localCasePhotoPath(RequiredImageType(photo.tag));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY2(CaseScenePhotos::writePhoto(path, photo.size, photo.color), qPrintable(path));
    }

    QVERIFY2(m_window.create(WindowSize), m_window.error());
    m_canvas = m_window.addCanvas(WindowSize);
    QVERIFY2(m_canvas, m_window.error());
    QVERIFY(CaseScenePhotos::registerHandleImages());
    // The transform frame's corner and rotation handles, as the application registers them.
    QVERIFY(registerImageTextures({{109, QStringLiteral(":/Manip/rotateHandle.png")},
                                   {112, QStringLiteral(":/Manip/scale_cp.png")}}));
}

// Undoes the start in dependency order: the canvas goes before the window that shows it, the
// analytics client is unregistered before it is freed, and the case is closed and pending work is
// settled before the cloud closes.
void TestContentLayerSetup::cleanupTestCase()
{
    delete m_canvas;
    QVERIFY(m_window.destroy());
    setAnalyticsClient(nullptr);
    m_analytics.reset();
    documents()->closeActiveCase();
    QVERIFY(SignedInCloud::settle());
    m_cloud.close();
}

void TestContentLayerSetup::init()
{
    m_controller = std::make_unique<SetupPageController>();
    m_controller->setAppController(QVariant::fromValue(m_cloud.application()));
    m_controller->setRenderItem(QVariant::fromValue(m_canvas.data()));
    const std::shared_ptr<GMCaseFile> caseFile = documents()->activeCaseFile();
    const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
    // Only the frontal and the retracted photo are in the scene at first. A switch to the
    // occlusal, twelve o'clock or user photo therefore has to make a new layer in each test, while
    // the retracted one already has its sprite.
    SynchronizingScene bound{builder.buildDesignScene(caseFile->localCasePhotoPath(RequiredFrontal),
                                                      caseFile->localCasePhotoPath(RequiredRetracted), true)};
    m_controller->initViewWithScene(bound);

    // The frontal layer's lip mask and mouth shadow, as a page that masked the lips has them.
    const std::shared_ptr<MaskLayer> mask = frontal()->maskLayer();
    addLipMaskParts(*mask);
    mask->maskSprite()->setColor(Color4ub::White);
    // Gives the tests a visible starting state: a white mask and an active shadow can be seen to
    // go away on a switch and to come back on undo or abort.
    mask->mouthShadow()->setActive(true, false);
}

void TestContentLayerSetup::cleanup()
{
    // As the design page does when it goes away during a setup.
    if (m_controller->isLayerSetupActive())
        m_controller->abortContentLayerSetup();
    // The controller goes while its scene is still in the panel; only then is the panel emptied.
    // The frame drawn last runs the canvas once without a scene before the next init binds a new
    // one.
    m_controller.reset();
    m_canvas->drawContext()->activeRenderPanel()->setScene(nullptr);
    m_window.frame();
}

// Null when another tool is active, because the cast fails; callers check the result before using
// it. The pointer is borrowed from the tool manager.
SelectTransformTool *TestContentLayerSetup::selectTool() const
{
    return qobject_cast<SelectTransformTool *>(m_canvas->toolManager()->activeTool().get());
}

// Press and release fall on the same point, (5, 695) in the 1000 by 700 window, so they make a
// click and not a drag. Their effect can be checked only after the frame below has run.
void TestContentLayerSetup::clickBesideThePhotos()
{
    const QPointF corner(5, WindowSize.height() - 5);
    m_canvas->onPressed(float(corner.x()), float(corner.y()), Qt::LeftButton);
    m_canvas->onReleased(float(corner.x()), float(corner.y()), Qt::LeftButton);
    // The canvas hands its input to the tools in its frame pass.
    m_window.frame();
}

// Leaves allowsSetup false behind, so a test that wants a later switch to start a setup must set
// it again. The success test reads the tag back, because setActivePhotoTag reports a refusal only
// by changing nothing. A tag of -1 works too and shows no photo.
bool TestContentLayerSetup::switchTo(int tag)
{
    m_controller->allowsSetup = false;
    m_controller->setActivePhotoTag(tag);
    return m_controller->activePhotoTag() == tag && !m_controller->isLayerSetupActive();
}

// Compares by pointer with a copy of the queue taken earlier, so events queued before the action
// do not count. The queue is a set and gives no order; callers first check that exactly one event
// was added before they look at it.
QList<const QMixpanelEvent *> TestContentLayerSetup::eventsSince(const QSet<QMixpanelEvent *> &before) const
{
    QList<const QMixpanelEvent *> added;
    for (QMixpanelEvent *event : m_analytics->eventQueue()) {
        if (!before.contains(event))
            added.append(event);
    }
    return added;
}

QImage TestContentLayerSetup::savedFrame(const QString &name) const
{
    return saved(m_window.settledFrame(), name);
}

// Draws up to 300 frames and stops at the first two in a row that agree at the given points,
// whatever moves elsewhere. Returns a null image if no pair agrees, which callers must check. The
// points have to lie inside the frame.
QImage TestContentLayerSetup::settledAt(const QList<QPoint> &points, const QString &name) const
{
    const auto at = [&points](const QImage &image) {
        QList<QRgb> colors;
        for (const QPoint &point : points)
            colors.append(image.pixel(point));
        return colors;
    };
    QImage previous = m_window.frame();
    for (int i = 0; i < 300; ++i) {
        // Lets queued events, such as finished loads and timers, take effect between two frames;
        // without it the loop could compare frames of a scene that had no chance to change.
        QCoreApplication::processEvents();
        QImage next = m_window.frame();
        if (at(next) == at(previous))
            return saved(next, name);
        previous = std::move(next);
    }
    return {};
}

// File names are fixed, so each run overwrites the pictures of the last. A null frame or a failed
// write is passed over without a message and the frame is returned unchanged: the pictures are an
// aid, not part of the checks.
QImage TestContentLayerSetup::saved(const QImage &frame, const QString &name)
{
    const QString path = QDir::temp().filePath(QStringLiteral("tst_contentlayersetup-%1.png").arg(name));
    if (!frame.isNull() && frame.save(path))
        qInfo().noquote() << "Saved" << path;
    return frame;
}

void TestContentLayerSetup::isPhotoSet_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("set");

    QTest::newRow("frontal") << int(RequiredFrontal) << true;
    QTest::newRow("retracted") << int(RequiredRetracted) << true;
    QTest::newRow("occlusal") << int(RequiredOcclusal) << true;
    // No file was written for this tag, so the expected answer is false. The last row goes one
    // past the stored user photo to show that its neighbour does not count as set.
    QTest::newRow("empty left profile") << int(OptionalLeftProfile) << false;
    QTest::newRow("user photo") << int(UserPhotoBase) << true;
    QTest::newRow("next user photo, empty") << int(UserPhotoBase) + 1 << false;
}

void TestContentLayerSetup::isPhotoSet()
{
    QFETCH(int, tag);
    QFETCH(bool, set);

    QCOMPARE(m_controller->isPhotoSet(tag), set);
    // The answer comes from the case, not from the canvas.
    SetupPageController withoutCanvas;
    withoutCanvas.setAppController(QVariant::fromValue(m_cloud.application()));
    QCOMPARE(withoutCanvas.isPhotoSet(tag), set);
}

void TestContentLayerSetup::retractedPhotoSharesTheFrontalLayer()
{
    const int layers = scene()->contentLayerCount();
    const std::shared_ptr<ContentLayer> layer = frontal();
    const std::shared_ptr<Sprite> retracted = layer->secondaryPhoto();
    // Switched off beforehand, so that the check after the switch passes only if the switch itself
    // turns the sprite on. Otherwise a sprite that was active from the start would hide an
    // omission.
    retracted->setActive(false, false);

    QVERIFY(switchTo(RequiredRetracted));
    QCOMPARE(scene()->contentLayerCount(), layers);
    QCOMPARE(scene()->activeContentLayer(), layer);
    QCOMPARE(colorOf(retracted->color()), OpaqueWhite);
    QVERIFY(retracted->isActive());
    QCOMPARE(colorOf(layer->primaryPhoto()->color()), Transparent);
    QCOMPARE(colorOf(layer->maskLayer()->maskSprite()->color()), Transparent);
    QVERIFY(!layer->maskLayer()->mouthShadow()->isActive());

    // Back on the frontal photo, its photo, lip mask and mouth shadow show again.
    QVERIFY(switchTo(RequiredFrontal));
    QCOMPARE(colorOf(layer->primaryPhoto()->color()), OpaqueWhite);
    QCOMPARE(colorOf(retracted->color()), Transparent);
    QCOMPARE(colorOf(layer->maskLayer()->maskSprite()->color()), OpaqueWhite);
    QVERIFY(layer->maskLayer()->mouthShadow()->isActive());
}

void TestContentLayerSetup::newPhotoLayerIsOneUndoStep()
{
    UndoStack *history = scene()->undoStack();
    // Adding the layer, making it active and hiding the frontal one must count as a single step:
    // layers and steps each grow by one. Were they separate steps, one undo would leave the scene
    // halfway between two photos.
    const int layers = scene()->contentLayerCount();
    const int steps = history->count();
    const int position = history->index();
    QSignalSpy tagChanged(m_controller.get(), &GMViewControllerBase::activePhotoTagChanged);

    // As QML writes it.
    QVERIFY(m_controller->setProperty("activePhotoTag", int(RequiredOcclusal)));
    QCOMPARE(m_controller->activePhotoTag(), int(RequiredOcclusal));
    QCOMPARE(scene()->contentLayerCount(), layers + 1);
    const std::shared_ptr<ContentLayer> occlusal = scene()->findContentLayerByTag(RequiredOcclusal);
    QVERIFY(occlusal);
    QCOMPARE(scene()->activeContentLayer(), occlusal);
    QVERIFY(occlusal->isActive());
    QVERIFY(!frontal()->isActive());
    QCOMPARE(occlusal->primaryPhoto()->photoTag(), int(RequiredOcclusal));
    QCOMPARE(colorOf(occlusal->primaryPhoto()->color()), OpaqueWhite);
    QVERIFY(occlusal->primaryPhoto()->isActive());
    QCOMPARE(history->count(), steps + 1);
    QCOMPARE(tagChanged.count(), 1);

    m_controller->undo();
    QCOMPARE(m_controller->activePhotoTag(), int(RequiredFrontal));
    QCOMPARE(scene()->activeContentLayer(), frontal());
    QCOMPARE(colorOf(frontal()->primaryPhoto()->color()), OpaqueWhite);
    QVERIFY(frontal()->primaryPhoto()->isActive());
    // Undo moves only the index back; the step stays in the history, which is why redo can follow
    // and the count is still steps + 1 at the end.
    QCOMPARE(history->index(), position);

    // The layer made once is shown again.
    m_controller->redo();
    QCOMPARE(m_controller->activePhotoTag(), int(RequiredOcclusal));
    QCOMPARE(scene()->contentLayerCount(), layers + 1);
    QCOMPARE(scene()->activeContentLayer(), occlusal);
    QCOMPARE(history->count(), steps + 1);
}

void TestContentLayerSetup::noPhotoHidesTheFrontalLayer()
{
    const std::shared_ptr<ContentLayer> layer = frontal();
    // With -1 the frontal layer's sprites are made transparent, and no layer takes its place. The
    // same layer pointer is used after the undo to see the colours return.
    QVERIFY(switchTo(-1));
    QCOMPARE(scene()->activePhotoTag(), -1);
    for (const std::shared_ptr<Sprite> &sprite :
         {layer->primaryPhoto(), layer->secondaryPhoto(), layer->maskLayer()->maskSprite()})
        QCOMPARE(colorOf(sprite->color()), Transparent);
    QVERIFY(!layer->maskLayer()->mouthShadow()->isActive());

    m_controller->undo();
    QCOMPARE(m_controller->activePhotoTag(), int(RequiredFrontal));
    QCOMPARE(colorOf(layer->primaryPhoto()->color()), OpaqueWhite);
    QCOMPARE(colorOf(layer->maskLayer()->maskSprite()->color()), OpaqueWhite);
    QVERIFY(layer->maskLayer()->mouthShadow()->isActive());
}

void TestContentLayerSetup::refusedSwitches_data()
{
    // Names the state set up before the switch: empty for the plain scene, otherwise one of the
    // strings that refusedSwitches compares with. A misspelt name would silently test the plain
    // scene.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("tag");
    QTest::addColumn<uint>("panel");
    QTest::addColumn<bool>("warned");

    QTest::newRow("the photo shown") << "" << int(RequiredFrontal) << 0u << false;
    // The occlusal photo is shown in this row, so asking for the frontal one is a real change. It
    // can be refused only because of the running setup, not because the photo is already up.
    QTest::newRow("during a setup") << "setup" << int(RequiredFrontal) << 0u << false;
    QTest::newRow("without an application controller") << "noApplication" << int(RequiredOcclusal) << 0u
                                                        << false;
    // The one refusal that leaves a log line: panel 3 has no scene to switch.
    QTest::newRow("a panel that does not exist") << "" << int(RequiredOcclusal) << 3u << true;
}

void TestContentLayerSetup::refusedSwitches()
{
    QFETCH(QString, situation);
    QFETCH(int, tag);
    QFETCH(uint, panel);
    QFETCH(bool, warned);

    if (situation == QLatin1String("setup")) {
        QVERIFY(switchTo(RequiredOcclusal));
        m_controller->startContentLayerSetup();
        QVERIFY(m_controller->isLayerSetupActive());
    } else if (situation == QLatin1String("noApplication")) {
        // Harmless for later rows, since init builds a new controller with the application set
        // again.
        m_controller->setAppController(QVariant());
    }
    // Taken after the situation is prepared, because the setup row has by then added a layer, an
    // undo step and signals of its own. The journal and the log recorder start here for the same
    // reason.
    const int shownTag = scene()->activePhotoTag();
    const std::shared_ptr<ContentLayer> shown = scene()->activeContentLayer();
    const int layers = scene()->contentLayerCount();
    const int steps = scene()->undoStack()->count();
    SignalJournal journal(m_controller.get());
    LogRecorder log;

    m_controller->setActivePhotoTag(tag, panel);
    QCOMPARE(journal.names, QStringList());
    QCOMPARE(scene()->undoStack()->count(), steps);
    QCOMPARE(scene()->activePhotoTag(), shownTag);
    QCOMPARE(scene()->activeContentLayer(), shown);
    QCOMPARE(scene()->contentLayerCount(), layers);
    QCOMPARE(log.linesStartingWith(QStringLiteral("No scene in render panel")).size(), warned ? 1 : 0);
}

// A switch starts a setup only if the page allows it and the photo is of a kind that is placed
// over the frontal one. The user photo and the retracted photo start none even when allowed,
// though a setup can still be started on a user photo by a direct call.
void TestContentLayerSetup::switchStartsSetup_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("started");

    QTest::newRow("occlusal") << int(RequiredOcclusal) << true << true;
    QTest::newRow("occlusal, refused by the page") << int(RequiredOcclusal) << false << false;
    QTest::newRow("twelve o'clock") << int(Required12OClock) << true << true;
    QTest::newRow("twelve o'clock, refused by the page") << int(Required12OClock) << false << false;
    QTest::newRow("user photo") << int(UserPhotoBase) << true << false;
    QTest::newRow("retracted") << int(RequiredRetracted) << true << false;
}

void TestContentLayerSetup::switchStartsSetup()
{
    QFETCH(int, tag);
    QFETCH(bool, allowed);
    QFETCH(bool, started);

    m_controller->allowsSetup = allowed;
    SignalJournal journal(m_controller.get());
    m_controller->setActivePhotoTag(tag);
    QCOMPARE(m_controller->activePhotoTag(), tag);
    QCOMPARE(m_controller->isLayerSetupActive(), started);
    // Counts the signal as well as the state, so that a setup announced twice, or entered without
    // being announced, fails.
    QCOMPARE(journal.only({"contentLayerSetupStarted"}).size(), started ? 1 : 0);
    // The setup places the new photo, which the switch made active.
    if (started) {
        QCOMPARE(scene()->activeContentLayer()->primaryPhoto()->photoTag(), tag);
        QCOMPARE(scene()->selection(), SceneElement::List{scene()->activeContentLayer()->primaryPhoto()});
    }
    // A second visit makes no new layer and starts nothing.
    if (started)
        m_controller->acceptContentLayerSetup();
    QVERIFY(switchTo(RequiredFrontal));
    journal.names.clear();
    // switchTo has just set this to false. Without restoring it, the second visit would start
    // nothing merely because the page refused, and the check would prove nothing.
    m_controller->allowsSetup = allowed;
    m_controller->setActivePhotoTag(tag);
    QVERIFY(!m_controller->isLayerSetupActive());
    QCOMPARE(journal.only({"contentLayerSetupStarted"}), QStringList());
}

void TestContentLayerSetup::setupOnOcclusalPhoto()
{
    const std::shared_ptr<ContentLayer> reference = frontal();
    // A tooth: its outline with its fill.
    auto tooth = std::make_shared<Stroke>();
    // A closed rectangle 10 wide and 8 high around (0, 300), from (-5, 296) to (5, 304). It exists
    // only to have an outline and a fill whose alpha can be read; it goes into the first design
    // layer, which the setup hides.
    for (const Vector2 &corner : {Vector2(-5, -4), Vector2(5, -4), Vector2(5, 4), Vector2(-5, 4)})
        tooth->path()->append(Vector2(0, 300) + corner);
    tooth->path()->setClosed(true);
    tooth->setUserTag(QStringLiteral("11"));
    reference->designLayers().constFirst()->addChild(tooth);
    auto fill = std::make_shared<SimulationComponent>(tooth->elementId(), SimulationtexTextureInfo());
    tooth->addChild(fill);
    QVERIFY(switchTo(RequiredOcclusal));
    const std::shared_ptr<ContentLayer> occlusal = scene()->activeContentLayer();
    const std::shared_ptr<Sprite> photo = occlusal->primaryPhoto();
    const std::shared_ptr<RenderPanel> panel = m_canvas->drawContext()->activeRenderPanel();
    // Moves the view away from the fitted zoom first, so that the zoom checked at the end must
    // have been chosen by the setup and cannot be a leftover.
    m_canvas->zoomAbsolute(3.0f, false);
    const QSet<QMixpanelEvent *> eventsBefore = m_analytics->eventQueue();
    SignalJournal journal(m_controller.get());

    m_controller->startContentLayerSetup();
    QVERIFY(m_controller->isLayerSetupActive());

    // The frontal layer is the faded reference, its bottom edge just above the photo's centre.
    const float halfHeight = Frontal.size.height() / 2.0f;
    QCOMPARE(reference->position().x, 0.0f);
    // Half of 1300 is 650, and with the gap of 40 the layer lies at -690. Its photo then spans y
    // from -1340 to -40, above the occlusal photo's centre at 0.
    QCOMPARE(reference->position().y, -(halfHeight + ReferenceGap));
    QVERIFY(reference->isActive());
    QCOMPARE(colorOf(reference->primaryPhoto()->color()), QColor(255, 255, 255, ReferenceAlpha));
    QCOMPARE(colorOf(reference->secondaryPhoto()->color()), Transparent);
    QCOMPARE(colorOf(reference->maskLayer()->maskSprite()->color()), QColor(255, 255, 255, ReferenceAlpha));
    // The layer itself is active during the setup, so each of these parts has to be off on its own
    // account. The class name in the message tells which one was not.
    for (const SceneElement::Pointer &hidden :
         QList<SceneElement::Pointer>{reference->designLayers().constFirst(), reference->guidesLayer(),
                                      reference->measuresLayer(), reference->maskLayer(),
                                      reference->maskLayer()->mouthShadow()})
        QVERIFY2(!hidden->isActive(), hidden->metaObject()->className());
    // The tooth outline and its fill fade with the photo.
    QCOMPARE(tooth->brushColor().a, quint8(ReferenceAlpha));
    QCOMPARE(fill->color().a, quint8(ReferenceAlpha));

    // Drawn last, with the occlusal layer still the one being edited.
    QCOMPARE(scene()->contentLayerAt(scene()->contentLayerCount() - 1), reference);
    QCOMPARE(scene()->activeContentLayer(), occlusal);
    QCOMPARE(m_controller->activePhotoTag(), int(RequiredOcclusal));

    // The photo is in the select tool's frame, which has its accept button.
    QCOMPARE(m_canvas->toolManager()->activeToolIndex(), 0);
    QVERIFY(selectTool());
    QCOMPARE(scene()->selection(), SceneElement::List{photo});
    QVERIFY(photo->isSelectable());
    const std::shared_ptr<TransformManip> frame = transformFrameOf(*occlusal);
    QVERIFY(frame);
    QCOMPARE(frame->targets(), SceneElement::List{photo});
    // The frame lays out its handles and button when it is drawn.
    m_window.frame();
    QVERIFY(frame->acceptButton());
    QVERIFY(frame->acceptButton()->isActive());
    // The zoom the set-up chose, read before the clicks below: a press stops the view's easing
    // where it is.
    const float setupZoom = panel->view().targetZoom();
    // Clicks beside the photo do not let go of it while it is being placed.
    clickBesideThePhotos();
    QCOMPARE(scene()->selection(), SceneElement::List{photo});

    // Both the names and their order are fixed: the start is announced before the property change.
    // Other signals may come in between, as the journal is filtered to these two.
    QCOMPARE(journal.only({"contentLayerSetupStarted", "isLayerSetupActiveChanged"}),
             QStringList({"contentLayerSetupStarted", "isLayerSetupActiveChanged"}));
    const QList<const QMixpanelEvent *> events = eventsSince(eventsBefore);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.constFirst()->event(), QStringLiteral("Content Layer Setup"));
    QCOMPARE(events.constFirst()->properties().value(QStringLiteral("PhotoTag")), QVariant(int(RequiredOcclusal)));

    // Without a face to centre on, the canvas's own fit, zoomed out to leave room for the frame.
    m_canvas->zoomFitToView();
    // A larger value shows more of the scene. Were the fit 1.0, the setup would use 1.4: the
    // canvas would span 2800 units and leave 400 free on each side of a photo 2000 wide. QCOMPARE
    // compares floats with a small tolerance.
    QCOMPARE(setupZoom, panel->view().targetZoom() * 1.4f);
}

void TestContentLayerSetup::endOfSetup_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QColor>("maskBefore");
    QTest::addColumn<bool>("frontalActive");
    QTest::addColumn<QColor>("photoAfter");
    QTest::addColumn<QColor>("maskAfter");
    QTest::addColumn<bool>("masked");

    // One step below opaque in alpha only. It pins down that accepting restores the lip mask only
    // if it was exactly opaque white before; anything else, even 254, comes back transparent.
    const QColor almostWhite(255, 255, 255, 254);
    QTest::newRow("accept") << "accept" << OpaqueWhite << false << Transparent << OpaqueWhite << false;
    QTest::newRow("accept, lip mask not quite white")
        << "accept" << almostWhite << false << Transparent << Transparent << false;
    QTest::newRow("accept, lip mask hidden") << "accept" << Transparent << false << Transparent << Transparent
                                             << false;
    QTest::newRow("accept button") << "button" << OpaqueWhite << false << Transparent << OpaqueWhite << false;
    // Aborting does not return to the state before the setup: the frontal layer is active again,
    // and its photo and lip mask are opaque white even if the mask was hidden. Accepting leaves
    // the frontal layer inactive and its photo transparent.
    QTest::newRow("abort") << "abort" << OpaqueWhite << true << OpaqueWhite << OpaqueWhite << true;
    QTest::newRow("abort, lip mask hidden") << "abort" << Transparent << true << OpaqueWhite << OpaqueWhite
                                            << true;
}

void TestContentLayerSetup::endOfSetup()
{
    QFETCH(QString, ending);
    QFETCH(QColor, maskBefore);
    QFETCH(bool, frontalActive);
    QFETCH(QColor, photoAfter);
    QFETCH(QColor, maskAfter);
    QFETCH(bool, masked);

    const std::shared_ptr<ContentLayer> reference = frontal();
    // Hidden by the user before the setup.
    reference->measuresLayer()->setActive(false, false);
    QVERIFY(switchTo(RequiredOcclusal));
    const std::shared_ptr<ContentLayer> occlusal = scene()->activeContentLayer();
    outlineMouth(*occlusal->maskLayer());
    const std::shared_ptr<Sprite> maskSprite = reference->maskLayer()->maskSprite();
    maskSprite->setColor(Color4ub(quint8(maskBefore.red()), quint8(maskBefore.green()), quint8(maskBefore.blue()),
                                  quint8(maskBefore.alpha())));
    m_controller->startContentLayerSetup();
    SelectTransformTool *tool = selectTool();
    QVERIFY(tool);
    // Tool and frame are fetched while the setup runs, because ending it clears the selection they
    // belong to. The shared pointer keeps the frame alive for the button ending.
    const std::shared_ptr<TransformManip> frame = transformFrameOf(*occlusal);
    QVERIFY(frame);
    m_window.frame();
    QVERIFY(frame->acceptButton());
    // False while the setup runs, so that a true value after an abort must come from the abort
    // itself.
    QVERIFY(!m_controller->mouthContentMasked());
    SignalJournal journal(m_controller.get());

    if (ending == QLatin1String("accept"))
        m_controller->acceptContentLayerSetup();
    else if (ending == QLatin1String("button"))
        Q_EMIT frame->acceptButton()->pressed();
    else
        m_controller->abortContentLayerSetup();

    QVERIFY(!m_controller->isLayerSetupActive());
    QCOMPARE(journal.only({"contentLayerSetupFinished", "isLayerSetupActiveChanged"}),
             QStringList({"contentLayerSetupFinished", "isLayerSetupActiveChanged"}));
    QCOMPARE(reference->isActive(), frontalActive);
    QCOMPARE(colorOf(reference->primaryPhoto()->color()), photoAfter);
    QCOMPARE(colorOf(reference->secondaryPhoto()->color()), Transparent);
    QCOMPARE(colorOf(maskSprite->color()), maskAfter);
    QCOMPARE(reference->position().x, 0.0f);
    QCOMPARE(reference->position().y, 0.0f);
    QCOMPARE(scene()->contentLayerAt(0), reference);
    // The occlusal layer stays the active one after either ending; an abort brings the frontal
    // layer back into view without making it the edited layer again.
    QCOMPARE(scene()->activeContentLayer(), occlusal);
    // The measures were off before the setup, the guides, design layer and mask layer were on. The
    // end must put each part back to what it was: switching everything on would fail here, leaving
    // everything off would fail below.
    QVERIFY(!reference->measuresLayer()->isActive());
    QVERIFY(reference->guidesLayer()->isActive());
    QVERIFY(reference->designLayers().constFirst()->isActive());
    QVERIFY(reference->maskLayer()->isActive());
    QCOMPARE(m_controller->mouthContentMasked(), masked);
    QVERIFY(scene()->selection().isEmpty());
    QVERIFY(!occlusal->primaryPhoto()->isSelectable());

    // The tool no longer ends a setup, and a click beside a selection lets go of it again.
    journal.names.clear();
    Q_EMIT tool->transformAccepted();
    QCOMPARE(journal.names, QStringList());
    // Selected by hand, since the end of the setup emptied the selection and the click needs
    // something to let go of.
    scene()->select({occlusal->primaryPhoto()});
    clickBesideThePhotos();
    QVERIFY(scene()->selection().isEmpty());
}

void TestContentLayerSetup::setupOnUserPhoto_data()
{
    QTest::addColumn<bool>("accepted");

    QTest::newRow("accept") << true;
    QTest::newRow("abort") << false;
}

void TestContentLayerSetup::setupOnUserPhoto()
{
    QFETCH(bool, accepted);

    const std::shared_ptr<ContentLayer> reference = frontal();
    // Hidden parts that a restore of the frontal layer would show.
    reference->measuresLayer()->setActive(false, false);
    reference->maskLayer()->setActive(false, false);
    QVERIFY(switchTo(UserPhotoBase));
    const std::shared_ptr<ContentLayer> user = scene()->activeContentLayer();
    // Unlike a setup on the occlusal photo, which turns the frontal layer on as a reference, one
    // on a user photo leaves it off from start to end.
    QVERIFY(!reference->isActive());
    // Six flags in a fixed order: the layer first, then its five parts. Comparing whole lists
    // shows that neither the start nor the end of the setup touches any of them, including the two
    // switched off above.
    const auto frontalState = [&reference] {
        QList<bool> active{reference->isActive()};
        for (const SceneElement::Pointer &part :
             QList<SceneElement::Pointer>{reference->designLayers().constFirst(), reference->guidesLayer(),
                                          reference->measuresLayer(), reference->maskLayer(),
                                          reference->maskLayer()->mouthShadow()})
            active.append(part->isActive());
        return active;
    };
    const QList<bool> before = frontalState();
    const QSet<QMixpanelEvent *> eventsBefore = m_analytics->eventQueue();
    SignalJournal journal(m_controller.get());

    m_controller->startContentLayerSetup();
    QVERIFY(m_controller->isLayerSetupActive());
    // The reference is neither moved up nor drawn last here: it keeps its place at the origin and
    // at index 0.
    QCOMPARE(reference->position().y, 0.0f);
    QCOMPARE(scene()->contentLayerAt(0), reference);
    QCOMPARE(frontalState(), before);
    // The fading is applied to the photo's colour even though its layer is inactive. That is why
    // the end of the setup must set the alpha back to 255, or the photo would look faded when next
    // shown.
    QCOMPARE(reference->primaryPhoto()->color().a, quint8(ReferenceAlpha));
    QCOMPARE(scene()->selection(), SceneElement::List{user->primaryPhoto()});
    QVERIFY(transformFrameOf(*user));
    QCOMPARE(journal.only({"contentLayerSetupStarted", "isLayerSetupActiveChanged"}),
             QStringList({"contentLayerSetupStarted", "isLayerSetupActiveChanged"}));
    const QList<const QMixpanelEvent *> events = eventsSince(eventsBefore);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.constFirst()->properties().value(QStringLiteral("PhotoTag")), QVariant(int(UserPhotoBase)));

    journal.names.clear();
    if (accepted)
        m_controller->acceptContentLayerSetup();
    else
        m_controller->abortContentLayerSetup();
    QVERIFY(!m_controller->isLayerSetupActive());
    QCOMPARE(frontalState(), before);
    QCOMPARE(scene()->contentLayerAt(0), reference);
    QCOMPARE(reference->primaryPhoto()->color().a, quint8(255));
    QVERIFY(scene()->selection().isEmpty());
    QVERIFY(!user->primaryPhoto()->isSelectable());
    QCOMPARE(journal.only({"contentLayerSetupFinished", "isLayerSetupActiveChanged"}),
             QStringList({"contentLayerSetupFinished", "isLayerSetupActiveChanged"}));
}

void TestContentLayerSetup::userSeesSwitchAndSetup()
{
    const std::shared_ptr<ContentLayer> reference = frontal();
    // Photos are drawn from tiles that load in the background. Without waiting, the frame could
    // settle with parts of the photo not yet there.
    for (const std::shared_ptr<Sprite> &photo : {reference->primaryPhoto(), reference->secondaryPhoto()})
        photo->tiledTexture()->coordinator()->waitForTiles();
    m_controller->zoomFitToView();
    // One point in each half of the photo, well away from the midline at x = 0. The item positions
    // hold only for this zoom; they serve the frames after the switch and the undo, and new ones
    // are mapped once the setup has changed the view.
    const QPoint lower = m_canvas->mapSceneToItem(QPointF(700, 300)).toPoint();
    const QPoint upper = m_canvas->mapSceneToItem(QPointF(700, -200)).toPoint();

    const QImage bound = savedFrame(QStringLiteral("frontal"));
    QVERIFY(!bound.isNull());
    QVERIFY2(near(bound.pixelColor(lower), Frontal.color), qPrintable(bound.pixelColor(lower).name()));
    // The upper half is painted 30 per cent lighter, here about (195, 130, 104) against (150, 100,
    // 80) below. Checking both halves also shows that the picture is not upside down.
    QVERIFY2(near(bound.pixelColor(upper), Frontal.color.lighter(130)), qPrintable(bound.pixelColor(upper).name()));
    // The midline of the guides runs down the middle of the photo.
    const QPoint onMidline = m_canvas->mapSceneToItem(QPointF(0, 400)).toPoint();
    // The line is only a pixel or two wide and may fall beside the rounded position, so five
    // pixels across are searched for one that differs from the plain photo colour.
    bool midline = false;
    for (int dx = -2; dx <= 2; ++dx)
        midline = midline || !near(bound.pixelColor(onMidline + QPoint(dx, 0)), Frontal.color);
    QVERIFY(midline);

    QVERIFY(switchTo(RequiredOcclusal));
    const std::shared_ptr<ContentLayer> occlusal = scene()->activeContentLayer();
    // This layer's texture came into being with the switch, so the earlier wait did not cover its
    // tiles.
    occlusal->primaryPhoto()->tiledTexture()->coordinator()->waitForTiles();
    const QImage switched = savedFrame(QStringLiteral("occlusal"));
    QVERIFY(!switched.isNull());
    QVERIFY2(near(switched.pixelColor(lower), Occlusal.color), qPrintable(switched.pixelColor(lower).name()));
    QVERIFY2(near(switched.pixelColor(upper), Occlusal.color.lighter(130)),
             qPrintable(switched.pixelColor(upper).name()));

    m_controller->undo();
    const QImage undone = savedFrame(QStringLiteral("undone"));
    QVERIFY(!undone.isNull());
    QVERIFY2(near(undone.pixelColor(lower), Frontal.color), qPrintable(undone.pixelColor(lower).name()));

    // Brings the occlusal layer back as the active one; the setup places whichever photo is
    // active, and after the undo that was the frontal one.
    m_controller->redo();
    m_controller->startContentLayerSetup();
    // The frame's dashes keep moving: the view settles at the setup's zoom, then the chosen
    // points do.
    const SceneView &view = m_canvas->drawContext()->activeRenderPanel()->view();
    // Each try draws a frame before comparing, so that the view can move on towards its target.
    // The inner parentheses keep the comma from splitting the macro's argument.
    QTRY_VERIFY((m_window.frame(), view.zoom() == view.targetZoom()));
    // The reference lies 690 higher now and covers y from -1340 to -40. At y = -300 its own lower
    // half, 390 below its centre, covers the occlusal photo's upper half. At y = 300 there is only
    // the occlusal photo's lower half.
    const QPoint overlap = m_canvas->mapSceneToItem(QPointF(700, -300)).toPoint();
    const QPoint below = m_canvas->mapSceneToItem(QPointF(700, 300)).toPoint();
    const QList<QPoint> corners{m_canvas->mapSceneToItem(QPointF(-1000, 650)).toPoint(),
                                m_canvas->mapSceneToItem(QPointF(1000, 650)).toPoint()};
    const QImage setup = settledAt(QList<QPoint>{overlap, below} + corners, QStringLiteral("setup"));
    QVERIFY(!setup.isNull());
    // Where the reference's lower half lies over the occlusal photo's upper half, the two blend.
    const QColor expected = blended(Frontal.color, ReferenceAlpha, Occlusal.color.lighter(130));
    QVERIFY2(near(setup.pixelColor(overlap), expected),
             qPrintable(setup.pixelColor(overlap).name() + QStringLiteral(" for ") + expected.name()));
    // Below the reference the occlusal photo shows as it is.
    QVERIFY2(near(setup.pixelColor(below), Occlusal.color), qPrintable(setup.pixelColor(below).name()));
    // The frame's handles sit on the photo's lower corners, over the photo and what lies beside it.
    for (const QPoint &at : corners) {
        bool handle = false;
        // Searches nine by nine pixels around the corner and stops at the first hit, because a
        // handle's own middle may be see-through or drawn slightly off the rounded position.
        for (int dy = -4; dy <= 4 && !handle; ++dy) {
            for (int dx = -4; dx <= 4 && !handle; ++dx) {
                const QColor seen = setup.pixelColor(at + QPoint(dx, dy));
                // A handle pixel must differ from both possible backgrounds: the photo inside the
                // corner and whatever lies outside it. The sample 40 pixels right and down is
                // below the photo's bottom edge for both corners, so it shows the outside.
                handle = !near(seen, Occlusal.color) && !near(seen, setup.pixelColor(at + QPoint(40, 40)));
            }
        }
        QVERIFY2(handle, qPrintable(QStringLiteral("no handle at %1, %2").arg(at.x()).arg(at.y())));
    }
}

// Provides the main function with an application object and runs the private slots. The moc file
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestContentLayerSetup)
#include "tst_contentlayersetup.moc"
