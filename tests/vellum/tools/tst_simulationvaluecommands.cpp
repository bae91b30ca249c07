/*
 * Tests the undo commands behind the simulation's value sliders and the sprite edits. A command
 * takes its target, is given new values and is then pushed, which applies it; pushes of the same
 * kind on the same target merge into one step. On a single fill the value goes to that fill's
 * effect, while on the simulation layer it goes to the layer's globals and on to values shared by
 * the whole effect class. Those shared values are static, so they are reset before and after each
 * test.
 */
#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/EditSpriteCommand.h"
#include "tools/EffectTextureMixCommand.h"
#include "tools/UndoStack.h"
#include "tools/WhiteningLightnessCommand.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

// Carries a whitening effect, so WhiteningLightnessCommand works on it and EffectTextureMixCommand
// does not.
std::shared_ptr<SimulationComponent> photoFill()
{
    auto fill = std::make_shared<SimulationComponent>(1, SimulationtexTextureInfo());
    fill->createWhiteningEffect();
    return fill;
}

// The counterpart of photoFill(): its effect is the texture mix, which the whitening command
// leaves alone.
std::shared_ptr<SimulationComponent> materialFill()
{
    auto fill = std::make_shared<SimulationComponent>(1, SimulationtexTextureInfo());
    fill->createTextureMixEffect();
    return fill;
}

// Returns the command with its value set but not yet applied; pushing it on a stack does that.
std::shared_ptr<WhiteningLightnessCommand> whitening(const std::shared_ptr<Sprite> &fill, float value)
{
    auto command = std::make_shared<WhiteningLightnessCommand>(fill);
    command->setNewWhitening(value);
    return command;
}

} // namespace

class TestSimulationValueCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void whiteningRunOnOneFillIsOneStep();
    void differentTargetOrClassDoesNotMerge_data();
    void differentTargetOrClassDoesNotMerge();
    void layerWhiteningIsStoredAsGivenAndClampedClassWide();
    void fillWhiteningIsClamped();
    void textureMixOnFillSetsOnlyItsBrightness();
    void textureMixOnLayerSetsTheThreeGlobals();
    void wrongEffectOrNoTargetIsInert_data();
    void wrongEffectOrNoTargetIsInert();
    void editSpriteRunIsOneStepAndUndoRestoresAll();
    void editSpriteUndoKeepsThePositionExact();
    void editSpriteMergesByElementId();
    void editSpriteOnAGoneSpriteDoesNothing();
};

void TestSimulationValueCommands::init()
{
    // After the reset the texture mix shares whitening 0.5, highlights 1.0 and brightness 0.5, and
    // the whitening effect shares whitening 0.0. Several tests compare against these numbers.
    EffectTextureMix::resetSharedValues();
    EffectWhitening::resetSharedValues();
}

void TestSimulationValueCommands::cleanup()
{
    // Resetting once more keeps a test's shared values from outliving it.
    init();
}

void TestSimulationValueCommands::whiteningRunOnOneFillIsOneStep()
{
    const auto fill = photoFill();
    // A start value unlike the pushed ones, so the undo below can be told apart from a step back
    // to 0.2 or 0.4.
    fill->effect()->setValue2(0.1f);
    UndoStack stack;
    for (const float value : {0.2f, 0.4f, 0.6f})
        stack.push(whitening(fill, value));

    // The merged step keeps the old value of the first command and the new value of the last. One
    // undo therefore goes from 0.6 to 0.1, and redo goes straight back to 0.6.
    QCOMPARE(stack.count(), 1);
    QCOMPARE(fill->effect()->value2(), 0.6f);
    stack.undo();
    QCOMPARE(fill->effect()->value2(), 0.1f);
    stack.redo();
    QCOMPARE(fill->effect()->value2(), 0.6f);
}

void TestSimulationValueCommands::differentTargetOrClassDoesNotMerge_data()
{
    QTest::addColumn<bool>("sameFill");
    QTest::addColumn<bool>("sameClass");

    QTest::newRow("other fill") << false << true;
    QTest::newRow("other class") << true << false;
}

void TestSimulationValueCommands::differentTargetOrClassDoesNotMerge()
{
    QFETCH(bool, sameFill);
    QFETCH(bool, sameClass);

    const auto first = photoFill();
    // Both fills are built in the same way, so in the first row nothing but their being two
    // objects keeps the commands apart.
    const auto second = sameFill ? first : photoFill();
    UndoStack stack;
    stack.push(whitening(first, 0.3f));
    if (sameClass) {
        stack.push(whitening(second, 0.7f));
    } else {
        // In the "other class" row this command meets a whitening effect and changes nothing, yet
        // it still takes a step of its own.
        auto mix = std::make_shared<EffectTextureMixCommand>(second);
        mix->setNewBrightness(0.7f);
        stack.push(mix);
    }

    QCOMPARE(stack.count(), 2);
    stack.undo();
    // The single undo removed the second command, so the first one's 0.3 is still in place. Had
    // the two merged, it would have been undone as well.
    QCOMPARE(first->effect()->value2(), 0.3f);
}

