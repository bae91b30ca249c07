/*
 * Checks the values that effects store, share and pass to their shader programs. EffectWhitening
 * and EffectTextureMix keep some values per class rather than per instance, so a setter in one
 * test would leak into the next; init() and cleanup() therefore reset both classes around every
 * test and table row. Most tests set values, then compare the stored parameters or the result of
 * shaderValues(), where sums, products and clamping show. The last test runs writers and a reader
 * in parallel over the same class-wide values.
 */
#include "render/Effect.h"
#include "render/EffectEdgeAlphaFade.h"
#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

using namespace LibVellum;

// Effects as sprites and post-process passes hand them to the renderer: their types, the
// clamping of their values, the class-wide values every instance shares, and the values their
// programs receive.

namespace {

enum class Kind { Plain, Whitening, TextureMix, EdgeAlphaFade };

// The caller owns the result. Plain has no case of its own and comes from the default branch, as
// would a kind added without a case.
std::unique_ptr<Effect> makeEffect(Kind kind)
{
    switch (kind) {
    case Kind::Whitening:
        return std::make_unique<EffectWhitening>();
    case Kind::TextureMix:
        return std::make_unique<EffectTextureMix>();
    case Kind::EdgeAlphaFade:
        return std::make_unique<EffectEdgeAlphaFade>();
    default:
        return std::make_unique<Effect>();
    }
}

// The setter a row calls: value 0 .. 3, or a class-wide one.
enum class Setter { Value0, Value1, Value2, Value3, SharedWhitening, SharedLightness };

// The two shared setters are static, so for them the effect passed in plays no part; the test then
// reads the outcome through that same effect.
void callSetter(EffectWhitening &effect, Setter setter, float value)
{
    switch (setter) {
    case Setter::Value0:
        effect.setValue0(value);
        break;
    case Setter::Value1:
        effect.setValue1(value);
        break;
    case Setter::Value2:
        effect.setValue2(value);
        break;
    case Setter::Value3:
        effect.setValue3(value);
        break;
    case Setter::SharedWhitening:
        EffectWhitening::setSharedWhitening(value);
        break;
    case Setter::SharedLightness:
        EffectWhitening::setSharedLightness(value);
        break;
    }
}

// Compares exactly, without tolerance. That suits values such as 0.25, 0.75 and 3, which a float
// holds without rounding, and lets a slightly wrong read count as wrong.
bool isOneOf(float value, std::initializer_list<float> candidates)
{
    return std::find(candidates.begin(), candidates.end(), value) != candidates.end();
}

// Class-wide values outlive every effect object, so destroying the effects of a test does not
// restore them.
void resetSharedValues()
{
    EffectWhitening::resetSharedValues();
    EffectTextureMix::resetSharedValues();
}

} // namespace

// The test tables carry these types in their columns and QFETCH takes them out by type. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(LibVellum::Effect::Values)

class TestEffects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typesAndValuesAtConstruction_data();
    void typesAndValuesAtConstruction();
    void plainEffectKeepsWhatItIsGiven();

    void whiteningClampsEveryValue_data();
    void whiteningClampsEveryValue();
    void whiteningValuesZeroAndOneAreClassWide();
    void whiteningSetValuesClampsAllAndSetsClassWideValues();
    void whiteningShaderValues_data();
    void whiteningShaderValues();

    void textureMixShaderValues_data();
    void textureMixShaderValues();
    void textureMixNotifiesOnlyThroughItsNotifyingSetter();

    void resetRestoresBothClassesDefaults();
    void classWideValuesUnderConcurrentSetAndRead();
};

void TestEffects::init()
{
    // Runs before each table row too, so a row finds the defaults whatever ran before it.
    resetSharedValues();
}

void TestEffects::cleanup()
{
    // Runs even when a check has failed and left its test function early.
    resetSharedValues();
}

