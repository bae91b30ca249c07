/*
 * Checks the simulation controls of the design page's controller against the simulation tool, the
 * lip mask tool and the scene's undo stack. Each test starts from a page without the default
 * smile, so the teeth are those that addTooth puts in; most tests then switch on simulationActive,
 * which needs a closed tooth and a frontal view. Values go in on the page's scale, are compared on
 * the tool's scale and are read back. Edits are judged by how far the undo index moves and by what
 * undo and redo bring back.
 */
#include "DesignPageFixture.h"

#include "../../vellum/scene/VectorCompare.h"

#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/SimulationComponent.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "storage/RequiredImageType.h"
#include "tools/LipMaskTool.h"
#include "tools/SetTeethTextureCommand.h"
#include "tools/SimulationTool.h"
#include "tools/SmudgeTool.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <numbers>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// Both numbers must match the types the tools are listed under. Otherwise toolOfType finds nothing
// and init fails.
constexpr int SimulationToolType = 105;
constexpr int LipMaskToolType = 106;

// Compared with the signal's text character by character, including the two spaces between the
// sentences.
const QString NotFrontalReason = QStringLiteral(
    "Simulation is not available on non-frontal views.  Select frontal smile or retracted view and try again.");
const QString NoTeethReason = QStringLiteral(
    "No teeth found in the design.  Please create some teeth before activating the Simulation tool.");

// Gives the first tool of the type, or null if there is none or if it is of another class. The
// pointer does not own the tool, which lives on through the tool manager and not through the list
// taken here.
template <typename Tool>
Tool *toolOfType(const VellumItem &canvas, int type)
{
    const ToolManager::ToolList tools = canvas.toolManager()->toolsOfType(type);
    return tools.empty() ? nullptr : qobject_cast<Tool *>(tools.front().get());
}

} // namespace

// The design page's simulation controls: switching the simulation on, the page scales of its
// sliders and of the mouth shadow, the smudge brush and the choice of the teeth's material.
class TestDesignSimulation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void activation_data();
    void activation();
    void effectSliderScales_data();
    void effectSliderScales();
    void lipShadowScales_data();
    void lipShadowScales();
    void lipShadowWithoutShadow();
    void smudgeSizeTruncated();
    void textureSelected_data();
    void textureSelected();
    void resetSmudgesClearsTheFirstDrawnPhoto_data();
    void resetSmudgesClearsTheFirstDrawnPhoto();
    void selectedFillsAndTheirMaterials();
    void redoOffersOnlyWhatIsLeft_data();
    void redoOffersOnlyWhatIsLeft();
    void undoneValuesReachThePanel();

private:
    // A closed four-cornered outline, tagged as a tooth, or an open line.
    std::shared_ptr<Stroke> addTooth(const QString &tag, const Vector2 &topLeft, bool closed = true) const;
    // Asked of the page at each call, so no test holds on to the scene of an earlier case.
    std::shared_ptr<Scene> scene() const { return m_page.shownScene(); }
    SimulationTool *simulation() const { return toolOfType<SimulationTool>(*m_page.canvas(), SimulationToolType); }
    LipMaskTool *lipMask() const { return toolOfType<LipMaskTool>(*m_page.canvas(), LipMaskToolType); }
    // Tests read this before and after an action, to see whether it made one undo step or none.
    int undoIndex() const;

    DesignPage m_page;
    // Declared after the page and so destroyed before it, even if cleanup has not released it.
    std::unique_ptr<GMDesignController> m_controller;
};

void TestDesignSimulation::initTestCase()
{
    QVERIFY(m_page.open());
}

void TestDesignSimulation::cleanupTestCase()
{
    m_page.close();
}

void TestDesignSimulation::init()
{
    QVERIFY(m_page.startCase());
    m_controller = m_page.controller();
    // With the default smile there would be teeth already, and the row with open strokes only
    // could not be refused for having none.
    QVERIFY(m_page.showWithoutDefaultSmile(*m_controller));
    m_page.window().frame();
    // Checked once here, because the tests use both pointers without checking them again.
    QVERIFY(simulation());
    QVERIFY(lipMask());
}

