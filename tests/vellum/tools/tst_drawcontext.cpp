/*
 * Checks the bookkeeping of a draw context: its list of panels, its drawing attributes, its answer
 * to whether another frame is needed, and the widths it gives to strokes. Tables of rows feed the
 * larger tests; the panel table holds small scripts that PanelScript plays against a context,
 * gathering answers and relayed signals that are compared once the script is over. The redraw and
 * stroke tests build a scene, show it in a panel and then ask the context or draw frames. The
 * tests run without GL, so they compare state and not pixels.
 */
#include "../render/TileFixture.h"

#include "render/RenderBuffer.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

// A scene with one active content layer.
std::shared_ptr<Scene> sceneWithLayer()
{
    auto scene = std::make_shared<Scene>();
    // The lock is held until the function returns, so making the layer and making it active happen
    // under one lock.
    const SceneLock lock(scene);
    scene->setActiveContentLayer(scene->newContentLayer());
    return scene;
}

// Runs a small script of panel operations against a draw context. Panels are named by their
// object name; a panel the draw context made itself is named "new1", "new2", ... when first seen.
class PanelScript
{
public:
    // Listens to the context from the start, so relays caused by the script's first step are
    // recorded too. The connection lasts as long as the context and the lambda uses this object,
    // so the script object has to exist whenever the context emits.
    explicit PanelScript(DrawContext &context)
        : m_context(context)
    {
        QObject::connect(&context, &DrawContext::viewBoundsChanged, &context,
                         [this](RenderPanel *panel) { relayed.append(nameOf(panel)); });
    }

    // Splits a step at single spaces into an operation and its arguments; panel indexes count from
    // 0. A step with too few words fails in words.at(), so the rows must be complete.
    void run(const QStringList &script)
    {
        for (const QString &line : script) {
            const QStringList words = line.split(QLatin1Char(' '));
            const QString &op = words.at(0);
            if (op == QLatin1String("add")) {
                m_context.addRenderPanel(panelNamed(words.at(1)));
            } else if (op == QLatin1String("set")) {
                m_context.setRenderPanel(panelNamed(words.at(1)), words.at(2).toInt());
            } else if (op == QLatin1String("remove")) {
                m_context.removeRenderPanel(words.at(1).toInt());
            } else if (op == QLatin1String("activate")) {
                m_context.setActiveRenderPanelIndex(words.at(1).toInt());
            } else if (op == QLatin1String("active")) {
                answers.append(nameOf(m_context.activeRenderPanel().get()));
            } else if (op == QLatin1String("get")) {
                answers.append(nameOf(m_context.renderPanel(words.at(1).toInt()).get()));
            } else if (op == QLatin1String("emit")) {
                // A camera change of the panel itself.
                const std::shared_ptr<RenderPanel> panel = m_panels.value(words.at(1));
                // Setting the view the panel already has is enough to make it announce its bounds.
                // The name must have occurred in an earlier "add" or "set" step: value() gives a
                // null pointer for an unknown name, and it is dereferenced here.
                panel->setView(panel->view());
            } else if (op == QLatin1String("view")) {
                // Only the index comes from the script. The target is fixed because the rows look
                // at which panel is announced, while setPanelViewAnimatesTheCamera() looks at the
                // values.
                m_context.setPanelView(words.at(1).toInt(), Vector2(10.0f, 20.0f), 2.0f);
            } else {
                // QFAIL records the failure and leaves run() only; the calling test still goes on
                // to its comparisons.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + line));
            }
        }
    }

    // Reads the panels in index order. A panel the context made gets its "newN" name here if no
    // earlier step has asked for it, so the numbers follow the order of asking, not of creation.
    QStringList panelNames()
    {
        QStringList names;
        for (int i = 0; i < m_context.renderPanelCount(); ++i)
            names.append(nameOf(m_context.renderPanel(i).get()));
        return names;
    }

    QStringList answers;
    QStringList relayed;

private:
    // The same name gives the same panel object for the whole script. "set A 0" after "add A"
    // therefore installs the identical panel again, which the row about relaying once depends on.
    std::shared_ptr<RenderPanel> panelNamed(const QString &name)
    {
        // Indexing inserts a null entry for a new name, and the reference lets the panel made
        // below land directly in the hash.
        std::shared_ptr<RenderPanel> &panel = m_panels[name];
        if (!panel) {
            panel = std::make_shared<RenderPanel>();
            panel->setObjectName(name);
        }
        return panel;
    }

