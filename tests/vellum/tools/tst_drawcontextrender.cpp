/*
 * Renders small scenes of known layout through DrawContext on a live GL context and compares the
 * pixels read back with the colours the layout predicts. Design builds the scene, its elements and
 * a panel with a camera; a test adds that panel to a context, sizes the context and calls frame(),
 * which renders, resolves multisampling and reads the canvas into a Frame. Frame then finds a
 * pixel through the same camera that drew it, so expectations are written as scene points. The GL
 * fixture and its device are shared by the tests, so init() puts device state back before each run
 * and cleanup() checks for GL errors after it.
 */
#include "../scene/SceneGlFixture.h"
#include "../scene/VectorCompare.h"
#include "../render/TileFixture.h"

#include "render/PostProcessEffect.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/Layer.h"
#include "scene/MeshingStroke.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QImage>
#include <QOpenGLExtraFunctions>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace LibVellum;

namespace {

constexpr Color4ub Red(255, 0, 0, 255);
constexpr Color4ub Blue(0, 0, 255, 255);
constexpr Color4ub Green(0, 255, 0, 255);
// Equal to the background a DrawContext starts with: several tests set none and still expect this
// colour outside the photo.
constexpr Color4ub Background(26, 26, 26, 255);

// The canvas item's size in logical pixels; the buffers are twice that.
constexpr int ItemWidth = 64;
constexpr int ItemHeight = 48;
// Holds at the content scale a context starts with, 2: 64 x 48 logical pixels become 128 x 96. A
// test that sets another scale gets buffers these two constants do not describe.
constexpr int CanvasWidth = ItemWidth * 2;
constexpr int CanvasHeight = ItemHeight * 2;

// A magnifier loupe as far as the frame cares: an element of its type code.
class LoupeElement : public SceneElement
{
public:
    int elementType() const override { return MagnifierLoupeType; }
    // The box is empty, so the type code is what makes this element matter to the frame.
    AABB localBounds() const override { return AABB(); }
    void updateGeometry() override {}
};

// An element that draws nothing and cannot tell where its pick drawing reaches: selected with
// others, it has the selection's outline passes cover the whole canvas.
class UnboundedElement : public SceneElement
{
public:
    // Has the same empty box as the loupe element but another type code, so the outline is still
    // drawn with it in the scene.
    int elementType() const override { return BasicTextType; }
    AABB localBounds() const override { return AABB(); }
    void updateGeometry() override {}
};

// RGBA rows as GL delivers them, bottom row first.
struct Frame
{
    // Four bytes per pixel, with no padding between rows. A frame of another size than the canvas
    // must have width and height set along with the bytes, or pixel() computes wrong offsets.
    QByteArray bytes;
    int width = CanvasWidth;
    int height = CanvasHeight;

    // Row 0 is the bottom row. On a canvas 128 wide, pixel(4, 48) starts at byte (48 * 128 + 4) *
    // 4 = 24592. Both x and row must lie inside the frame, as nothing here checks them.
    Color4ub pixel(int x, int row) const
    {
        const auto *p = reinterpret_cast<const quint8 *>(bytes.constData()) + (row * width + x) * 4;
        return Color4ub(p[0], p[1], p[2], p[3]);
    }

    // The pixel a scene point lands on through the camera.
    Color4ub at(const SceneView &camera, const Vector2 &scenePoint) const
    {
        // Device coordinates have their origin in the middle of the view and grow downwards, while
        // the stored rows grow upwards. For device point (-40, 0) on the 128 x 96 canvas, x = 64 -
        // 40 = 24 and fromTop = 48, so the row is 96 - 1 - 48 = 47. This suits a panel that covers
        // the whole frame; with several panels the tests use pixel() instead.
        const Vector2 device = camera.sceneToDevice(scenePoint);
        const int x = int(std::floor(device.x + float(width) * 0.5f));
        const int fromTop = int(std::floor(device.y + float(height) * 0.5f));
        return pixel(x, height - 1 - fromTop);
    }

    bool allOpaque() const
    {
        // Starts at byte 3 and steps by 4, so it visits the alpha bytes alone.
        for (qsizetype i = 3; i < bytes.size(); i += 4) {
            if (quint8(bytes.at(i)) != 255)
                return false;
        }
        return true;
    }