void TestSimulationValueCommands::layerWhiteningIsStoredAsGivenAndClampedClassWide()
{
    const auto layer = std::make_shared<VirizSimulationLayer>();
    // Read before the push, because the undo has to return to whatever the layer started with.
    const float before = layer->globalWhitening();
    UndoStack stack;
    auto command = std::make_shared<WhiteningLightnessCommand>(layer);
    // 1.4 lies above the upper limit of 1 on purpose, while 0.7 is in range and should pass
    // unchanged.
    command->setNewWhitening(1.4f).setNewLightness(0.7f);
    stack.push(command);

    // The layer keeps the raw 1.4 and the clamp to 1.0 is applied to the class-wide value. The
    // command's lightness is kept in the layer's brightness.
    QCOMPARE(layer->globalWhitening(), 1.4f);
    QCOMPARE(layer->globalBrightness(), 0.7f);
    QCOMPARE(EffectWhitening::sharedWhitening(), 1.0f);
    QCOMPARE(EffectWhitening::sharedLightness(), 0.7f);
    stack.undo();
    QCOMPARE(layer->globalWhitening(), before);
}

void TestSimulationValueCommands::fillWhiteningIsClamped()
{
    const auto fill = photoFill();
    UndoStack stack;
    stack.push(whitening(fill, 1.4f));
    // A single fill has no place for the raw value: the effect itself receives the clamped 1.0.
    QCOMPARE(fill->effect()->value2(), 1.0f);
}

void TestSimulationValueCommands::textureMixOnFillSetsOnlyItsBrightness()
{
    const auto fill = materialFill();
    // The cast holds because materialFill() created this effect. The pointer is borrowed, so fill
    // must stay alive as long as it is used.
    auto *effect = static_cast<EffectTextureMix *>(fill->effect().get());
    QSignalSpy changes(effect, &EffectTextureMix::effectValuesChanged);
    const float before = effect->value2();

    UndoStack stack;
    auto command = std::make_shared<EffectTextureMixCommand>(fill);
    // All three values are set, but a fill takes just the brightness. The other two belong to the
    // whole class, and changing them here would alter the other material fills too.
    command->setNewWhitening(0.9f).setNewHighlights(0.1f).setNewBrightness(0.3f);
    stack.push(command);

    QCOMPARE(effect->value2(), 0.3f);
    // One signal for the push and, further down, one more for the undo, so a listener is not told
    // twice about a single change.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(EffectTextureMix::sharedWhitening(), 0.5f);
    QCOMPARE(EffectTextureMix::sharedHighlights(), 1.0f);
    QCOMPARE(EffectTextureMix::sharedBrightness(), 0.5f);
    stack.undo();
    QCOMPARE(effect->value2(), before);
    QCOMPARE(changes.count(), 2);
}

void TestSimulationValueCommands::textureMixOnLayerSetsTheThreeGlobals()
{
    const auto layer = std::make_shared<VirizSimulationLayer>();
    UndoStack stack;
    auto command = std::make_shared<EffectTextureMixCommand>(layer);
    command->setNewWhitening(0.8f).setNewHighlights(0.2f).setNewBrightness(0.3f);
    stack.push(command);

    QCOMPARE(layer->globalWhitening(), 0.8f);
    QCOMPARE(layer->globalHighlights(), 0.2f);
    QCOMPARE(layer->globalBrightness(), 0.3f);
    // The layer's value is passed on to the class, which is how the material fills come to share
    // it.
    QCOMPARE(EffectTextureMix::sharedWhitening(), 0.8f);
    stack.undo();
    QCOMPARE(layer->globalWhitening(), 0.5f);
    QCOMPARE(layer->globalHighlights(), 1.0f);
    QCOMPARE(layer->globalBrightness(), 0.5f);
}

void TestSimulationValueCommands::wrongEffectOrNoTargetIsInert_data()
{
    QTest::addColumn<bool>("whiteningCommand");
    QTest::addColumn<bool>("withTarget");

    QTest::newRow("whitening on a material fill") << true << true;
    QTest::newRow("texture mix on a photo fill") << false << true;
    QTest::newRow("whitening without a target") << true << false;
    QTest::newRow("texture mix without a target") << false << false;
}

void TestSimulationValueCommands::wrongEffectOrNoTargetIsInert()
{
    QFETCH(bool, whiteningCommand);
    QFETCH(bool, withTarget);

    // The fill gets the effect that the command does not handle. In the rows without a target it
    // is a bystander that must stay untouched.
    const auto fill = whiteningCommand ? materialFill() : photoFill();
    const Effect::Values before = fill->effect()->parameters();
    // Building the fill and its effect may have marked it as modified; cleared here, the flag can
    // be set again only by the command.
    fill->clearModified();
    const std::shared_ptr<Sprite> target = withTarget ? fill : nullptr;

    UndoStack stack;
    if (whiteningCommand) {
        auto command = std::make_shared<WhiteningLightnessCommand>(target);
        command->setNewWhitening(0.9f).setNewLightness(0.9f);
        stack.push(command);
    } else {
        auto command = std::make_shared<EffectTextureMixCommand>(target);
        command->setNewWhitening(0.9f).setNewHighlights(0.9f).setNewBrightness(0.9f);
        stack.push(command);
    }
    // Undo and redo must be harmless too, since the inert command still sits on the stack.
    stack.undo();
    stack.redo();

    QCOMPARE(fill->effect()->parameters(), before);
    QVERIFY(!fill->isModified());
    QCOMPARE(EffectTextureMix::sharedWhitening(), 0.5f);
    QCOMPARE(EffectWhitening::sharedWhitening(), 0.0f);
}