void TestDesignSimulation::cleanup()
{
    // The controller is released before the case it was made for is ended.
    m_controller.reset();
    QVERIFY(m_page.endCase());
}

// Makes a rectangle 20 wide and 10 high, its corners in order around the outline. With the top
// left at (20, 0) it reaches (40, 10) and its centre is (30, 5), the figure textureSelected works
// with.
std::shared_ptr<Stroke> TestDesignSimulation::addTooth(const QString &tag, const Vector2 &topLeft, bool closed) const
{
    auto stroke = std::make_shared<Stroke>();
    for (const Vector2 &corner : {Vector2(0.0f, 0.0f), Vector2(20.0f, 0.0f), Vector2(20.0f, 10.0f), Vector2(0.0f, 10.0f)})
        stroke->path()->append(topLeft + corner);
    // This decides whether the stroke counts as a tooth: an open one is left out, even with a
    // tooth's tag.
    stroke->path()->setClosed(closed);
    stroke->setUserTag(tag);
    const SceneLock lock(scene());
    scene()->activeContentLayer()->designLayers().constFirst()->addChild(stroke);
    stroke->worldTransform();
    return stroke;
}

// Takes the lock for the reading alone; the tests call it with no lock held.
int TestDesignSimulation::undoIndex() const
{
    const SceneLock lock(scene());
    return scene()->undoStack()->index();
}

// An empty reason means that the simulation must start; otherwise it is the text the refusal has
// to carry.
void TestDesignSimulation::activation_data()
{
    QTest::addColumn<int>("contentTag");
    QTest::addColumn<bool>("closedTooth");
    QTest::addColumn<QString>("reason");

    QTest::newRow("frontal with a tooth") << 0 << true << QString();
    QTest::newRow("not frontal") << 2 << true << NotFrontalReason;
    QTest::newRow("open strokes only") << 0 << false << NoTeethReason;
}

void TestDesignSimulation::activation()
{
    QFETCH(int, contentTag);
    QFETCH(bool, closedTooth);
    QFETCH(QString, reason);

    addTooth(QStringLiteral("11"), Vector2(0.0f, 0.0f), closedTooth);
    // The rows with 0 leave the layer as the page shows it and rely on that being a frontal view.
    if (contentTag != 0) {
        const SceneLock lock(scene());
        scene()->activeContentLayer()->setTag(contentTag);
    }
    // Kept so that a refusal can be shown to leave the active tool as it was.
    const std::shared_ptr<AbstractTool> before = m_page.canvas()->toolManager()->activeTool();
    QVERIFY(before.get() != simulation());
    QCOMPARE(m_controller->getActiveSimulationMode(), -1);
    QSignalSpy refused(m_controller.get(), &GMDesignController::simulationDoesNotMeetReqs);

    // The result only says that the property exists and was written. A refusal shows in the signal
    // and in the value read back.
    QVERIFY(m_controller->setProperty("simulationActive", true));

    if (reason.isEmpty()) {
        QCOMPARE(refused.size(), 0);
        QVERIFY(m_controller->property("simulationActive").toBool());
        QCOMPARE(m_page.canvas()->toolManager()->activeTool().get(), simulation());
        QCOMPARE(m_controller->property("simulationMode").toInt(), int(SimulationTool::FillsMode));
        m_controller->setProperty("simulationMode", int(SimulationTool::WhiteningMode));
        QCOMPARE(simulation()->toolMode(), int(SimulationTool::WhiteningMode));
        // Ending a smudge leads back to the fills mode, here even from whitening.
        m_controller->endSmudge();
        QCOMPARE(m_controller->getActiveSimulationMode(), int(SimulationTool::FillsMode));
    } else {
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), reason);
        QVERIFY(!m_controller->property("simulationActive").toBool());
        QCOMPARE(m_page.canvas()->toolManager()->activeTool(), before);
        // The mode is not the page's to change while the simulation is off.
        m_controller->setProperty("simulationMode", int(SimulationTool::WhiteningMode));
        QVERIFY(simulation()->toolMode() != int(SimulationTool::WhiteningMode));
    }
}

