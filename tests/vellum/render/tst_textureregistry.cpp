/*
 * Checks that the process-wide texture registry maps a pair of numbers to one shared texture,
 * replaces on a second registration and keeps no hold on what it replaced. The tests share the
 * single instance, so entries outlive a test and each test uses pairs of its own.
 */
#include "render/Texture2D.h"
#include "render/TextureRegistry.h"

#include <QTest>

#include <memory>

using LibVellum::Texture2D;
using LibVellum::TextureRegistry;

class TestTextureRegistry : public QObject
{
    Q_OBJECT

private slots:
    void secondTextureReplacesFirst();
    void keysAreIndependent();
};

void TestTextureRegistry::secondTextureReplacesFirst()
{
    TextureRegistry *registry = TextureRegistry::instance();
    QCOMPARE(TextureRegistry::instance(), registry);

    auto first = std::make_shared<Texture2D>(QStringLiteral("first.png"));
    const auto second = std::make_shared<Texture2D>(QStringLiteral("second.png"));
    // Watches the texture without keeping it alive, so expiry proves that the registry let go.
    const std::weak_ptr<Texture2D> firstAlive = first;
    registry->registerTexture(first, 1, 2);
    QCOMPARE(registry->texture(1, 2), first);
    registry->registerTexture(second, 1, 2);
    QCOMPARE(registry->texture(1, 2), second);

    // Replaced means released: the registry no longer keeps the first one alive.
    first.reset();
    QVERIFY(firstAlive.expired());
}

void TestTextureRegistry::keysAreIndependent()
{
    TextureRegistry *registry = TextureRegistry::instance();
    const auto texture = std::make_shared<Texture2D>(QStringLiteral("guide.png"));
    registry->registerTexture(texture, 7, 3);

    QCOMPARE(registry->texture(7, 3), texture);
    // An unknown pair gives null. The swapped pair (3, 7) shows that the order of the numbers
    // counts.
    QCOMPARE(registry->texture(7, 4), nullptr);
    QCOMPARE(registry->texture(3, 7), nullptr);
    QCOMPARE(registry->texture(8, 3), nullptr);

    // One texture may stand under several pairs.
    registry->registerTexture(texture, 7, 4);
    QCOMPARE(registry->texture(7, 3), texture);
    QCOMPARE(registry->texture(7, 4), texture);
}

QTEST_GUILESS_MAIN(TestTextureRegistry)
#include "tst_textureregistry.moc"
