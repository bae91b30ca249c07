/*
 * Checks the tool that keeps a caliper in the scene's measures layer for as long as it is active.
 * The first activation places a caliper of mode 0 and later ones place mode 1, while a change of
 * mode during an activation swaps the caliper for a new one. ToolFixture reaches the tool through
 * the scene's tool manager and switches it on and off by row, and the cases compare the tool's own
 * caliper with what the layer really holds. The GL fixture and the textures are set up once,
 * before the first case runs.
 */
#include "MeasureFixture.h"

#include "scene/Layer.h"
#include "scene/ScaleCaliper.h"
#include "tools/ScaleCalibrationTool.h"

#include <QTest>

using namespace LibVellum;

namespace {

// Built anew in each case, because the tool remembers its mode and the ruler's last place between
// activations and one case would otherwise influence the next.
struct ToolFixture
{
    ToolFixture()
    {
        // The cast yields null if the row holds another kind of tool. The constructor then skips
        // the setup, and measureRowHoldsTheTool() reports the failure.
        tool = std::dynamic_pointer_cast<ScaleCalibrationTool>(s.manager.toolAt(ToolManager::MeasureRow));
        if (tool)
            tool->setDefaultHandlePositions({-40, 10}, {60, 10});
    }

    bool activate() { return s.manager.activateToolAt(ToolManager::MeasureRow); }
    // Row -1 leaves the manager without an active tool, which makes this one drop its caliper.
    void deactivate() { s.manager.activateToolAt(-1); }

    // Reads the layer itself rather than asking the tool, so a caliper left behind after a swap or
    // a deactivation shows up as an extra entry.
    SceneElement::List calipers() const
    {
        SceneElement::List found;
        for (const auto &child : s.content->measuresLayer()->children()) {
            if (child->elementType() == ScaleCaliperType)
                found << child;
        }
        return found;
    }

    MeasureScene s;
    std::shared_ptr<ScaleCalibrationTool> tool;
};

} // namespace

class TestScaleCalibrationTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void measureRowHoldsTheTool();
    void firstActivationCalibratesLaterOnesMeasure();
    void modeChangesReplaceTheCaliperOnce();
    void onlyARulerComesBackWhereItWasLeft();
    void settingsApplyToTheNextCaliperOnly();
    void scalePointsFollowTheHandles();

private:
    SceneGlFixture m_gl;
};

void TestScaleCalibrationTool::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(registerMeasureTextures());
}

void TestScaleCalibrationTool::cleanupTestCase()
{
    m_gl.destroy();
}

void TestScaleCalibrationTool::measureRowHoldsTheTool()
{
    ToolFixture f;
    QVERIFY(f.tool);
    QCOMPARE(f.tool->toolType(), 102);
    QVERIFY(f.tool->isMeasureTool());
    QCOMPARE(f.tool->name(), QStringLiteral("Measure"));
    QCOMPARE(f.tool->iconName(), QStringLiteral("Measure"));
    QCOMPARE(f.s.manager.toolsOfType(102).size(), size_t(1));
    QVERIFY(!f.tool->caliper());
}

void TestScaleCalibrationTool::firstActivationCalibratesLaterOnesMeasure()
{
    ToolFixture f;
    const TextureRegistry *registry = TextureRegistry::instance();
    QVERIFY(f.activate());
    auto caliper = f.tool->caliper();
    QVERIFY(caliper);
    QCOMPARE(caliper->mode(), 0);
    QCOMPARE(caliper->minimumLength(), 1.0f);
    QCOMPARE(caliper->secondHandle()->texture(), registry->texture(103, 0));
    QCOMPARE(caliper->firstHandle()->texture(), registry->texture(104, 0));
    QCOMPARE(caliper->secondHandle()->anchor(), Vector2(24, -47));
    // The first default position belongs to the caliper's second handle and the second one to its
    // first handle. The crossing is intended and recurs in the cases below.
    COMPARE_NEAR(caliper->secondHandlePosition(), Vector2(-40, 10));
    COMPARE_NEAR(caliper->firstHandlePosition(), Vector2(60, 10));
    QCOMPARE(f.calipers(), SceneElement::List{caliper});
    f.s.frame();

    f.deactivate();
    QVERIFY(!f.tool->caliper());
    QVERIFY(f.calipers().isEmpty());
    // The mode has already moved on to 1 when the first activation ends, not only when the next
    // one begins.
    QCOMPARE(f.tool->caliperMode(), 1);

    QVERIFY(f.activate());
    caliper = f.tool->caliper();
    QCOMPARE(caliper->mode(), 1);
    QCOMPARE(caliper->secondHandle()->texture(), registry->texture(105, 0));
    QCOMPARE(caliper->firstHandle()->texture(), registry->texture(106, 0));
    QCOMPARE(caliper->firstHandle()->anchor(), Vector2(-21.5f, -45));
    QCOMPARE(f.calipers(), SceneElement::List{caliper});
    f.s.frame();
    QVERIFY(caliper->addButton()->isActive());
    // Placing and removing calipers must leave nothing for the user to undo.
    QCOMPARE(f.s.undoStack()->count(), 0);
}

