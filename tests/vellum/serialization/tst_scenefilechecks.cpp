/*
 * Feeds damaged or unusual scene files to the loader and checks whether it refuses them with the
 * right message or loads them in a corrected form. The files are stored fixtures, the golden
 * fixture with some text or bytes replaced, or scenes built and saved here. Most tests take their
 * cases from a _data function, and loadError turns the outcome into a string that is empty when
 * the file loaded. The limits on nesting are tested on both sides, with the last depth that passes
 * and the first that fails.
 */
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Layer.h"
#include "scene/Scene.h"

#include "SceneFiles.h"

#include <QTest>
#include <QtEndian>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

// Overwrites the eight bytes at offset with count in little-endian order. The caller must leave
// room for all eight, as nothing here checks the offset.
QByteArray withCount(QByteArray bytes, qsizetype offset, quint64 count)
{
    // The parameter is a copy that shares its data, and data() detaches it, so the caller's array
    // stays intact for the rows that follow.
    qToLittleEndian(count, bytes.data() + offset);
    return bytes;
}

// A scene whose design layer holds a chain of layers, each the only child of the one before.
std::shared_ptr<Scene> sceneWithChain(int length)
{
    // Relies on a new content layer already having a design layer. That makes the tree two levels
    // deeper than length.
    const auto scene = std::make_shared<Scene>();
    SceneElement::Pointer parent = scene->newContentLayer()->designLayers().constFirst();
    for (int i = 0; i < length; ++i) {
        auto layer = std::make_shared<Layer>();
        parent->addChild(layer);
        parent = layer;
    }
    return scene;
}

} // namespace

class SceneFileChecksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedFiles_data();
    void refusedFiles();
    void nullChildrenAreDropped();
    void storedParentOfContentLayersIsDropped_data();
    void storedParentOfContentLayersIsDropped();
    void noContentLayer();
    void jsonDepth();
    void spelledOutZeros_data();
    void spelledOutZeros();
    void elementTreeDepth_data();
    void elementTreeDepth();
};