// Brightness runs from -100 to 100 on the page and from 0 to 1 in the tool, (value + 100) / 200,
// so 0 becomes 0.5. The other two are divided by 100: 40 becomes 0.4.
void TestDesignSimulation::effectSliderScales_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<float>("pageValue");
    QTest::addColumn<float>("toolValue");

    QTest::newRow("exposure lowest") << QByteArray("Brightness") << -100.0f << 0.0f;
    QTest::newRow("exposure middle") << QByteArray("Brightness") << 0.0f << 0.5f;
    QTest::newRow("exposure highest") << QByteArray("Brightness") << 100.0f << 1.0f;
    QTest::newRow("whitening") << QByteArray("Whitening") << 40.0f << 0.4f;
    QTest::newRow("highlights") << QByteArray("Highlights") << 70.0f << 0.7f;
}

// Each slider reaches the tool on its own scale and reads back on the page's.
void TestDesignSimulation::effectSliderScales()
{
    QFETCH(QByteArray, control);
    QFETCH(float, pageValue);
    QFETCH(float, toolValue);

    addTooth(QStringLiteral("11"), Vector2(0.0f, 0.0f));
    m_controller->setProperty("simulationActive", true);
    QVERIFY(m_controller->property("simulationActive").toBool());

    // The method's name is put together from the row, for example setWhiteningValue. A name the
    // controller does not have makes the call return false and the test fail.
    QVERIFY(QMetaObject::invokeMethod(m_controller.get(), "set" + control + "Value", Q_ARG(float, pageValue)));
    const float tool = control == "Brightness" ? simulation()->brightnessValue()
        : control == "Whitening"                 ? simulation()->whiteningValue()
                                                 : simulation()->highlightsValue();
    // QCOMPARE allows floats a small relative error, so 0.4 need not match in its last bit; an
    // expected 0 has to match exactly.
    QCOMPARE(tool, toolValue);
    // No row expects -1, so a getter that left the value unwritten would be noticed.
    float readBack = -1.0f;
    QVERIFY(QMetaObject::invokeMethod(m_controller.get(), "get" + control + "Value", Q_RETURN_ARG(float, readBack)));
    QCOMPARE(readBack, pageValue);
}

// Size maps 0 to 100 onto 0.01 to 0.40, as 0.01 + value / 100 * 0.39, so its lowest setting is not
// zero. Opacity is value / 100 * 0.75: 50 gives 0.375.
void TestDesignSimulation::lipShadowScales_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<float>("pageValue");
    QTest::addColumn<float>("toolValue");

    QTest::newRow("size smallest") << QByteArray("Size") << 0.0f << 0.01f;
    QTest::newRow("size largest") << QByteArray("Size") << 100.0f << 0.40f;
    QTest::newRow("opacity half") << QByteArray("Opacity") << 50.0f << 0.375f;
    QTest::newRow("opacity full") << QByteArray("Opacity") << 100.0f << 0.75f;
}

void TestDesignSimulation::lipShadowScales()
{
    QFETCH(QByteArray, control);
    QFETCH(float, pageValue);
    QFETCH(float, toolValue);

    // The lip mask gets its mouth shadow when its tool first shows it.
    m_page.canvas()->toolManager()->setActiveTool(lipMask());
    QVERIFY(QMetaObject::invokeMethod(m_controller.get(), "setLipShadow" + control, Q_ARG(float, pageValue)));
    QCOMPARE(control == "Size" ? lipMask()->lipShadowSize() : lipMask()->lipShadowOpacity(), toolValue);
    float readBack = -1.0f;
    QVERIFY(QMetaObject::invokeMethod(m_controller.get(), "getLipShadow" + control, Q_RETURN_ARG(float, readBack)));
    QCOMPARE(readBack, pageValue);
}

// The lip mask tool is not made active here, so there is no mouth shadow. Setting a size must then
// do nothing, and reading must still give a value.
void TestDesignSimulation::lipShadowWithoutShadow()
{
    QCOMPARE(lipMask()->lipShadowSize(), 0.0f);
    // With a shadow this would be a size of 0.205.
    m_controller->setLipShadowSize(50.0f);
    QCOMPARE(m_controller->getLipShadowOpacity(), 0.0f);
    // The nearest whole number to (0 - 0.01) / 0.39 * 100.
    QCOMPARE(m_controller->getLipShadowSize(), -3.0f);
}

