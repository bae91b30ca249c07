#include "BenchPageWindow.h"
#include "BenchRun.h"
#include "PageScreenshotFixture.h"

#include "controllers/GMViewControllerBase.h"
#include "render/VellumItem.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// A clinical camera's photo.
const QSize PhotoSize(6000, 4000);
constexpr int RestMs = 10000;
// Frames after this long without any belong to no settling of the page.
constexpr int QuietMs = 2000;
constexpr int SettleDeadlineMs = 120000;
// Longer than any page takes to come to rest, even on a loaded machine.
constexpr int SettleMs = 30000;

double processCpuSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// The window's frames since the last restart, and how long ago the last one came.
class FrameCount
{
public:
    explicit FrameCount(QQuickWindow *window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, &m_context, [this] {
            ++m_frames;
            m_sinceFrame.start();
        });
        m_sinceFrame.start();
    }
    void restart() { m_frames = 0; }
    int frames() const { return m_frames; }
    qint64 sinceLastFrame() const { return m_sinceFrame.elapsed(); }

private:
    QObject m_context;
    QElapsedTimer m_sinceFrame;
    int m_frames = 0;
};

// The pages of one case in a real window: the case has its frontal photo at a clinical camera's
// size.
class CasePages
{
public:
    bool open() { return m_window.open(PhotoSize); }

    void close()
    {
        leave();
        m_window.close();
    }

    // The page shown, with its scene in; false when it never loaded.
    bool show(const QString &url)
    {
        leave();
        m_page = m_window.loadPage(url);
        if (!m_page)
            return false;
        const auto *canvas = m_page->property("renderItem").value<LibVellum::VellumItem *>();
        return !canvas || QTest::qWaitFor([canvas] {
            return canvas->drawContext() && canvas->drawContext()->activeRenderPanel()->scene();
        }, SettleDeadlineMs);
    }

    // Waits until the page's view, tiles and animations have come to rest; false when frames
    // still come after SettleMs, as they never stop on a page that draws at rest.
    bool waitForRest()
    {
        const auto *canvas = m_page->property("renderItem").value<LibVellum::VellumItem *>();
        FrameCount count(window());
        return QTest::qWaitFor([&count, canvas] {
            return count.sinceLastFrame() >= QuietMs && (!canvas || !canvas->drawContext()->needsRedraw());
        }, SettleMs);
    }

    QQuickWindow *window() { return m_window.window().view(); }

private:
    void leave()
    {
        if (!m_page)
            return;
        if (auto *controller = m_page->property("controller").value<GMViewControllerBase *>())
            controller->viewWillDisappear();
        m_page.reset();
    }

    pagescreenshottest::PageWindow m_window;
    std::unique_ptr<QQuickItem> m_page;
};

CasePages *thePages = nullptr;
double galleryCpuSeconds = -1.0;

// The process's CPU time, every thread's, over RestMs of the event loop with nothing touched, and
// the frames the window drew meanwhile.
void pageAtRest(benchmark::State &state, const QString &url, bool design)
{
    if (!thePages->show(url)) {
        state.SkipWithError("the page did not load");
        return;
    }
    const bool rested = thePages->waitForRest();
    FrameCount count(thePages->window());
    double cpu = 0.0;
    for (auto _ : state) {
        count.restart();
        const double start = processCpuSeconds();
        QTest::qWait(RestMs);
        cpu = processCpuSeconds() - start;
        state.SetIterationTime(cpu);
    }
    state.counters["cpuSeconds"] = cpu;
    state.counters["cores"] = cpu * 1000.0 / RestMs;
    state.counters["frames"] = count.frames();
    state.counters["rested"] = rested ? 1 : 0;
    if (design) {
        if (galleryCpuSeconds >= 0.0)
            state.counters["galleryCpuSeconds"] = galleryCpuSeconds;
    } else {
        galleryCpuSeconds = cpu;
    }
}

void galleryAtRest(benchmark::State &state)
{
    pageAtRest(state, QStringLiteral("qrc:/qml/GlimoraDesktop/Gallery/CaseGallery.qml"), false);
}
BENCHMARK(galleryAtRest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void designPageAtRest(benchmark::State &state)
{
    pageAtRest(state, QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/MainEditorPage.qml"), true);
}
BENCHMARK(designPageAtRest)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchpagewindow::useProgramRendering();
    QGuiApplication app(argc, argv);
    benchpagewindow::quietLogs();
    CasePages pages;
    if (!pages.open()) {
        std::fprintf(stderr, "the case's pages could not be opened\n");
        return 1;
    }
    thePages = &pages;
    const int result = benchrun::runBenchmarks(argc, argv);
    pages.close();
    return result;
}