void TestEffects::typesAndValuesAtConstruction_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<Effect::Values>("parameters");

    QTest::newRow("plain") << Kind::Plain << 0 << Effect::Values{0, 0, 0, 0};
    // Values 0 and 1 are the class-wide whitening and lightness.
    QTest::newRow("whitening") << Kind::Whitening << 1 << Effect::Values{0, 0.5f, 0, 0.5f};
    // The type numbers are not consecutive and differ from the order of Kind, so the table spells
    // them out.
    QTest::newRow("edge alpha fade") << Kind::EdgeAlphaFade << 4 << Effect::Values{0, 0, 0, 0};
    // The class-wide whitening, highlights and brightness do not appear here: value 0 reads 0
    // although the shared whitening starts at 0.5. Only value 2, the instance's own brightness,
    // starts above 0.
    QTest::newRow("texture mix") << Kind::TextureMix << 6 << Effect::Values{0, 0, 0.5f, 0};
}

void TestEffects::typesAndValuesAtConstruction()
{
    QFETCH(Kind, kind);
    QFETCH(int, type);
    QFETCH(Effect::Values, parameters);

    const std::unique_ptr<Effect> effect = makeEffect(kind);
    QCOMPARE(effect->type(), type);
    QCOMPARE(effect->parameters(), parameters);
    // parameters() and the single getters must agree, also where a value comes from the class
    // instead of the instance.
    QCOMPARE(effect->value0(), parameters[0]);
    QCOMPARE(effect->value1(), parameters[1]);
    QCOMPARE(effect->value2(), parameters[2]);
    QCOMPARE(effect->value3(), parameters[3]);
    // Without a parent no other object deletes the effect, so the unique_ptr is its sole owner.
    QCOMPARE(effect->parent(), nullptr);
}

void TestEffects::plainEffectKeepsWhatItIsGiven()
{
    Effect effect;
    // -3 and 7 lie outside 0 .. 1 and must come back unchanged: the base class does not clamp.
    effect.setValues({-3.0f, 0.25f, 7.0f, 1.5f});
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    QCOMPARE(effect.parameters(), (Effect::Values{-3.0f, 0.25f, 7.0f, 1.5f}));
    effect.setValue0(2.0f);
    effect.setValue3(-1.0f);
    QCOMPARE(effect.value0(), 2.0f);
    QCOMPARE(effect.value3(), -1.0f);
    // The plain textured program takes the values as they are.
    QCOMPARE(effect.shaderValues(), (Effect::Values{2.0f, 0.25f, 7.0f, -1.0f}));
}

void TestEffects::whiteningClampsEveryValue_data()
{
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<float>("value");
    QTest::addColumn<Effect::Values>("parameters");
    QTest::addColumn<float>("sharedWhitening");
    QTest::addColumn<float>("sharedLightness");

    // Each row starts from the class-wide whitening 0.6 and lightness 0.4.
    QTest::newRow("value 0 below 0 sets the class-wide whitening")
        << Setter::Value0 << -0.2f << Effect::Values{0, 0.4f, 0, 0.5f} << 0.0f << 0.4f;
    // A value within 0 .. 1 passes unchanged and appears both in the effect's parameters and in
    // the class-wide whitening.
    QTest::newRow("value 0 inside")
        << Setter::Value0 << 0.3f << Effect::Values{0.3f, 0.4f, 0, 0.5f} << 0.3f << 0.4f;
    QTest::newRow("value 1 above 1 sets the class-wide lightness")
        << Setter::Value1 << 1.3f << Effect::Values{0.6f, 1, 0, 0.5f} << 0.6f << 1.0f;
    // Clamping gives 0, which is also the starting value, so this row alone cannot tell a clamp
    // from an ignored call; the next row shows that the setter stores.
    QTest::newRow("value 2 below 0") << Setter::Value2 << -1.0f
                                     << Effect::Values{0.6f, 0.4f, 0, 0.5f} << 0.6f << 0.4f;
    QTest::newRow("value 2 inside") << Setter::Value2 << 0.7f
                                    << Effect::Values{0.6f, 0.4f, 0.7f, 0.5f} << 0.6f << 0.4f;
    QTest::newRow("value 3 above 1") << Setter::Value3 << 2.0f
                                     << Effect::Values{0.6f, 0.4f, 0, 1} << 0.6f << 0.4f;
    // The static setters clamp as the instance setters do: 1.7 is stored as 1, and the getter
    // returns 1 as well.
    QTest::newRow("class-wide lightness above 1")
        << Setter::SharedLightness << 1.7f << Effect::Values{0.6f, 1, 0, 0.5f} << 0.6f << 1.0f;
    QTest::newRow("class-wide whitening below 0")
        << Setter::SharedWhitening << -0.5f << Effect::Values{0, 0.4f, 0, 0.5f} << 0.0f << 0.4f;
    QTest::newRow("class-wide whitening above 1")
        << Setter::SharedWhitening << 4.0f << Effect::Values{1, 0.4f, 0, 0.5f} << 1.0f << 0.4f;
}