    QString nameOf(RenderPanel *panel)
    {
        if (!panel)
            return QStringLiteral("null");
        // Panels from the script are named when they are made, so an empty name marks one that the
        // context made itself. The counter rises before it is used: the first is "new1".
        if (panel->objectName().isEmpty())
            panel->setObjectName(QStringLiteral("new%1").arg(++m_created));
        return panel->objectName();
    }

    DrawContext &m_context;
    // Shares ownership of the scripted panels, so one that the context has replaced or removed
    // stays alive and can still emit. Without that, a missing relay would prove nothing.
    QHash<QString, std::shared_ptr<RenderPanel>> m_panels;
    int m_created = 0;
};

} // namespace

// Qt Test calls the private slots in the order of their declaration, and runs a test once for each
// row of the slot with the same name and "_data" added.
class TestDrawContext : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithTheDocumentedState();
    void panels_data();
    void panels();
    void setPanelViewAnimatesTheCamera();
    void attributeSetters_data();
    void attributeSetters();
    void needsRedraw_data();
    void needsRedraw();
    void needsRedrawSettles();
    void strokeWidthFollowsPanelAndContext_data();
    void strokeWidthFollowsPanelAndContext();
    void sceneForgetsAContextThatIsGone();
};

// Pins the values of a new context to which nothing has been added. Other tests build on them: the
// stroke widths below assume a content scale of 2 and a buffer scaling of 1.
void TestDrawContext::startsWithTheDocumentedState()
{
    const DrawContext context(4);
    QCOMPARE(context.renderPanelCount(), 0);
    QCOMPARE(context.activeRenderPanelIndex(), 0);
    QCOMPARE(context.sampleCount(), 4);
    QCOMPARE(context.contentScaleFactor(), 2.0f);
    QCOMPARE(context.bufferScalingFactor(), 1.0f);
    QCOMPARE(context.renderScale(), 1.0f);
    QCOMPARE(context.selectionPassScale(), 1.0f);
    QCOMPARE(context.activeColor(), Color4ub::White);
    QCOMPARE(context.brushRadius(), 1.0f);
    QCOMPARE(context.lineStyle(), 1);
    QCOMPARE(context.backgroundColor(), Color4ub(26, 26, 26, 255));
    QVERIFY(!context.canvasBuffer());
    // Unlike the canvas buffer, the picking buffer is there right after construction, with its
    // size already known.
    QVERIFY(context.pickingBuffer());
    QCOMPARE(context.pickingBuffer()->width(), DrawContext::PickBufferSize);
}

