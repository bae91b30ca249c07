/*
 * Runs the command that switches content layers against a real canvas in a real window, with a
 * fake page controller, and checks the scene's state and the exact order of calls. The engine,
 * window and canvas are made once and shared, while each test row gets a new scene and controller.
 * The probe tool and the controller write into the same log, which shows how the tool's
 * deactivation and activation enclose the controller's work. The probe must already be active
 * before a switch, and the log is cleared before each step that is measured.
 */
#include "ProbeTool.h"

#include "render/LibraryGlobals.h"
#include "render/VellumEngine.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "tools/ActivateContentLayerCommand.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"
#include "tools/ViewControllerInterface.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

// A canvas whose tool manager holds one probe tool, writing into the test's log.
class ProbeCanvas : public VellumItem
{
public:
    // The log must outlive the canvas, whose tool keeps the same pointer.
    explicit ProbeCanvas(QStringList *log)
        : m_log(log)
    {
    }

protected:
    std::unique_ptr<ToolManager> createToolManager(const std::shared_ptr<DrawContext> &context) override
    {
        // The list has one entry, so row 0 gets the probe and later rows stay empty. Its name
        // comes from the manager, which is why the log says "Select".
        return std::make_unique<ToolManager>(context, ProbeTool::factory(m_log, {100}, context));
    }

private:
    QStringList *m_log;
};

// A content layer as the page builds one: its photo sprites, and the midline with the
// proportion guide, which follows the smile curve until told otherwise.
std::shared_ptr<ContentLayer> photoLayer(int tag, bool withSecondaryPhoto)
{
    // photoLayer(0, true) gives a layer tagged 0 with photos 0 and 1: one layer that serves two
    // photo tags.
    auto layer = std::make_shared<ContentLayer>();
    layer->setTag(tag);
    auto primary = std::make_shared<Sprite>();
    primary->setPhotoTag(tag);
    // Gives the photo a child, which missingPhotoLayerIsMadeOnceAndKept() looks at when it checks
    // that nothing in the photo can be selected.
    primary->addChild(std::make_shared<Sprite>());
    layer->setPrimaryPhoto(primary);
    if (withSecondaryPhoto) {
        auto secondary = std::make_shared<Sprite>();
        secondary->setPhotoTag(tag + 1);
        layer->setSecondaryPhoto(secondary);
    }
    layer->ensureStandardLayers();
    // Made before the proportion guide, which refers to the midline by its element id.
    auto midline = std::make_shared<GuideLine>(GuideLine::Vertical);
    layer->guidesLayer()->addGuide(midline, GuidesLayer::MidlineGuideKey);
    layer->guidesLayer()->addGuide(std::make_shared<ProportionGuide>(midline->elementId()),
                                   GuidesLayer::ProportionGuideKey);
    return layer;
}

std::shared_ptr<ProportionGuide> proportionGuideOf(const ContentLayer &layer)
{
    // The cast lets callers holding a const layer reach the guides. The guide returned is mutable,
    // and it is null when the key is missing or belongs to another type.
    const auto guides = const_cast<ContentLayer &>(layer).guidesLayer();
    return std::dynamic_pointer_cast<ProportionGuide>(guides->findChildByKey(GuidesLayer::ProportionGuideKey));
}

// The page's controller as far as the command sees it: every call is written into the log.
class FakeController : public QObject, public ViewControllerInterface
{
    Q_OBJECT
    Q_INTERFACES(LibVellum::ViewControllerInterface)

public:
    FakeController(QStringList *log, VellumItem *item, std::shared_ptr<Scene> scene)
        : m_log(log)
        , m_item(item)
        , m_scene(std::move(scene))
    {
    }

    // The photo the page claims to show; -1 stands for none. The command takes it as its old tag,
    // the one undo returns to, so set it before push().
    int tag = 0;
    // Decides whether a newly made layer may lead to startContentLayerSetup().
    bool supportsSetup = true;

