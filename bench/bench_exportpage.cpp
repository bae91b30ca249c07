#include "BenchPageWindow.h"
#include "BenchRun.h"
#include "BenchTiming.h"
#include "DesignPageFixture.h"

#include "controllers/GMExportViewController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using designpagetest::DesignPage;

namespace {

using benchtiming::Clock;
using benchtiming::medianOf;
using benchtiming::secondsSince;

const QSize ExportSize(1920, 1280);
// Far more frames than an export takes; only a stuck export reaches it.
constexpr int FrameLimit = 2000;

// The export page on a generated case in a real window: two stored variations, the Horizontal
// Split with both panels showing their scene and the photos' tiles drawn, the PNG export at
// 1920 x 1280 into a temporary folder.
class SplitExportPage
{
public:
    // False, with the step that failed on stderr, when the page could not be made ready; close()
    // is for a page that opened.
    bool open()
    {
        if (!m_folder.isValid())
            return fail("the temporary folder could not be made");
        if (!m_page.open())
            return fail("the case's surroundings could not be opened");
        if (!m_page.startCase())
            return fail("no case was started");
        if (m_page.addVariations(2).isEmpty())
            return fail("the variations could not be stored");

        m_controller = std::make_unique<GMExportViewController>();
        m_controller->setAppController(QVariant::fromValue(m_page.application()));
        m_controller->setRenderItem(QVariant::fromValue(m_page.canvas()));
        m_controller->initSceneContent();
        if (!QTest::qWaitFor([this] { return panelScene(0) != nullptr; }, 10000))
            return fail("the first panel never showed a scene");
        m_controller->viewDidAppear();
        m_controller->set_exportSize(QSizeF(ExportSize));

        QSignalSpy changed(m_controller.get(), &GMExportViewController::layoutChanged);
        const std::shared_ptr<LibVellum::Scene> left = panelScene(0);
        m_controller->setLayoutHSplit();
        // The split reads the first variation into the left panel again.
        const bool split = QTest::qWaitFor([&] { return !changed.isEmpty() && panelScene(0) != left; }, 10000);
        if (!split || !panelScene(1))
            return fail("the split never showed both panels");
        if (m_page.window().settledFrame().isNull())
            return fail("the panels' frames never settled");
        return true;
    }

    void close()
    {
        if (m_controller) {
            m_controller->viewWillDisappear();
            m_controller.reset();
        }
        const std::shared_ptr<LibVellum::DrawContext> drawContext = m_page.canvas()->drawContext();
        while (drawContext->renderPanelCount() > 1)
            drawContext->removeRenderPanel(drawContext->renderPanelCount() - 1);
        if (!m_page.endCase())
            std::fprintf(stderr, "the case did not end cleanly\n");
        m_page.close();
    }

    // Exports the panels to name in the temporary folder, drawing frames until the controller
    // reports it written; false when it failed or never finished.
    bool exportPng(const QString &name)
    {
        bool completed = false;
        bool failed = false;
        const QMetaObject::Connection done = QObject::connect(m_controller.get(), &GMExportViewController::exportCompleted,
                                                              [&completed] { completed = true; });
        const QList<QMetaObject::Connection> refused{
            QObject::connect(m_controller.get(), &GMExportViewController::exportErrorFileNotWritable, [&failed] { failed = true; }),
            QObject::connect(m_controller.get(), &GMExportViewController::exportErrorLessThan50MBAvailable,
                             [&failed] { failed = true; }),
        };
        m_controller->performExport(QStringLiteral("PNG"), 100, QUrl::fromLocalFile(path(name)).toString(), QVariant());
        for (int frame = 0; frame < FrameLimit && !completed && !failed; ++frame) {
            m_page.window().frame();
            QCoreApplication::processEvents();
        }
        QObject::disconnect(done);
        for (const QMetaObject::Connection &connection : refused)
            QObject::disconnect(connection);
        return completed;
    }

    // One frame of the page with nothing to export.
    void drawFrame() { m_page.window().frame(); }

    QString path(const QString &name) const { return m_folder.filePath(name); }

private:
    static bool fail(const char *step)
    {
        std::fprintf(stderr, "%s\n", step);
        return false;
    }

    std::shared_ptr<LibVellum::Scene> panelScene(int index) const
    {
        const std::shared_ptr<LibVellum::DrawContext> drawContext = m_page.canvas()->drawContext();
        if (index >= drawContext->renderPanelCount())
            return nullptr;
        return drawContext->renderPanel(index)->scene();
    }

    QTemporaryDir m_folder;
    DesignPage m_page;
    std::unique_ptr<GMExportViewController> m_controller;
};

SplitExportPage *thePage = nullptr;

// Each iteration times the export, from performExport to exportCompleted with the frames that
// run it, and saving the exported image itself as a PNG of the same size: a busy machine weighs
// on both alike, and the counters are medians, the ratio that of the iterations' ratios. An idle frame is timed too, for scale: the export
// needs at least one.
void splitPngExport(benchmark::State &state)
{
    // The first export builds what every later one reuses; its image is the reference content.
    if (!thePage->exportPng(QStringLiteral("first.png"))) {
        state.SkipWithError("the first export did not complete");
        return;
    }
    const QImage exported(thePage->path(QStringLiteral("first.png")));
    if (exported.size() != ExportSize) {
        state.SkipWithError("the export is not 1920 x 1280");
        return;
    }
    const QString exportName = QStringLiteral("export.png");
    const QString savePath = thePage->path(QStringLiteral("saved.png"));

    benchtiming::PairedSamples samples;
    std::vector<double> framing;
    for (auto _ : state) {
        auto start = Clock::now();
        const bool completed = thePage->exportPng(exportName);
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        if (!completed) {
            state.SkipWithError("the export did not complete");
            return;
        }

        start = Clock::now();
        const bool saved = exported.save(savePath, "PNG");
        samples.add(seconds, secondsSince(start));
        if (!saved) {
            state.SkipWithError("the image could not be saved");
            return;
        }

        start = Clock::now();
        thePage->drawFrame();
        framing.push_back(secondsSince(start));
    }
    state.counters["exportMs"] = 1e3 * samples.measuredMedian();
    state.counters["saveMs"] = 1e3 * samples.referenceMedian();
    state.counters["frameMs"] = 1e3 * medianOf(framing);
    state.counters["ratio"] = samples.ratio();
}
BENCHMARK(splitPngExport)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchpagewindow::useProgramRendering();
    QGuiApplication app(argc, argv);
    benchpagewindow::quietLogs();
    SplitExportPage page;
    if (!page.open())
        return 1;
    thePage = &page;
    const int result = benchrun::runBenchmarks(argc, argv);
    page.close();
    return result;
}
