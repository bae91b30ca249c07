/*
 * Checks the default values of a brush, the conversion from the older brush type to the newer one,
 * and the sharing of the default glow texture between brushes. Textures are compared by pointer,
 * so a match means one shared object and not just equal pixels. The last test makes several
 * threads build brushes at the same moment, again and again from an empty cache. All of it runs
 * without a graphics device.
 */
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/VellumResources.h"
#include "scene/BrushDefinition.h"
#include "scene/BrushDefinitionV2.h"

#include <QTest>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace LibVellum;

class TestBrushDefinition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaults();
    void convertingKeepsEveryValue();
    void loaderThreadsShareTheCachedGlow();
};

void TestBrushDefinition::initTestCase()
{
    // The glow is loaded from a resource path, so the resources must be registered before the
    // first brush is built.
    initResources();
}

void TestBrushDefinition::defaults()
{
    const BrushDefinitionV2 brush;
    QCOMPARE(brush.color, Color4ub::White);
    QCOMPARE(brush.lineStyle, 1);
    QCOMPARE(brush.meshingType, 0);
    QCOMPARE(brush.textureRepeat, Vector2(1, 1));
    QCOMPARE(brush.radiusBounds, Vector2(1, 1));
    QCOMPARE(brush.textureZoom, 1.0f);
    QCOMPARE(brush.textureRotation, 0.0f);
    QCOMPARE(brush.textureCenter, Vector2(0, 0));
    QCOMPARE(brush.textureWidth, 250);
    QCOMPARE(brush.textureHeight, 250);
    QVERIFY(!brush.isSampledTextureBrush);
    QCOMPARE(brush.blendState.sourceFactor, BlendOpaque->sourceFactor);
    QCOMPARE(brush.blendState.destinationFactor, BlendOpaque->destinationFactor);
    QCOMPARE(brush.texture, Texture2D::defaultTexture());
    QVERIFY(brush.brushTexture);
    QCOMPARE(brush.brushTexture->sourcePath(), QStringLiteral(":/brushtextures/glow.png"));
    QVERIFY(brush.brushTexture->width() > 0);
    QCOMPARE(brush.brushTexture->filter(), FilterNearest);
    QCOMPARE(brush.brushTexture->wrap(), WrapClampToEdge);
    // Without a graphics device there is no program to refer to.
    QCOMPARE(brush.program, nullptr);

    const BrushDefinition old;
    // The first brush is still alive here and keeps the glow in the cache, so the older type must
    // find that same object and not load a second one.
    QCOMPARE(old.brushTexture, brush.brushTexture);
    QCOMPARE(old.textureWidth, 250);
}

void TestBrushDefinition::convertingKeepsEveryValue()
{
    BrushDefinition old;
    // The numbers and vectors set here all differ from the ones that defaults() expects, so a
    // field that the conversion forgets shows up as a default value.
    old.lineStyle = 2;
    old.meshingType = 1;
    // Only the identity of the two textures matters, so they are made without pixel data.
    old.texture = Texture2D::fromPixels(GL_RGBA, nullptr, 2, 2, FilterLinear, WrapRepeat);
    old.brushTexture = Texture2D::fromPixels(GL_RGBA, nullptr, 8, 8, FilterLinear, WrapRepeat);
    old.textureRepeat = Vector2(3, 4);
    old.radiusBounds = Vector2(0.5f, 9);
    old.color = Color4ub(1, 2, 3, 4);
    old.blendState = *BlendAdditive;
    old.isSampledTextureBrush = true;
    old.textureCenter = Vector2(5, 6);
    old.textureRotation = 0.7f;
    old.textureZoom = 2.5f;
    old.textureWidth = 100;
    old.textureHeight = 80;

    const BrushDefinitionV2 brush(old);
    QCOMPARE(brush.lineStyle, 2);
    QCOMPARE(brush.meshingType, 1);
    QCOMPARE(brush.texture, old.texture);
    QCOMPARE(brush.brushTexture, old.brushTexture);
    QCOMPARE(brush.textureRepeat, Vector2(3, 4));
    QCOMPARE(brush.radiusBounds, Vector2(0.5f, 9));
    QCOMPARE(brush.color, Color4ub(1, 2, 3, 4));
    QCOMPARE(brush.blendState.sourceFactor, BlendAdditive->sourceFactor);
    QCOMPARE(brush.blendState.destinationFactor, BlendAdditive->destinationFactor);
    QVERIFY(brush.isSampledTextureBrush);
    QCOMPARE(brush.textureCenter, Vector2(5, 6));
    QCOMPARE(brush.textureRotation, 0.7f);
    QCOMPARE(brush.textureZoom, 2.5f);
    QCOMPARE(brush.textureWidth, 100);
    QCOMPARE(brush.textureHeight, 80);

    const BrushDefinitionV2 copy(brush);
    QCOMPARE(copy.brushTexture, old.brushTexture);
    QCOMPARE(copy.textureWidth, 100);
}

void TestBrushDefinition::loaderThreadsShareTheCachedGlow()
{
    // The cache holds textures only while they live: with no glow left, the workers of each
    // round race on its first load.
    constexpr int workerCount = 8;
    // The temporary brush dies at the end of this statement and takes its glow with it, so the
    // weak pointer is expired by the time the first round checks it.
    std::weak_ptr<Texture2D> previous = BrushDefinitionV2().brushTexture;
    for (int round = 0; round < 20; ++round) {
        QVERIFY(previous.expired());
        std::latch start(workerCount);
        // Sized before any thread starts: each worker writes to its own slot through a reference,
        // which would dangle if the vector grew.
        std::vector<std::shared_ptr<Texture2D>> textures(workerCount);
        {
            // A jthread joins when it is destroyed, so leaving this inner scope waits for all
            // eight workers. Only then are the slots read.
            std::vector<std::jthread> workers;
            for (std::shared_ptr<Texture2D> &texture : textures) {
                workers.emplace_back([&start, &texture] {
                    // No worker passes until the eighth has arrived, which brings the loads as
                    // close together as possible.
                    start.arrive_and_wait();
                    texture = BrushDefinitionV2().brushTexture;
                });
            }
        }
        QVERIFY(textures.front());
        QVERIFY(textures.front()->width() > 0);
        for (const std::shared_ptr<Texture2D> &texture : textures)
            QCOMPARE(texture, textures.front());
        QCOMPARE(BrushDefinitionV2().brushTexture, textures.front());
        // Only a weak reference is carried over. The strong ones go with the textures vector at
        // the end of the round, so the next round starts with an empty cache.
        previous = textures.front();
    }
}

QTEST_GUILESS_MAIN(TestBrushDefinition)
#include "tst_brushdefinition.moc"