void TestEffects::whiteningClampsEveryValue()
{
    QFETCH(Setter, setter);
    QFETCH(float, value);
    QFETCH(Effect::Values, parameters);
    QFETCH(float, sharedWhitening);
    QFETCH(float, sharedLightness);

    EffectWhitening effect;
    // 0.6 and 0.4 differ from the defaults 0 and 0.5, so a setter that disturbed or reset the
    // other class-wide value would be noticed.
    EffectWhitening::setSharedWhitening(0.6f);
    EffectWhitening::setSharedLightness(0.4f);
    callSetter(effect, setter, value);

    QCOMPARE(effect.parameters(), parameters);
    // The static getters are checked apart from the parameters, because values 2 and 3 must leave
    // both class-wide values as they were.
    QCOMPARE(EffectWhitening::sharedWhitening(), sharedWhitening);
    QCOMPARE(EffectWhitening::sharedLightness(), sharedLightness);
}

// One slider moves every tooth: what one instance sets, every other one reads.
void TestEffects::whiteningValuesZeroAndOneAreClassWide()
{
    EffectWhitening first;
    EffectWhitening second;
    first.setValue0(0.3f);
    // Each instance sets a different value, so neither holds both results by its own calls.
    second.setValue1(0.8f);

    QCOMPARE(second.value0(), 0.3f);
    QCOMPARE(first.value1(), 0.8f);
    QCOMPARE(first.parameters(), (Effect::Values{0.3f, 0.8f, 0, 0.5f}));

    // The static setter must reach effects that already exist, so an instance cannot keep a copy
    // from its construction.
    EffectWhitening::setSharedWhitening(0.1f);
    QCOMPARE(first.value0(), 0.1f);
    QCOMPARE(second.parameters()[0], 0.1f);
}

void TestEffects::whiteningSetValuesClampsAllAndSetsClassWideValues()
{
    EffectWhitening effect;
    // Each value is clamped by itself: 1.5 and 9 become 1, -0.5 becomes 0 and 0.25 stays. The
    // first two go to the class and change every whitening effect, not just this one.
    effect.setValues({1.5f, -0.5f, 0.25f, 9.0f});

    QCOMPARE(effect.parameters(), (Effect::Values{1, 0, 0.25f, 1}));
    QCOMPARE(EffectWhitening::sharedWhitening(), 1.0f);
    QCOMPARE(EffectWhitening::sharedLightness(), 0.0f);
}

void TestEffects::whiteningShaderValues_data()
{
    QTest::addColumn<float>("sharedWhitening");
    QTest::addColumn<float>("sharedLightness");
    QTest::addColumn<float>("value2");
    QTest::addColumn<float>("value3");
    QTest::addColumn<float>("whitening");
    QTest::addColumn<float>("brightness");

    // Brightness 0.25 is the program's neutral point.
    QTest::newRow("defaults are neutral") << 0.0f << 0.5f << 0.0f << 0.5f << 0.0f << 0.25f;
    // 0.4 from the class plus 0.25 from the instance gives 0.65; the brightness is not affected.
    QTest::newRow("offset adds to the class-wide whitening")
        << 0.4f << 0.5f << 0.25f << 0.5f << 0.65f << 0.25f;
    // 0.75 + 0.5 = 1.25 is cut to 1. Both parts are in range by themselves, so the sum needs its
    // own clamp.
    QTest::newRow("whitening sum clamps at 1") << 0.75f << 0.5f << 0.5f << 0.5f << 1.0f << 0.25f;
    // With value 3 at 0.5 the brightness is half the class-wide lightness: 1 gives 0.5, twice the
    // neutral 0.25.
    QTest::newRow("lightness scales the brightness")
        << 0.0f << 1.0f << 0.0f << 0.5f << 0.0f << 0.5f;
    QTest::newRow("lightness 0 darkest") << 0.0f << 0.0f << 0.0f << 0.5f << 0.0f << 0.0f;
}