// The columns after the script give the state and the records expected once the whole script has
// run, not after single steps.
void TestDrawContext::panels_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<int>("activeIndex");
    // Names answered by "active" and "get", in order.
    QTest::addColumn<QStringList>("answers");
    // Panels named by the draw context's viewBoundsChanged, in order.
    QTest::addColumn<QStringList>("relayed");
    QTest::addColumn<int>("warnings");

    // Asking twice must give the same panel: a second one would be named "new2" and show up in
    // both lists.
    QTest::newRow("first active panel is made once")
        << QStringList{"active", "active"} << QStringList{"new1"} << 0
        << QStringList{"new1", "new1"} << QStringList{} << 0;
    // "remove 1" takes away the active panel B, so index 1 lies past the single panel left. Asking
    // for the active panel then gives A, and the index reads 0 afterwards.
    QTest::newRow("active index beyond the panels falls back to the first")
        << QStringList{"add A", "add B", "activate 1", "remove 1", "active"} << QStringList{"A"}
        << 0 << QStringList{"A"} << QStringList{} << 0;
    QTest::newRow("active index outside the panels is ignored")
        << QStringList{"add A", "add B", "activate 5", "activate -1"} << QStringList{"A", "B"}
        << 0 << QStringList{} << QStringList{} << 0;
    QTest::newRow("active index inside the panels is taken")
        << QStringList{"add A", "add B", "activate 1", "active"} << QStringList{"A", "B"} << 1
        << QStringList{"B"} << QStringList{} << 0;
    // Removing B moves C from index 2 to 1, yet the active index stays 2, past the end of the two
    // panels left. Removal does not adjust it; the row above on falling back shows what a later
    // request for the active panel does.
    QTest::newRow("remove keeps the order and the active index")
        << QStringList{"add A", "add B", "add C", "activate 2", "remove 1"}
        << QStringList{"A", "C"} << 2 << QStringList{} << QStringList{} << 0;
    QTest::newRow("remove outside the panels is ignored")
        << QStringList{"add A", "remove 1", "remove -1"} << QStringList{"A"} << 0
        << QStringList{} << QStringList{} << 0;
    // With the last panel gone, the next request makes a panel just as in a context that never had
    // one.
    QTest::newRow("removing the only active panel makes room for a new one")
        << QStringList{"add A", "active", "remove 0", "active"} << QStringList{"new1"} << 0
        << QStringList{"A", "new1"} << QStringList{} << 0;
    QTest::newRow("set replaces in place")
        << QStringList{"add A", "add B", "set C 0"} << QStringList{"C", "B"} << 0
        << QStringList{} << QStringList{} << 0;
    // Indexes 1 and -1 both miss the single panel. Each attempt logs one warning, hence 2 in the
    // last column.
    QTest::newRow("set outside the panels does nothing")
        << QStringList{"add A", "set C 1", "set D -1"} << QStringList{"A"} << 0
        << QStringList{} << QStringList{} << 2;
    QTest::newRow("render panel outside the panels is empty")
        << QStringList{"add A", "get 0", "get 1", "get -1"} << QStringList{"A"} << 0
        << QStringList{"A", "null", "null"} << QStringList{} << 2;
    // C takes the place of B through "set", so the row covers both ways of installing a panel. A
    // emits twice and is relayed twice, in the order of the emissions.
    QTest::newRow("added and set panels relay their view bounds")
        << QStringList{"add A", "add B", "set C 1", "emit A", "emit C", "emit A"}
        << QStringList{"A", "C"} << 0 << QStringList{} << QStringList{"A", "C", "A"} << 0;
    // A panel that replaces itself must not be connected a second time: with a connection added
    // per installation, one emission would be relayed three times.
    QTest::newRow("a panel installed again relays once")
        << QStringList{"add A", "set A 0", "set A 0", "emit A"} << QStringList{"A"} << 0
        << QStringList{} << QStringList{"A"} << 0;
    // After "set C 0" the panels are C and B, and "remove 1" drops B. A and B still emit, but C
    // alone is installed and relayed.
    QTest::newRow("replaced and removed panels no longer relay")
        << QStringList{"add A", "add B", "set C 0", "remove 1", "emit A", "emit B", "emit C"}
        << QStringList{"C"} << 0 << QStringList{} << QStringList{"C"} << 0;
    // Index 2 is past the two panels and announces nothing. The valid call changes both position
    // and zoom but is relayed once.
    QTest::newRow("set panel view announces the panel")
        << QStringList{"add A", "add B", "view 1", "view 2"} << QStringList{"A", "B"} << 0
        << QStringList{} << QStringList{"B"} << 0;
}

void TestDrawContext::panels()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, panels);
    QFETCH(int, activeIndex);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, relayed);
    QFETCH(int, warnings);

    // Qt Test fails a row when an expected message does not arrive, so the count is a lower limit:
    // a further warning would be printed without failing the row.
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No render panel")));
    DrawContext context;
    PanelScript run(context);
    run.run(script);

    QCOMPARE(run.panelNames(), panels);
    QCOMPARE(context.activeRenderPanelIndex(), activeIndex);
    QCOMPARE(run.answers, answers);
    QCOMPARE(run.relayed, relayed);
    // A panel the context makes starts without a scene. In the rows that answer "new1" it is the
    // only panel left, so it sits at index 0.
    if (run.answers.contains(QLatin1String("new1")))
        QVERIFY(!context.renderPanel(0)->scene());
}

// The call sets only the targets. Position and zoom keep their starting values until frames ease
// them, which needsRedrawSettles() follows to the end.
void TestDrawContext::setPanelViewAnimatesTheCamera()
{
    DrawContext context;
    const auto panel = std::make_shared<RenderPanel>();
    context.addRenderPanel(panel);
    context.setPanelView(0, Vector2(10.0f, 20.0f), 2.0f);

    const SceneView &view = panel->view();
    QCOMPARE(view.targetPosition(), Vector2(10.0f, 20.0f));
    QCOMPARE(view.targetZoom(), 2.0f);
    QCOMPARE(view.position(), Vector2());
    QCOMPARE(view.zoom(), 1.0f);
}

