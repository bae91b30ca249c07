/*
 * Loads stored scenes in JSON and binary form and checks that labels, handles, buttons, loupes,
 * guide lines, mouth shadows, mask outlines, calipers and a 3D layer come back as expected, are
 * replaced or are dropped. A test reads a fixture's bytes, may edit a value in them, loads the
 * result and looks elements up by the fixed ids the fixture gives them, so a changed id in a
 * fixture must be changed here too. Other tests save the loaded scene and compare bytes, which
 * catches any stored value that the checks on single elements miss. JSON is edited as text after
 * an anchor, binary at an offset noted beside the fixture. The data root is a temporary folder set
 * before the first test.
 */
#include "render/LibraryGlobals.h"
#include "scene/BasicText.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ControlPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/ContentLayer.h"
#include "scene/GuideLine.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/ProportionMeasurmentCaliper.h"
#include "scene/RulerDimensionControlPoint.h"
#include "scene/Scene.h"
#include "tools/MagnifierLoupe.h"
#include "tools/ManipButton.h"

#include "SceneFiles.h"

#include <QBinaryJson>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

const QString Handles = QStringLiteral("handles");

// Searches depth first, a parent before its children, and returns the first match, which may be
// the root itself. The result is null when no element has the id. The root is dereferenced at
// once, so it must not be null.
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

// Looks only in the first content layer. Null means either that the id is absent or that the
// element has another type, so a test that an element is gone altogether asks for SceneElement
// instead of a concrete class.
template <class T>
std::shared_ptr<T> elementById(const Scene &scene, ElementId id)
{
    return std::dynamic_pointer_cast<T>(findById(scene.contentLayerAt(0), id));
}

// The handles fixture with the button's state bytes in place of the writer's placeholder: binary
// JSON holds NUL bytes, so only the binary kind carries them whole.
QByteArray binaryWithStates(const QByteArray &states)
{
    QByteArray bytes = fixture(Handles, Binary);
    // The offset points at the 8-byte length in front of the text, not at the text itself; hence
    // the 8 added wherever the placeholder is addressed.
    const qsizetype at = fixtureOffset(Handles, "buttonStates");
    const QByteArray placeholder = "@STATES@";
    // Stops the run if fixture and offsets file have drifted apart; otherwise the replacement
    // would overwrite unrelated bytes and the load would fail for a misleading reason.
    if (bytes.mid(at + 8, placeholder.size()) != placeholder)
        qFatal("No state placeholder at the noted offset");
    // The length is written little-endian whatever the host's byte order. For 20 state bytes, the
    // 16 bytes of old length and placeholder become 28, and the rest of the file moves up by 12.
    // Offsets noted for values further on no longer hold in the returned bytes.
    QByteArray length(8, '\0');
    qToLittleEndian<quint64>(quint64(states.size()), length.data());
    return bytes.replace(at, 8 + placeholder.size(), length + states);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data before its namesake to
// fill the table of rows. The column names set there must match the variable names given to
// QFETCH, and their types must match too.
class GuideRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void labelsAndHandles_data() { addKinds(); }
    void labelsAndHandles();
    void buttonsAndLoupesLoadButAreNotWritten_data() { addKinds(); }
    void buttonsAndLoupesLoadButAreNotWritten();
    void buttonStates_data();
    void buttonStates();
    void buttonImagesOnlyFromResources();
    void guideHandles_data() { addKinds(); }
    void guideHandles();
    void mouthShadowKeepsItsStoredBrush_data() { addKinds(); }
    void mouthShadowKeepsItsStoredBrush();
    void maskLayerOutline_data();
    void maskLayerOutline();
    void maskOutlineKeepsItsStoredBox_data() { addKinds(); }
    void maskOutlineKeepsItsStoredBox();
    void savedScenesLoadUnchanged_data();
    void savedScenesLoadUnchanged();
    void jsonThroughBinary();
    void refusedValues_data();
    void refusedValues();
    void acceptedValues_data();
    void acceptedValues();
    void calipersRebuildTheirParts_data() { addKinds(); }
    void calipersRebuildTheirParts();
    void caliperContentScaleFromFile_data();
    void caliperContentScaleFromFile();
    void layer3dIsReadAndDropped_data() { addKinds(); }
    void layer3dIsReadAndDropped();
    void layer3dValuesAreIgnored_data();
    void layer3dValuesAreIgnored();
    void layer3dTransformNeedsItsKeys_data();
    void layer3dTransformNeedsItsKeys();

private:
    // A member, so that the folder outlives all the tests; it is removed with the test object.
    QTemporaryDir m_dataRoot;
};