void TestSimulationValueCommands::editSpriteRunIsOneStepAndUndoRestoresAll()
{
    const auto sprite = std::make_shared<Sprite>();
    sprite->setAnchor(Vector2(1.0f, 2.0f));
    sprite->setAngle(0.25f);
    sprite->setScale(Vector2(1.5f, 0.5f));
    sprite->setPosition(Vector2(10.0f, 20.0f));
    sprite->setColor(Color4ub(10, 20, 30, 255));
    // A snapshot of all five properties, the reference for the undo.
    const EditSpriteState before(*sprite);

    UndoStack stack;
    auto first = std::make_shared<EditSpriteCommand>(sprite.get());
    // Anchor (1, 2) + (3, 4) gives (4, 6), and scale (1.5, 0.5) times (2, 3) gives (3, 1.5).
    first->newState().offsetAnchor(Vector2(3.0f, 4.0f)).multiplyScale(Vector2(2.0f, 3.0f));
    first->newState().color = Color4ub(255, 0, 0, 255);
    stack.push(first);
    // Built after the first push because newState() starts from the sprite as it is at that
    // moment. The second command thus carries the new anchor and scale along and changes just
    // angle and position.
    auto second = std::make_shared<EditSpriteCommand>(sprite.get());
    second->newState().angle = 1.0f;
    second->newState().position = Vector2(-5.0f, 7.0f);
    stack.push(second);

    QCOMPARE(stack.count(), 1);
    QCOMPARE(sprite->anchor(), Vector2(4.0f, 6.0f));
    QCOMPARE(sprite->scale(), Vector2(3.0f, 1.5f));
    QCOMPARE(sprite->angle(), 1.0f);
    QCOMPARE(sprite->position(), Vector2(-5.0f, 7.0f));
    // The run merged into one step, so a single undo also restores the colour, which the first
    // command alone had changed.
    stack.undo();
    QCOMPARE(sprite->anchor(), before.anchor);
    QCOMPARE(sprite->angle(), before.angle);
    QCOMPARE(sprite->scale(), before.scale);
    QCOMPARE(sprite->position(), before.position);
    QCOMPARE(sprite->color(), before.color);
}

void TestSimulationValueCommands::editSpriteUndoKeepsThePositionExact()
{
    const auto sprite = std::make_shared<Sprite>();
    // Rotation and uneven scale make the anchor's effect on the position a sum of rounded
    // products, where adding and subtracting the same shift need not cancel exactly.
    sprite->setAngle(0.7f);
    sprite->setScale(Vector2(1.3f, 0.9f));
    sprite->setPosition(Vector2(12.345f, -6.789f));
    const Vector2 captured = sprite->position();

    UndoStack stack;
    auto command = std::make_shared<EditSpriteCommand>(sprite.get());
    command->newState().offsetAnchor(Vector2(17.0f, -3.0f));
    stack.push(command);
    // Undo moves the anchor back, which on its own shifts the rotated sprite's position.
    QCOMPARE(sprite->anchor(), Vector2(17.0f, -3.0f));
    stack.undo();

    // Bit for bit: the anchor's compensation must not leave a rounding trace behind.
    QVERIFY(sprite->position().x == captured.x);
    QVERIFY(sprite->position().y == captured.y);
}

void TestSimulationValueCommands::editSpriteMergesByElementId()
{
    const auto first = std::make_shared<Sprite>();
    const auto second = std::make_shared<Sprite>();
    UndoStack stack;
    // Neither command changes anything, so the targets alone decide whether the two merge.
    stack.push(std::make_shared<EditSpriteCommand>(first.get()));
    stack.push(std::make_shared<EditSpriteCommand>(second.get()));
    QCOMPARE(stack.count(), 2);
}

void TestSimulationValueCommands::editSpriteOnAGoneSpriteDoesNothing()
{
    UndoStack stack;
    {
        // The command is built from a plain pointer and the sprite dies with this block, while the
        // stack and its step live on.
        const auto sprite = std::make_shared<Sprite>();
        auto command = std::make_shared<EditSpriteCommand>(sprite.get());
        command->newState().position = Vector2(5.0f, 5.0f);
        stack.push(command);
        QCOMPARE(sprite->position(), Vector2(5.0f, 5.0f));
    }
    // The history outlives the sprite: stepping through it must not reach the freed element.
    stack.undo();
    stack.redo();
    // Redo still moves the stack forward although there is nothing to change: the only step,
    // number 0, is the current one again.
    QCOMPARE(stack.index(), 0);
}

QTEST_MAIN(TestSimulationValueCommands)
#include "tst_simulationvaluecommands.moc"
