/*
 * Checks that guide records of versions 0 to 6 load from JSON and binary fixtures into one current
 * form. A test loads a fixture with the SceneFiles helpers, takes the guide out of the first
 * content layer and compares its parts, or compares saved bytes. Version 6 is the reference that
 * must come back byte for byte, while versions 0 to 5 need only settle after one save. The data
 * root is set in initTestCase(), before the first load.
 */
#include "render/LibraryGlobals.h"
#include "scene/BasicText.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ControlPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/ProportionGuide.h"
#include "scene/VirizCurveGuide.h"
#include "tools/ManipButton.h"

#include "SceneFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <limits>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

const Color4ub LineColour(103, 253, 247, 128);

// Searches only the direct children of the first content layer and returns the first match, or an
// empty pointer. Tests that dereference the result unchecked rely on their fixture holding a guide
// there.
std::shared_ptr<ProportionGuide> guideOf(const Scene &scene)
{
    for (const SceneElement::Pointer &child : scene.contentLayerAt(0)->children()) {
        if (auto guide = std::dynamic_pointer_cast<ProportionGuide>(child))
            return guide;
    }
    return {};
}

QString versionName(int version)
{
    return QStringLiteral("proportion-guide-v%1").arg(version);
}

// The binary guide file with its "HalfWidth" replaced.
QByteArray withHalfWidth(double halfWidth)
{
    QByteArray bytes = fixture(versionName(6), Binary);
    // Eight bytes replace eight, so the fields behind the half width keep their offsets. The value
    // is written as a little-endian double whatever the byte order of the host.
    QByteArray stored(8, '\0');
    qToLittleEndian<double>(halfWidth, stored.data());
    return bytes.replace(fixtureOffset(versionName(6), "halfWidth"), 8, stored);
}

} // namespace

class ProportionGuideRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void currentRecordLoadsAsWritten_data() { addKinds(); }
    void currentRecordLoadsAsWritten();
    void olderVersionsAreBroughtToTheCurrentForm_data();
    void olderVersionsAreBroughtToTheCurrentForm();
    void olderVersionsSaveAsCurrent_data();
    void olderVersionsSaveAsCurrent();
    void smileCurvePoints_data();
    void smileCurvePoints();
    void refusedRecords_data();
    void refusedRecords();
    void halfWidthKeepsItsMinimum_data();
    void halfWidthKeepsItsMinimum();

private:
    QTemporaryDir m_dataRoot;
};

void ProportionGuideRecordsTest::initTestCase()
{
    QVERIFY(m_dataRoot.isValid());
    setDataRootPath(m_dataRoot.path());
}

// The fixture is what this program writes: a load and a save give back its bytes, so it also
// shows the record's member order. The accept button is made by every load and never stored.
void ProportionGuideRecordsTest::currentRecordLoadsAsWritten()
{
    QFETCH(Kind, kind);
    const QByteArray written = fixture(versionName(6), kind);
    const auto scene = load(kind, written);
    QVERIFY(scene);
    const auto guide = guideOf(*scene);
    QVERIFY(guide);
    const auto button = guide->acceptButton();
    QVERIFY(button);
    // The button is already the last child when the scene is saved below, so equal bytes prove
    // that saving leaves it out.
    QCOMPARE(guide->children().constLast(), SceneElement::Pointer(button));
    QCOMPARE(save(kind, scene), written);

    // The first button is still held here, so its address cannot be reused and a different pointer
    // does mean a second object.
    const auto again = load(kind, written);
    QVERIFY(guideOf(*again)->acceptButton() != button);

    QCOMPARE(guide->position(), Vector2(10.0f, 20.0f));
    QCOMPARE(guide->midlineBasePosition(), Vector2(100.0f, 0.0f));
    QCOMPARE(guide->halfWidth(), 300.0f);
    QCOMPARE(guide->guideLengthValue(), 200.0f);
    QCOMPARE(guide->midlineGuideId(), 40u);
    QCOMPARE(guide->startHandle()->userData(), 0);
    QCOMPARE(guide->movementHandle()->userData(), 3);
    QCOMPARE(guide->curveEndHandle()->userData(), 5);
    QCOMPARE(guide->measureLines().size(), 2);
    QCOMPARE(guide->label()->textString(), QStringLiteral("80%"));
    QCOMPARE(guide->sectionPositions().size(), 3);
    QCOMPARE(guide->sectionPositions().at(2).center, Vector2(20.0f, 1.0f));
    QVERIFY(!guide->sectionPositions().at(2).valid);
    QCOMPARE(guide->virizCurve()->path()->pointCount(), 5);
    QCOMPARE(guide->virizCurve()->moveHandlePosition(), Vector2(4.0f, -6.0f));
    QVERIFY(!guide->virizCurve()->isPositionInitialized());
    QVERIFY(guide->isLinkedToStrokes());
    QVERIFY(guide->needsLayout());
    QVERIFY(guide->followsVirizCurve());
    // Loading and then saving must leave both unmodified, or an untouched scene would count as
    // edited.
    QVERIFY(!guide->isModified());
    QVERIFY(!button->isModified());
}