void TestEffects::whiteningShaderValues()
{
    QFETCH(float, sharedWhitening);
    QFETCH(float, sharedLightness);
    QFETCH(float, value2);
    QFETCH(float, value3);
    QFETCH(float, whitening);
    QFETCH(float, brightness);

    EffectWhitening effect;
    EffectWhitening::setSharedWhitening(sharedWhitening);
    EffectWhitening::setSharedLightness(sharedLightness);
    // The setters clamp too, so the rows keep their inputs within 0 .. 1 and only the arithmetic
    // of shaderValues() is at work.
    effect.setValue2(value2);
    effect.setValue3(value3);

    const Effect::Values values = effect.shaderValues();
    QCOMPARE(values[0], whitening);
    QCOMPARE(values[1], brightness);
}

void TestEffects::textureMixShaderValues_data()
{
    QTest::addColumn<float>("sharedWhitening");
    QTest::addColumn<float>("sharedHighlights");
    QTest::addColumn<float>("sharedBrightness");
    QTest::addColumn<float>("value2");
    QTest::addColumn<Effect::Values>("shaderValues");

    QTest::newRow("defaults") << 0.5f << 1.0f << 0.5f << 0.5f << Effect::Values{0.5f, 1, 0.25f, 0};
    // The clamp comes after the product: 1.4 * 0.5 = 0.7. Clamping the shared brightness to 1
    // first would give 0.5.
    QTest::newRow("brightness 1.4 kept, product 0.7")
        << 0.5f << 1.0f << 1.4f << 0.5f << Effect::Values{0.5f, 1, 0.7f, 0};
    // 3 * 0.5 = 1.5 is over the limit, so the program receives 1.
    QTest::newRow("brightness product clamps at 1")
        << 0.5f << 1.0f << 3.0f << 0.5f << Effect::Values{0.5f, 1, 1, 0};
    // -0.3 becomes 0 and 2 becomes 1 in the shader values, while the class-wide getters still
    // return -0.3 and 2.
    QTest::newRow("whitening and highlights clamp when read")
        << -0.3f << 2.0f << 0.5f << 0.5f << Effect::Values{0, 1, 0.25f, 0};
    // Value 2 is the instance's factor: at 1 it passes the shared brightness of 0.5 through whole,
    // where its default of 0.5 would halve it.
    QTest::newRow("own brightness scales") << 0.0f << 0.0f << 0.5f << 1.0f
                                           << Effect::Values{0, 0, 0.5f, 0};
}

void TestEffects::textureMixShaderValues()
{
    QFETCH(float, sharedWhitening);
    QFETCH(float, sharedHighlights);
    QFETCH(float, sharedBrightness);
    QFETCH(float, value2);
    QFETCH(Effect::Values, shaderValues);

    EffectTextureMix effect;
    EffectTextureMix::setSharedWhitening(sharedWhitening);
    EffectTextureMix::setSharedHighlights(sharedHighlights);
    EffectTextureMix::setSharedBrightness(sharedBrightness);
    effect.setValue2(value2);

    // Stored as given; only what the program receives is clamped.
    QCOMPARE(EffectTextureMix::sharedWhitening(), sharedWhitening);
    QCOMPARE(EffectTextureMix::sharedHighlights(), sharedHighlights);
    QCOMPARE(EffectTextureMix::sharedBrightness(), sharedBrightness);
    QCOMPARE(effect.shaderValues(), shaderValues);
}

void TestEffects::textureMixNotifiesOnlyThroughItsNotifyingSetter()
{
    EffectTextureMix effect;
    QSignalSpy changed(&effect, &EffectTextureMix::effectValuesChanged);

    // Neither call may emit: code that listens for effectValuesChanged hears nothing of a plain
    // setValue2() or of a class-wide change.
    effect.setValue2(0.2f);
    EffectTextureMix::setSharedBrightness(0.9f);
    QCOMPARE(changed.count(), 0);

    // One call gives exactly one signal, and the value is stored as with the silent setter.
    effect.setValue2AndNotify(0.75f);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(effect.value2(), 0.75f);
}