void TestDesignSimulation::smudgeSizeTruncated()
{
    // Rounding would give 20; the fraction is cut off instead.
    m_controller->setSmudgeSize(19.9f);
    QCOMPARE(simulation()->smudgeTool()->smudgeSize(), 19);
}

// A value of -1 stands for a material from the resources; any other value is the type of the
// case's photo to choose.
void TestDesignSimulation::textureSelected_data()
{
    QTest::addColumn<int>("photo");

    QTest::newRow("material") << -1;
    QTest::newRow("retracted photo") << int(RequiredRetracted);
    QTest::newRow("frontal photo") << int(RequiredFrontal);
}

// A material needs no placement; a photo places each tooth from the photo sprite it was chosen
// from, here turned by a quarter so that its rotation shows. The whole choice is one step.
void TestDesignSimulation::textureSelected()
{
    QFETCH(int, photo);

    // Its box runs from (20, 0) to (40, 10). The centre, (30, 5), enters the stroke anchor worked
    // out at the end.
    const std::shared_ptr<Stroke> tooth = addTooth(QStringLiteral("11"), Vector2(20.0f, 0.0f));
    // Open in spite of its tag, so it must not appear among the command's teeth.
    addTooth(QStringLiteral("12"), Vector2(60.0f, 0.0f), false);
    m_controller->setProperty("simulationActive", true);
    QVERIFY(m_controller->property("simulationActive").toBool());

    const std::shared_ptr<ContentLayer> layer = scene()->activeContentLayer();
    const std::shared_ptr<Sprite> primary = layer->primaryPhoto();
    const std::shared_ptr<Sprite> secondary = layer->secondaryPhoto();
    QVERIFY(primary && secondary);
    const Vector2 anchor(10.0f, 20.0f);
    const Vector2 position(100.0f, 50.0f);
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    // The retracted photo belongs to the secondary sprite, the frontal one to the primary. The
    // material row also takes the primary, but its placement must not reach the command.
    const std::shared_ptr<Sprite> placed = photo == int(RequiredRetracted) ? secondary : primary;
    const std::shared_ptr<Sprite> other = placed == primary ? secondary : primary;
    {
        const SceneLock lock(scene());
        placed->setAnchor(anchor);
        placed->setPosition(position);
        placed->setAngle(quarter);
        // A different angle on the other photo makes a placement taken from the wrong sprite show
        // up.
        other->setAngle(0.25f);
    }
    // Read and not set: the command has to carry whatever scale the sprite has.
    const Vector2 scale = placed->scale();

    // The controller is given nothing but this path, so the path alone must tell it whether a
    // photo or a material was chosen.
    const QString path = photo < 0 ? QStringLiteral(":/SimulationMaterials/QUIX-SS1")
                                   : m_page.activeCase()->localCasePhotoPath(RequiredImageType(photo));
    const int before = undoIndex();
    m_controller->textureSelected(path);
    QCOMPARE(undoIndex(), before + 1);

    std::shared_ptr<SetTeethTextureCommand> command;
    {
        const SceneLock lock(scene());
        // The stack's index names the command done last, so this fetches the one just pushed. The
        // cast gives null if it is of another kind.
        command = std::dynamic_pointer_cast<SetTeethTextureCommand>(scene()->undoStack()->command(scene()->undoStack()->index()));
    }
    QVERIFY(command);
    QCOMPARE(command->newTexturePath(), path);
    QCOMPARE(command->toothStrokeIds(), QList<ElementId>{tooth->elementId()});
    // For a material the placement keeps its default values and no tooth gets an anchor.
    if (photo < 0) {
        QCOMPARE(command->anchor(), Vector2());
        QCOMPARE(command->position(), Vector2());
        QCOMPARE(command->scale(), Vector2());
        QCOMPARE(command->angle(), 0.0f);
        QVERIFY(command->strokeAnchors().empty());
        return;
    }
    QCOMPARE(command->anchor(), anchor);
    QCOMPARE(command->position(), position);
    QCOMPARE(command->scale(), scale);
    QCOMPARE(command->angle(), quarter);
    // Turned back by a quarter, (x, y) becomes (y, -x): the anchor less the turned position
    // (50, -100), plus the turned centre of the tooth's box (30, 5), which is (5, -30).
    QCOMPARE(command->strokeAnchors().size(), size_t(1));
    // In x this is 10 - 50 + 5 = -35, in y 20 + 100 - 30 = 90. The comparison is fuzzy because
    // turning by a quarter is not exact in floats.
    QVERIFY(qFuzzyCompare(command->strokeAnchors().at(tooth->elementId()).x, -35.0f));
    QVERIFY(qFuzzyCompare(command->strokeAnchors().at(tooth->elementId()).y, 90.0f));
}