// Two kinds times six versions give twelve rows, from "json v0" to "binary v5". The save test
// below uses the same rows.
void ProportionGuideRecordsTest::olderVersionsAreBroughtToTheCurrentForm_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("version");
    for (const Kind kind : {Json, Binary}) {
        for (int version = 0; version <= 5; ++version)
            QTest::addRow("%s v%d", kind == Json ? "json" : "binary", version) << kind << version;
    }
}

void ProportionGuideRecordsTest::olderVersionsAreBroughtToTheCurrentForm()
{
    QFETCH(Kind, kind);
    QFETCH(int, version);
    const auto scene = load(kind, fixture(versionName(version), kind));
    QVERIFY(scene);
    const auto guide = guideOf(*scene);
    QVERIFY(guide);
    const SceneElement::List children = guide->children();

    // Handles: live ones whatever the version; converted ones copy the older points and come
    // last among the stored parts, in the order start, end, length, move.
    const QList<std::shared_ptr<ControlPointVersioned>> handles{guide->startHandle(), guide->endHandle(),
                                                                guide->lengthHandle(), guide->movementHandle()};
    // The index gives both the user data and the x position: the length handle at index 2 must
    // carry 2 and sit at (20, 5).
    for (int i = 0; i < handles.size(); ++i) {
        QVERIFY(handles.at(i));
        QCOMPARE(handles.at(i)->userData(), i);
        QCOMPARE(handles.at(i)->position(), Vector2(10.0f * float(i), 5.0f));
        QCOMPARE(handles.at(i)->parent().get(), guide.get());
    }
    for (const SceneElement::Pointer &child : children)
        QVERIFY(!std::dynamic_pointer_cast<ControlPoint>(child) && !std::dynamic_pointer_cast<BasicText>(child));
    if (version < 4) {
        // indexOf() gives -1 when the start handle is no child, and value() gives a null pointer
        // outside the list, so a missing handle ends as a failed comparison instead of a bad
        // access.
        const qsizetype first = children.indexOf(guide->startHandle());
        for (int i = 0; i < handles.size(); ++i)
            QCOMPARE(children.value(first + i), SceneElement::Pointer(handles.at(i)));
        QVERIFY(first >= 2);
    }

    for (const std::shared_ptr<Stroke> &line : guide->measureLines()) {
        QVERIFY(line->isActive());
        QCOMPARE(line->brushColor(), LineColour);
        QCOMPARE(line->stashedBrushColor(), LineColour);
    }

    const auto label = guide->label();
    QVERIFY(label);
    QCOMPARE(label->parent().get(), guide.get());
    QCOMPARE(label->textString(), QStringLiteral("80%"));
    if (version == 2)
        QCOMPARE(label->textColor(), QColor(103, 253, 247, 128));
    const auto topLine = guide->centralTopLine();
    QVERIFY(topLine);
    if (version < 2) {
        QVERIFY(!topLine->isActive());
        QVERIFY(!topLine->inheritsParentTransform());
        QCOMPARE(topLine->path()->pointAt(0), Vector2(-100.0f, 100.0f));
        QCOMPARE(topLine->path()->pointAt(1), Vector2(100.0f, 100.0f));
    }

    // Before version 5 the guide's position is folded into its midline and there is no curve.
    if (version < 5) {
        // The sum of both is the same in either branch: (0, 0) + (110, 20) here equals (10, 20) +
        // (100, 0) below. Folding without clearing the position would count it twice.
        QCOMPARE(guide->position(), Vector2(0.0f, 0.0f));
        QCOMPARE(guide->midlineBasePosition(), Vector2(110.0f, 20.0f));
        QVERIFY(!guide->virizCurve());
        QVERIFY(!guide->curveStartHandle());
        QVERIFY(!guide->curveEndHandle());
    } else {
        QCOMPARE(guide->position(), Vector2(10.0f, 20.0f));
        QCOMPARE(guide->midlineBasePosition(), Vector2(100.0f, 0.0f));
        QVERIFY(guide->virizCurve());
    }
    // Older guides were unlinked from the strokes by their lock; version 5's is locked.
    QCOMPARE(guide->isLocked(), version == 5);
    // Lock and link are opposites in these rows: version 4 must come out unlocked and linked,
    // version 5 locked and unlinked.
    QCOMPARE(guide->isLinkedToStrokes(), version != 5);
    QVERIFY(guide->acceptButton());
    // Conversion leaves a layout to be done but must not mark the guide as modified, so opening an
    // older file alone is no edit.
    QVERIFY(guide->needsLayout());
    QVERIFY(!guide->isModified());
}

