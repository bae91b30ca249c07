/*
 * Tests the size editor of the design page against a real scene shown on a canvas. A test gives
 * GMObjectPropertyController an editor window, from which the case's scale is reached, and a
 * canvas, from which the selection is reached; it then selects an element and reads or writes
 * width, height and ratio as properties. Writes are judged by the element's box, the undo index
 * and the signals sent. The page is opened once, but init() starts a new case and a new design
 * controller for each test and data row, so changes to scale or scene do not carry over. The last
 * test drives the same controller through its QML tile with key presses.
 */
#include "../../qml/WindowStyle.h"
#include "DesignPageFixture.h"

#include "controllers/GMObjectPropertyController.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "scene/DistortionStroke.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/UndoStack.h"

#include <QQmlComponent>
#include <QQmlEngine>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// What is selected when the size is read or written.
enum class Selection { Stroke, FlatStroke, TwoStrokes, Photo, DistortionStroke, Nothing };

// The stroke every test measures: a 40 × 20 box around (20, 10).
const QLineF StrokeLine(0, 0, 40, 20);
// Only the line of the default measure is taken; setMeasure() gets the millimetres separately, and
// the tests pass 10 with it.
const QLineF DefaultMeasure = GMCaseCalibrationInfo::defaultScaleMeasure().line;

// An AABB holds its centre and half its extent, while QRectF wants the top left corner and the
// full size. For StrokeLine the centre is (20, 10) and the offset (20, 10), which gives the
// rectangle (0, 0, 40, 20).
QRectF boxOf(const SceneElement &element)
{
    const AABB box = element.localBounds();
    return QRectF(box.center.x - box.offset.x, box.center.y - box.offset.y, 2 * box.offset.x, 2 * box.offset.y);
}

// Compares each channel with a tolerance of 12, since a rendered frame need not give the exact
// colour. For the tile's background, 0x39 or 57, any channel value from 45 to 69 passes.
bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) <= 12 && qAbs(seen.green() - expected.green()) <= 12
           && qAbs(seen.blue() - expected.blue()) <= 12;
}

} // namespace

Q_DECLARE_METATYPE(Selection)

// The size editor of the design page on a shown scene: the size of the one selected element in
// millimetres by the case's scale, and the resizes it makes of a selected stroke; then its tile
// on the canvas, edited by the keyboard.
class TestGMObjectPropertyController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void readsTheSelection_data();
    void readsTheSelection();
    void resizesAboutTheCentre_data();
    void resizesAboutTheCentre();
    void writesThatChangeNothing_data();
    void writesThatChangeNothing();
    void signalsOfTheSetters();
    void newCalibrationIsReadAgain();
    void tileEditsTheSelectedStroke();

private:
    // Adds a two-point stroke to the first design layer of the active content layer and returns it
    // without selecting it.
    std::shared_ptr<Stroke> addStroke(const QLineF &line) const;
    // Selects as named; the element whose box the test watches.
    SceneElement::Pointer select(Selection selection) const;
    // Replaces the scale of the active case: the length of line in scene units stands for distMM
    // millimetres. A controller that has already read a scale keeps the old one until
    // refreshCalibrationScale() is called.
    void setMeasure(const QLineF &line, float distMM) const;
    int undoIndex() const;

    DesignPage m_page;
    std::unique_ptr<GMDesignController> m_controller;
    // Borrowed from m_controller through its property and valid only as long as that controller
    // lives.
    GMObjectPropertyController *m_sizes = nullptr;
};

void TestGMObjectPropertyController::initTestCase()
{
    // The tile's controls are drawn in the program's style.
    prepareControlsWindow();
    QVERIFY(m_page.open());
}

void TestGMObjectPropertyController::cleanupTestCase()
{
    m_page.close();
}