// Qt Test calls this before the first test, and a failure here keeps the tests from running.
void GuideRecordsTest::initTestCase()
{
    QVERIFY(m_dataRoot.isValid());
    setDataRootPath(m_dataRoot.path());
}

void GuideRecordsTest::labelsAndHandles()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(Handles, kind));
    QVERIFY(scene);

    // Ids 31 and 33 are stored in the versioned form of label and handle, 32 and 35 in the older
    // one. Each must load as its own class, so the casts are part of what is checked.
    const auto label = elementById<BasicTextVersioned>(*scene, 31);
    QVERIFY(label);
    QCOMPARE(label->textString(), QStringLiteral("12.5 mm"));
    QCOMPARE(label->textSize(), 36u);
    QCOMPARE(label->textDpi(), 300);
    QCOMPARE(label->color(), Color4ub::White);
    // Loading alone makes no texture for the label's text.
    QVERIFY(!label->texture());

    const auto older = elementById<BasicText>(*scene, 32);
    QVERIFY(older);
    QCOMPARE(older->textSize(), 7u);
    QCOMPARE(older->textDpi(), 72);

    // Built with the loupe switch on; the file turns it off.
    const auto handle = elementById<ControlPointVersioned>(*scene, 33);
    QVERIFY(handle);
    QCOMPARE(handle->userData(), 3);
    QVERIFY(!handle->allowsMagnifier());
    QVERIFY(elementById<BasicTextVersioned>(*scene, 34));

    const auto olderHandle = elementById<ControlPoint>(*scene, 35);
    QVERIFY(olderHandle);
    QCOMPARE(olderHandle->userData(), -2);
    QVERIFY(olderHandle->allowsMagnifier());

    for (const ElementId id : {36u, 37u})
        QVERIFY(elementById<RulerDimensionControlPoint>(*scene, id));
    // Both ruler handles have the same class, so the user data is checked as well to show that the
    // value is read for this one.
    QCOMPARE(elementById<RulerDimensionControlPoint>(*scene, 37)->userData(), 1);
}

// Buttons and loupes are still read from files that hold them, but a save leaves them out. The
// test therefore checks the loaded values first and their absence from a new save after.
void GuideRecordsTest::buttonsAndLoupesLoadButAreNotWritten()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(Handles, kind));
    const auto button = elementById<ManipButton>(*scene, 38);
    QVERIFY(button);
    QCOMPARE(button->userData(), 5);
    QVERIFY(button->isToggleButton());
    QCOMPARE(button->uncheckedTexturePath(), QStringLiteral(":/Manip/manipButtonAccept.png"));
    QCOMPARE(button->checkedTexturePath(), QStringLiteral(":/Manip/manipButtonAccept_active.png"));
    // The placeholder bytes are no binary JSON: nothing is added, and that is no error.
    QVERIFY(button->stateTextures().isEmpty());

    const auto loupe = elementById<MagnifierLoupe>(*scene, 39);
    QVERIFY(loupe);
    QCOMPARE(loupe->magnifiedPoint(), Vector2(12.0f, -3.5f));
    // The scene is still alive here and holds the loupe, so the class-wide query has to report
    // one.
    QVERIFY(MagnifierLoupe::anyExists());

    // Saved as JSON in both runs, so that the class names can be searched for as plain text.
    const QByteArray saved = save(Json, scene);
    QVERIFY(!saved.contains("ManipButton"));
    QVERIFY(!saved.contains("MagnifierLoupe"));
    // The text search covers the names; loading again also shows that the save is a readable scene
    // in which neither id leads to such an element.
    const auto reloaded = load(Json, saved);
    QVERIFY(!elementById<ManipButton>(*reloaded, 38));
    QVERIFY(!elementById<MagnifierLoupe>(*reloaded, 39));
}