    QImage image() const
    {
        // QImage expects the top row first, hence the mirroring. Rows of 4-byte pixels meet the
        // 32-bit row alignment this constructor requires at any width.
        return QImage(reinterpret_cast<const uchar *>(bytes.constData()), width, height,
                      QImage::Format_RGBA8888)
            .mirrored();
    }
};

// The share of pixels whose colour channels differ by more than tolerance.
double differingShare(const Frame &a, const Frame &b, int tolerance, bool withAlpha)
{
    // Frames of different sizes count as wholly different, which fails every upper limit a test
    // puts on the share.
    if (a.bytes.size() != b.bytes.size())
        return 1.0;
    qsizetype differing = 0;
    for (qsizetype i = 0; i < a.bytes.size(); i += 4) {
        // One channel beyond the tolerance is enough, and the break keeps a pixel from being
        // counted once per channel. On a 12288-pixel canvas a limit of 0.05 therefore allows 614
        // differing pixels.
        for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
            const int difference = int(quint8(a.bytes.at(i + c))) - int(quint8(b.bytes.at(i + c)));
            if (std::abs(difference) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    return double(differing) / double(a.bytes.size() / 4);
}

// A photograph, red on the left and blue on the right, 96 x 64 scene units around the origin,
// and a green tooth outline through the corners of the square of side 40 around the origin: the
// spline bulges to 25 units from the centre halfway along each side.
struct Design
{
    // The member initialisers below have run by now, so the scene, photo, tooth and panel exist;
    // only the content layer is made here, by the scene itself.
    Design()
    {
        // Held while the scene is changed, to the end of the constructor.
        const SceneLock lock(scene);
        layer = scene->newContentLayer();
        scene->setActiveContentLayer(layer);

        // Two equal rows of one red and one blue texel. With nearest filtering the stretched photo
        // has a hard seam at x = 0 and no mixed colours, so tests can compare exact values on
        // either side of it.
        const quint8 pixels[] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255};
        photo->setTexture(
            Texture2D::fromPixels(GL_RGBA, pixels, 2, 2, FilterNearest, WrapClampToEdge));
        photo->setSize(96, 64);
        // Added before the tooth, so the line is drawn over the photo: the tests expect green, not
        // red, at (-25, 0).
        layer->addElement(photo);

        for (const Vector2 &p : {Vector2(-20.0f, -20.0f), Vector2(20.0f, -20.0f),
                                 Vector2(20.0f, 20.0f), Vector2(-20.0f, 20.0f)})
            tooth->path()->append(p);
        tooth->path()->setClosed(true);
        tooth->setBrushColor(Green);
        tooth->setBrushRadius(2.0f);
        layer->addElement(tooth);

        // The rectangle is in logical pixels and fills the item, so the middle of the canvas is
        // the middle of the camera's view.
        panel->setScene(scene);
        panel->setRect(QRect(0, 0, ItemWidth, ItemHeight));
        setCamera(Vector2(), 1.0f);
    }

    void setCamera(const Vector2 &position, float zoom)
    {
        // Works on a copy of the view and hands it back, since the panel takes a camera change
        // through setView(). The zoom is scene units per device pixel: at 1.5 the 128-pixel canvas
        // spans 192 units.
        SceneView view = panel->view();
        view.setPosition(position, false);
        view.setZoom(zoom, false);
        panel->setView(view);
    }

    void select(const SceneElement::List &elements)
    {
        // Takes the scene lock itself, so tests call it after the block that holds their own lock
        // has ended.
        const SceneLock lock(scene);
        scene->setSelection(elements);
    }

    // Shared pointers, because the scene, its layers, the panel and the contexts refer to the same
    // objects, and tests keep changing them after handing them over.
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::shared_ptr<ContentLayer> layer;
    std::shared_ptr<Sprite> photo = std::make_shared<Sprite>();
    std::shared_ptr<Stroke> tooth = std::make_shared<Stroke>();
    std::shared_ptr<RenderPanel> panel = std::make_shared<RenderPanel>();
};

} // namespace

// Qt Test runs the private slots as test functions, and a slot whose name ends in _data supplies
// the rows for the one named like it. init() and cleanup() run around each row, not just around
// each function.
class TestDrawContextRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void resizeMakesBuffersOfItemSizeTimesContentScale_data();
    void resizeMakesBuffersOfItemSizeTimesContentScale();
    void frameShowsTheSceneThroughTheCamera_data();
    void frameShowsTheSceneThroughTheCamera();
    void overlayModeKeepsTransparency();
    void multisampledFrameResolvesLikeSingleSample();
    void selectionDrawsAnOutline();
    void selectionAsksForTheFrameThatShowsIt();
    void outlineHasTheHighlightColour();
    void outlineIsWholeWherePassesCoverOnlyTheSelection_data();
    void outlineIsWholeWherePassesCoverOnlyTheSelection();
    void outlineKeepsItsWidthOnScreen();
    void loupeSuppressesTheOutline();
    void renderWithoutPanelTouchesNothing();
    void layerEffectFollowsThePanel();
    void offscreenImageMatchesAFrame_data();
    void offscreenImageMatchesAFrame();
    void noDrawSpaceGivesZerosWithoutDrawing_data();
    void noDrawSpaceGivesZerosWithoutDrawing();
    void spriteElementIsDrawnOpaqueWhite_data();
    void spriteElementIsDrawnOpaqueWhite();
    void exportedStrokesFollowTheImageWidth_data();
    void exportedStrokesFollowTheImageWidth();
    void scenelessPanelsAreRemovedInOrder();
    void panelsShareTheCanvas();
    void readPixelsReadsTheCanvasSize();
    void viewSpaceLayers_data();
    void viewSpaceLayers();
    void tiledPhotoLoadsWhileFramesAreNeeded();

private:
    // One frame of the context, read back from the canvas buffer (resolved when multisampled).
    Frame frame(DrawContext &context);

    // One GL context for the whole run: creating it per test is avoided, at the price that state a
    // test leaves on the device must be reset in init().
    SceneGlFixture m_gl;
};