    QVariant renderItem() const override { return QVariant::fromValue(m_item.data()); }
    int activePhotoTag() const override { return tag; }
    // Really adds a layer to the scene, raising the count from 2 to 3, but does not activate it;
    // that is left to the command.
    std::shared_ptr<ContentLayer> createContentLayerForPhoto(int panelIndex, int photoTag) override
    {
        m_log->append(QStringLiteral("createContentLayerForPhoto %1 %2").arg(panelIndex).arg(photoTag));
        auto layer = photoLayer(photoTag, false);
        m_scene->addContentLayer(layer);
        return layer;
    }
    // Logged only: the scene's active layer stays as it is.
    void deactivateContentLayers(int panelIndex) override
    {
        m_log->append(QStringLiteral("deactivateContentLayers %1").arg(panelIndex));
    }
    void showLayersForPhotoTag(const std::shared_ptr<ContentLayer> &layer, int photoTag) override
    {
        m_log->append(QStringLiteral("showLayersForPhotoTag %1 of layer %2")
                          .arg(photoTag)
                          .arg(layer ? QString::number(layer->tag()) : QStringLiteral("none")));
    }
    void startContentLayerSetup() override { m_log->append(QStringLiteral("startContentLayerSetup")); }
    bool supportsContentLayerSetup() const override { return supportsSetup; }
    void onActiveContentLayerChanged() override { m_log->append(QStringLiteral("onActiveContentLayerChanged")); }

private:
    QStringList *m_log;
    // Becomes null when the canvas is deleted, so renderItem() then holds a null pointer instead
    // of a dangling one.
    QPointer<VellumItem> m_item;
    std::shared_ptr<Scene> m_scene;
};

// What one switch leaves in the scene.
struct SceneState
{
    // Differs from the -1 that state() reports for no active layer, so a default-made value cannot
    // pass for that case.
    int activeLayerTag = -2;
    int activePhotoTag = -2;
    int layerCount = 0;

    // Compares all three fields; QCOMPARE on states relies on it.
    bool operator==(const SceneState &) const = default;
};

// Puts the deactivation in front. Callers place "activate Select" themselves, because its
// neighbours differ between cases. The lists are compared whole, so a switch that also called the
// probe's prepareDeactivation() or canActivateTool() would fail.
QStringList toolCycle(const QStringList &controllerCalls)
{
    return QStringList{QStringLiteral("deactivate Select")} + controllerCalls;
}

// The debug lines of one category while it lives.
class CategoryMessages
{
public:
    // Keeps the pointer, not a copy, so pass a string that outlives the object, such as a literal.
    // One object may live at a time, since all share s_current.
    explicit CategoryMessages(const char *category)
        : m_category(category)
    {
        // Set before the handler is installed, so the first message already finds its receiver;
        // the destructor undoes the two steps in reverse.
        s_current = this;
        m_previous = qInstallMessageHandler(&CategoryMessages::handle);
    }
    ~CategoryMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // A copy's destructor would put the old handler back while the original still expects
    // messages.
    CategoryMessages(const CategoryMessages &) = delete;
    CategoryMessages &operator=(const CategoryMessages &) = delete;

    QStringList lines;

private:
    // Static because Qt takes a plain function pointer. Messages of other types or categories are
    // dropped while the object lives; they are not passed to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg && context.category && s_current
            && qstrcmp(context.category, s_current->m_category) == 0)
            s_current->lines.append(message);
    }

    static inline CategoryMessages *s_current = nullptr;
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Lets states be stored in the columns of a test table.
Q_DECLARE_METATYPE(SceneState)

class TestActivateContentLayerCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // init() and cleanup() run around each data row, not just around each slot.
    void init();
    void cleanup();

    void switchesAndSwitchesBack_data();
    void switchesAndSwitchesBack();
    void missingPhotoLayerIsMadeOnceAndKept_data();
    void missingPhotoLayerIsMadeOnceAndKept();
    void undoToNoPhotoDeactivatesThePanel();
    void logsTheEffectiveTag_data();
    void logsTheEffectiveTag();
    void withoutAControllerNothingRuns_data();
    void withoutAControllerNothingRuns();
    void panelWithoutSceneOnlyCyclesTheTool_data();
    void panelWithoutSceneOnlyCyclesTheTool();

