#include "PageScreenshotFixture.h"

#include "controllers/GMDesignController.h"
#include "controllers/GMRetractedMatchController.h"
#include "controllers/GMRotationCalibrationController.h"

#include "render/VellumItem.h"
#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

namespace {

// Long enough that the pages' own timers (the export preview's second, the face set-up's start)
// fire within it: frames after this long without any belong to no settling.
constexpr int QuietMs = 2000;
// The window over which frames are counted once the page has come to rest.
constexpr int CountedMs = 3000;
// A loaded machine may take this long to load a page and let its view come to rest: built with
// the sanitizers beside a loaded suite, the face set-up still drew its photo's tiles as they came
// a minute after it opened.
constexpr int SettleDeadlineMs = 180000;

enum class Page { FaceSetup, RetractedLine, RetractedMatch, Design, Export };

// The frames a window shows, and whether anything from outside the test reached it meanwhile:
// the windows of other tests on the same display uncover it, take the focus or pass the pointer
// over it, and each of those draws a frame that this page did not ask for.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QQuickWindow *window) : m_window(window)
    {
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            ++m_frames;
            m_sinceFrame.start();
        });
        window->installEventFilter(this);
        m_sinceFrame.start();
    }

    void restart()
    {
        m_frames = 0;
        m_disturbed = false;
    }
    int frames() const { return m_frames; }
    bool disturbed() const { return m_disturbed; }
    qint64 sinceLastFrame() const { return m_sinceFrame.elapsed(); }

    // The test's own input is sent past the filter's notice.
    template<typename Input>
    void sendInput(Input input)
    {
        m_sending = true;
        input();
        m_sending = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && !m_sending) {
            switch (event->type()) {
            case QEvent::Expose:
            case QEvent::Enter:
            case QEvent::Leave:
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
            case QEvent::Resize:
                m_disturbed = true;
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QQuickWindow *m_window;
    QElapsedTimer m_sinceFrame;
    int m_frames = 0;
    bool m_disturbed = false;
    bool m_sending = false;
};

} // namespace

Q_DECLARE_METATYPE(Page)

// Every page with a canvas, on a case with its photos, once its view, tiles and animations have
// come to rest: the window draws nothing until something changes, and the wheel still zooms.
class TestPagesAtRest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void restingPageDrawsNothing_data();
    void restingPageDrawsNothing();

private:
    // The page in place of the one shown, as far as the row needs it; false when it fails.
    bool showPage(Page page);
    // Waits until no frame has come for QuietMs and the canvas has nothing left to draw; false,
    // with the frames of the last second in the log, when frames keep coming.
    bool waitForRest(FrameWatch &watch, LibVellum::VellumItem *canvas) const;
    // Frames shown over CountedMs without anything from outside reaching the window.
    int framesAtRest(FrameWatch &watch) const;

    pagescreenshottest::PageWindow m_window;
    std::unique_ptr<QQuickItem> m_page;
};

void TestPagesAtRest::initTestCase()
{
    QVERIFY(m_window.open());
    QVERIFY(CaseScenePhotos::registerHandleImages());
}

void TestPagesAtRest::cleanupTestCase()
{
    if (m_page) {
        if (auto *controller = m_page->property("controller").value<GMViewControllerBase *>())
            controller->viewWillDisappear();
        m_page.reset();
    }
    QVERIFY(m_window.close());
}