void TestDrawContextRender::initTestCase()
{
    // If the context cannot be made, Qt Test runs none of the test functions, so the tests may
    // assume that a device exists.
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestDrawContextRender::cleanupTestCase()
{
    m_gl.destroy();
}

void TestDrawContextRender::init()
{
    // Clears what an earlier test left in meshing's global state and in the device, and binds the
    // default target. Tests that end with another buffer bound or a changed clear colour rely on
    // this.
    Meshing::ResetGlobal();
    m_gl.device()->resetState();
    m_gl.device()->bindRenderTarget(RenderBuffer::defaultRenderBuffer());
}

void TestDrawContextRender::cleanup()
{
    // GL keeps an error until it is asked for, so checking after each row ties the error to the
    // row that raised it.
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

Frame TestDrawContextRender::frame(DrawContext &context)
{
    GraphicsDevice *device = m_gl.device();
    context.render();
    // As the render node shows it: the multisampled frame resolved into the canvas buffer.
    if (context.multisampledBuffer()) {
        // blitFromCurrent() copies from the bound target, so the multisampled buffer must be bound
        // before the canvas buffer is asked to copy. The canvas is bound again below, because
        // readPixels() reads whatever is bound.
        device->bindRenderTarget(context.multisampledBuffer());
        context.canvasBuffer()->blitFromCurrent();
    }
    device->bindRenderTarget(context.canvasBuffer());
    Frame result;
    result.bytes = context.readPixels();
    // Leaves the default target bound, so a test can tell later whether a call changed the
    // binding.
    device->bindRenderTarget(RenderBuffer::defaultRenderBuffer());
    return result;
}

void TestDrawContextRender::resizeMakesBuffersOfItemSizeTimesContentScale_data()
{
    QTest::addColumn<float>("contentScale");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QSize>("bufferSize");

    QTest::newRow("content scale 2") << 2.0f << 1 << QSize(128, 96);
    QTest::newRow("content scale 1") << 1.0f << 1 << QSize(64, 48);
    // 64 * 1.5 = 96 and 48 * 1.5 = 72; the second resize in the test, to 10 x 20, gives 15 x 30.
    QTest::newRow("content scale 1.5 truncates") << 1.5f << 1 << QSize(96, 72);
    // The sample count leaves the buffer size alone; it adds a multisampled buffer of that same
    // size beside the canvas buffer.
    QTest::newRow("4 samples") << 2.0f << 4 << QSize(128, 96);
}

void TestDrawContextRender::resizeMakesBuffersOfItemSizeTimesContentScale()
{
    QFETCH(float, contentScale);
    QFETCH(int, samples);
    QFETCH(QSize, bufferSize);

    DrawContext context(samples);
    context.setContentScaleFactor(contentScale);
    context.resize(ItemWidth, 48);
    // The canvas and the overlay buffer are made together and must agree in size and kind, whether
    // or not the context is multisampled.
    for (RenderBuffer *buffer : {context.canvasBuffer(), context.overlayBuffer()}) {
        QVERIFY(buffer);
        QCOMPARE(QSize(buffer->width(), buffer->height()), bufferSize);
        QCOMPARE(buffer->kind(), RenderBuffer::TextureDepthStencilKind);
    }
    // The render node wraps the single-sample canvas texture before the first frame.
    QCOMPARE(context.canvasBuffer()->isCreated(), samples < 2);
    // The extra buffer exists from 2 samples on. With 1 sample the frame is drawn straight into
    // the canvas buffer, which is why frame() tests for it.
    QCOMPARE(bool(context.multisampledBuffer()), samples >= 2);
    if (samples >= 2) {
        QCOMPARE(context.multisampledBuffer()->samples(), samples);
        QCOMPARE(context.multisampledBuffer()->width(), bufferSize.width());
    }

    // Every resize replaces the buffers.
    context.resize(10, 20);
    // The buffers are fetched from the context again here: the pointers taken before the second
    // resize belong to buffers that have been replaced.
    QCOMPARE(context.canvasBuffer()->width(), int(10 * contentScale));
    QCOMPARE(context.overlayBuffer()->height(), int(20 * contentScale));
}

void TestDrawContextRender::frameShowsTheSceneThroughTheCamera_data()
{
    QTest::addColumn<Vector2>("position");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<Color4ub>("background");

    QTest::newRow("centred") << Vector2() << 1.0f << Background;
    // At zoom 1.5 the canvas spans 192 x 144 units around (10, -5), that is x from -86 to 106 and
    // y from -77 to 67, so the points the test samples stay in view.
    QTest::newRow("moved and zoomed out") << Vector2(10.0f, -5.0f) << 1.5f << Background;
    QTest::newRow("transparent background") << Vector2() << 1.0f << Color4ub(26, 26, 26, 0);
    // Expected as (200, 10, 10, 255): outside overlay mode the background's alpha is replaced by
    // 255 and its colour is neither darkened nor blended.
    QTest::newRow("half transparent background") << Vector2(-4.0f, 3.0f) << 1.0f
                                                 << Color4ub(200, 10, 10, 128);
}

void TestDrawContextRender::frameShowsTheSceneThroughTheCamera()
{
    QFETCH(Vector2, position);
    QFETCH(float, zoom);
    QFETCH(Color4ub, background);

    Design design;
    design.setCamera(position, zoom);
    DrawContext context;
    context.setBackgroundColor(background);
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    const Frame shown = frame(context);
    const SceneView &camera = design.panel->view();

    // The photo reaches 48 units sideways and 32 up and down, so (-40, 36) and (45, -40) lie
    // outside it and show the background. The points near 25 units from the centre fall on the
    // bulge of the tooth line.
    const Color4ub opaqueBackground(background.r, background.g, background.b, 255);
    QCOMPARE(shown.at(camera, Vector2(-40.0f, 0.0f)), Red);
    QCOMPARE(shown.at(camera, Vector2(-10.0f, 5.0f)), Red);
    QCOMPARE(shown.at(camera, Vector2(10.0f, -5.0f)), Blue);
    QCOMPARE(shown.at(camera, Vector2(40.0f, 10.0f)), Blue);
    QCOMPARE(shown.at(camera, Vector2(-25.0f, 0.0f)), Green);
    QCOMPARE(shown.at(camera, Vector2(25.0f, 3.0f)), Green);
    QCOMPARE(shown.at(camera, Vector2(0.0f, -25.0f)), Green);
    QCOMPARE(shown.at(camera, Vector2(-40.0f, 36.0f)), opaqueBackground);
    QCOMPARE(shown.at(camera, Vector2(45.0f, -40.0f)), opaqueBackground);
    QVERIFY(shown.allOpaque());
    // Lines keep their width on screen: radius 2 at pixel scale 2.
    QCOMPARE(design.tooth->effectiveRadius(), 4.0f);
}

void TestDrawContextRender::overlayModeKeepsTransparency()
{
    Design design;
    DrawContext context;
    context.setBackgroundColor(Color4ub(0, 0, 0, 0));
    context.setDesktopOverlayMode(true);
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    // What the canvas showed before: the overlay replaces it, it does not blend over it.
    GraphicsDevice *device = m_gl.device();
    device->bindRenderTarget(context.canvasBuffer());
    // Opaque magenta, so a remnant of the old content shows in both the colour and the alpha of
    // the pixels expected to be (0, 0, 0, 0).
    device->setClearColor(Color4ub(255, 0, 255, 255));
    device->clear();
    device->bindRenderTarget(RenderBuffer::defaultRenderBuffer());
    const Frame shown = frame(context);
    const SceneView &camera = design.panel->view();

    QCOMPARE(shown.at(camera, Vector2(-40.0f, 0.0f)), Red);
    QCOMPARE(shown.at(camera, Vector2(-25.0f, 0.0f)), Green);
    QCOMPARE(shown.at(camera, Vector2(-40.0f, 36.0f)), Color4ub(0, 0, 0, 0));
    // 7 units past the photo's right edge at 48, where the overlay has nothing to draw.
    QCOMPARE(shown.at(camera, Vector2(55.0f, 0.0f)), Color4ub(0, 0, 0, 0));
}

void TestDrawContextRender::multisampledFrameResolvesLikeSingleSample()
{
    Design design;
    DrawContext single;
    single.addRenderPanel(design.panel);
    single.resize(ItemWidth, ItemHeight);
    // Both contexts draw the same panel with the same camera, so the sample count is the one
    // difference between the two frames.
    const Frame expected = frame(single);

    DrawContext multisampled(4);
    multisampled.addRenderPanel(design.panel);
    multisampled.resize(ItemWidth, ItemHeight);
    const Frame resolved = frame(multisampled);

    // Only the antialiased edges of the outline may differ.
    QVERIFY(resolved.allOpaque());
    // With tolerance 8, up to 614 of the 12288 pixels may differ, which leaves room for the line's
    // edges but not for a shifted or missing shape.
    QVERIFY2(differingShare(resolved, expected, 8, true) < 0.05,
             qPrintable(QString::number(differingShare(resolved, expected, 8, true))));
    // Going from red to green changes a channel by 255, and 4 samples divide that into steps of
    // about 64. A limit of 160 accepts a pixel whose coverage is off by two samples (128) and
    // refuses three (191).
    QVERIFY(differingShare(resolved, expected, 160, true) == 0.0);
    const SceneView &camera = design.panel->view();
    QCOMPARE(resolved.at(camera, Vector2(-40.0f, 0.0f)), Red);
    QCOMPARE(resolved.at(camera, Vector2(-25.0f, 0.0f)), Green);
}

void TestDrawContextRender::selectionDrawsAnOutline()
{
    Design design;
    DrawContext context;
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    const Frame plain = frame(context);
    // The two selection buffers are made on demand: a frame without a selection must not allocate
    // them.
    QVERIFY(!context.selectionMaskBuffer());
    QVERIFY(!context.selectionOutlineBuffer());
    QCOMPARE(context.selectionPhase(), 0.0f);

    design.select({design.tooth});
    // Drawn and thrown away, so the frame looked at is the second one with a selection.
    frame(context);
    const Frame outlined = frame(context);
    // The phase advances by 1/180 with each frame that has a selection, hence 2/180 after two.
    QCOMPARE(context.selectionPhase(), 2.0f / 180.0f);
    for (RenderBuffer *buffer : {context.selectionMaskBuffer(), context.selectionOutlineBuffer()}) {
        QVERIFY(buffer);
        QCOMPARE(QSize(buffer->width(), buffer->height()),
                 QSize(CanvasWidth / 2, CanvasHeight / 2));
    }
    // Both scales read 1 again after the frame. One left changed would alter the line widths of
    // whatever is drawn next.
    QCOMPARE(context.selectionPassScale(), 1.0f);
    QCOMPARE(context.renderScale(), 1.0f);

    // Just outside the line (half width 4) the outline tints the photo; the line itself and the
    // photo further away are as before.
    const SceneView &camera = design.panel->view();
    int tinted = 0;
    // The line covers 21 to 29 units from the centre (25 plus or minus 4), so the scan starts at
    // its outer edge and reaches 5 units beyond. It tests 13 * 6 * 2 = 156 points and asks for
    // just 10, as the outline is striped and its stripes move with the phase.
    for (float y = -6.0f; y <= 6.0f; y += 1.0f) {
        for (float x = 29.0f; x <= 34.0f; x += 1.0f) {
            for (const Vector2 &p : {Vector2(-x, y), Vector2(x, y)}) {
                // Cyan over red and blue: green rises.
                if (outlined.at(camera, p).g >= plain.at(camera, p).g + 20)
                    ++tinted;
            }
        }
    }
    QVERIFY2(tinted >= 10, qPrintable(QString::number(tinted)));
    // The mask was drawn at half size with half-width lines: the outline hugs the line.
    for (float y = -6.0f; y <= 6.0f; y += 1.0f) {
        for (const Vector2 &p : {Vector2(-38.0f, y), Vector2(38.0f, y)})
            QCOMPARE(outlined.at(camera, p), plain.at(camera, p));
    }
    QCOMPARE(outlined.at(camera, Vector2(-25.0f, 0.0f)), Green);
    // 35 is 6 units beyond the line's edge at 29, and the photo must already have its exact colour
    // back there.
    QCOMPARE(outlined.at(camera, Vector2(-35.0f, 0.0f)), Red);
    // x = 0 is the seam between red and blue, so the point is compared with the plain frame
    // instead of a named colour.
    QCOMPARE(outlined.at(camera, Vector2(0.0f, 0.0f)), plain.at(camera, Vector2(0.0f, 0.0f)));
    QVERIFY(outlined.allOpaque());

    // A resize drops the half-size buffers until the next frame with a selection.
    context.resize(ItemWidth, ItemHeight);
    QVERIFY(!context.selectionMaskBuffer());
    QVERIFY(!context.selectionOutlineBuffer());
    design.select({});
    // Equality over all bytes shows that deselecting leaves no trace of the outline. The phase is
    // back at 0 too, so a later selection starts its stripes afresh instead of going on from
    // 2/180.
    QCOMPARE(frame(context).bytes, plain.bytes);
    QVERIFY(!context.selectionMaskBuffer());
    QCOMPARE(context.selectionPhase(), 0.0f);
    design.select({design.tooth});
    // One frame is enough to bring the buffers back after the resize.
    frame(context);
    QVERIFY(context.selectionMaskBuffer());
    QVERIFY(context.selectionOutlineBuffer());
}

void TestDrawContextRender::outlineIsWholeWherePassesCoverOnlyTheSelection_data()
{
    QTest::addColumn<float>("brushRadius");
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("cameraX");
    QTest::addColumn<float>("cameraY");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("photoSelected");

    QTest::newRow("tooth") << 2.0f << 0.0f << 0.0f << 0.0f << 1.0f << false;
    // At pixel scale 2 the line reaches 14 pixels to either side of its path. Passes limited to
    // the bounds of the path alone would cut the outline off.
    QTest::newRow("wide line") << 7.0f << 0.0f << 0.0f << 0.0f << 1.0f << false;
    // Turns the element, so the area to cover has to follow the turned shape and not its unturned
    // box.
    QTest::newRow("turned tooth") << 2.0f << 0.5f << 0.0f << 0.0f << 1.0f << false;
    // The view spans 51.2 x 38.4 units around (18, -10), x from -7.6 to 43.6 and y from -29.2 to
    // 9.2. The tooth's left side at -25 is thus out of view, and the covered area has to be
    // clipped to the canvas.
    QTest::newRow("zoomed in, partly outside the view") << 2.0f << 0.3f << 18.0f << -10.0f
                                                        << 0.4f << false;
    // The tooth's 50 units shrink to 20 pixels while the line keeps its width on screen, so the
    // line takes up much more of the tooth's box than at zoom 1.
    QTest::newRow("zoomed out") << 2.0f << 0.0f << 10.0f << 5.0f << 2.5f << false;
    // Two elements are selected, so the covered area must hold both of them, not just the first.
    QTest::newRow("tooth and photo") << 2.0f << 0.0f << 0.0f << 0.0f << 1.0f << true;
}

void TestDrawContextRender::outlineIsWholeWherePassesCoverOnlyTheSelection()
{
    QFETCH(float, brushRadius);
    QFETCH(float, angle);
    QFETCH(float, cameraX);
    QFETCH(float, cameraY);
    QFETCH(float, zoom);
    QFETCH(bool, photoSelected);

    // The same design in two canvases, the second with an element selected as well whose
    // reach is unknown: its outline passes cover the whole canvas, as they did before they
    // learnt to cover only where a selection may draw. Both frames have the same phase.
    const auto outlined = [&](bool wholeCanvas) {
        // A fresh design and context per call, so both runs go through the same number of frames
        // and end at the same phase. Without that the stripes would differ and the byte comparison
        // below would fail.
        Design design;
        design.tooth->setBrushRadius(brushRadius);
        design.tooth->setAngle(angle);
        design.setCamera(Vector2(cameraX, cameraY), zoom);
        DrawContext context;
        context.addRenderPanel(design.panel);
        context.resize(ItemWidth, ItemHeight);
        // Taken before the unbounded element is added, so the two plain frames show whether the
        // canvases agree to begin with.
        const Frame plain = frame(context);
        SceneElement::List selection{design.tooth};
        if (photoSelected)
            selection.append(design.photo);
        if (wholeCanvas) {
            const auto unbounded = std::make_shared<UnboundedElement>();
            design.layer->addElement(unbounded);
            selection.append(unbounded);
        }
        design.select(selection);
        frame(context);
        const Frame result = frame(context);
        return std::make_pair(plain, result);
    };
    const auto [plain, outline] = outlined(false);
    const auto [wholePlain, wholeOutline] = outlined(true);
    QCOMPARE(wholePlain.bytes, plain.bytes);
    // Shows that an outline was drawn at all; two frames without one would also pass the
    // comparison that follows.
    QVERIFY(differingShare(outline, plain, 10, false) > 0.0);
    // Exact equality, because covering a smaller area may save work but must not change a single
    // pixel.
    QCOMPARE(outline.bytes, wholeOutline.bytes);
}

// The outline's stripes move with the frames drawn anyway: a selection at rest asks for no more
// frames than the one that shows it, and every change of it for one more.
void TestDrawContextRender::selectionAsksForTheFrameThatShowsIt()
{
    Design design;
    DrawContext context;
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    // Lets the requests of a new context die down first. The limit of 10 turns a context that
    // keeps asking into a failure instead of an endless loop.
    for (int frames = 0; frames < 10 && context.needsRedraw(); ++frames)
        frame(context);
    QVERIFY(!context.needsRedraw());

    const auto clear = [&design] {
        const SceneLock lock(design.scene);
        design.scene->clearSelection();
    };
    // The order matters: each change starts from the state the previous one left, so the second
    // replaces one selection by another and the third ends it.
    const QList<std::pair<const char *, std::function<void()>>> changes{
        {"selected", [&design] { design.select({design.tooth}); }},
        {"another selected", [&design] { design.select({design.photo}); }},
        {"cleared", clear},
    };
    for (const auto &[change, apply] : changes) {
        apply();
        // Asked before the frame, to see that the change is noticed, and again after it, to see
        // that a single frame satisfies it.
        QVERIFY2(context.needsRedraw(), change);
        frame(context);
        QVERIFY2(!context.needsRedraw(), change);
    }
    // With a second panel whose scene keeps a selection, the first scene's changes still ask.
    Design other;
    // Selected before its panel joins, and never changed afterwards.
    other.select({other.tooth});
    context.addRenderPanel(other.panel);
    frame(context);
    QVERIFY(!context.needsRedraw());
    // The context already shows the other scene's selection, so whether anything is selected does
    // not change here. The request has to come from comparing each scene's own selection.
    design.select({design.tooth});
    QVERIFY(context.needsRedraw());
}

void TestDrawContextRender::outlineHasTheHighlightColour()
{
    // Over black, with the photo hidden, the outline's red and blue come from the highlight
    // colour alone: the green line adds neither.
    Design design;
    design.photo->setActive(false, false);
    design.select({design.tooth});
    DrawContext context;
    context.setBackgroundColor(Color4ub(0, 0, 0, 255));
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    frame(context);
    const Frame outlined = frame(context);

    int strong = 0;
    for (qsizetype i = 0; i < outlined.bytes.size(); i += 4) {
        const int red = quint8(outlined.bytes.at(i));
        const int blue = quint8(outlined.bytes.at(i + 2));
        // Checks that red stands to blue as 103 to 247, multiplied out to avoid a division: the
        // allowance of 3 * 247 equals 3 steps of red. With blue 120 and red 50 the difference is
        // 12350 - 12360 = -10, well within 741. Stripes of any strength pass, as scaling the
        // colour keeps the ratio.
        QVERIFY2(std::abs(red * 247 - blue * 103) <= 3 * 247,
                 qPrintable(QStringLiteral("red %1, blue %2").arg(red).arg(blue)));
        // Black pixels satisfy the ratio as well, so enough clearly coloured ones must be counted,
        // or a canvas without an outline would pass.
        if (blue >= 60)
            ++strong;
    }
    QVERIFY2(strong >= 10, qPrintable(QString::number(strong)));
}

void TestDrawContextRender::outlineKeepsItsWidthOnScreen()
{
    // The outline's strength summed over the canvas, per logical pixel, at content scale 1 and
    // 2. Its edge is 0.75 mask texels at scale 1 and 1.5 at scale 2, the same width on screen:
    // the coarser mask of scale 1 leaves it about 1.7 times as strong there. One edge for both
    // scales, or the two swapped, pushes that past 3.
    double strength[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        const float contentScale = float(i + 1);
        Design design;
        design.photo->setActive(false, false);
        design.select({design.tooth});
        DrawContext context;
        // At scale 1 the canvas is 64 x 48 and does not match Frame's default size, so the loop
        // below walks the bytes and never asks for a pixel by position.
        context.setContentScaleFactor(contentScale);
        context.setBackgroundColor(Color4ub(0, 0, 0, 255));
        context.addRenderPanel(design.panel);
        context.resize(ItemWidth, ItemHeight);
        frame(context);
        const Frame outlined = frame(context);
        // Over black the blue channel is the outline's alone.
        for (qsizetype p = 2; p < outlined.bytes.size(); p += 4)
            strength[i] += quint8(outlined.bytes.at(p));
        // Scale 2 has four times as many canvas pixels for the same item, 12288 against 3072.
        // Dividing by the scale squared gives sums per logical pixel that can be compared.
        strength[i] /= double(contentScale * contentScale);
    }
    // Must hold before the division below, and shows that the outline appeared at scale 2.
    QVERIFY(strength[1] > 0.0);
    const double ratio = strength[0] / strength[1];
    QVERIFY2(ratio > 1.0 && ratio < 2.5, qPrintable(QString::number(ratio)));
}

void TestDrawContextRender::loupeSuppressesTheOutline()
{
    Design design;
    DrawContext context;
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    // Drawn without the loupe and without a selection. The later frame must match it in every
    // byte, so neither of them may leave a mark.
    const Frame plain = frame(context);

    {
        const SceneLock lock(design.scene);
        // Its presence in the scene is enough; it is not part of the selection made below.
        design.layer->addElement(std::make_shared<LoupeElement>());
    }
    design.select({design.tooth});
    frame(context);
    const Frame magnified = frame(context);
    QCOMPARE(magnified.bytes, plain.bytes);
    QVERIFY(!context.selectionMaskBuffer());
    QVERIFY(!context.selectionOutlineBuffer());
    // The phase goes on counting frames with a selection, two here, although the outline passes
    // were skipped.
    QCOMPARE(context.selectionPhase(), 2.0f / 180.0f);
}

void TestDrawContextRender::renderWithoutPanelTouchesNothing()
{
    GraphicsDevice *device = m_gl.device();
    DrawContext context;
    context.resize(ItemWidth, ItemHeight);
    const Color4ub marker(255, 0, 255, 255);
    device->bindRenderTarget(context.canvasBuffer());
    // A colour nothing in the scene or the background uses, so a clear or a draw by render() would
    // show.
    device->setClearColor(marker);
    device->clear();
    device->bindRenderTarget(RenderBuffer::defaultRenderBuffer());

    context.render();
    // render() must return before it binds the canvas, not merely draw nothing into it.
    QCOMPARE(device->currentRenderTarget(), RenderBuffer::defaultRenderBuffer());
    QCOMPARE(context.renderPanelCount(), 0);
    QCOMPARE(context.selectionPhase(), 0.0f);
    device->bindRenderTarget(context.canvasBuffer());
    const Frame untouched{context.readPixels()};
    for (int x : {0, 50, CanvasWidth - 1})
        QCOMPARE(untouched.pixel(x, 40), marker);
}

void TestDrawContextRender::layerEffectFollowsThePanel()
{
    Design design;
    auto effect = std::make_shared<PostProcessEffect>();
    auto layer = std::make_shared<Layer>();
    layer->setPostProcessEffect(effect);
    {
        const SceneLock lock(design.scene);
        design.layer->addElement(layer);
    }
    design.setCamera(Vector2(12.0f, -8.0f), 0.5f);
    design.panel->setRect(QRect(4, 2, 30, 20));
    DrawContext context;
    context.addRenderPanel(design.panel);

    // Before the first resize the effect is left alone.
    design.scene->draw(&context, design.panel);
    QCOMPARE(effect->passState().viewportWidth, 0);

    context.resize(ItemWidth, ItemHeight);
    // A render scale of 2 must reach the zoom the effect sees but not its viewport, which stays 60
    // x 40 pixels: the panel's 30 x 20 at content scale 2.
    context.setRenderScale(2.0f);
    context.render();
    const PostProcessPassState &pass = effect->passState();
    // GL counts the rows from the bottom: 4 rows below the top edge are 96 - 4 - 40 above the
    // bottom one.
    QCOMPARE(QRect(pass.viewportX, pass.viewportY, pass.viewportWidth, pass.viewportHeight),
             QRect(8, ItemHeight * 2 - 4 - 40, 60, 40));
    // The panel's zoom of 0.5 times the render scale of 2. The camera position below is passed on
    // unscaled.
    QCOMPARE(pass.zoom, 1.0f);
    QCOMPARE(pass.cameraPosition, Vector2(12.0f, -8.0f));
    context.setRenderScale(1.0f);
}

void TestDrawContextRender::offscreenImageMatchesAFrame_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("resized");

    QTest::newRow("single sample") << 1 << true;
    QTest::newRow("4 samples") << 4 << true;
    // An offscreen image brings its own size, so it must work before a canvas exists.
    QTest::newRow("before the first resize") << 1 << false;
}

void TestDrawContextRender::offscreenImageMatchesAFrame()
{
    QFETCH(int, samples);
    QFETCH(bool, resized);

    const Vector2 position(10.0f, -5.0f);
    const float zoom = 1.5f;
    Design design;
    design.setCamera(position, zoom);
    DrawContext framed;
    framed.addRenderPanel(design.panel);
    framed.resize(ItemWidth, ItemHeight);
    const Frame expected = frame(framed);

    // Same content as the first design but seen by another camera. A match with the expected frame
    // then proves that the image used the position and zoom passed in, not those of the panel.
    Design other;
    other.setCamera(Vector2(-30.0f, 4.0f), 0.5f);
    DrawContext context;
    context.addRenderPanel(other.panel);
    if (resized)
        context.resize(ItemWidth, ItemHeight);
    Frame image;
    if (samples > 1) {
        image.bytes = context.renderTaskToImage(position, zoom, CanvasWidth, CanvasHeight, {},
                                                Background, DrawContext::SceneSpaceBit, samples);
    } else {
        image.bytes = context.renderImage(position, zoom, CanvasWidth, CanvasHeight, {},
                                          Background, DrawContext::SceneSpaceBit);
    }
    // 128 * 96 * 4 = 49152 bytes, in the same row order as a frame.
    QCOMPARE(image.bytes.size(), qsizetype(CanvasWidth * CanvasHeight * 4));
    QCOMPARE(m_gl.device()->currentRenderTarget(), RenderBuffer::defaultRenderBuffer());

    // Alpha is left out of both comparisons. With one sample the colours must be identical; with
    // four, edge pixels may differ, within the limits used for frames.
    if (samples > 1)
        QVERIFY(differingShare(image, expected, 8, false) < 0.05);
    else
        QCOMPARE(differingShare(image, expected, 0, false), 0.0);
    const SceneView &camera = design.panel->view();
    QCOMPARE(image.at(camera, Vector2(-40.0f, 0.0f)), Red);
    QCOMPARE(image.at(camera, Vector2(-25.0f, 0.0f)), Green);
    // (50, 40) lies past both the photo's side at 48 and its edge at 32, so the background passed
    // as an argument shows there.
    QCOMPARE(image.at(camera, Vector2(50.0f, 40.0f)), Background);

    // The panel keeps its own camera and is restored as the active one.
    QCOMPARE(other.panel->view().position(), Vector2(-30.0f, 4.0f));
    QCOMPARE(other.panel->view().zoom(), 0.5f);
    QCOMPARE(context.renderPanelCount(), 1);
    QCOMPARE(context.renderPanel(0), other.panel);
    QVERIFY(!context.isOffscreen());
}

void TestDrawContextRender::noDrawSpaceGivesZerosWithoutDrawing_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("withElement");

    QTest::newRow("single sample") << 1 << false;
    QTest::newRow("single sample, element") << 1 << true;
    QTest::newRow("4 samples") << 4 << false;
}