private:
    SceneState state() const;
    std::shared_ptr<ActivateContentLayerCommand> push(int newTag, int panelIndex = 0);
    ProportionGuide &guideOf(int tag) const;

    // Declared first and so destroyed last, after the engine and window that ran with this folder.
    QTemporaryDir m_dataFolder;
    std::unique_ptr<VellumEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QStringList m_log;
    // Not owned by the window: setParentItem() sets only the visual parent, so cleanupTestCase()
    // deletes it by hand.
    ProbeCanvas *m_canvas = nullptr;
    std::shared_ptr<Scene> m_scene;
    std::unique_ptr<FakeController> m_controller;
};

void TestActivateContentLayerCommand::initTestCase()
{
    QVERIFY(m_dataFolder.isValid());
    // Set before the engine is created, so that the engine starts with the temporary folder.
    setApplicationDataFolder(m_dataFolder.path());
    // Qt requires the graphics API to be chosen before the first window is set up.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    m_engine = std::make_unique<VellumEngine>();
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(200, 150);
    // The signal comes from the rendering side with the GL context current. The direct connection
    // runs the lambda right there; a queued one would run later, without that guarantee. The
    // connection stays, so initialize() is called again before every synchronised frame.
    connect(m_window.get(), &QQuickWindow::beforeSynchronizing, m_engine.get(), [this] {
        // Brackets direct GL work so that Qt's renderer restores the state it relies on.
        m_window->beginExternalCommands();
        m_engine->initialize();
        m_window->endExternalCommands();
    }, Qt::DirectConnection);

    // The item makes its draw context and tool manager with its first frame.
    m_canvas = new ProbeCanvas(&m_log);
    m_canvas->setParentItem(m_window->contentItem());
    m_canvas->setSize(QSizeF(200, 150));
    m_canvas->setVellumEngine(m_engine.get());
    // Created before show(), so a signal sent with the first frame is counted.
    QSignalSpy initialized(m_canvas, &VellumItem::rendererInitialized);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->grabWindow();
    // The grabbed frame may already have sent the signal. Calling wait() alone would then run into
    // its timeout.
    QVERIFY(initialized.count() == 1 || initialized.wait(5000));
    QVERIFY(m_canvas->drawContext());
    // The probe stays active for all tests, so each switch has a tool to deactivate. The lines
    // logged here are removed by init().
    QVERIFY(m_canvas->toolManager()->activateToolAt(0));
}

void TestActivateContentLayerCommand::cleanupTestCase()
{
    // The canvas frees its graphics objects when deleted, which needs the window's GL context to
    // be current.
    QOpenGLContext *context = static_cast<QOpenGLContext *>(m_window->rendererInterface()->getResource(
        m_window.get(), QSGRendererInterface::OpenGLContextResource));
    QVERIFY(context && context->makeCurrent(m_window.get()));
    delete m_canvas;
    // One more frame lets the scene graph drop what belonged to the deleted item. deinitialize()
    // must follow it, since each frame calls initialize() again through the connection made in
    // initTestCase().
    m_window->grabWindow();
    m_engine->deinitialize();
    m_window.reset();
}

// A scene with the shared layer of the frontal and retracted photo, showing the frontal one,
// and the layer of a profile photo (4); no occlusal or twelve o'clock layer yet. The frontal
// layer's proportion guide starts off the curve, so a switch must put it on.
void TestActivateContentLayerCommand::init()
{
    // The scene starts with two layers for three photo tags: 0 and 1 share the frontal layer, and
    // 4 has its own.
    m_scene = std::make_shared<Scene>();
    const auto frontal = photoLayer(0, true);
    proportionGuideOf(*frontal)->setFollowVirizCurve(false);
    m_scene->addContentLayer(frontal);
    m_scene->addContentLayer(photoLayer(4, false));
    m_scene->setActiveContentLayer(frontal);
    m_scene->setActivePhotoTag(0);
    // Panel 0 is also the default panel of push().
    m_canvas->drawContext()->renderPanel(0)->setScene(m_scene);
    m_controller = std::make_unique<FakeController>(&m_log, m_canvas, m_scene);
    // Drops lines left by the activation in initTestCase() or by the previous row.
    m_log.clear();
}