// The last column is the index of the photo that loses its smudges: 0 for the primary, 1 for the
// secondary, -1 for neither.
void TestDesignSimulation::resetSmudgesClearsTheFirstDrawnPhoto_data()
{
    QTest::addColumn<bool>("primaryDrawn");
    QTest::addColumn<bool>("secondaryDrawn");
    QTest::addColumn<int>("cleared");

    QTest::newRow("primary drawn") << true << true << 0;
    QTest::newRow("primary not drawn") << false << true << 1;
    QTest::newRow("neither drawn") << false << false << -1;
}

void TestDesignSimulation::resetSmudgesClearsTheFirstDrawnPhoto()
{
    QFETCH(bool, primaryDrawn);
    QFETCH(bool, secondaryDrawn);
    QFETCH(int, cleared);

    const std::shared_ptr<ContentLayer> layer = scene()->activeContentLayer();
    // The order has to match the indexes in the cleared column.
    const QList<std::shared_ptr<Sprite>> photos{layer->primaryPhoto(), layer->secondaryPhoto()};
    QVERIFY(photos.at(0) && photos.at(1));
    const auto hasSmudge = [](const Sprite &photo) {
        const SceneElement::List children = photo.children();
        return std::any_of(children.cbegin(), children.cend(), [](const SceneElement::Pointer &child) {
            return child->elementType() == DistortionStrokeType;
        });
    };
    {
        const SceneLock lock(scene());
        // Both photos get a smudge, so that clearing the wrong one, or both, is noticed.
        for (const std::shared_ptr<Sprite> &photo : photos)
            photo->addChild(std::make_shared<DistortionStroke>());
        // A photo that is not shown has no colour at all.
        photos.at(0)->setColor(primaryDrawn ? Color4ub::White : Color4ub::NoColor);
        photos.at(1)->setColor(secondaryDrawn ? Color4ub::White : Color4ub::NoColor);
    }
    const int before = undoIndex();

    m_controller->resetSmudges();

    // With neither photo drawn there is nothing to clear, and no empty step may be left on the
    // undo stack.
    QCOMPARE(undoIndex(), cleared < 0 ? before : before + 1);
    // The smudge must be gone from the cleared photo only. With -1 no index matches, so both
    // photos must still have theirs.
    for (int i = 0; i < photos.size(); ++i)
        QCOMPARE(hasSmudge(*photos.at(i)), i != cleared);
}

void TestDesignSimulation::selectedFillsAndTheirMaterials()
{
    const std::shared_ptr<Stroke> first = addTooth(QStringLiteral("11"), Vector2(0.0f, 0.0f));
    const std::shared_ptr<Stroke> second = addTooth(QStringLiteral("21"), Vector2(30.0f, 0.0f));
    const std::shared_ptr<Stroke> line = addTooth(QString(), Vector2(60.0f, 0.0f), false);
    m_controller->setProperty("simulationActive", true);
    QVERIFY(m_controller->property("simulationActive").toBool());
    // Looked up after the simulation is switched on; the next line checks that both teeth have a
    // fill by then.
    const std::shared_ptr<SimulationComponent> secondFill = SimulationComponent::ofStroke(*second);
    QVERIFY(SimulationComponent::ofStroke(*first) && secondFill);

    QVERIFY(!m_controller->selectedComponentHasTemplateTexture());
    {
        const SceneLock lock(scene());
        // One tooth is selected by its stroke, the other by its fill, and the line has no fill.
        // That gives the count of 2.
        scene()->setSelection({first, secondFill, line});
    }
    // A tooth with its fill and a fill count; the open line does not.
    QCOMPARE(m_controller->getNumberOfSimulationComponentsSelected(), 2);
    // The fills show a material of the resources.
    QVERIFY(m_controller->selectedComponentHasTemplateTexture());
    QVERIFY(m_controller->hasAnyTemplateSimulationComponent());
    QVERIFY(!m_controller->isUsingUserPhoto());
}