void TestDrawContextRender::noDrawSpaceGivesZerosWithoutDrawing()
{
    QFETCH(int, samples);
    QFETCH(bool, withElement);

    Design design;
    // A colour other than white: drawing a sprite on its own turns its tint off for the time
    // being, so a photo still green afterwards has not gone through that path.
    design.photo->setColor(Green);
    DrawContext context;
    // A panel without a scene, which a real offscreen render would remove. Its survival shows that
    // the call returned early.
    context.addRenderPanel(std::make_shared<RenderPanel>());
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    context.setActiveRenderPanelIndex(0);
    // The canvas buffer is bound on purpose in place of the default target, so a call that rebinds
    // the default target at its end would be noticed.
    RenderBuffer *bound = context.canvasBuffer();
    m_gl.device()->bindRenderTarget(bound);

    const std::shared_ptr<SceneElement> element =
        withElement ? design.photo : std::shared_ptr<SceneElement>();
    // The last argument but one is the set of spaces to draw, here empty. The result still has its
    // full size of 7 * 5 * 4 = 140 bytes, all zero, and ignores the background passed in.
    const QByteArray bytes = context.renderTaskToImage(Vector2(), 1.0f, 7, 5, element,
                                                       Background, 0, samples);
    QCOMPARE(bytes, QByteArray(7 * 5 * 4, '\0'));
    // Nothing ran: the scene-less panel is still there and no state moved.
    QCOMPARE(context.renderPanelCount(), 2);
    QCOMPARE(context.activeRenderPanelIndex(), 0);
    QCOMPARE(m_gl.device()->currentRenderTarget(), bound);
    QCOMPARE(design.photo->color(), Green);
    // The stroke builds its mesh when it is drawn, and this design was never part of a frame.
    QVERIFY(!design.tooth->meshing()->hasGeometry());
}