void TestActivateContentLayerCommand::cleanup()
{
    // Harmless when a test has already deleted the controller, as the pointer is then null.
    m_controller.reset();
    // The shared canvas outlives the row, so its panel must let go of the scene as well.
    m_canvas->drawContext()->renderPanel(0)->setScene({});
    m_scene.reset();
}

SceneState TestActivateContentLayerCommand::state() const
{
    // Held across the three reads, so they describe the same moment.
    const SceneLock lock(m_scene);
    const auto active = m_scene->activeContentLayer();
    return {active ? active->tag() : -1, m_scene->activePhotoTag(), m_scene->contentLayerCount()};
}

// Pushing also runs the command for the first time: callers see the switched scene without calling
// redo() themselves.
std::shared_ptr<ActivateContentLayerCommand> TestActivateContentLayerCommand::push(int newTag, int panelIndex)
{
    auto command = std::make_shared<ActivateContentLayerCommand>(
        m_controller.get(), m_canvas->drawContext(), newTag, panelIndex);
    m_scene->undoStack()->push(command);
    return command;
}

// Needs an existing layer with this tag, since nothing is checked for null. Photo 1 has no layer
// of its own; ask for 0.
ProportionGuide &TestActivateContentLayerCommand::guideOf(int tag) const
{
    return *proportionGuideOf(*m_scene->findContentLayerByTag(tag));
}

void TestActivateContentLayerCommand::switchesAndSwitchesBack_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<SceneState>("switched");
    QTest::addColumn<SceneState>("back");
    QTest::addColumn<bool>("guideFollows");

    // The states read active layer, active photo, layer count: {0, 1, 2} is photo 1 shown by layer
    // 0, with two layers in the scene.
    QTest::newRow("frontal to retracted: one layer") << 0 << 1 << SceneState{0, 1, 2} << SceneState{0, 0, 2} << true;
    QTest::newRow("retracted to frontal") << 1 << 0 << SceneState{0, 0, 2} << SceneState{0, 1, 2} << true;
    // The profile layer's guide starts on the curve, so this row shows that the switch takes it
    // off.
    QTest::newRow("frontal to a profile layer") << 0 << 4 << SceneState{4, 4, 2} << SceneState{0, 0, 2} << false;
}

void TestActivateContentLayerCommand::switchesAndSwitchesBack()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(SceneState, switched);
    QFETCH(SceneState, back);
    QFETCH(bool, guideFollows);

    // The scene and the controller must agree on the starting photo; init() leaves both at 0.
    m_scene->setActivePhotoTag(from);
    m_controller->tag = from;
    const auto showing = [](int tag, int layer) {
        return QStringLiteral("showLayersForPhotoTag %1 of layer %2").arg(tag).arg(layer);
    };
    // Photo 1 is shown by layer 0; the other tags used here have a layer with the same number.
    const int toLayer = to == 1 ? 0 : to;
    const int fromLayer = from == 1 ? 0 : from;
    const QStringList tail{QStringLiteral("activate Select"), QStringLiteral("onActiveContentLayerChanged")};

    push(to);
    QCOMPARE(state(), switched);
    QCOMPARE(m_log, toolCycle(QStringList{showing(to, toLayer)} + tail));
    // For layer 0, init() turned the guide off, so true means that the switch turned it on.
    QCOMPARE(guideOf(toLayer).followsVirizCurve(), guideFollows);

    m_log.clear();
    m_scene->undoStack()->undo();
    QCOMPARE(state(), back);
    QCOMPARE(m_log, toolCycle(QStringList{showing(from, fromLayer)} + tail));
    // All three rows return to layer 0. In the profile row the guide was off before the switch, so
    // undo applies the rule for the photo shown instead of restoring the old setting.
    QVERIFY(guideOf(0).followsVirizCurve());

    m_log.clear();
    m_scene->undoStack()->redo();
    QCOMPARE(state(), switched);
    // Redo goes through the same calls as the first run.
    QCOMPARE(m_log, toolCycle(QStringList{showing(to, toLayer)} + tail));
}