void TestGMObjectPropertyController::init()
{
    QVERIFY(m_page.startCase());
    m_controller = m_page.controller();
    QVERIFY(m_page.showWithoutDefaultSmile(*m_controller));
    // The size editor is taken from the design controller's property, the way QML reaches it. If
    // the property were absent or of another type the pointer would be null, which the check below
    // turns into a failure.
    m_sizes = m_controller->property("objectPropertyController").value<GMObjectPropertyController *>();
    QVERIFY(m_sizes);
}

void TestGMObjectPropertyController::cleanup()
{
    // The borrowed pointer is cleared before the design controller goes, and the case is ended
    // only once no controller is left that uses it.
    m_sizes = nullptr;
    m_controller.reset();
    QVERIFY(m_page.endCase());
}

std::shared_ptr<Stroke> TestGMObjectPropertyController::addStroke(const QLineF &line) const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    auto stroke = std::make_shared<Stroke>();
    stroke->path()->append(Vector2(float(line.x1()), float(line.y1())));
    stroke->path()->append(Vector2(float(line.x2()), float(line.y2())));
    // The stroke is complete before the lock is taken, so the scene is locked only while the
    // finished stroke is attached.
    const SceneLock lock(scene);
    scene->activeContentLayer()->designLayers().constFirst()->addChild(stroke);
    return stroke;
}

// Builds what the selection needs in the scene and then makes it the scene's selection. It returns
// the first selected element, so for TwoStrokes that is the StrokeLine stroke, and null for
// Nothing. Each call adds new strokes; those of earlier calls stay in the scene, merely
// unselected.
SceneElement::Pointer TestGMObjectPropertyController::select(Selection selection) const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    SceneElement::List selected;
    switch (selection) {
    // addStroke() takes the scene lock itself, so these cases hold no lock of their own while
    // calling it.
    case Selection::Stroke:
        selected = {addStroke(StrokeLine)};
        break;
    case Selection::FlatStroke:
        selected = {addStroke(QLineF(0, 10, 40, 10))};
        break;
    case Selection::TwoStrokes:
        selected = {addStroke(StrokeLine), addStroke(QLineF(60, 0, 80, 20))};
        break;
    // The braces end this lock before the one after the switch is taken; the distortion case does
    // the same.
    case Selection::Photo: {
        const SceneLock lock(scene);
        selected = {scene->activeContentLayer()->primaryPhoto()};
        break;
    }
    case Selection::DistortionStroke: {
        // A stroke by its class that outlines no tooth.
        auto distortion = std::make_shared<DistortionStroke>();
        distortion->path()->append(Vector2(0, 0));
        distortion->path()->append(Vector2(40, 20));
        const SceneLock lock(scene);
        scene->activeContentLayer()->designLayers().constFirst()->addChild(distortion);
        selected = {distortion};
        break;
    }
    case Selection::Nothing:
        break;
    }
    const SceneLock lock(scene);
    scene->setSelection(selected);
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

void TestGMObjectPropertyController::setMeasure(const QLineF &line, float distMM) const
{
    // The measure is taken as a pair of line and millimetres, so {line, 10} with a line of 400
    // units means 0.025 mm per unit.
    m_page.activeCase()->calibrationInfo()->setScaleCalibrationMeasure({line, distMM}, 0);
}

int TestGMObjectPropertyController::undoIndex() const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    return scene->undoStack()->index();
}