void TestDrawContextRender::spriteElementIsDrawnOpaqueWhite_data()
{
    QTest::addColumn<int>("samples");
    QTest::newRow("single sample") << 1;
    QTest::newRow("4 samples") << 4;
}

void TestDrawContextRender::spriteElementIsDrawnOpaqueWhite()
{
    QFETCH(int, samples);

    Design design;
    // Neither white nor opaque, so a tint left on would change the photo's colours as well as its
    // alpha.
    const Color4ub tint(0, 255, 0, 200);
    design.photo->setColor(tint);
    DrawContext context;
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);

    Frame image;
    // Passing an element restricts the image to it; the panel still supplies the scene and its
    // rectangle.
    image.bytes = context.renderTaskToImage(Vector2(), 1.0f, CanvasWidth, CanvasHeight,
                                            design.photo, Color4ub(0, 0, 0, 0),
                                            DrawContext::SceneSpaceBit, samples);
    const SceneView &camera = design.panel->view();
    // The photo alone, in its own colours: the tint is off and the outline is not drawn.
    QCOMPARE(image.at(camera, Vector2(-40.0f, 0.0f)), Red);
    // In a full frame this point is green, as the tooth line passes through it.
    QCOMPARE(image.at(camera, Vector2(-25.0f, 0.0f)), Red);
    QCOMPARE(image.at(camera, Vector2(40.0f, 0.0f)), Blue);
    QCOMPARE(image.at(camera, Vector2(-40.0f, 36.0f)), Color4ub(0, 0, 0, 0));
    // White was set just for the image. Both the colour that was set and the colour displayed must
    // be the tint again, including its alpha of 200.
    QCOMPARE(design.photo->color(), tint);
    QCOMPARE(design.photo->displayedColor(), tint);
}