void TestActivateContentLayerCommand::missingPhotoLayerIsMadeOnceAndKept_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("supportsSetup");
    QTest::addColumn<bool>("setUp");

    QTest::newRow("occlusal on the design page") << 2 << true << true;
    QTest::newRow("twelve o'clock on the design page") << 3 << true << true;
    // The same photo as in the first row, but the controller reports no set-up, so the layer is
    // made and set-up is not started.
    QTest::newRow("occlusal on a page without set-up") << 2 << false << false;
    // A page that supports set-up still does not start it for this tag.
    QTest::newRow("a user photo") << 100 << true << false;
}

void TestActivateContentLayerCommand::missingPhotoLayerIsMadeOnceAndKept()
{
    QFETCH(int, tag);
    QFETCH(bool, supportsSetup);
    QFETCH(bool, setUp);

    m_controller->supportsSetup = supportsSetup;
    // The single argument fills both places: the photo and its layer carry the same tag.
    const QString show = QStringLiteral("showLayersForPhotoTag %1 of layer %1").arg(tag);
    const QString changed = QStringLiteral("onActiveContentLayerChanged");
    const QString activate = QStringLiteral("activate Select");
    // For tag 2 with set-up the full order is deactivate, create, show, activate, start set-up,
    // announce the change. The layer is made while no tool is active, and set-up starts once the
    // tool is back.
    QStringList expected = toolCycle({QStringLiteral("createContentLayerForPhoto 0 %1").arg(tag), show, activate});
    if (setUp)
        expected.append(QStringLiteral("startContentLayerSetup"));
    expected.append(changed);

    push(tag);
    QCOMPARE(m_log, expected);
    // Two layers from init() plus the new one.
    QCOMPARE(state(), (SceneState{tag, tag, 3}));
    const auto created = m_scene->findContentLayerByTag(tag);
    // The guide was made following the curve, so the switch has turned it off.
    QVERIFY(!guideOf(tag).followsVirizCurve());
    // The photo, with its children, is no target of a selection.
    QVERIFY(!created->primaryPhoto()->isSelectable());
    // The child exists because photoLayer() gives each primary photo one.
    QVERIFY(!created->primaryPhoto()->children().constFirst()->isSelectable());

    m_scene->undoStack()->undo();
    // Undo goes back to photo 0, but the count stays 3: the new layer is kept.
    QCOMPARE(state(), (SceneState{0, 0, 3}));
    QCOMPARE(m_scene->findContentLayerByTag(tag), created);

    m_log.clear();
    m_scene->undoStack()->redo();
    // With the layer still in the scene, redo neither creates one nor starts set-up again.
    QCOMPARE(m_log, toolCycle({show, activate, changed}));
    QCOMPARE(state(), (SceneState{tag, tag, 3}));
    // The same object, not merely a layer with the same tag.
    QCOMPARE(m_scene->activeContentLayer(), created);
}

void TestActivateContentLayerCommand::undoToNoPhotoDeactivatesThePanel()
{
    // The page shows no photo, so undo has no layer to go back to and must ask the controller to
    // deactivate the panel.
    m_controller->tag = -1;
    const auto command = push(0);
    QCOMPARE(command->oldTag(), -1);
    QCOMPARE(state(), (SceneState{0, 0, 2}));

    m_log.clear();
    m_scene->undoStack()->undo();
    QCOMPARE(m_log, toolCycle({QStringLiteral("deactivateContentLayers 0"), QStringLiteral("activate Select"),
                               QStringLiteral("onActiveContentLayerChanged")}));
    // The active layer is not compared, because the fake controller merely logs the deactivation.
    // What the command itself changes is the photo tag; both layers stay.
    QCOMPARE(m_scene->activePhotoTag(), -1);
    QCOMPARE(m_scene->contentLayerCount(), 2);
}

void TestActivateContentLayerCommand::logsTheEffectiveTag_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("line");

    // The logged number is that of the layer shown, not of the photo asked for: 1 becomes 0.
    QTest::newRow("retracted shows the frontal layer") << 1 << QStringLiteral("Set active layer tag: 0");
    QTest::newRow("profile") << 4 << QStringLiteral("Set active layer tag: 4");
}