void TestEffects::resetRestoresBothClassesDefaults()
{
    // All five values are moved off their defaults first, so a reset that missed one would show.
    EffectWhitening::setSharedWhitening(0.9f);
    EffectWhitening::setSharedLightness(0.1f);
    EffectTextureMix::setSharedWhitening(0.1f);
    EffectTextureMix::setSharedHighlights(0.2f);
    EffectTextureMix::setSharedBrightness(3.0f);

    EffectWhitening::resetSharedValues();
    QCOMPARE(EffectWhitening::sharedWhitening(), 0.0f);
    QCOMPARE(EffectWhitening::sharedLightness(), 0.5f);
    // Each class resets only its own values.
    QCOMPARE(EffectTextureMix::sharedBrightness(), 3.0f);

    // Whitening returns to 0.5 here but to 0 in EffectWhitening: the two classes share the name,
    // not the value or its default.
    EffectTextureMix::resetSharedValues();
    QCOMPARE(EffectTextureMix::sharedWhitening(), 0.5f);
    QCOMPARE(EffectTextureMix::sharedHighlights(), 1.0f);
    QCOMPARE(EffectTextureMix::sharedBrightness(), 0.5f);
}

// The simulation sets the class-wide values on the worker pool while the GUI thread draws:
// every read sees one of the values written, never a mix of two.
void TestEffects::classWideValuesUnderConcurrentSetAndRead()
{
    constexpr int Rounds = 20000;
    const float written[] = {0.25f, 0.75f};
    // Holds every thread at its loop until all have been created; otherwise the first writer could
    // finish before the reader starts.
    std::atomic<bool> start{false};
    // The reader only counts, and the test thread judges after the joins, so no QtTest check runs
    // on another thread.
    std::atomic<int> strayReads{0};

    std::vector<std::thread> threads;
    for (int writer = 0; writer < 2; ++writer) {
        // The writer number is captured by value because the loop variable changes while the
        // threads run. Everything else is captured by reference and stays alive until the joins
        // below.
        threads.emplace_back([&, writer] {
            while (!start.load()) {
            }
            for (int round = 0; round < Rounds; ++round) {
                // The writers run in opposite phase: in round 0 the first writes 0.25 and the
                // second 0.75, in round 1 the reverse, so they keep competing with different
                // values.
                const float value = written[(round + writer) % 2];
                EffectWhitening::setSharedWhitening(value);
                EffectWhitening::setSharedLightness(value);
                // Gives 1 or 3. Times value 2 at 0.5 that is 0.5 or 1.5, and the latter reaches
                // the program as 1.
                EffectTextureMix::setSharedBrightness(value * 4.0f);
            }
        });
    }
    threads.emplace_back([&] {
        const EffectWhitening whitening;
        const EffectTextureMix mix;
        while (!start.load()) {
        }
        for (int round = 0; round < Rounds; ++round) {
            // Before the first write each value is still its default; value 2 (0.5) times
            // the brightness (0.5 at first, then 1 or 3) reaches the program clamped.
            if (!isOneOf(whitening.value0(), {0.0f, 0.25f, 0.75f})
                || !isOneOf(EffectWhitening::sharedLightness(), {0.5f, 0.25f, 0.75f})
                || !isOneOf(mix.shaderValues()[2], {0.25f, 0.5f, 1.0f}))
                strayReads.fetch_add(1);
        }
    });
    start.store(true);
    for (std::thread &thread : threads)
        thread.join();

    QCOMPARE(strayReads.load(), 0);
    // Which writer ends last is open. In the final round, 19999, the first writes 0.75 and the
    // second 0.25, so either may remain.
    QVERIFY(EffectWhitening::sharedWhitening() == 0.25f
            || EffectWhitening::sharedWhitening() == 0.75f);
}

QTEST_GUILESS_MAIN(TestEffects)
#include "tst_effects.moc"