void TestDrawContextRender::exportedStrokesFollowTheImageWidth_data()
{
    QTest::addColumn<int>("imageWidth");
    QTest::addColumn<float>("radius");

    // Radius 2 at the image's width against 1920 pixels, not the 128-pixel canvas's.
    QTest::newRow("3840 wide") << 3840 << 4.0f;
    // 2 * 5760 / 1920 = 6. The row before gives 4, which is also what an ordinary frame at content
    // scale 2 gives, so this is the row that tells the two rules apart.
    QTest::newRow("5760 wide") << 5760 << 6.0f;
}

void TestDrawContextRender::exportedStrokesFollowTheImageWidth()
{
    QFETCH(int, imageWidth);
    QFETCH(float, radius);

    Design design;
    DrawContext context;
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    // Makes the line width follow the image instead of the screen. The image is 4 pixels high to
    // keep it small, as the radius depends on the width alone.
    context.setExporting(true);
    context.renderImage(Vector2(), 1.0f, imageWidth, 4, {}, Background,
                        DrawContext::SceneSpaceBit);
    QCOMPARE(design.tooth->effectiveRadius(), radius);
    // The image has buffers of its own; the canvas keeps its size.
    QCOMPARE(context.canvasBuffer()->width(), CanvasWidth);
}

void TestDrawContextRender::scenelessPanelsAreRemovedInOrder()
{
    Design first;
    Design second;
    DrawContext context;
    auto empty1 = std::make_shared<RenderPanel>();
    auto empty2 = std::make_shared<RenderPanel>();
    // Empty panels sit in the middle and at the end, so removing one must not skip the next or
    // disturb the order of the rest.
    for (const auto &panel : {first.panel, empty1, second.panel, empty2})
        context.addRenderPanel(panel);
    context.resize(ItemWidth, ItemHeight);

    context.renderImage(Vector2(), 1.0f, 16, 16, {}, Background, DrawContext::SceneSpaceBit);
    QCOMPARE(context.renderPanelCount(), 2);
    QCOMPARE(context.renderPanel(0), first.panel);
    QCOMPARE(context.renderPanel(1), second.panel);
    // Has to be a valid index in the shortened list: of four panels two remain, and the active one
    // is the second.
    QCOMPARE(context.activeRenderPanelIndex(), 1);
}

