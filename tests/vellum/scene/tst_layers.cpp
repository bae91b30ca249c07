#include "scene/Content3DLayer.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/Layer.h"
#include "scene/MaskLayer.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"

#include "RecordingElement.h"
#include "VectorCompare.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

using namespace LibVellum;
using SceneTest::RecordingElement;
using SceneTest::RecordingStroke;

namespace {

using Factory = std::function<SceneElement::Pointer()>;

template <typename T>
Factory factory()
{
    return [] { return std::make_shared<T>(); };
}

// The children of a design layer described by a text each: a tooth tag for a stroke, "X" for an
// element that is not a stroke, "G" followed by a tag for a stroke subclass with its own type
// code (a guide line).
SceneElement::List buildChildren(DesignLayer &layer, const QStringList &descriptions)
{
    SceneElement::List built;
    for (const QString &description : descriptions) {
        SceneElement::Pointer child;
        if (description == QLatin1String("X")) {
            child = RecordingElement::create(nullptr, description);
        } else {
            const bool guide = description.startsWith(QLatin1Char('G'));
            // Tag 10 sorts outside the keys that are moved, so each addition only appends: the
            // list keeps the order of the descriptions until the real tags are given below.
            auto stroke = RecordingStroke::create(nullptr, description, 0, false, QStringLiteral("10"));
            if (guide)
                stroke->type = GuideLineType;
            child = stroke;
        }
        built.append(child);
        layer.addChild(child);
    }
    for (int i = 0; i < descriptions.size(); ++i) {
        QString tag = descriptions.at(i);
        if (tag == QLatin1String("X"))
            continue;
        if (tag.startsWith(QLatin1Char('G')))
            tag.remove(0, 1);
        std::static_pointer_cast<Stroke>(built.at(i))->setUserTag(tag);
    }
    return built;
}

QList<int> orderOf(const SceneElement::List &children, const SceneElement::List &built)
{
    QList<int> order;
    for (const SceneElement::Pointer &child : children)
        order.append(int(built.indexOf(child)));
    return order;
}

} // namespace

Q_DECLARE_METATYPE(Factory)

class TestLayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typeCodes_data();
    void typeCodes();
    void localBoundsMergesChildBoxesAsTheyAre();
    void content3DLayerKeepsNothing();

    void stackingOrder_data();
    void stackingOrder();
    void addingAStrokeReorders();
    void closedStrokeAddedSignals_data();
    void closedStrokeAddedSignals();
    void strokeAddedOnWorkerThreadSignalsOnGuiThread();
};

void TestLayers::typeCodes_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<int>("code");

    QTest::newRow("Layer") << factory<Layer>() << 20;
    QTest::newRow("GuidesLayer") << factory<GuidesLayer>() << 20;
    QTest::newRow("Content3DLayer") << factory<Content3DLayer>() << 20;
    QTest::newRow("ContentLayer") << factory<ContentLayer>() << 21;
    QTest::newRow("DesignLayer") << factory<DesignLayer>() << 22;
    QTest::newRow("MaskLayer") << factory<MaskLayer>() << 26;
    QTest::newRow("VirizSimulationLayer") << factory<VirizSimulationLayer>() << 19;
    QTest::newRow("Stroke") << factory<Stroke>() << 2;
    QTest::newRow("Sprite") << factory<Sprite>() << 3;
}

void TestLayers::typeCodes()
{
    QFETCH(Factory, make);
    QFETCH(int, code);

    const SceneElement::Pointer element = make();
    QCOMPARE(element->elementType(), code);
    // A new element: active, selectable, in scene space, tracking modifications.
    QVERIFY(element->isActive());
    QVERIFY(element->isSelectable());
    QCOMPARE(element->drawSpace(), int(SceneSpace));
    QVERIFY(element->isUnmodified());
}