// Each row pairs the raw bytes of a state table with the entries the button should hold after
// loading. Keys are state numbers written as text, values are image paths.
void GuideRecordsTest::buttonStates_data()
{
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<QVariantMap>("expected");

    QJsonObject two;
    two.insert(QStringLiteral("0"), QStringLiteral(":/Manip/stateOff.png"));
    two.insert(QStringLiteral("2"), QStringLiteral(":/Manip/stateTwo.png"));
    const QVariantMap twoEntries{{QStringLiteral("0"), QStringLiteral(":/Manip/stateOff.png")},
                                 {QStringLiteral("2"), QStringLiteral(":/Manip/stateTwo.png")}};
    QTest::addRow("two states") << QBinaryJson::toBinaryData(QJsonDocument(two)) << twoEntries;

    // Only the added third entry may be lost: the expected map is still that of the two valid
    // states, so one refused path must not discard its neighbours.
    QJsonObject outside = two;
    outside.insert(QStringLiteral("3"), QStringLiteral("/etc/hosts"));
    QTest::addRow("a path outside the resources is skipped")
        << QBinaryJson::toBinaryData(QJsonDocument(outside)) << twoEntries;

    QJsonObject notANumber;
    notANumber.insert(QStringLiteral("open"), QStringLiteral(":/Manip/open.png"));
    QTest::addRow("a key that is no number is state 0")
        << QBinaryJson::toBinaryData(QJsonDocument(notANumber))
        << QVariantMap{{QStringLiteral("0"), QStringLiteral(":/Manip/open.png")}};

    // Damaged in two ways: a byte in the middle is overwritten and the last three are cut off. The
    // scene around it must still load, with no state images on the button.
    QByteArray damaged = QBinaryJson::toBinaryData(QJsonDocument(two));
    damaged[damaged.size() / 2] = char(0xff);
    damaged.truncate(damaged.size() - 3);
    QTest::addRow("damaged") << damaged << QVariantMap();
    // Here the length written before the bytes is 0 and nothing follows it.
    QTest::addRow("empty") << QByteArray() << QVariantMap();
}

void GuideRecordsTest::buttonStates()
{
    QFETCH(QByteArray, states);
    QFETCH(QVariantMap, expected);
    const auto scene = load(Binary, binaryWithStates(states));
    const auto button = elementById<ManipButton>(*scene, 38);
    QVERIFY(button);
    QVariantMap loaded;
    // The button's keys are numbers, while the expected map has text keys. Turning 2 into "2" lets
    // the two maps be compared whole, so surplus entries fail the test as well as missing ones.
    for (auto entry = button->stateTextures().cbegin(); entry != button->stateTextures().cend(); ++entry)
        loaded.insert(QString::number(entry.key()), entry.value());
    QCOMPARE(loaded, expected);
}

// An image path outside the resources is replaced by the default image without failing the load,
// and the other path of the same button is kept.
void GuideRecordsTest::buttonImagesOnlyFromResources()
{
    QByteArray json = fixture(Handles, Json);
    // The search text ends in ".png" right after the name, so it cannot match the checked image,
    // whose name goes on with "_active".
    json = replacedAfter(json, {"\"_id\": 38"}, ":/Manip/manipButtonAccept.png", "/etc/hosts");
    const auto scene = load(Json, json);
    const auto button = elementById<ManipButton>(*scene, 38);
    QCOMPARE(button->uncheckedTexturePath(), ManipButton::DefaultUncheckedTexture);
    QCOMPARE(button->checkedTexturePath(), QStringLiteral(":/Manip/manipButtonAccept_active.png"));
}