void TestDrawContextRender::panelsShareTheCanvas()
{
    // Left half: the red side of one design; right half: the blue side of another. Each panel
    // is 64 pixels wide and sees 32 scene units.
    Design left;
    // 32 logical pixels make 64 canvas pixels, and at zoom 0.5 they show x from -40 to -8. The
    // tooth line at -25 thus lands on pixel (-25 + 40) / 0.5 = 30, and pixels 4 and 60 show the
    // photo at -38 and -10.
    left.panel->setRect(QRect(0, 0, ItemWidth / 2, ItemHeight));
    left.setCamera(Vector2(-24.0f, 0.0f), 0.5f);
    Design right;
    // Begins at canvas pixel 64 and shows x from 8 to 40, so pixels 68 and 124 are the photo at 10
    // and 38, both on its blue side.
    right.panel->setRect(QRect(ItemWidth / 2, 0, ItemWidth / 2, ItemHeight));
    right.setCamera(Vector2(24.0f, 0.0f), 0.5f);
    DrawContext context;
    context.addRenderPanel(left.panel);
    context.addRenderPanel(right.panel);
    context.resize(ItemWidth, ItemHeight);
    const Frame shown = frame(context);

    const int row = CanvasHeight / 2;
    QCOMPARE(shown.pixel(4, row), Red);
    QCOMPARE(shown.pixel(30, row), Green);
    QCOMPARE(shown.pixel(60, row), Red);
    QCOMPARE(shown.pixel(68, row), Blue);
    QCOMPARE(shown.pixel(124, row), Blue);

    // An offscreen image of twice the canvas size at half the zoom keeps the layout: each half
    // shows what its panel shows at that camera.
    Frame image;
    // Frame's defaults describe the canvas, so the larger size must be set before pixel() is used.
    image.width = CanvasWidth * 2;
    image.height = CanvasHeight * 2;
    image.bytes = context.renderImage(Vector2(), 0.25f, image.width, image.height, {},
                                      Background, DrawContext::SceneSpaceBit);
    QCOMPARE(context.activeRenderPanelIndex(), 1);
    // A frame at zoom 0.5 spans the same scene area as the image of twice the size at 0.25. Each
    // panel is centred, as the image's camera was for both, and now shows x from -16 to 16.
    left.setCamera(Vector2(), 0.5f);
    right.setCamera(Vector2(), 0.5f);
    const Frame atCamera = frame(context);
    // Image pixel x corresponds to canvas pixel x / 2: 8 to 4, 120 to 60, 136 to 68 and 248 to
    // 124. The points lie near the outer and inner edges of both halves, where a misplaced panel
    // would show.
    for (int x : {8, 120, 136, 248})
        QCOMPARE(image.pixel(x, CanvasHeight), atCamera.pixel(x / 2, row));
    // Pixel 4 is scene x = -14 and pixel 60 is 14, so the colour changes inside the left half;
    // pixel 68 starts over at -14 in the right half.
    QCOMPARE(atCamera.pixel(4, row), Red);
    QCOMPARE(atCamera.pixel(60, row), Blue);
    QCOMPARE(atCamera.pixel(68, row), Red);
}