void TestGMObjectPropertyController::readsTheSelection_data()
{
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<QLineF>("measure");
    QTest::addColumn<bool>("single");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("ratio");

    // The default measure: 10 mm over 400 units.
    QTest::newRow("one stroke") << Selection::Stroke << DefaultMeasure << true << 1.0f << 0.5f << 200.0f;
    // Now 10 mm lie over 100 units, 0.1 mm each, so the same box reads 4.0 by 2.0 mm. The ratio
    // stays 200, as the scale cancels out.
    QTest::newRow("other measure") << Selection::Stroke << QLineF(0, 0, 0, 100) << true << 4.0f << 2.0f << 200.0f;
    QTest::newRow("two strokes") << Selection::TwoStrokes << DefaultMeasure << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("nothing") << Selection::Nothing << DefaultMeasure << false << 0.0f << 0.0f << 0.0f;
    // A box without height has no ratio to divide out, and the editor answers 0 for it.
    QTest::newRow("no height") << Selection::FlatStroke << DefaultMeasure << true << 1.0f << 0.0f << 0.0f;
    // A measure of length 0 gives no scale, so both sizes read 0, but the ratio is still 200
    // because it needs only the box.
    QTest::newRow("measure without length") << Selection::Stroke << QLineF(5, 5, 5, 5) << true << 0.0f << 0.0f << 200.0f;
}

void TestGMObjectPropertyController::readsTheSelection()
{
    QFETCH(Selection, selection);
    QFETCH(QLineF, measure);
    QFETCH(bool, single);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(float, ratio);

    // The measure is stored before the editor window is set, so the first scale the controller
    // reads is already the one of this row.
    setMeasure(measure, 10);
    m_sizes->setEditorWindow(QVariant::fromValue(m_page.application()));
    m_sizes->setRenderItem(QVariant::fromValue(m_page.canvas()));
    select(selection);

    QCOMPARE(m_sizes->singleObjectSelected(), single);
    QCOMPARE(m_sizes->property("width").toFloat(), width);
    QCOMPARE(m_sizes->property("height").toFloat(), height);
    QCOMPARE(m_sizes->property("ratio").toFloat(), ratio);
}

void TestGMObjectPropertyController::resizesAboutTheCentre_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<float>("value");
    QTest::addColumn<QSizeF>("size");

    // At 0.025 mm per unit, 2.0 mm are 80 units and 0.25 mm are 10 units. Writing one side leaves
    // the other as it was.
    QTest::newRow("width") << QByteArray("width") << 2.0f << QSizeF(80, 20);
    QTest::newRow("height") << QByteArray("height") << 0.25f << QSizeF(40, 10);
    // A ratio is met by changing the height while the width stays 40: 40 / 100 % is 40 high, and
    // 40 / 400 % is 10 high.
    QTest::newRow("ratio 100") << QByteArray("ratio") << 100.0f << QSizeF(40, 40);
    QTest::newRow("ratio 400") << QByteArray("ratio") << 400.0f << QSizeF(40, 10);
}

void TestGMObjectPropertyController::resizesAboutTheCentre()
{
    QFETCH(QByteArray, property);
    QFETCH(float, value);
    QFETCH(QSizeF, size);

    m_sizes->setEditorWindow(QVariant::fromValue(m_page.application()));
    m_sizes->setRenderItem(QVariant::fromValue(m_page.canvas()));
    const SceneElement::Pointer stroke = select(Selection::Stroke);
    const QRectF before = boxOf(*stroke);
    QCOMPARE(before, QRectF(0, 0, 40, 20));
    const int index = undoIndex();
    QList<QByteArray> order;
    // Connected after the selection was made, so the list holds only what the write itself
    // announces.
    connect(m_sizes, &GMObjectPropertyController::selectionChanged, this, [&order] { order.append("selection"); });
    connect(m_sizes, &GMObjectPropertyController::sizeChanged, this, [&order] { order.append("size"); });

    QVERIFY(m_sizes->setProperty(property.constData(), value));
    // One write must be one undo step, or the single undo() below would not bring the old box
    // back.
    QCOMPARE(undoIndex(), index + 1);
    QCOMPARE(order, (QList<QByteArray>{"selection", "size"}));
    const QRectF after = boxOf(*stroke);
    QCOMPARE(after.size(), size);
    // The box grows or shrinks evenly on both sides, so its centre at (20, 10) does not move.
    QCOMPARE(after.center(), before.center());

    // One step back restores the stroke.
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    {
        const SceneLock lock(scene);
        scene->undoStack()->undo();
    }
    QCOMPARE(boxOf(*stroke), before);
}