void GuideRecordsTest::guideHandles()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(Handles, kind));

    // The older handle is replaced by its live form, which then comes last.
    const auto vertical = elementById<GuideLine>(*scene, 40);
    QVERIFY(vertical);
    QCOMPARE(vertical->orientation(), int(GuideLine::Vertical));
    QVERIFY(!vertical->isLocked());
    QVERIFY(vertical->handle());
    // value(0) gives a null pointer for an empty list, where constFirst would be invalid. The
    // check is that the first child is no longer a handle of the older class.
    QVERIFY(!std::dynamic_pointer_cast<ControlPoint>(vertical->children().value(0)));
    QCOMPARE(vertical->children().constLast(), SceneElement::Pointer(vertical->handle()));
    QCOMPARE(vertical->handle()->position(), Vector2(7.0f, 8.0f));
    // The replacement must point back at its guide, not merely stand in the guide's list of
    // children.
    QCOMPARE(vertical->handle()->parent().get(), vertical.get());

    const auto horizontal = elementById<GuideLine>(*scene, 42);
    QCOMPARE(horizontal->orientation(), int(GuideLine::Horizontal));
    QVERIFY(horizontal->isLocked());
    QCOMPARE(horizontal->children().size(), 1);
    // This handle is kept as it was stored: the guide's handle is the very object found under id
    // 43, and no second one is added beside it.
    QCOMPARE(SceneElement::Pointer(horizontal->handle()), elementById<SceneElement>(*scene, 43));

    QVERIFY(!elementById<GuideLine>(*scene, 44)->handle());
    // A first child that is no handle leaves the guide without one.
    const auto withLabel = elementById<GuideLine>(*scene, 48);
    QCOMPARE(withLabel->children().size(), 1);
    QVERIFY(!withLabel->handle());
}

void GuideRecordsTest::mouthShadowKeepsItsStoredBrush()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(Handles, kind));
    const auto shadow = elementById<MouthShadow>(*scene, 47);
    QVERIFY(shadow);
    QCOMPARE(shadow->opacity(), 0.5f);
    QCOMPARE(shadow->size(), 0.25f);
    QCOMPARE(shadow->brushColor(), Color4ub(200, 100, 50, 255));
    QCOMPARE(shadow->brushRadius(), 2.5f);
    // Compares the pointers: the mask layer has to refer to the loaded shadow itself, not to a
    // shadow of its own making.
    QCOMPARE(scene->contentLayerAt(0)->maskLayer()->mouthShadow(), shadow);

    // The sprite id is read and dropped: the saved shadow writes 0 whatever the file held.
    const QByteArray json = fixture(QStringLiteral("mask-outline"), Json);
    // 4000000000 is above the largest signed 32-bit value, 2147483647, but below the unsigned
    // limit of 4294967295, so the row also shows that large ids are read without an error.
    const QByteArray other = replacedAfter(json, {"\"_id\": 47"}, "\"associatedSpriteId\": 0",
                                           "\"associatedSpriteId\": 4000000000");
    QCOMPARE(save(Json, load(Json, other)), save(Json, load(Json, json)));
}

// Crosses both kinds of file with both outlines, four rows in all. The kind is part of the row
// name so that a failure tells which reader is concerned.
void GuideRecordsTest::maskLayerOutline_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    for (const Kind kind : {Json, Binary}) {
        const char *kindName = kind == Json ? "json" : "binary";
        QTest::addRow("%s outline", kindName) << kind << QStringLiteral("mask-outline") << true;
        QTest::addRow("%s empty outline", kindName) << kind << QStringLiteral("mask-empty-outline") << false;
    }
}

// An empty outline hides the mask sprite and the shadow, whatever flags they were stored with.
void GuideRecordsTest::maskLayerOutline()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    QFETCH(bool, shown);
    const auto scene = load(kind, fixture(name, kind));
    const auto mask = scene->contentLayerAt(0)->maskLayer();
    QVERIFY(mask);
    QCOMPARE(mask->elementId(), 45u);
    // Holds for both fixtures: an outline without points is still loaded as closed.
    QCOMPARE(mask->maskPath().isClosed(), true);
    QCOMPARE(mask->maskSprite()->isActive(), shown);
    QCOMPARE(mask->mouthShadow()->isActive(), shown);
    // The box is compared only for the outline that is shown, as the other has no points to
    // enclose.
    if (shown) {
        const AABB box = mask->maskPath().boundingBox();
        QCOMPARE(box.center, Vector2(3.0f, 2.5f));
        QCOMPARE(box.offset, Vector2(3.0f, 2.5f));
    }
}