bool TestPagesAtRest::showPage(Page page)
{
    if (m_page) {
        if (auto *controller = m_page->property("controller").value<GMViewControllerBase *>())
            controller->viewWillDisappear();
        m_page.reset();
    }
    const QString folder = QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/");
    switch (page) {
    case Page::FaceSetup: {
        // The new case has no landmarks: the wizard shows its first outline, selected.
        m_page = m_window.loadPage(folder + QStringLiteral("RotationCalibrationPage.qml"));
        auto *controller = m_page ? m_page->property("controller").value<GMRotationCalibrationController *>() : nullptr;
        return controller && QTest::qWaitFor([controller] { return controller->wizardActive(); }, SettleDeadlineMs);
    }
    case Page::RetractedLine:
    case Page::RetractedMatch: {
        m_page = m_window.loadPage(folder + QStringLiteral("RetractedPhotoCalibration.qml"));
        auto *controller = m_page ? m_page->property("controller").value<GMRetractedMatchController *>() : nullptr;
        const auto *canvas = m_page ? m_page->property("renderItem").value<LibVellum::VellumItem *>() : nullptr;
        if (!controller || !canvas
            || !QTest::qWaitFor([canvas] { return canvas->drawContext() && canvas->drawContext()->activeRenderPanel()->scene(); },
                                SettleDeadlineMs))
            return false;
        // The second step shows the frontal photo, the retracted one faded out over it.
        return page == Page::RetractedLine
            || (QMetaObject::invokeMethod(m_page.get(), "acceptRetractedLine") && controller->step() == 1);
    }
    case Page::Design: {
        m_page = m_window.loadPage(folder + QStringLiteral("MainEditorPage.qml"));
        auto *controller = m_page ? m_page->property("controller").value<GMDesignController *>() : nullptr;
        return controller
            && QTest::qWaitFor([controller] { return !controller->currentSceneId().isEmpty(); }, SettleDeadlineMs);
    }
    case Page::Export: {
        if (!m_window.addVariation())
            return false;
        m_page = m_window.loadPage(folder + QStringLiteral("ExportPage.qml"));
        const auto *canvas = m_page ? m_page->property("renderItem").value<LibVellum::VellumItem *>() : nullptr;
        return canvas
            && QTest::qWaitFor([canvas] { return canvas->drawContext() && canvas->drawContext()->activeRenderPanel()->scene(); },
                               SettleDeadlineMs);
    }
    }
    return false;
}

bool TestPagesAtRest::waitForRest(FrameWatch &watch, LibVellum::VellumItem *canvas) const
{
    // A machine too busy to run the page's clocks for a while is no rest: the canvas must have
    // nothing left to draw as well.
    const auto resting = [&watch, canvas] {
        return watch.sinceLastFrame() >= QuietMs && canvas->drawContext() && !canvas->drawContext()->needsRedraw();
    };
    if (QTest::qWaitFor(resting, SettleDeadlineMs))
        return true;
    watch.restart();
    QTest::qWait(1000);
    qWarning() << "still" << watch.frames() << "frames a second after" << SettleDeadlineMs << "ms";
    return false;
}

int TestPagesAtRest::framesAtRest(FrameWatch &watch) const
{
    // A count that something from outside disturbed is taken again.
    QDeadlineTimer deadline(SettleDeadlineMs);
    do {
        watch.restart();
        QTest::qWait(CountedMs);
    } while (watch.disturbed() && !deadline.hasExpired());
    return watch.frames();
}

void TestPagesAtRest::restingPageDrawsNothing_data()
{
    QTest::addColumn<Page>("page");

    // In the order a case goes through them; the export page shows the design the case keeps.
    QTest::newRow("face set-up, an outline selected") << Page::FaceSetup;
    QTest::newRow("retracted match, the retracted photo") << Page::RetractedLine;
    QTest::newRow("retracted match, the retracted photo faded out") << Page::RetractedMatch;
    QTest::newRow("design") << Page::Design;
    QTest::newRow("export") << Page::Export;
}

void TestPagesAtRest::restingPageDrawsNothing()
{
    QFETCH(Page, page);

    QVERIFY(showPage(page));
    auto *canvas = m_page->property("renderItem").value<LibVellum::VellumItem *>();
    QVERIFY(canvas);
    QQuickWindow *window = m_window.window().view();
    FrameWatch watch(window);
    QVERIFY2(waitForRest(watch, canvas), "the page never came to rest");
    QCOMPARE(framesAtRest(watch), 0);

    // A turn of the wheel draws the zoom, which then comes to rest again.
    const float zoom = canvas->zoomValue();
    const QPoint centre = canvas->mapToScene(QPointF(canvas->width() / 2, canvas->height() / 2)).toPoint();
    watch.restart();
    watch.sendInput([window, centre] {
        QWheelEvent wheel(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
    });
    QTRY_VERIFY_WITH_TIMEOUT(watch.frames() > 0, SettleDeadlineMs);
    QVERIFY(canvas->zoomValue() > zoom);
    QVERIFY2(waitForRest(watch, canvas), "the zoom never came to rest");
    QCOMPARE(framesAtRest(watch), 0);
}

QTEST_MAIN(TestPagesAtRest)

#include "tst_pagesatrest.moc"