void TestGMObjectPropertyController::writesThatChangeNothing_data()
{
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<QLineF>("measure");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<float>("value");

    // The stroke shows 1.0 mm wide and 0.5 mm high.
    QTest::newRow("width already shown") << Selection::Stroke << true << DefaultMeasure << QByteArray("width") << 1.0f;
    // 1.000005 differs from the shown 1.0 by five millionths, which counts as the same width. This
    // keeps a value that went through a text field and back from making an undo step.
    QTest::newRow("width within the tolerance")
        << Selection::Stroke << true << DefaultMeasure << QByteArray("width") << 1.000005f;
    QTest::newRow("height already shown")
        << Selection::Stroke << true << DefaultMeasure << QByteArray("height") << 0.5f;
    QTest::newRow("ratio already shown") << Selection::Stroke << true << DefaultMeasure << QByteArray("ratio") << 200.0f;
    QTest::newRow("two selected") << Selection::TwoStrokes << true << DefaultMeasure << QByteArray("width") << 2.0f;
    // Without an editor window the controller has no scale, so millimetres cannot be turned into
    // units and the write is dropped.
    QTest::newRow("width before any scale")
        << Selection::Stroke << false << DefaultMeasure << QByteArray("width") << 2.0f;
    QTest::newRow("height before any scale")
        << Selection::Stroke << false << DefaultMeasure << QByteArray("height") << 2.0f;
    QTest::newRow("width by a measure without length")
        << Selection::Stroke << true << QLineF(5, 5, 5, 5) << QByteArray("width") << 2.0f;
    QTest::newRow("ratio 0") << Selection::Stroke << true << DefaultMeasure << QByteArray("ratio") << 0.0f;
    QTest::newRow("negative ratio") << Selection::Stroke << true << DefaultMeasure << QByteArray("ratio") << -50.0f;
    QTest::newRow("width 0") << Selection::Stroke << true << DefaultMeasure << QByteArray("width") << 0.0f;
    QTest::newRow("ratio of a box without height")
        << Selection::FlatStroke << true << DefaultMeasure << QByteArray("ratio") << 100.0f;
    // The width could be scaled by itself, yet a flat stroke is left alone for a width as well as
    // for a ratio.
    QTest::newRow("width of a box without height")
        << Selection::FlatStroke << true << DefaultMeasure << QByteArray("width") << 2.0f;
    QTest::newRow("a photo") << Selection::Photo << true << DefaultMeasure << QByteArray("width") << 2.0f;
    QTest::newRow("a distortion stroke") << Selection::DistortionStroke << true << DefaultMeasure << QByteArray("width") << 2.0f;
}

void TestGMObjectPropertyController::writesThatChangeNothing()
{
    QFETCH(Selection, selection);
    QFETCH(bool, calibrated);
    QFETCH(QLineF, measure);
    QFETCH(QByteArray, property);
    QFETCH(float, value);

    setMeasure(measure, 10);
    // Leaving the editor window unset is how a row gets a controller that has read no scale.
    if (calibrated)
        m_sizes->setEditorWindow(QVariant::fromValue(m_page.application()));
    m_sizes->setRenderItem(QVariant::fromValue(m_page.canvas()));
    const SceneElement::Pointer element = select(selection);
    QVERIFY(element);
    const QRectF before = boxOf(*element);
    const int index = undoIndex();
    QSignalSpy sized(m_sizes, &GMObjectPropertyController::sizeChanged);

    // setProperty() returns true once the name exists and the value converts. It shows that the
    // setter was reached, and the checks below show that the setter did nothing.
    QVERIFY(m_sizes->setProperty(property.constData(), value));
    QCOMPARE(undoIndex(), index);
    QCOMPARE(boxOf(*element), before);
    QCOMPARE(sized.size(), 0);
}