// A frame computes the outline's box, which the next save writes; saved again right after a
// load, before any frame, the outline writes that box again.
void GuideRecordsTest::maskOutlineKeepsItsStoredBox()
{
    QFETCH(Kind, kind);
    const auto shown = load(kind, fixture(QStringLiteral("mask-outline"), kind));
    const AABB box = shown->contentLayerAt(0)->maskLayer()->maskPath().boundingBox();
    // Makes sure there is a real box to carry over; with an empty one the comparison below would
    // prove little.
    QVERIFY(box.offset.x > 0.0f);
    const QByteArray file = save(kind, shown);

    // Nothing asks for the box between this load and the save, so equal bytes mean that the box
    // came from the file.
    QCOMPARE(save(kind, load(kind, file)), file);
}

// Two kinds of file times four fixtures give eight rows, named like "json handles".
void GuideRecordsTest::savedScenesLoadUnchanged_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");
    for (const Kind kind : {Json, Binary}) {
        const char *kindName = kind == Json ? "json" : "binary";
        for (const char *name : {"handles", "mask-outline", "mask-empty-outline", "calipers"})
            QTest::addRow("%s %s", kindName, name) << kind << QString::fromLatin1(name);
    }
}

// A second save writes what the first wrote: the loaded records restore all they store.
void GuideRecordsTest::savedScenesLoadUnchanged()
{
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    // The comparison starts from a first save, not from the fixture, because loading and saving
    // may rightly change a fixture: the buttons and loupes in "handles", for instance, are not
    // written again.
    const QByteArray first = save(kind, load(kind, fixture(name, kind)));
    QCOMPARE(save(kind, load(kind, first)), first);
}

// Shows that binary carries all that a JSON save holds. The inner call turns JSON into binary, the
// outer one turns that back, and the text must not have changed.
void GuideRecordsTest::jsonThroughBinary()
{
    const QByteArray json = save(Json, load(Json, fixture(Handles, Json)));
    QCOMPARE(resave(Binary, Json, resave(Json, Binary, json)), json);
}

// Each row puts a value outside its member's type into one record: a negative number where an
// unsigned one is read, or a fraction where an integer is read. The anchor is the record's id,
// since names such as "TextSize" and "UserData" occur in several records.
void GuideRecordsTest::refusedValues_data()
{
    QTest::addColumn<QByteArray>("anchor");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addRow("negative label size") << QByteArray("\"_id\": 31") << QByteArray("\"TextSize\": 36")
                                         << QByteArray("\"TextSize\": -1");
    QTest::addRow("fractional user data") << QByteArray("\"_id\": 33") << QByteArray("\"UserData\": 3")
                                          << QByteArray("\"UserData\": 3.5");
    QTest::addRow("negative orientation") << QByteArray("\"_id\": 42") << QByteArray("\"Orientation\": 1")
                                          << QByteArray("\"Orientation\": -1");
    QTest::addRow("negative shadow sprite id") << QByteArray("\"_id\": 47")
                                               << QByteArray("\"associatedSpriteId\": 9")
                                               << QByteArray("\"associatedSpriteId\": -9");
}

void GuideRecordsTest::refusedValues()
{
    QFETCH(QByteArray, anchor);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    // The untouched fixture has to load first, so that the error below can only come from the
    // edit. An edit whose text is not found ends the run, so a row cannot pass by leaving the
    // fixture as it was.
    QVERIFY(loadError(Json, fixture(Handles, Json)).isEmpty());
    QVERIFY(!loadError(Json, replacedAfter(fixture(Handles, Json), {anchor}, from, to)).isEmpty());
}