// Stored channels are the float times 255 with the fraction cut off: 0.5 gives 127.5 and so 127,
// 0.25 gives 63.75 and so 63, 0.999 gives 254.745 and so 254.
void TestDrawContext::attributeSetters_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("emitted");

    QTest::newRow("colour is truncated, the signal unrounded")
        << "colour" << QList<float>{0.5f, 0.25f, 1.0f, 1.0f}
        << QVariant::fromValue(Color4ub(127, 63, 255, 255))
        << QVariant(QColor::fromRgbF(0.5f, 0.25f, 1.0f, 1.0f));
    QTest::newRow("colour with transparency")
        << "colour" << QList<float>{0.0f, 1.0f, 0.999f, 0.5f}
        << QVariant::fromValue(Color4ub(0, 255, 254, 127))
        << QVariant(QColor::fromRgbF(0.0f, 1.0f, 0.999f, 0.5f));
    // 1.5 is stored as 255 and -0.5 as 0, but the signal carries the values as they were passed:
    // QColor::fromRgbF() can hold channels outside 0..1.
    QTest::newRow("colour outside 0..1 is stored clamped")
        << "colour" << QList<float>{1.5f, -0.5f, 0.5f, 1.0f}
        << QVariant::fromValue(Color4ub(255, 0, 127, 255))
        << QVariant(QColor::fromRgbF(1.5f, -0.5f, 0.5f, 1.0f));
    QTest::newRow("brush radius") << "radius" << QList<float>{7.5f} << QVariant(7.5f)
                                  << QVariant(7.5f);
    QTest::newRow("line style") << "style" << QList<float>{2.0f} << QVariant(2) << QVariant(2);
}

void TestDrawContext::attributeSetters()
{
    QFETCH(QString, attribute);
    QFETCH(QList<float>, values);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, emitted);

    DrawContext context;
    QSignalSpy colour(&context, &DrawContext::activeColorChanged);
    QSignalSpy radius(&context, &DrawContext::brushRadiusChanged);
    QSignalSpy style(&context, &DrawContext::lineStyleChanged);

    // Every call emits, also when the value does not change.
    QVariant actual;
    QSignalSpy *spy = nullptr;
    for (int call = 0; call < 2; ++call) {
        if (attribute == QLatin1String("colour")) {
            context.setActiveColor(values.at(0), values.at(1), values.at(2), values.at(3));
            actual = QVariant::fromValue(context.activeColor());
            spy = &colour;
        } else if (attribute == QLatin1String("radius")) {
            context.setBrushRadius(values.at(0));
            actual = QVariant(context.brushRadius());
            spy = &radius;
        } else {
            // The table holds floats for the three attributes, so the style is turned back into an
            // integer here.
            context.setLineStyle(int(values.at(0)));
            actual = QVariant(context.lineStyle());
            spy = &style;
        }
    }
    QCOMPARE(actual, stored);
    QCOMPARE(spy->count(), 2);
    // The sum over the three spies equals the count of the one in question, which proves that the
    // other two signals stayed silent.
    QCOMPARE(colour.count() + radius.count() + style.count(), 2);
    // Looks at the second emission, the one made when the value was already set.
    QCOMPARE(spy->at(1).at(0), emitted);
}

