/*
 * Checks that a text label repaints its image just when something the image depends on has
 * changed, and that it stays out of selection and picking. LabelFixture pairs a label with a draw
 * context. A test changes one of the two, calls update() and compares the shared texture pointers:
 * the same pointer stands for a kept image, a new one for a repaint. The other tests look at the
 * image's size and at the conversion from the earlier label type.
 */
#include "scene/BasicText.h"
#include "scene/BasicTextVersioned.h"
#include "render/Texture2D.h"
#include "tools/DrawContext.h"

#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

// A label and the draw context it is updated with; no GL: the texture only holds the pixels
// until the first draw uploads them.
struct LabelFixture
{
    std::shared_ptr<const Texture2D> update()
    {
        label.Update(nullptr, &context);
        return label.texture();
    }

    DrawContext context;
    BasicTextVersioned label{QStringLiteral("80%"), 20, 72};
};

} // namespace

class TestBasicText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelsStayOutOfSelectionAndPicking();
    void rasterisesOncePerChange_data();
    void rasterisesOncePerChange();
    void glyphSizeFollowsTheContentScaleOnly();
    void emptyTextReplacesThePreviousImage();
    void convertedEarlierLabelKeepsItsState();
};

void TestBasicText::labelsStayOutOfSelectionAndPicking()
{
    const BasicTextVersioned label(QStringLiteral("12.5 mm"), 20, 72);
    QCOMPARE(label.elementType(), int(BasicTextType));
    QVERIFY(!label.isSelectable());
    QVERIFY(!label.isPickable());
    QCOMPARE(label.anchor(), Vector2(0, 0));
    QCOMPARE(label.textColor(), QColor(Qt::white));
    QVERIFY(!label.texture());
}

void TestBasicText::rasterisesOncePerChange_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("text") << 0;
    QTest::newRow("size") << 1;
    QTest::newRow("dpi") << 2;
    QTest::newRow("colour") << 3;
    QTest::newRow("content scale") << 4;
}

void TestBasicText::rasterisesOncePerChange()
{
    QFETCH(int, change);
    LabelFixture f;
    const auto first = f.update();
    QVERIFY(first);
    QVERIFY(f.label.width() > 0);
    // With nothing changed in between, the second update must hand back the very same texture
    // object.
    QCOMPARE(f.update(), first);

    switch (change) {
    case 0:
        f.label.setText(QStringLiteral("81%"), 20, 72);
        break;
    case 1:
        f.label.setText(QStringLiteral("80%"), 24, 72);
        break;
    case 2:
        f.label.setText(QStringLiteral("80%"), 20, 96);
        break;
    case 3:
        f.label.setTextColor(Qt::red);
        break;
    default:
        // This case changes the context and leaves the label alone. It needs a context that starts
        // at a scale other than 1, or the update would have nothing to react to.
        f.context.setContentScaleFactor(1.0f);
        break;
    }
    const auto second = f.update();
    QVERIFY(second);
    QVERIFY(second != first);
    QCOMPARE(f.update(), second);
    QCOMPARE(f.update(), second);
}

// The stored size and resolution only decide when to paint; two labels of the same text at
// different sizes get images of the same height.
void TestBasicText::glyphSizeFollowsTheContentScaleOnly()
{
    LabelFixture f;
    f.update();
    const int height = f.label.height();
    QCOMPARE(height, 28);
    // Three times the size and more than four times the resolution: if either scaled the glyphs,
    // the image would be far taller than 28.
    f.label.setText(QStringLiteral("80%"), 60, 300);
    f.update();
    QCOMPARE(f.label.height(), height);
}

void TestBasicText::emptyTextReplacesThePreviousImage()
{
    LabelFixture f;
    f.update();
    QVERIFY(f.label.width() > 0);
    f.label.setText({}, 20, 72);
    f.update();
    QCOMPARE(f.label.width(), 0);
}

void TestBasicText::convertedEarlierLabelKeepsItsState()
{
    BasicText earlier;
    earlier.setText(QStringLiteral("1:1"), 18, 144);
    // Set by hand and with no update, so the new label can get 40 x 28 only by copying it, not by
    // measuring the text.
    earlier.setSize(40, 28);
    earlier.setActive(false, true);

    const BasicTextVersioned label(earlier);
    QCOMPARE(label.textString(), QStringLiteral("1:1"));
    QCOMPARE(label.textSize(), 18u);
    QCOMPARE(label.textDpi(), 144);
    QCOMPARE(label.width(), 40);
    QCOMPARE(label.height(), 28);
    QVERIFY(!label.isActive());
    QVERIFY(!label.isSelectable());
    QVERIFY(!label.isPickable());
}

// Painting text needs a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestBasicText)
#include "tst_basictext.moc"
