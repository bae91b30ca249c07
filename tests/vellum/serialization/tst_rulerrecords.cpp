/*
 * Checks how ruler dimensions are restored from JSON and binary fixtures: which child becomes the
 * start, end and label handle, and where the label text ends up. Dimensions are picked by element
 * id, so many numbers in the comparisons are ids from the fixtures. One fixture must come back
 * byte for byte; the older one is converted on load and must then save to stable bytes. The data
 * root is set in initTestCase(), before the first load.
 */
#include "render/LibraryGlobals.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ControlPointVersioned.h"
#include "scene/RulerDimension.h"
#include "scene/RulerDimensionControlPoint.h"

#include "SceneFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

// Goes depth first, the root itself before its children, and the first match wins. The root must
// not be null, and an id found nowhere gives an empty pointer.
SceneElement::Pointer findById(const SceneElement::Pointer &root, ElementId id)
{
    if (root->elementId() == id)
        return root;
    for (const SceneElement::Pointer &child : root->children()) {
        if (const SceneElement::Pointer found = findById(child, id))
            return found;
    }
    return {};
}

// Empty both for an unknown id and for an element of another type, so tests that skip the null
// check rely on the fixture.
std::shared_ptr<RulerDimension> dimensionById(const Scene &scene, ElementId id)
{
    return std::dynamic_pointer_cast<RulerDimension>(findById(scene.contentLayerAt(0), id));
}

QList<ElementId> childIds(const SceneElement &element)
{
    QList<ElementId> ids;
    for (const SceneElement::Pointer &child : element.children())
        ids.append(child->elementId());
    return ids;
}

bool anyModified(const SceneElement::Pointer &element)
{
    if (element->isModified())
        return true;
    const SceneElement::List children = element->children();
    // Recurses by passing itself as the predicate, and stops at the first modified element.
    return std::any_of(children.cbegin(), children.cend(), anyModified);
}

} // namespace

class RulerRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writtenDimensionLoadsAsItWas_data() { addKinds(); }
    void writtenDimensionLoadsAsItWas();
    void olderChildrenAreConverted_data() { addKinds(); }
    void olderChildrenAreConverted();
    void missingPartsStayEmpty_data() { addKinds(); }
    void missingPartsStayEmpty();
    void olderFilesSaveAndLoadAlike_data() { addKinds(); }
    void olderFilesSaveAndLoadAlike();

private:
    QTemporaryDir m_dataRoot;
};

void RulerRecordsTest::initTestCase()
{
    QVERIFY(m_dataRoot.isValid());
    setDataRootPath(m_dataRoot.path());
}

// The fixture is what this program writes: a load and a save give back its bytes, so it also
// shows the record's member order.
void RulerRecordsTest::writtenDimensionLoadsAsItWas()
{
    QFETCH(Kind, kind);
    const QByteArray written = fixture(QStringLiteral("ruler"), kind);
    const auto scene = load(kind, written);
    QVERIFY(scene);
    QCOMPARE(save(kind, scene), written);

    const auto dimension = dimensionById(*scene, 70);
    QVERIFY(dimension);
    QCOMPARE(dimension->parent(), scene->contentLayerAt(0)->measuresLayer());
    // Label 74 is absent from this list because it hangs under the label handle 73, not directly
    // under the dimension.
    QCOMPARE(childIds(*dimension), QList<ElementId>({71, 72, 73}));
    QCOMPARE(dimension->startHandle()->elementId(), 71u);
    QCOMPARE(dimension->endHandle()->elementId(), 72u);
    QCOMPARE(dimension->labelHandle()->elementId(), 73u);
    QCOMPARE(dimension->label()->elementId(), 74u);
    QCOMPARE(dimension->label()->parent(), SceneElement::Pointer(dimension->labelHandle()));
    QCOMPARE(dimension->label()->textString(), QStringLiteral("50.0"));
    // The distance is not the plain gap between the points: they are 100 units apart, from x 10 to
    // x 110, and it must still read 50.
    QCOMPARE(dimension->distance(), 50.0f);
    QCOMPARE(dimension->startPoint(), Vector2(10.0f, 20.0f));
    QCOMPARE(dimension->endPoint(), Vector2(110.0f, 20.0f));
    QVERIFY(!anyModified(dimension));
}