// The situation names are matched by needsRedraw(). "none", "sceneless" and "settled" have no step
// of their own there; they differ only in whether a panel is added and whether it gets the scene.
void TestDrawContext::needsRedraw_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("expected");

    QTest::newRow("no panel") << "none" << false;
    QTest::newRow("settled camera, empty selection, settled sprite") << "settled" << false;
    QTest::newRow("panel without a scene") << "sceneless" << false;
    QTest::newRow("camera moves") << "moving" << true;
    QTest::newRow("camera zooms") << "zooming" << true;
    QTest::newRow("zoom interaction") << "interaction" << true;
    // No frame has shown the selection yet.
    QTest::newRow("something selected") << "selected" << true;
    QTest::newRow("sprite fades") << "fading" << true;
    QTest::newRow("nested sprite fades") << "nestedFading" << true;
    // The first panel is at rest in this row, so the answer has to come from looking beyond it.
    QTest::newRow("sprite fades in the second panel") << "secondPanelFading" << true;
    // Frames do not reach what is hidden: nothing there comes to rest by drawing.
    QTest::newRow("hidden sprite fades") << "hiddenFading" << false;
    QTest::newRow("sprite fades under a hidden one") << "fadingUnderHidden" << false;
    QTest::newRow("tiles of a photo to load") << "tiledPhoto" << true;
    QTest::newRow("tiles of a hidden photo") << "hiddenTiledPhoto" << false;
    // Without a colour the photo draws nothing and asks for no tiles.
    QTest::newRow("tiles of a photo without colour") << "colourlessTiledPhoto" << false;
}

void TestDrawContext::needsRedraw()
{
    QFETCH(QString, situation);
    QFETCH(bool, expected);

    // Declared first and therefore destroyed last, after the sprites and the textures that use the
    // files in it.
    const TileTest::CacheFolders tiles;
    QVERIFY(tiles.isValid());
    DrawContext context;
    const auto scene = sceneWithLayer();
    const auto layer = scene->activeContentLayer();
    auto sprite = std::make_shared<Sprite>();
    layer->addElement(sprite);
    auto nested = std::make_shared<Sprite>();
    sprite->addChild(nested);

    if (situation != QLatin1String("none")) {
        auto panel = std::make_shared<RenderPanel>();
        if (situation != QLatin1String("sceneless"))
            panel->setScene(scene);
        context.addRenderPanel(panel);
    }
    // Built for every row but added to the context only in "secondPanelFading"; otherwise it must
    // have no influence on the answer.
    auto second = std::make_shared<RenderPanel>();
    auto secondScene = sceneWithLayer();
    auto secondSprite = std::make_shared<Sprite>();
    secondScene->activeContentLayer()->addElement(secondSprite);
    second->setScene(secondScene);

    if (situation == QLatin1String("moving")) {
        // The zoom stays 1, so the position alone is out of place. The next case does the reverse
        // and keeps the position while changing the zoom.
        context.setPanelView(0, Vector2(50.0f, 0.0f), 1.0f);
    } else if (situation == QLatin1String("zooming")) {
        context.setPanelView(0, Vector2(), 3.0f);
    } else if (situation == QLatin1String("interaction")) {
        // The interaction is begun and left open. The camera has no new target, so being in the
        // interaction is itself the reason for a frame.
        context.renderPanel(0)->beginZoomInteraction();
    } else if (situation == QLatin1String("selected")) {
        const SceneLock lock(scene);
        scene->select({sprite});
    } else if (situation == QLatin1String("fading")) {
        sprite->setColor(Color4ub(255, 255, 255, 0), true);
    } else if (situation == QLatin1String("nestedFading")) {
        nested->setColor(Color4ub(0, 0, 0, 255), true);
    } else if (situation == QLatin1String("secondPanelFading")) {
        context.addRenderPanel(second);
        secondSprite->setColor(Color4ub(255, 0, 0, 255), true);
    } else if (situation == QLatin1String("hiddenFading")) {
        // The fade is begun before the sprite is hidden, so a change is still pending when the
        // context is asked, and being hidden is what makes the answer false.
        sprite->setColor(Color4ub(255, 255, 255, 0), true);
        sprite->setActive(false, false);
    } else if (situation == QLatin1String("fadingUnderHidden")) {
        // Here the fading child is itself active and only its parent is hidden, so the answer
        // depends on the search stopping at the hidden parent.
        nested->setColor(Color4ub(0, 0, 0, 255), true);
        // The first letter is left off because its case differs: the ending fits "tiledPhoto" as
        // well as "hiddenTiledPhoto" and "colourlessTiledPhoto".
        sprite->setActive(false, false);
    } else if (situation.endsWith(QLatin1String("iledPhoto"))) {
        // Tiles on disk that no frame has loaded yet: this test has no GL to load them with.
        const QString path = tiles.savePhoto(QStringLiteral("photo.png"), TileTest::filledImage(600, 400, qRgb(9, 9, 9)));
        const auto coordinator = TextureCacheCoordinator::CacheCoordinator(path);
        // Waits so that the answer does not depend on how quickly the tiles are made.
        coordinator->waitForTiles();
        sprite->setTiledTexture(new Texture2DSplit(coordinator));
        if (situation == QLatin1String("hiddenTiledPhoto"))
            sprite->setActive(false, false);
        else if (situation == QLatin1String("colourlessTiledPhoto"))
            sprite->setColor(Color4ub::NoColor, false);
    }
    QCOMPARE(context.needsRedraw(), expected);
}