// The counterpart of the refused values: the older label takes the -1 that the versioned label
// refuses, and the older handle takes the lowest 32-bit integer. Only the absence of an error is
// checked, not the value that is kept.
void GuideRecordsTest::acceptedValues_data()
{
    QTest::addColumn<QByteArray>("anchor");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addRow("older label size -1") << QByteArray("\"_id\": 32") << QByteArray("\"TextSize\": 7")
                                         << QByteArray("\"TextSize\": -1");
    QTest::addRow("negative older user data") << QByteArray("\"_id\": 35") << QByteArray("\"UserData\": -2")
                                              << QByteArray("\"UserData\": -2147483648");
}

void GuideRecordsTest::acceptedValues()
{
    QFETCH(QByteArray, anchor);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    // Compared with an empty string instead of tested for emptiness, so that a failure prints the
    // message of the load.
    QCOMPARE(loadError(Json, replacedAfter(fixture(Handles, Json), {anchor}, from, to)), QString());
}

// Whatever children a caliper was stored with, it loads with one label and four handles; a
// size list shorter than width and height is padded with 0.
void GuideRecordsTest::calipersRebuildTheirParts()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("calipers"), kind));
    QVERIFY(scene);
    // Caliper ids with the width and height expected after loading. By the padding rule a stored
    // list of just 30 becomes 30 and 0, and an empty one becomes 0 and 0.
    const QList<QPair<ElementId, QList<float>>> expected{
        {60u, {40.0f, 25.0f}}, {63u, {30.0f, 0.0f}}, {64u, {0.0f, 0.0f}}};
    for (const auto &[id, dists] : expected) {
        const auto caliper = elementById<ProportionMeasurmentCaliper>(*scene, id);
        QVERIFY(caliper);
        QCOMPARE(caliper->handleDists(), dists);
        QCOMPARE(caliper->currentAspect(), 2);
        QCOMPARE(caliper->contentScaleFactor(), 1.5f);
        QVERIFY(caliper->label());
        QCOMPARE(caliper->handles().size(), 4);
    }
    // The new label and first handle stand in for the stored ones and keep their ids; the
    // stored objects themselves are gone.
    const auto first = elementById<ProportionMeasurmentCaliper>(*scene, 60);
    QCOMPARE(first->label()->elementId(), 61u);
    QCOMPARE(first->handles().constFirst()->elementId(), 62u);
    QCOMPARE(elementById<SceneElement>(*scene, 61), SceneElement::Pointer(first->label()));
    // One more than the label and four handles together. The exact count would show a stored part
    // left beside its replacement.
    QCOMPARE(first->children().size(), 6);
    // The ids 61 and 62 belong to the parts of caliper 60. Another caliper's new parts must not
    // take them, or a search by id would become ambiguous.
    for (const ElementId id : {61u, 62u}) {
        QVERIFY(elementById<ProportionMeasurmentCaliper>(*scene, 63)->label()->elementId() != id);
        QVERIFY(elementById<ProportionMeasurmentCaliper>(*scene, 63)->handles().constFirst()->elementId() != id);
    }
}

// A scale of zero, below zero or far too large is replaced by 1 on loading. The label's text size
// follows the scale in use, not the stored one: 6 times 2 gives 12, and 6 times the fallback of 1
// gives 6.
void GuideRecordsTest::caliperContentScaleFromFile_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<float>("loaded");
    QTest::addColumn<quint32>("fontSize");
    QTest::newRow("two") << QByteArray("2.0") << 2.0f << 12u;
    QTest::newRow("negative") << QByteArray("-12.0") << 1.0f << 6u;
    QTest::newRow("zero") << QByteArray("0.0") << 1.0f << 6u;
    QTest::newRow("huge") << QByteArray("1e30") << 1.0f << 6u;
}

void GuideRecordsTest::caliperContentScaleFromFile()
{
    QFETCH(QByteArray, stored);
    QFETCH(float, loaded);
    QFETCH(quint32, fontSize);
    // The anchor occurs in every caliper record and the first one is edited, so the checks below
    // rely on caliper 60 being the first in the file. They also rely on the scale being written
    // after the aspect.
    const QByteArray json = replacedAfter(fixture(QStringLiteral("calipers"), Json), "\"CurrentAspect\"",
                                          "\"ContentScaleFactor\": 1.5", "\"ContentScaleFactor\": " + stored);
    const auto scene = load(Json, json);
    QVERIFY(scene);
    const auto caliper = elementById<ProportionMeasurmentCaliper>(*scene, 60);
    QVERIFY(caliper);
    QCOMPARE(caliper->contentScaleFactor(), loaded);
    QCOMPARE(caliper->label()->textSize(), fontSize);
}