void TestDrawContextRender::readPixelsReadsTheCanvasSize()
{
    DrawContext context;
    // Without a resize there is no canvas size, so there is nothing to read.
    QVERIFY(context.readPixels().isEmpty());

    Design design;
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    const Frame shown = frame(context);

    // A larger target bound: red where the canvas would lie, from the lower left corner, with
    // a green first pixel, and blue beyond. A read of the target's width would bring blue into
    // the rows after the first, a read from the top blue rows and no green corner.
    GraphicsDevice *device = m_gl.device();
    const std::unique_ptr<RenderBuffer> large =
        RenderBuffer::createColorDepth(CanvasWidth + 40, CanvasHeight + 30);
    device->bindRenderTarget(large.get());
    device->setClearColor(Blue);
    device->clear();
    // A scissor rectangle limits clears as well as draws, which lets three clears paint nested
    // areas: all blue, the canvas area red, then the one corner pixel green.
    device->setPendingRaster(RasterScissor);
    device->functions()->glScissor(0, 0, CanvasWidth, CanvasHeight);
    device->setClearColor(Red);
    device->clear();
    device->functions()->glScissor(0, 0, 1, 1);
    device->setClearColor(Green);
    device->clear();
    // Switches the scissor off again, or later clears would touch a single pixel.
    device->setPendingRaster(RasterDefault);

    // Reads while the larger target is still bound: its size is 168 x 126, but the result must
    // have the canvas size.
    const Frame read{context.readPixels()};
    device->bindRenderTarget(RenderBuffer::defaultRenderBuffer());
    QCOMPARE(read.bytes.size(), shown.bytes.size());
    QCOMPARE(read.pixel(0, 0), Green);
    // Walks the border of the area that was read. A read with a wrong origin or row length would
    // bring in blue or move the green corner; x starts at 1 because of that corner.
    for (int x = 1; x < CanvasWidth; ++x) {
        QCOMPARE(read.pixel(x, 0), Red);
        QCOMPARE(read.pixel(x, CanvasHeight - 1), Red);
    }
    for (int row = 1; row < CanvasHeight; ++row) {
        QCOMPARE(read.pixel(0, row), Red);
        QCOMPARE(read.pixel(CanvasWidth - 1, row), Red);
    }
}

void TestDrawContextRender::viewSpaceLayers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("sceneShown");
    QTest::addColumn<bool>("viewShown");

    // No row hides both layers: where the square is hidden the test expects the red photo in its
    // place, which requires the scene to be drawn.
    QTest::newRow("frame") << "frame" << true << false;
    QTest::newRow("overlay frame") << "overlay" << true << true;
    // The digit at the end is passed on as the set of spaces to draw: 1 for the scene, 2 for the
    // view, 3 for both.
    QTest::newRow("offscreen, scene space") << "offscreen 1" << true << false;
    QTest::newRow("offscreen, view space") << "offscreen 2" << false << true;
    QTest::newRow("offscreen, both spaces") << "offscreen 3" << true << true;
}

void TestDrawContextRender::viewSpaceLayers()
{
    QFETCH(QString, how);
    QFETCH(bool, sceneShown);
    QFETCH(bool, viewShown);

    // A content layer fixed on screen, with a yellow square 40 pixels left of the centre.
    const Color4ub yellow(255, 255, 0, 255);
    Design design;
    auto screenLayer = std::make_shared<ContentLayer>();
    // The layer and the sprite in it are both set to device space. A frame then shows them in
    // overlay mode alone, while an offscreen image asks for them by their bit.
    screenLayer->setDrawSpace(DeviceSpace);
    auto square = std::make_shared<Sprite>();
    const quint8 pixel[] = {yellow.r, yellow.g, yellow.b, yellow.a};
    square->setTexture(
        Texture2D::fromPixels(GL_RGBA, pixel, 1, 1, FilterNearest, WrapClampToEdge));
    square->setSize(10, 10);
    square->setDrawSpace(DeviceSpace);
    square->setPosition(Vector2(-40.0f, 0.0f));
    {
        const SceneLock lock(design.scene);
        design.scene->addContentLayer(screenLayer);
        screenLayer->addElement(square);
    }
    DrawContext context;
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);
    context.setBackgroundColor(Color4ub(0, 0, 0, 0));

    Frame shown;
    if (how.startsWith(QLatin1String("offscreen"))) {
        // Takes the last character of the row's text as a number, so "offscreen 3" draws both
        // spaces.
        const int spaces = how.back().digitValue();
        shown.bytes = context.renderImage(Vector2(), 1.0f, CanvasWidth, CanvasHeight, {},
                                          Color4ub(0, 0, 0, 0), spaces);
    } else {
        context.setDesktopOverlayMode(how == QLatin1String("overlay"));
        shown = frame(context);
    }
    const SceneView &camera = design.panel->view();
    // The square covers device pixels -45 .. -35 across the centre row; the photo is red there.
    QCOMPARE(shown.pixel(CanvasWidth / 2 - 40, CanvasHeight / 2), viewShown ? yellow : Red);
    // (40, 0) is far from the square, so it tells by itself whether the scene was drawn. The
    // transparent background appears there if it was not.
    const Color4ub photo = shown.at(camera, Vector2(40.0f, 0.0f));
    QCOMPARE(photo, sceneShown ? Blue : Color4ub(0, 0, 0, 0));
}

void TestDrawContextRender::tiledPhotoLoadsWhileFramesAreNeeded()
{
    TileTest::CacheFolders folders;
    QVERIFY(folders.isValid());
    // The same size and colours as Design's own photo, so the same scene points can be checked.
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = picture.width() / 2; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    }
    const QString path = folders.savePhoto(QStringLiteral("photo.png"), picture);
    const auto coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    // Waits until the tiles have been made, so the frames below have to load them but never have
    // to wait for their making.
    coordinator->waitForTiles();

    Design design;
    auto photo = std::make_shared<Sprite>();
    photo->setTiledTexture(new Texture2DSplit(coordinator));
    {
        const SceneLock lock(design.scene);
        // Takes the untiled photo out and puts the new one at index 0, below the tooth, so the
        // green line still lies on top.
        design.scene->unregisterElement(design.photo);
        design.layer->insertChild(photo, 0);
        design.layer->setPrimaryPhoto(photo);
    }
    DrawContext context;
    context.addRenderPanel(design.panel);
    context.resize(ItemWidth, ItemHeight);

    // The frames load the tiles the camera needs; then no more frames are asked for.
    QVERIFY(context.needsRedraw());
    Frame shown;
    // Keeps the last frame, the one after which nothing more was asked for. The limit of 60 makes
    // a load that never finishes fail the check below instead of hanging the test.
    for (int frames = 0; frames < 60 && context.needsRedraw(); ++frames)
        shown = frame(context);
    QVERIFY(!context.needsRedraw());
    // No size was set on this sprite, so its width comes from the picture behind the tiles.
    QCOMPARE(photo->width(), 96);
    const SceneView &camera = design.panel->view();
    QCOMPARE(shown.at(camera, Vector2(-40.0f, 0.0f)), Red);
    QCOMPARE(shown.at(camera, Vector2(40.0f, 10.0f)), Blue);
    QCOMPARE(shown.at(camera, Vector2(-25.0f, 0.0f)), Green);
    QCOMPARE(shown.at(camera, Vector2(-40.0f, 36.0f)), Background);
}

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included after
// it, or its meta-object code would be missing at link time.
QTEST_MAIN(TestDrawContextRender)
#include "tst_drawcontextrender.moc"