// Guards against a context that asks for frames forever: an easing that only comes near its target
// without reaching it would keep needsRedraw() true.
void TestDrawContext::needsRedrawSettles()
{
    DrawContext context;
    const auto scene = sceneWithLayer();
    auto sprite = std::make_shared<Sprite>();
    scene->activeContentLayer()->addElement(sprite);
    const auto panel = std::make_shared<RenderPanel>();
    panel->setScene(scene);
    context.addRenderPanel(panel);

    context.setPanelView(0, Vector2(80.0f, -40.0f), 2.0f);
    sprite->setColor(Color4ub(255, 255, 255, 64), true);
    QVERIFY(context.needsRedraw());

    // Frames ease the camera and the fade; then nothing asks for more.
    for (int frame = 0; frame < 400; ++frame) {
        // The camera is moved first and the scene drawn after it, so a frame shows the view of
        // that frame. The loop has no early end; 400 frames are the limit within which everything
        // must come to rest.
        panel->updateView(200.0f, 100.0f, 1.0f);
        scene->draw(&context, panel);
    }
    // Camera position, camera zoom and fade are checked one by one before the combined answer, so
    // a failure tells which of them did not settle.
    QVERIFY(!panel->view().isMoving());
    QVERIFY(!panel->view().isZooming());
    QVERIFY(!sprite->hasPendingVisualChange());
    QVERIFY(!context.needsRedraw());
}

// Size mode 1 gives the radius in pixels, mode 0 in scene units. In the first row the pixel scale
// is 1 x 2 / 1 = 2, so radius 3 becomes 6 and the stroke's zoom is the view's 0.5 x 2 = 1.
void TestDrawContext::strokeWidthFollowsPanelAndContext_data()
{
    QTest::addColumn<int>("sizeMode");
    QTest::addColumn<float>("radius");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("exporting");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<float>("windowPixelRatio");
    QTest::addColumn<float>("renderScale");
    QTest::addColumn<float>("expectedZoom");
    QTest::addColumn<float>("expectedRadius");

    // On screen the pixel scale is buffer scaling (1) x content scale (2) / window pixel ratio.
    QTest::newRow("screen") << 1 << 3.0f << 0.5f << false << 400 << 1.0f << 1.0f
                            << 1.0f << 6.0f;
    QTest::newRow("screen, pixel ratio 2") << 1 << 3.0f << 0.5f << false << 400 << 2.0f << 1.0f
                                           << 0.5f << 3.0f;
    QTest::newRow("screen, pixel ratio 0 counts as 1") << 1 << 3.0f << 0.5f << false << 400
                                                       << 0.0f << 1.0f << 1.0f << 6.0f;
    // The radius is raised to 0.75 and then scaled: 0.75 x 2 = 1.5. The zoom grows by the same
    // raise: 1 x 2 x (0.75 / 0.25) = 6.
    QTest::newRow("thin radius keeps 0.75") << 1 << 0.25f << 1.0f << false << 400 << 1.0f
                                            << 1.0f << 6.0f << 1.5f;
    // The radius stays 1 x 2 = 2, untouched by the render scale; the zoom alone changes, to three
    // times view zoom x pixel scale.
    QTest::newRow("render scale widens the spacing") << 1 << 1.0f << 1.0f << false << 400
                                                     << 1.0f << 4.0f << 6.0f << 2.0f;
    // Exports scale with their width against 1920 pixels: panel width x content scale here.
    QTest::newRow("export 3840 wide") << 1 << 1.0f << 1.0f << true << 1920 << 1.0f << 1.0f
                                      << 2.0f << 2.0f;
    QTest::newRow("export 960 wide clamps to 0.75") << 1 << 1.0f << 1.0f << true << 480 << 1.0f
                                                    << 1.0f << 0.75f << 0.75f;
    QTest::newRow("export 10000 wide clamps to 4") << 1 << 1.0f << 1.0f << true << 5000 << 1.0f
                                                   << 1.0f << 4.0f << 4.0f;
    QTest::newRow("export without a width counts 1920") << 1 << 1.0f << 1.0f << true << 0
                                                        << 1.0f << 1.0f << 1.0f << 1.0f;
    // Radius 0 is drawn as 0.75, or 1.5 after the pixel scale. The zoom stays 0.5 x 2 = 1 and does
    // not grow as it does for the thin radius, where the ratio to the radius counts.
    QTest::newRow("zero radius keeps a finite spacing") << 1 << 0.0f << 0.5f << false << 400
                                                        << 1.0f << 1.0f << 1.0f << 1.5f;
    // Scene-unit lines scale with the view.
    QTest::newRow("scene units") << 0 << 8.0f << 0.5f << false << 400 << 1.0f << 2.0f << 1.0f
                                 << 8.0f;
    // Half the view zoom of the row before doubles the radius from 8 to 16, while the zoom given
    // to the stroke remains 1.
    QTest::newRow("scene units, zoomed in") << 0 << 8.0f << 0.25f << false << 400 << 1.0f
                                            << 2.0f << 1.0f << 16.0f;
}