void TestLayers::localBoundsMergesChildBoxesAsTheyAre()
{
    auto layer = std::make_shared<Layer>();
    QVERIFY(!layer->localBounds().valid);

    auto moved = RecordingElement::create(nullptr, QStringLiteral("moved"));
    moved->setBounds(Vector2(0.0f, 0.0f), Vector2(5.0f, 5.0f));
    // Transforms of the children play no part.
    moved->setPosition(Vector2(100.0f, 100.0f));
    moved->setAngle(1.0f);
    moved->setScale(Vector2(3.0f, 3.0f));
    auto right = RecordingElement::create(nullptr, QStringLiteral("right"));
    right->setBounds(Vector2(20.0f, 0.0f), Vector2(5.0f, 5.0f));
    auto invalid = RecordingElement::create(nullptr, QStringLiteral("invalid"));
    invalid->bounds.center = Vector2(500.0f, 500.0f);
    invalid->bounds.offset = Vector2(1.0f, 1.0f);
    layer->addChild(moved);
    layer->addChild(invalid);
    layer->addChild(right);
    layer->worldTransform();
    moved->worldTransform();

    // (-5, -5)..(5, 5) merged with (15, -5)..(25, 5) is (-5, -5)..(25, 5): centre (10, 0),
    // half extent (15, 5). The invalid box is left out.
    const AABB box = layer->localBounds();
    QVERIFY(box.valid);
    COMPARE_VECTOR(box.center, Vector2(10.0f, 0.0f));
    COMPARE_VECTOR(box.offset, Vector2(15.0f, 5.0f));
}

void TestLayers::content3DLayerKeepsNothing()
{
    auto layer = std::make_shared<Content3DLayer>();
    const AABB box = layer->localBounds();
    QVERIFY(box.valid);
    COMPARE_VECTOR_EXACT(box.center, Vector2());
    COMPARE_VECTOR_EXACT(box.offset, Vector2());

    auto child = RecordingElement::create(nullptr, QStringLiteral("child"));
    layer->addChild(child);
    child->markModified();
    layer->markModified();
    QVERIFY(!layer->tracksModifications());
    QVERIFY(!layer->isModified());
    QVERIFY(layer->isUnmodified());
}

void TestLayers::stackingOrder_data()
{
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QList<int>>("order");

    // Sort key 8·r - t + 9, r = 3, 2, 1, 0 for quadrants 1, 2, 3 and others; t the last digit.
    // 11 → 32, 21 → 24, 31 → 16, 41 → 8.
    QTest::newRow("central incisors") << QStringList{"11", "21", "31", "41"} << QList<int>{3, 2, 1, 0};
    // 18 → 25, 11 → 32, 28 → 17, 21 → 24, 38 → 9, 31 → 16, 48 → 1, 41 → 8.
    QTest::newRow("all quadrants")
        << QStringList{"18", "11", "28", "21", "38", "31", "48", "41"} << QList<int>{6, 7, 4, 5, 2, 3, 0, 1};
    // Both "11" take key 32: the later one is moved, the earlier one stays in front with the
    // element that is not a stroke; 21 (key 24) is moved before it.
    QTest::newRow("same tag twice") << QStringList{"11", "X", "11", "21"} << QList<int>{0, 1, 3, 2};
    // 10 → 8·3 - 0 + 9 = 33, outside 0..32: not moved.
    QTest::newRow("tag 10 is not moved") << QStringList{"21", "10"} << QList<int>{1, 0};
    // An empty tag takes key 9 like 38, and the later 38 displaces it; 48 → 1 goes first.
    QTest::newRow("empty tag competes with 38") << QStringList{"", "38", "48"} << QList<int>{0, 2, 1};
    // A letter counts as 0: "1a" → 33 is not moved, "a2" → 0 - 2 + 9 = 7 is.
    QTest::newRow("letters count as zero") << QStringList{"a2", "1a"} << QList<int>{1, 0};
    // Only type code 2 is ordered: a guide line tagged 11 stays where it is.
    QTest::newRow("stroke subclass with its own code") << QStringList{"11", "G41", "31"} << QList<int>{1, 2, 0};
}

void TestLayers::stackingOrder()
{
    QFETCH(QStringList, children);
    QFETCH(QList<int>, order);

    auto layer = std::make_shared<DesignLayer>();
    const SceneElement::List built = buildChildren(*layer, children);
    QCOMPARE(orderOf(layer->children(), built), QList<int>([&] {
                 QList<int> unchanged;
                 for (int i = 0; i < built.size(); ++i)
                     unchanged.append(i);
                 return unchanged;
             }()));

    layer->ensureStackingOrder();
    QCOMPARE(orderOf(layer->children(), built), order);

    // Already in order: a second run changes nothing.
    layer->ensureStackingOrder();
    QCOMPARE(orderOf(layer->children(), built), order);
}