void TestActivateContentLayerCommand::logsTheEffectiveTag()
{
    QFETCH(int, tag);
    QFETCH(QString, line);

    // Must exist before the push, whose first run already writes a line.
    const CategoryMessages messages("gmr");
    push(tag);
    m_scene->undoStack()->undo();
    // Both rows end with 0, since undo returns to the controller's photo 0. The comparison also
    // rules out further debug lines in this category.
    QCOMPARE(messages.lines, (QStringList{line, QStringLiteral("Set active layer tag: 0")}));
}

void TestActivateContentLayerCommand::withoutAControllerNothingRuns_data()
{
    QTest::addColumn<bool>("deleted");

    QTest::newRow("controller deleted after the push") << true;
    QTest::newRow("an object that is no controller") << false;
}

void TestActivateContentLayerCommand::withoutAControllerNothingRuns()
{
    QFETCH(bool, deleted);

    // Declared before the command, so it is still alive when the command runs.
    QObject plainObject;
    QObject *controller = deleted ? static_cast<QObject *>(m_controller.get()) : &plainObject;
    auto command = std::make_shared<ActivateContentLayerCommand>(controller, m_canvas->drawContext(), 4, 0);
    if (deleted) {
        // Run by hand with the controller alive, so the scene is at photo 4 when the controller
        // goes. An undo that still worked would visibly return it to 0.
        command->redo();
        QCOMPARE(state(), (SceneState{4, 4, 2}));
        m_controller.reset();
    } else {
        // With no controller to ask, the old photo is taken as none.
        QCOMPARE(command->oldTag(), -1);
    }
    const SceneState before = state();
    m_log.clear();

    // Called directly on the command, outside the undo stack; neither call may change the scene or
    // the log.
    command->undo();
    command->redo();
    QCOMPARE(state(), before);
    QVERIFY(m_log.isEmpty());
}

void TestActivateContentLayerCommand::panelWithoutSceneOnlyCyclesTheTool_data()
{
    QTest::addColumn<int>("panelIndex");
    QTest::addColumn<bool>("contextGone");
    QTest::addColumn<bool>("panelEmpty");

    // The two bad indices also produce a warning; the other two rows do not.
    QTest::newRow("index past the panels") << 3 << false << false;
    QTest::newRow("negative index") << -1 << false << false;
    QTest::newRow("panel without a scene") << 0 << false << true;
    QTest::newRow("draw context gone") << 0 << true << false;
}

void TestActivateContentLayerCommand::panelWithoutSceneOnlyCyclesTheTool()
{
    QFETCH(int, panelIndex);
    QFETCH(bool, contextGone);
    QFETCH(bool, panelEmpty);

    std::weak_ptr<DrawContext> context = m_canvas->drawContext();
    // The new context has no other owner and dies at the end of this assignment, which leaves an
    // expired weak pointer.
    if (contextGone)
        context = std::make_shared<DrawContext>();
    // The test keeps its own pointer to the scene, so state() can still read it.
    if (panelEmpty)
        m_canvas->drawContext()->renderPanel(0)->setScene({});
    // Announced before the command runs. Qt Test fails the row if the expected warning does not
    // come.
    if (panelIndex != 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No render panel")));

    // Photo 2 has no layer yet, so a command that got as far as the scene would log a creation and
    // raise the count to 3.
    auto command = std::make_shared<ActivateContentLayerCommand>(m_controller.get(), context, 2, panelIndex);
    command->redo();
    QCOMPARE(state(), (SceneState{0, 0, 2}));
    // The tool is cycled even when the draw context is gone, so the command does not depend on
    // that context to find its tool manager.
    QCOMPARE(m_log, toolCycle({QStringLiteral("activate Select"), QStringLiteral("onActiveContentLayerChanged")}));
}

// A full GUI application, as the tests open a window. The moc output included below also covers
// FakeController, which has its own Q_OBJECT.
QTEST_MAIN(TestActivateContentLayerCommand)
#include "tst_activatecontentlayercommand.moc"