void SceneFileChecksTest::refusedFiles_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // Adds a JSON and a binary row for the fixture of that name; both formats must fail with the
    // same message.
    const auto both = [](const char *name, const char *message) {
        for (const Kind kind : {Json, Binary}) {
            QTest::addRow("%s %s", name, kind == Json ? "json" : "binary")
                << kind << fixture(QString::fromLatin1(name), kind) << QString::fromLatin1(message);
        }
    };
    both("refused-active-index-7", "invalid vector subscript");
    both("refused-active-index-negative", "invalid vector subscript");
    both("refused-content-layer-twice", "Stored element appears in more than one list");
    both("refused-null-content-layer", "Stored content layer list holds an entry that is no content layer");
    both("refused-design-layer-as-content-layer", "Stored content layer list holds an entry that is no content layer");
    // 2147483648 is 2^31, one more than a signed 32-bit number can hold.
    both("refused-id-out-of-range", "Stored element id 2147483648 is out of range");
    both("refused-parent-self", "Stored parent is the element itself or one of its descendants");
    both("refused-parent-cycle", "Stored parent is the element itself or one of its descendants");
    both("refused-parent-adopted", "Stored element list holds its own owner or an ancestor");

    // Two numberings meet in the edits below: "_id" is an element's own id, while "id" is the
    // number the file gives to a stored object. The record with "_id" 14 is object 10, the
    // manipulator layer, whose empty child list several rows fill with one entry.
    const QByteArray golden = fixture(QStringLiteral("golden"), Json);
    // Class numbers of the golden file: 1 ContentLayer, 2 DesignLayer, 3 EffectWhitening,
    // 4 Layer, 5 MaskLayer, 6 GuidesLayer. Objects: 2 content layer, 3 design layer,
    // 4 post-process effect, 5 whitening pass, 7 measures layer, 8 mask layer, 10 manipulator
    // layer.
    QTest::addRow("post-process pointer names a layer")
        << Json << replacedAfter(golden, "\"_id\": 12", "\"id\": 4\n", "\"id\": 3\n")
        << QStringLiteral("Stored pointer does not name a post-process effect");
    // The entry claims class 4, a Layer, but object 5 is the whitening pass. The claimed class
    // alone would not give the mismatch away.
    QTest::addRow("child names an effect")
        << Json << replacedAfter(golden, "\"_id\": 14", "\"value0\": []", "\"value0\": [{\"polymorphic_id\": 4, \"ptr_wrapper\": {\"id\": 5}}]")
        << QStringLiteral("Stored pointer does not name a scene element");
    // Two edits make one bad pointer: the inner one changes the parent's class number from 1 to 4,
    // the outer one its object from 2, the content layer, to 5, the whitening pass.
    QTest::addRow("parent names an effect")
        << Json << replacedAfter(replacedAfter(golden, "\"_id\": 14", "\"polymorphic_id\": 1,\n", "\"polymorphic_id\": 4,\n"),
                                 "\"_id\": 14", "\"id\": 2\n", "\"id\": 5\n")
        << QStringLiteral("Stored pointer does not name a scene element");
    // In cereal the top bit of an object number says that the object's data follows, so 2147483654
    // is object 6 stored in place. The bare 3 points back to the design layer instead.
    QTest::addRow("pass names a layer")
        << Json << replacedAfter(golden, "\"EffectPasses\"", "\"polymorphic_id\": 1073741824,\n", "\"polymorphic_id\": 3,\n")
                       .replace("\"id\": 2147483654,", "\"id\": 3,")
        << QStringLiteral("Stored pointer does not name an effect");
    QTest::addRow("child is its own owner")
        << Json << replacedAfter(golden, "\"_id\": 14", "\"value0\": []", "\"value0\": [{\"polymorphic_id\": 4, \"ptr_wrapper\": {\"id\": 10}}]")
        << QStringLiteral("Stored element list holds its own owner or an ancestor");
    QTest::addRow("child is an ancestor")
        << Json << replacedAfter(golden, "\"_id\": 14", "\"value0\": []", "\"value0\": [{\"polymorphic_id\": 1, \"ptr_wrapper\": {\"id\": 2}}]")
        << QStringLiteral("Stored element list holds its own owner or an ancestor");
    // Object 3 already stands in the content layer's list of design layers, so this entry would
    // give it a second place in the tree.
    QTest::addRow("child of another list")
        << Json << replacedAfter(golden, "\"_id\": 14", "\"value0\": []", "\"value0\": [{\"polymorphic_id\": 2, \"ptr_wrapper\": {\"id\": 3}}]")
        << QStringLiteral("Stored element appears in more than one list");

    const QByteArray binary = fixture(QStringLiteral("golden"), Binary);
    const qsizetype contentLayerCount = fixtureOffset(QStringLiteral("golden"), "contentLayerCount");
    // 1 << 40 is the 1099511627776 of the message. The expected text stops before the part that
    // depends on the size of the input.
    QTest::addRow("sequence count beyond the input")
        << Binary << withCount(binary, contentLayerCount, quint64(1) << 40)
        << QStringLiteral("Stored count 1099511627776 needs more than the");
    QTest::addRow("class name length beyond the input")
        << Binary << withCount(binary, fixtureOffset(QStringLiteral("golden"), "firstClassNameLength"), quint64(1) << 62)
        << QStringLiteral("Stored count 4611686018427387904 needs more than the");
    // The content layer's "_inheritParentTransform".
    QByteArray badBool = binary;
    // 0x44 is the 68 in the expected message.
    badBool[fixtureOffset(QStringLiteral("golden"), "firstInheritParentTransform")] = 0x44;
    QTest::addRow("bool byte neither 0 nor 1") << Binary << badBool << QStringLiteral("Stored bool byte 68 is neither 0 nor 1");
    // Catches a check that counts one byte per entry. A stored pointer takes at least four bytes,
    // so in a file of 4000 bytes a count of 1000 would need all 4000, yet some of them lie before
    // the count.
    QTest::addRow("pointer count a little beyond the input")
        << Binary << withCount(binary, contentLayerCount, quint64(binary.size()) / 4) << QStringLiteral("Stored count");
}

// Each crafted file fails as one cereal::Exception with the check's message.
void SceneFileChecksTest::refusedFiles()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString error = loadError(kind, bytes);
    // An empty error means that the load succeeded. Checking it first gives that case its own
    // failure text, as the next line would print an empty string.
    QVERIFY2(!error.isEmpty(), "the file loaded");
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void SceneFileChecksTest::nullChildrenAreDropped()
{
    const QByteArray golden = fixture(QStringLiteral("golden"), Json);
    // A polymorphic id of 0 is how cereal writes a null pointer, so no object follows. In a child
    // list such an entry is skipped, while a null in the content layer list makes the load fail.
    const auto scene = load(Json, replacedAfter(golden, "\"_id\": 14", "\"value0\": []", "\"value0\": [{\"polymorphic_id\": 0}]"));
    QVERIFY(scene->contentLayerAt(0)->manipLayer()->children().isEmpty());
}