void TestLayers::addingAStrokeReorders()
{
    auto layer = std::make_shared<DesignLayer>();
    auto incisor = RecordingStroke::create(nullptr, QStringLiteral("11"), 3, false, QStringLiteral("11"));
    auto lower = RecordingStroke::create(nullptr, QStringLiteral("41"), 3, false, QStringLiteral("41"));
    layer->addChild(incisor);
    layer->addChild(lower);

    // 41 (key 8) is drawn before 11 (key 32) without anyone asking.
    QCOMPARE(layer->children(), SceneElement::List({lower, incisor}));
}

void TestLayers::closedStrokeAddedSignals_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("hasFill");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("identRequests");
    QTest::addColumn<int>("uncompleteTeeth");

    QTest::newRow("closed, untagged") << true << "" << false << int(StrokeType) << 1 << 0;
    QTest::newRow("closed, tagged, no fill") << true << "11" << false << int(StrokeType) << 0 << 1;
    QTest::newRow("closed, tagged, filled") << true << "11" << true << int(StrokeType) << 0 << 0;
    QTest::newRow("open, untagged") << false << "" << false << int(StrokeType) << 0 << 0;
    QTest::newRow("open, tagged") << false << "11" << false << int(StrokeType) << 0 << 0;
    QTest::newRow("closed guide line") << true << "" << false << int(GuideLineType) << 0 << 0;
}

void TestLayers::closedStrokeAddedSignals()
{
    QFETCH(bool, closed);
    QFETCH(QString, tag);
    QFETCH(bool, hasFill);
    QFETCH(int, type);
    QFETCH(int, identRequests);
    QFETCH(int, uncompleteTeeth);

    auto layer = std::make_shared<DesignLayer>();
    layer->addChild(RecordingElement::create(nullptr, QStringLiteral("other")));
    QSignalSpy identSpy(layer.get(), &DesignLayer::toothIdentRequested);
    QSignalSpy uncompleteSpy(layer.get(), &DesignLayer::uncompleteToothAdded);

    auto stroke = RecordingStroke::create(nullptr, QStringLiteral("s"), 4, closed, tag);
    stroke->type = type;
    if (hasFill)
        stroke->addChild(RecordingElement::create(nullptr, QStringLiteral("fill"), SimulationComponentType));
    layer->addChild(stroke);

    QCOMPARE(identSpy.count(), identRequests);
    QCOMPARE(uncompleteSpy.count(), uncompleteTeeth);
    if (identRequests > 0)
        QCOMPARE(identSpy.at(0).at(0).toUInt(), stroke->elementId());
    if (uncompleteTeeth > 0)
        QCOMPARE(uncompleteSpy.at(0).at(0).toUInt(), stroke->elementId());
}

void TestLayers::strokeAddedOnWorkerThreadSignalsOnGuiThread()
{
    auto layer = std::make_shared<DesignLayer>();
    auto incisor = RecordingStroke::create(nullptr, QStringLiteral("11"), 3, false, QStringLiteral("11"));
    layer->addChild(incisor);
    QSignalSpy identSpy(layer.get(), &DesignLayer::toothIdentRequested);
    QThread *signalThread = nullptr;
    connect(layer.get(), &DesignLayer::toothIdentRequested, layer.get(),
            [&signalThread] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);

    std::shared_ptr<Stroke> added;
    std::unique_ptr<QThread> worker(QThread::create([&layer, &added] {
        // As while a scene file is read on the CPU pool.
        added = RecordingStroke::create(nullptr, QStringLiteral("untagged"), 4, true);
        layer->addChild(added);
    }));
    worker->start();
    QVERIFY(worker->wait(10000));

    // The element was moved to the GUI thread and the slot is queued there.
    QCOMPARE(added->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(identSpy.count(), 0);

    QTRY_COMPARE(identSpy.count(), 1);
    QCOMPARE(identSpy.at(0).at(0).toUInt(), added->elementId());
    QCOMPARE(signalThread, QCoreApplication::instance()->thread());
    // The reordering runs with the queued slot: untagged (key 9) before 11 (key 32).
    QCOMPARE(layer->children(), SceneElement::List({added, incisor}));
}

QTEST_GUILESS_MAIN(TestLayers)

#include "tst_layers.moc"