void TestDesignSimulation::redoOffersOnlyWhatIsLeft_data()
{
    QTest::addColumn<bool>("undoFirst");

    QTest::newRow("whitening drag") << false;
    QTest::newRow("edit after an undo, joined to the one before") << true;
}

// The page lights its redo button from canRedo, read again at each canRedoChanged: after a fresh
// edit it reads false, and a redo changes nothing.
void TestDesignSimulation::redoOffersOnlyWhatIsLeft()
{
    QFETCH(bool, undoFirst);

    addTooth(QStringLiteral("11"), Vector2(0.0f, 0.0f));
    m_controller->setProperty("simulationActive", true);
    m_controller->setProperty("simulationMode", int(SimulationTool::WhiteningMode));
    // Stands for the button's state: it is read once here and then only when the signal comes, so
    // a missing signal leaves it out of date and fails the test.
    bool shown = m_controller->canRedo();
    // The receiver of the connection. It is declared after shown and so destroyed before it, which
    // ends the connection while the variable still exists.
    const QObject page;
    connect(m_controller.get(), &GMViewControllerBase::canRedoChanged, &page,
            [&shown, this] { shown = m_controller->canRedo(); });

    m_controller->setHighlightsValue(70.0f);
    // The two values set between begin and end belong to one drag.
    m_controller->beginWhiteningInteraction();
    m_controller->setWhiteningValue(30.0f);
    m_controller->setWhiteningValue(40.0f);
    m_controller->endWhiteningInteraction();
    // The undo takes back the whitening drag and offers it for redo. The new highlights value
    // joins the highlights edit before it, and even such a joined edit has to withdraw the redo.
    if (undoFirst) {
        m_controller->undo();
        QVERIFY(shown);
        m_controller->setHighlightsValue(20.0f);
    }
    QVERIFY(!shown);
    QVERIFY(!m_controller->canRedo());

    // Read just before the redo, which must leave both values as they are.
    const float whitening = m_controller->getWhiteningValue();
    const float highlights = m_controller->getHighlightsValue();
    m_controller->redo();
    QCOMPARE(m_controller->getWhiteningValue(), whitening);
    QCOMPARE(m_controller->getHighlightsValue(), highlights);
}

// The simulation panel reads its sliders again at each effectValuesChanged: an undo or redo that
// sets the values back tells it so.
void TestDesignSimulation::undoneValuesReachThePanel()
{
    addTooth(QStringLiteral("11"), Vector2(0.0f, 0.0f));
    m_controller->setProperty("simulationActive", true);
    m_controller->setProperty("simulationMode", int(SimulationTool::WhiteningMode));
    const float before = m_controller->getWhiteningValue();
    m_controller->beginWhiteningInteraction();
    m_controller->setWhiteningValue(before + 30.0f);
    m_controller->endWhiteningInteraction();
    const float after = m_controller->getWhiteningValue();
    // If the drag had changed nothing, the comparisons below would pass without proving anything.
    QVERIFY(after != before);
    // Set up after the drag, so that only undo and redo are counted.
    QSignalSpy changed(m_controller.get(), &GMDesignController::effectValuesChanged);

    m_controller->undo();
    QVERIFY(!changed.isEmpty());
    QCOMPARE(m_controller->getWhiteningValue(), before);

    // Cleared so that the redo has to send a signal of its own.
    changed.clear();
    m_controller->redo();
    QVERIFY(!changed.isEmpty());
    QCOMPARE(m_controller->getWhiteningValue(), after);
}

QTEST_MAIN(TestDesignSimulation)
#include "tst_designsimulation.moc"