void GuideRecordsTest::layer3dIsReadAndDropped()
{
    QFETCH(Kind, kind);
    const auto scene = load(kind, fixture(QStringLiteral("layer3d"), kind));
    QVERIFY(scene);
    // Asks for the base class, so that an element of any type under these ids would fail the test.
    QVERIFY(!elementById<SceneElement>(*scene, 50));
    QVERIFY(!elementById<SceneElement>(*scene, 51));
    // The sprite after the layer is read in step.
    QCOMPARE(elementById<Sprite>(*scene, 52)->width(), 640);
    QVERIFY(!save(kind, scene).contains("Content3DLayer"));
}

// Each row changes values inside the 3D layer that the reader must accept and then forget.
// Strings, flags and matrix entries are covered for JSON, and a whole matrix for binary.
void GuideRecordsTest::layer3dValuesAreIgnored_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("edited");
    const QByteArray json = fixture(QStringLiteral("layer3d"), Json);
    QTest::addRow("json paths and flags")
        << Json
        << replacedAfter(replacedAfter(json, "\"lowerArchPath\"", "lowerArch.stl", "other.stl"),
                         "\"lowerArchActive\"", "true", "false");
    QTest::addRow("json matrix") << Json << replacedAfter(json, "\"upperArchTransform\"", "\"m44\": 15.5",
                                                          "\"m44\": -1e30");
    // Renaming the key makes the entry missing. This one may be absent, unlike the keys in the
    // layer3dTransformNeedsItsKeys rows.
    QTest::addRow("json without m14") << Json
                                      << replacedAfter(json, "\"upperArchTransform\"", "\"m14\"", "\"x14\"");

    // NaN, infinities and denormals are read as floats like any other.
    QByteArray binary = fixture(QStringLiteral("layer3d"), Binary);
    const qsizetype at = fixtureOffset(QStringLiteral("layer3d"), "lowerArchTransform");
    // The 32 hex digits make 16 bytes, or four floats. Repeated four times they fill the 64 bytes
    // of a 4 by 4 matrix exactly, so the file keeps its length and the values after the matrix
    // stay where they are.
    const QByteArray odd = QByteArray::fromHex("0000c07f0000807f000080ff01000000");
    binary.replace(at, 4 * odd.size(), odd.repeated(4));
    QTest::addRow("binary matrix") << Binary << binary;
}

void GuideRecordsTest::layer3dValuesAreIgnored()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, edited);
    const QByteArray original = fixture(QStringLiteral("layer3d"), kind);
    // Without a real difference between the two inputs, the comparison of their saves would pass
    // for nothing.
    QVERIFY(edited != original);
    QCOMPARE(save(kind, load(kind, edited)), save(kind, load(kind, original)));
}

// The keys are passed with their quotes, so that the replacement matches the whole member name.
void GuideRecordsTest::layer3dTransformNeedsItsKeys_data()
{
    QTest::addColumn<QByteArray>("key");
    for (const char *key : {"\"m44\"", "\"m11\"", "\"m43\""})
        QTest::addRow("%s", key) << QByteArray(key);
}

void GuideRecordsTest::layer3dTransformNeedsItsKeys()
{
    QFETCH(QByteArray, key);
    const QByteArray json = fixture(QStringLiteral("layer3d"), Json);
    // The renamed key leaves the matrix one required entry short, and the load must report that as
    // an error even though the layer would be dropped afterwards.
    QVERIFY(!loadError(Json, replacedAfter(json, "\"lowerArchTransform\"", key, "\"m99\"")).isEmpty());
}

// Runs the tests with a core application only, so they need no display. The include after it
// brings in the meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(GuideRecordsTest)
#include "tst_guiderecords.moc"