void SceneFileChecksTest::storedParentOfContentLayersIsDropped_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addRow("json") << Json;
    QTest::addRow("binary") << Binary;
}

void SceneFileChecksTest::storedParentOfContentLayersIsDropped()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("dropped-content-layer-parent"), kind));
    QCOMPARE(scene->contentLayerCount(), 2);
    // Both directions of the link are checked: the second content layer has no parent, and the
    // first does not list it as a child.
    QVERIFY(!scene->contentLayerAt(1)->parent());
    QVERIFY(!scene->contentLayerAt(0)->children().contains(scene->contentLayerAt(1)));
}

// Without content layers the steps after the read have nothing to work on.
void SceneFileChecksTest::noContentLayer()
{
    const auto scene = load(Binary, fixture(QStringLiteral("frame"), Binary));
    QVERIFY(scene);
    QCOMPARE(scene->contentLayerCount(), 0);
    QVERIFY(!scene->activeContentLayer());
}

// Too deep fails before the parser runs; at the limit the parser gets the text.
void SceneFileChecksTest::jsonDepth()
{
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    QVERIFY(loadError(Json, nested(513)).startsWith(QLatin1String("JSON nested deeper than 512")));
    // 512 nested arrays pass the depth check but are no scene, so an error is still due, only a
    // different one.
    const QString atLimit = loadError(Json, nested(512));
    QVERIFY2(!atLimit.isEmpty() && !atLimit.startsWith(QLatin1String("JSON nested")), qPrintable(atLimit));
    // Brackets inside strings do not count.
    const QByteArray inString = "{\"theScene\": \"" + QByteArray(600, '[') + "\"}";
    // The 600 brackets would exceed the limit of 512 if they counted. The text is no valid scene
    // either, so any outcome but the depth message will do.
    QVERIFY(!loadError(Json, inString).startsWith(QLatin1String("JSON nested")));
}

void SceneFileChecksTest::spelledOutZeros_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<float>("angle");

    QTest::addRow("exponent") << QByteArray("0e-30") << 0.0f;
    QTest::addRow("30 zeros") << QByteArray("0." + QByteArray(30, '0')) << 0.0f;
    QTest::addRow("negative, 127 zeros") << QByteArray("-0." + QByteArray(127, '0')) << 0.0f;
    QTest::addRow("zeros and exponent") << QByteArray("0.00E+5") << 0.0f;
    // Thirty zeros and a 5 make 5e-31, and the exponent 30 lifts that to 0.5. A shortcut that took
    // the long run of zeros for a zero would fail here.
    QTest::addRow("not a zero") << QByteArray("0." + QByteArray(30, '0') + "5e30") << 0.5f;
    QTest::addRow("plain zero") << QByteArray("0.0") << 0.0f;
}

// Zeros written out at length must load as zero, not as whatever the number parser makes of
// them.
void SceneFileChecksTest::spelledOutZeros()
{
    QFETCH(QByteArray, number);
    QFETCH(float, angle);
    const QByteArray golden = fixture(QStringLiteral("golden"), Json);
    const auto scene = load(Json, replacedAfter(golden, "\"_id\": 10", "\"_angle\": 0.0", "\"_angle\": " + number));
    // Against an expected zero the relative tolerance of QCOMPARE shrinks to nothing, so even a
    // tiny remainder fails. Negative zero compares equal and passes.
    QCOMPARE(scene->contentLayerAt(0)->angle(), angle);
}

void SceneFileChecksTest::elementTreeDepth_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("chain");
    QTest::addColumn<bool>("loads");
    // The content layer and the design layer are the first two open records.
    for (const Kind kind : {Json, Binary}) {
        const char *name = kind == Json ? "json" : "binary";
        // A chain of 62 layers plus the two above it is 64 deep, the last depth that loads; 63
        // makes 65.
        QTest::addRow("%s 64 deep", name) << kind << 62 << true;
        QTest::addRow("%s 65 deep", name) << kind << 63 << false;
    }
}

void SceneFileChecksTest::elementTreeDepth()
{
    QFETCH(Kind, kind);
    QFETCH(int, chain);
    QFETCH(bool, loads);
    // The limit belongs to loading: save has to write the tree of 65 levels without an error, or
    // the load would never be tried.
    const QString error = loadError(kind, save(kind, sceneWithChain(chain)));
    if (loads)
        QCOMPARE(error, QString());
    else
        QVERIFY2(error.startsWith(QLatin1String("Element tree deeper than 64")), qPrintable(error));
}

QTEST_GUILESS_MAIN(SceneFileChecksTest)
#include "tst_scenefilechecks.moc"