void TestScaleCalibrationTool::modeChangesReplaceTheCaliperOnce()
{
    ToolFixture f;
    // While the tool is inactive a change of mode is only stored. The return to 0 then makes the
    // activation below start with mode 0.
    f.tool->setCaliperMode(1);
    QVERIFY(!f.tool->caliper());
    f.tool->setCaliperMode(0);
    QVERIFY(f.activate());
    const auto first = f.tool->caliper();

    // Setting the mode that is already in use must keep the same caliper object rather than build
    // an equal one.
    f.tool->setCaliperMode(0);
    QCOMPARE(f.tool->caliper(), first);

    f.tool->setCaliperMode(1);
    const auto second = f.tool->caliper();
    QVERIFY(second != first);
    QCOMPARE(second->mode(), 1);
    // The local pointer still refers to the replaced caliper, so its detachment from the layer can
    // be checked.
    QVERIFY(!first->parent());
    QCOMPARE(f.calipers(), SceneElement::List{second});
    f.tool->setCaliperMode(1);
    QCOMPARE(f.tool->caliper(), second);
}

void TestScaleCalibrationTool::onlyARulerComesBackWhereItWasLeft()
{
    ToolFixture f;
    QVERIFY(f.activate());
    f.s.frame();
    // A moved scale caliper is not remembered.
    f.s.drag(*f.tool->caliper()->firstHandle(), {{10, 5}});
    f.deactivate();
    // This is the second activation, so the caliper is now a ruler. It starts from the default
    // (60, 10) and not from (70, 15), where the scale caliper was dragged.
    QVERIFY(f.activate());
    COMPARE_NEAR(f.tool->caliper()->firstHandlePosition(), Vector2(60, 10));

    f.s.frame();
    f.s.drag(*f.tool->caliper()->firstHandle(), {{10, 5}});
    f.s.drag(*f.tool->caliper()->secondHandle(), {{-3, 0}});
    f.deactivate();
    QVERIFY(f.activate());
    // The drags are offsets from the defaults: (-40, 10) + (-3, 0) = (-43, 10) and (60, 10) + (10,
    // 5) = (70, 15).
    COMPARE_NEAR(f.tool->caliper()->secondHandlePosition(), Vector2(-43, 10));
    COMPARE_NEAR(f.tool->caliper()->firstHandlePosition(), Vector2(70, 15));

    // Changing to mode 0 ignores the ruler's moved handles and goes back to the defaults.
    f.tool->setCaliperMode(0);
    COMPARE_NEAR(f.tool->caliper()->secondHandlePosition(), Vector2(-40, 10));
    COMPARE_NEAR(f.tool->caliper()->firstHandlePosition(), Vector2(60, 10));
}

void TestScaleCalibrationTool::settingsApplyToTheNextCaliperOnly()
{
    ToolFixture f;
    QVERIFY(f.activate());
    const auto current = f.tool->caliper();
    QCOMPARE(current->key(), 0);

    f.tool->setCaliperKey(9);
    f.tool->setCaliperLength(0.25);
    f.tool->setDefaultHandlePositions({0, 0}, {30, 40});
    QCOMPARE(current->key(), 0);
    QCOMPARE(current->lengthFactor(), 1.0);
    COMPARE_NEAR(current->firstHandlePosition(), Vector2(60, 10));

    // The change of mode builds a new caliper within the same activation, and that one picks up
    // the key, length and positions set above.
    f.tool->setCaliperMode(1);
    const auto next = f.tool->caliper();
    QCOMPARE(next->key(), 9);
    QCOMPARE(next->lengthFactor(), 0.25);
    COMPARE_NEAR(next->secondHandlePosition(), Vector2(0, 0));
    COMPARE_NEAR(next->firstHandlePosition(), Vector2(30, 40));
}

void TestScaleCalibrationTool::scalePointsFollowTheHandles()
{
    ToolFixture f;
    // With no caliper in the scene the scale points are the default positions.
    COMPARE_NEAR(f.tool->firstScalePoint(), Vector2(-40, 10));
    COMPARE_NEAR(f.tool->secondScalePoint(), Vector2(60, 10));
    QVERIFY(f.activate());
    f.s.frame();
    f.s.drag(*f.tool->caliper()->secondHandle(), {{0, -6}});
    // Scale point 1 is the caliper's second handle.
    COMPARE_NEAR(f.tool->firstScalePoint(), Vector2(-40, 4));
    COMPARE_NEAR(f.tool->secondScalePoint(), Vector2(60, 10));
    f.deactivate();
    // The dragged point (-40, 4) goes with the scale caliper, so the default is reported again.
    COMPARE_NEAR(f.tool->firstScalePoint(), Vector2(-40, 10));
}

QTEST_MAIN(TestScaleCalibrationTool)
#include "tst_scalecalibrationtool.moc"