void TestDrawContext::strokeWidthFollowsPanelAndContext()
{
    QFETCH(int, sizeMode);
    QFETCH(float, radius);
    QFETCH(float, zoom);
    QFETCH(bool, exporting);
    QFETCH(int, panelWidth);
    QFETCH(float, windowPixelRatio);
    QFETCH(float, renderScale);
    QFETCH(float, expectedZoom);
    QFETCH(float, expectedRadius);

    DrawContext context;
    // The export flag, pixel ratio and render scale have to be set before the draw below, which is
    // when the stroke picks them up.
    context.setExporting(exporting);
    context.setWindowPixelRatio(windowPixelRatio);
    context.setRenderScale(renderScale);
    const auto scene = sceneWithLayer();
    auto stroke = std::make_shared<Stroke>();
    stroke->setSizeMode(sizeMode);
    stroke->setBrushRadius(radius);
    scene->activeContentLayer()->addElement(stroke);
    const auto panel = std::make_shared<RenderPanel>();
    panel->setScene(scene);
    // Only the width varies between rows, since exports are measured by it.
    panel->setRect(QRect(0, 0, panelWidth, 300));
    SceneView view;
    // Set without animation, so the single draw below already sees the final zoom.
    view.setZoom(zoom, false);
    panel->setView(view);

    // The frame walk sizes every stroke for the panel it draws.
    scene->draw(&context, panel);
    QCOMPARE(stroke->zoom(), expectedZoom);
    QCOMPARE(stroke->effectiveRadius(), expectedRadius);
    QCOMPARE(stroke->drawParameters().width, expectedRadius);
}

// A canvas may go while its case keeps the scene; strokes must not read the dead context.
void TestDrawContext::sceneForgetsAContextThatIsGone()
{
    const auto scene = sceneWithLayer();
    auto stroke = std::make_shared<Stroke>();
    scene->activeContentLayer()->addElement(stroke);
    const auto panel = std::make_shared<RenderPanel>();
    panel->setScene(scene);
    panel->setRect(QRect(0, 0, 100, 100));

    // Held by a pointer of its own so that it can be destroyed in the middle of the test, before
    // the scene, the panel and the stroke.
    auto context = std::make_unique<DrawContext>();
    context->setRenderScale(0.5f);
    // Drawing is what makes the scene remember the context; nothing else here brings the two
    // together.
    scene->draw(context.get(), panel);
    QCOMPARE(scene->drawContext(), context.get());
    // As long as the context lives, the stroke reports the context's own value.
    QCOMPARE(stroke->drawParameters().selectionPassScale, context->selectionPassScale());

    context.reset();
    QVERIFY(!scene->drawContext());
    // Without a context the stroke falls back to 1, which is also the value a new context starts
    // with.
    QCOMPARE(stroke->drawParameters().selectionPassScale, 1.0f);
}

QTEST_MAIN(TestDrawContext)
#include "tst_drawcontext.moc"