void TestGMObjectPropertyController::signalsOfTheSetters()
{
    QList<QByteArray> order;
    connect(m_sizes, &GMObjectPropertyController::renderItemChanged, this, [&order] { order.append("renderItem"); });
    connect(m_sizes, &GMObjectPropertyController::sizeChanged, this, [&order] { order.append("size"); });
    connect(m_sizes, &GMObjectPropertyController::selectionChanged, this, [&order] { order.append("selection"); });
    connect(m_sizes, &GMObjectPropertyController::editorWindowChanged, this, [&order] { order.append("window"); });

    m_sizes->setRenderItem(QVariant::fromValue(m_page.canvas()));
    // A new canvas means another selection to measure, so the size is announced along with the
    // item, while selectionChanged stays silent.
    QCOMPARE(order, (QList<QByteArray>{"renderItem", "size"}));
    QCOMPARE(m_sizes->renderItem().value<VellumItem *>(), m_page.canvas());
    order.clear();
    m_sizes->setEditorWindow(QVariant::fromValue(m_page.application()));
    // A new editor window is stored without any signal, so a reader that needs the new scale
    // announced depends on refreshCalibrationScale().
    QCOMPARE(order, QList<QByteArray>{});
    QCOMPARE(m_sizes->editorWindow().value<QObject *>(), m_page.application());

    // Any object that is no canvas is none.
    m_sizes->setRenderItem(QVariant::fromValue(static_cast<QObject *>(m_page.application())));
    QVERIFY(!m_sizes->renderItem().value<VellumItem *>());
    select(Selection::Stroke);
    QVERIFY(!m_sizes->singleObjectSelected());
    QCOMPARE(m_sizes->property("width").toFloat(), 0.0f);
}

// A scale committed on the page reaches the reads once the page says so; the selection is
// announced first, the size only while one element is selected.
void TestGMObjectPropertyController::newCalibrationIsReadAgain()
{
    m_sizes->setEditorWindow(QVariant::fromValue(m_page.application()));
    m_sizes->setRenderItem(QVariant::fromValue(m_page.canvas()));
    QList<QByteArray> order;
    connect(m_sizes, &GMObjectPropertyController::sizeChanged, this, [&order] { order.append("size"); });
    connect(m_sizes, &GMObjectPropertyController::selectionChanged, this, [&order] { order.append("selection"); });

    m_sizes->refreshCalibrationScale();
    // With nothing selected there is no size to announce, so only the selection signal is sent.
    QCOMPARE(order, QList<QByteArray>{"selection"});

    select(Selection::Stroke);
    QCOMPARE(m_sizes->property("width").toFloat(), 1.0f);
    setMeasure(QLineF(0, 0, 100, 0), 20);
    // The stored measure has changed, but the controller still uses the scale it read before, so
    // the width stays 1.0.
    QCOMPARE(m_sizes->property("width").toFloat(), 1.0f);
    order.clear();
    m_sizes->refreshCalibrationScale();
    QCOMPARE(order, (QList<QByteArray>{"selection", "size"}));
    // 20 mm over 100 units are 0.2 mm per unit, and 40 units then read 8.0 mm.
    QCOMPARE(m_sizes->property("width").toFloat(), 8.0f);
}