void RulerRecordsTest::olderChildrenAreConverted()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("rulers-legacy"), kind));
    QVERIFY(scene);

    // An older text beside the points becomes the label; the point after it is still examined
    // and carries it.
    const auto beside = dimensionById(*scene, 75);
    QCOMPARE(beside->startHandle()->elementId(), 76u);
    QCOMPARE(beside->endHandle()->elementId(), 77u);
    QCOMPARE(childIds(*beside), QList<ElementId>({76, 77, 79}));
    QCOMPARE(beside->labelHandle()->elementId(), 79u);
    QVERIFY(!beside->labelHandle()->allowsMagnifier());
    const auto converted = beside->label();
    QVERIFY(converted);
    QCOMPARE(converted->textString(), QStringLiteral("3.5"));
    QCOMPARE(converted->textSize(), 7u);
    QCOMPARE(converted->textDpi(), 72);
    QCOMPARE(converted->textColor(), QColor(Qt::black));
    QVERIFY(converted->inheritsParentTransform());
    QCOMPARE(beside->labelHandle()->children(), SceneElement::List({converted}));

    // An older label point is replaced in place by a live one without children: its own text
    // leaves with it, and the text beside the points moves under the new point.
    const auto olderPoint = dimensionById(*scene, 80);
    const SceneElement::Pointer third = olderPoint->children().value(2);
    QCOMPARE(SceneElement::Pointer(olderPoint->labelHandle()), third);
    QVERIFY(!std::dynamic_pointer_cast<RulerDimensionControlPoint>(third));
    QCOMPARE(olderPoint->labelHandle()->userData(), -4);
    QCOMPARE(olderPoint->labelHandle()->position(), Vector2(5.0f, 6.0f));
    QVERIFY(!olderPoint->labelHandle()->allowsMagnifier());
    // Still three children: the new point took the third place and was not appended beside the
    // older one.
    QCOMPARE(olderPoint->children().size(), 3);
    QCOMPARE(olderPoint->label()->elementId(), 85u);
    QCOMPARE(olderPoint->label()->textString(), QStringLiteral("9.0"));
    QCOMPARE(third->children(), SceneElement::List({olderPoint->label()}));
    // Ids 83 and 84 must be gone from the whole layer, so the new point has an id of its own while
    // the moved text keeps 85.
    QVERIFY(!findById(scene->contentLayerAt(0), 83));
    QVERIFY(!findById(scene->contentLayerAt(0), 84));

    // A label point whose first child is no text: the point is taken, no label.
    const auto noText = dimensionById(*scene, 86);
    QCOMPARE(noText->labelHandle()->elementId(), 89u);
    QVERIFY(!noText->labelHandle()->allowsMagnifier());
    QVERIFY(!noText->label());
    // The child that is no text stays where it was, under the point.
    QCOMPARE(childIds(*noText->labelHandle()), QList<ElementId>({90}));
}

void RulerRecordsTest::missingPartsStayEmpty()
{
    QFETCH(Kind, kind);
    // Absent parts must come back as null, not as placeholders: 91 has none, and 92 has only its
    // start handle, 93. Code that uses these getters on older files has to allow for null.
    const auto scene = load(kind, fixture(QStringLiteral("rulers-legacy"), kind));
    const auto empty = dimensionById(*scene, 91);
    QVERIFY(empty);
    QVERIFY(!empty->startHandle());
    QVERIFY(!empty->endHandle());
    QVERIFY(!empty->labelHandle());
    QVERIFY(!empty->label());

    const auto startOnly = dimensionById(*scene, 92);
    QCOMPARE(startOnly->startHandle()->elementId(), 93u);
    QVERIFY(!startOnly->endHandle());
    QVERIFY(!startOnly->labelHandle());
    QVERIFY(!startOnly->label());
}

void RulerRecordsTest::olderFilesSaveAndLoadAlike()
{
    QFETCH(Kind, kind);
    // The conversion may change the bytes once, so the reference is the first save, not the
    // fixture.
    const QByteArray first = save(kind, load(kind, fixture(QStringLiteral("rulers-legacy"), kind)));
    QCOMPARE(save(kind, load(kind, first)), first);
    const QByteArray json = save(Json, load(kind, first));
    // Goes from JSON to binary and back: a member that binary lost would be absent from the final
    // text.
    QCOMPARE(resave(Binary, Json, resave(Json, Binary, json)), json);
}

QTEST_GUILESS_MAIN(RulerRecordsTest)
#include "tst_rulerrecords.moc"