void ProportionGuideRecordsTest::olderVersionsSaveAsCurrent_data()
{
    olderVersionsAreBroughtToTheCurrentForm_data();
}

// Saved back, an older guide is a current record that loads to the same bytes again.
void ProportionGuideRecordsTest::olderVersionsSaveAsCurrent()
{
    QFETCH(Kind, kind);
    QFETCH(int, version);
    // The first save may differ from the older fixture, so it is not compared with it; it becomes
    // the reference that a second load and save must reproduce exactly.
    const QByteArray first = save(kind, load(kind, fixture(versionName(version), kind)));
    QCOMPARE(save(kind, load(kind, first)), first);
    // The member name is looked up in JSON text, so binary rows are saved as JSON first. That text
    // must then survive a trip through binary and back.
    const QByteArray json = save(Json, load(kind, first));
    QVERIFY(json.contains("\"m_unlinkFromStrokes\""));
    QCOMPARE(resave(Binary, Json, resave(Json, Binary, json)), json);
}

// Four cases for each kind. The version 0 curve has the same points as the current one but must
// count as already positioned, while the other three must not.
void ProportionGuideRecordsTest::smileCurvePoints_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<Vector2>>("points");
    QTest::addColumn<bool>("initialized");
    const QList<Vector2> five{{-300, 0}, {-150, 10}, {0, 15}, {150, 10}, {300, 0}};
    for (const Kind kind : {Json, Binary}) {
        const char *kindName = kind == Json ? "json" : "binary";
        QTest::addRow("%s five points", kindName) << kind << versionName(6) << five << false;
        QTest::addRow("%s version 0", kindName) << kind << QStringLiteral("smile-curve-v0") << five << true;
        // Five points are expected here too: (1, 2) stays first, (3, 4) and (5, 6) come last, and
        // the two places between them are the origin.
        QTest::addRow("%s three points", kindName)
            << kind << QStringLiteral("smile-curve-three-points")
            << QList<Vector2>{{1, 2}, {0, 0}, {0, 0}, {3, 4}, {5, 6}} << false;
        QTest::addRow("%s no points", kindName)
            << kind << QStringLiteral("smile-curve-no-points") << QList<Vector2>() << false;
    }
}

void ProportionGuideRecordsTest::smileCurvePoints()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    QFETCH(QList<Vector2>, points);
    QFETCH(bool, initialized);
    const auto scene = load(kind, fixture(name, kind));
    QVERIFY(scene);
    const auto curve = guideOf(*scene)->virizCurve();
    QVERIFY(curve);
    QList<Vector2> loaded;
    for (int i = 0; i < curve->path()->pointCount(); ++i)
        loaded.append(curve->path()->pointAt(i));
    QCOMPARE(loaded, points);
    QCOMPARE(curve->isPositionInitialized(), initialized);
}

void ProportionGuideRecordsTest::refusedRecords_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    for (const Kind kind : {Json, Binary}) {
        const char *kindName = kind == Json ? "json" : "binary";
        for (const char *name : {"refused-guide-no-length-handle", "refused-guide-v3-no-length-handle",
                                 "refused-guide-v2-no-label", "refused-guide-null-measure-line",
                                 "refused-guide-top-line-is-guide"})
            QTest::addRow("%s %s", kindName, name) << kind << QString::fromLatin1(name);
    }
}

// The conversions and the connections of a load need every handle, and an older record its
// label: a record without them is one failed load. So is a part that is no child of the guide,
// such as the guide itself: the guide would hold itself and never be freed.
void ProportionGuideRecordsTest::refusedRecords()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    // Only the presence of an error text is tested, not its wording; an empty text means that the
    // load went through.
    QVERIFY(!loadError(kind, fixture(name, kind)).isEmpty());
}

// NaN compares false with every number and infinity passes a plain lower bound, so each needs its
// own row; both must end at the minimum of 5, like 4.5 and -300. 512.25 is exact as double and as
// float.
void ProportionGuideRecordsTest::halfWidthKeepsItsMinimum_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<float>("loaded");
    QTest::newRow("five") << 5.0 << 5.0f;
    QTest::newRow("below five") << 4.5 << 5.0f;
    QTest::newRow("negative") << -300.0 << 5.0f;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 5.0f;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 5.0f;
    QTest::newRow("wide") << 512.25 << 512.25f;
}

void ProportionGuideRecordsTest::halfWidthKeepsItsMinimum()
{
    QFETCH(double, stored);
    QFETCH(float, loaded);
    // Binary only, as the value is patched in at a byte offset: 4.5 goes in as eight bytes and
    // must come out as 5.
    const auto scene = load(Binary, withHalfWidth(stored));
    QVERIFY(scene);
    QCOMPARE(guideOf(*scene)->halfWidth(), loaded);
}

QTEST_GUILESS_MAIN(ProportionGuideRecordsTest)
#include "tst_proportionguiderecords.moc"