// The tile over the canvas shows the selected stroke's size; a ratio typed into it makes the
// stroke as high as it is wide, in one step.
void TestGMObjectPropertyController::tileEditsTheSelectedStroke()
{
    m_sizes->setEditorWindow(QVariant::fromValue(m_page.application()));
    m_sizes->setRenderItem(QVariant::fromValue(m_page.canvas()));
    const SceneElement::Pointer stroke = select(Selection::Stroke);

    QQmlEngine *engine = m_page.window().view()->engine();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/SizeTile.qml")));
    // The size editor is passed as an initial property so that the tile's bindings have it from
    // the start. The unique_ptr owns the tile, as setParentItem() sets only the visual parent, and
    // the tile is destroyed before cleanup() drops the controller behind it.
    std::unique_ptr<QQuickItem> tile(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{QStringLiteral("sizes"), QVariant::fromValue(static_cast<QObject *>(m_sizes))}})));
    QVERIFY2(tile, qPrintable(component.errorString()));
    tile->setParentItem(m_page.window().rootItem());
    tile->setPosition(QPointF(20, 20));
    tile->setZ(1);
    QVERIFY(tile->isVisible());

    auto *widthField = tile->findChild<QQuickItem *>(QStringLiteral("widthField"));
    auto *heightField = tile->findChild<QQuickItem *>(QStringLiteral("heightField"));
    auto *ratioField = tile->findChild<QQuickItem *>(QStringLiteral("ratioField"));
    QVERIFY(widthField && heightField && ratioField);
    QCOMPARE(widthField->property("text").toString(), QStringLiteral("1.0 mm"));
    QCOMPARE(heightField->property("text").toString(), QStringLiteral("0.5 mm"));
    QCOMPARE(ratioField->property("text").toString(), QStringLiteral("200 %"));

    // The grabbed frame may be larger than the window on a scaled display. Bringing it to the
    // window's size lets scene coordinates be used directly as pixel positions.
    QImage frame = m_page.window().settledFrame().scaled(designpagetest::WindowSize);
    const QString saved = QDir::temp().filePath(QStringLiteral("glimora-sizetile.png"));
    frame.save(saved);
    qInfo() << "size tile grabbed to" << saved;
    // The tile's own background at its corner, and the fields' light boxes.
    const auto check = [&frame](const QQuickItem *item, const QPointF &at, const QColor &expected) {
        const QPoint point = item->mapToScene(at).toPoint();
        const QColor seen = frame.pixelColor(point);
        return near(seen, expected)
            ? QByteArray()
            : QStringLiteral("at (%1, %2) saw %3, expected %4")
                  .arg(point.x())
                  .arg(point.y())
                  .arg(seen.name(), expected.name())
                  .toUtf8();
    };
    const QColor themeBackground(0x39, 0x39, 0x39);
    const QColor fieldBackground(0xfd, 0xfd, 0xfd);
    for (const QByteArray &fault : {check(tile.get(), QPointF(tile->width() - 3, tile->height() / 2), themeBackground),
                                    check(widthField, QPointF(widthField->width() - 3, 3), fieldBackground),
                                    check(ratioField, QPointF(ratioField->width() - 3, ratioField->height() - 3),
                                          fieldBackground)})
        QVERIFY2(fault.isEmpty(), fault.constData());

    const int index = undoIndex();
    // Selecting the whole text first makes the typed digits replace "200 %" and not join it.
    QMetaObject::invokeMethod(ratioField, "forceActiveFocus");
    QVERIFY(ratioField->hasActiveFocus());
    QMetaObject::invokeMethod(ratioField, "selectAll");
    for (const char digit : {'1', '0', '0'})
        QTest::keyClick(m_page.window().view(), digit);
    QTest::keyClick(m_page.window().view(), Qt::Key_Return);
    QCOMPARE(undoIndex(), index + 1);
    // The ratio of 100 raises the height from 20 to 40 about the centre at y = 10, so the top
    // moves to -10.
    QCOMPARE(boxOf(*stroke), QRectF(0, -10, 40, 40));
    QCOMPARE(heightField->property("text").toString(), QStringLiteral("1.0 mm"));
    QCOMPARE(ratioField->property("text").toString(), QStringLiteral("100 %"));

    // Two selected strokes have no size to show.
    select(Selection::TwoStrokes);
    QVERIFY(!tile->isVisible());
}

QTEST_MAIN(TestGMObjectPropertyController)
#include "tst_gmobjectpropertycontroller.moc"
