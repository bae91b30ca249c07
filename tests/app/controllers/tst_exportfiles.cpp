/*
 * Runs the export controller against a live design page and checks the files, signals and
 * analytics events it produces. Before each test a new case, temporary folder and controller are
 * set up, and the controller is bound to the page's application and canvas. A typical test
 * requests an export, draws frames until the canvas reports the finished work, then reads the
 * RenderTask out of the recorded signal. The free space is a value held by the test, so the checks
 * made before an export can be steered without filling a disk. Teardown detaches the controller
 * before the case ends.
 */
#include "DesignPageFixture.h"

#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"

#include "controllers/GMExportViewController.h"

#include "render/RenderTask.h"

#include <QDir>
#include <QImage>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// The export controller with the free space of every volume chosen by the test.
class SpaceExportController : public GMExportViewController
{
    Q_OBJECT

public:
    // None: no volume is valid and ready.
    std::optional<qint64> freeBytes = qint64(1) << 40;

protected:
    // Gives the same answer for every folder, so assigning freeBytes before an export decides its
    // space check. The default of 2^40 bytes is far above the 50,000,000 needed, so tests that
    // leave it alone pass that check.
    std::optional<qint64> availableBytes(const QString &folder) const override
    {
        Q_UNUSED(folder)
        return freeBytes;
    }
};

// The error a row expects: NoSpace stands for exportErrorLessThan50MBAvailable, NotWritable for
// exportErrorFileNotWritable, and None for neither.
enum class Refusal { None, NoSpace, NotWritable };

} // namespace

// The export page's image, STL and package exports on a generated case in a real window: where
// the files go, the checks before an export and the signals after it.
class TestExportFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void outputPath_data();
    void outputPath();
    void destinationChecks_data();
    void destinationChecks();
    void existingOutputNotWritable_data();
    void existingOutputNotWritable();
    void shareGoesToPrivateFolder();
    void pngDecodesAtChosenSize();
    void analyticsEvents();
    void imageSetTask();
    void defaultFilename_data();
    void defaultFilename();
    void withoutOpenCase();
    void oneSignalPerFinishedTask_data();
    void oneSignalPerFinishedTask();

private:
    // The destination is handed over as URL text, not as a plain path. The named file need not
    // exist.
    QString urlOf(const QString &name) const { return QUrl::fromLocalFile(m_dir->filePath(name)).toString(); }
    // Draws frames until the canvas has reported count finished tasks.
    bool runTasks(const QSignalSpy &done, qsizetype count = 1);
    // Unpacks the first argument of the emission at index. The index must be below done.size(), so
    // wait with runTasks first.
    RenderTask taskAt(const QSignalSpy &done, qsizetype index) const
    {
        return done.at(index).at(0).value<RenderTask>();
    }

    DesignPage m_page;
    // Replaced before each test; dropping the old object deletes its folder with everything
    // exported into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // May be null when cleanup runs, because pngDecodesAtChosenSize releases it and uses a
    // controller of its own.
    std::unique_ptr<SpaceExportController> m_controller;
};

void TestExportFiles::initTestCase()
{
    QVERIFY(m_page.open());
}

void TestExportFiles::cleanupTestCase()
{
    m_page.close();
}

void TestExportFiles::init()
{
    QVERIFY(m_page.startCase());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_controller = std::make_unique<SpaceExportController>();
    m_controller->setAppController(QVariant::fromValue(m_page.application()));
    m_controller->setRenderItem(QVariant::fromValue(m_page.canvas()));
    m_controller->initSceneContent();
    // The scene may arrive after initSceneContent returns, so the event loop runs until the active
    // panel has one. Exports requested by the tests then have something to draw.
    QTRY_VERIFY(m_page.canvas()->drawContext()->activeRenderPanel()->scene());
    m_controller->viewDidAppear();
    // analyticsEvents relies on this layout: it expects "Single" in the recorded event.
    m_controller->setLayoutSingle();
    // A small image keeps rendering cheap; destinationChecks compares the decoded file with this
    // same 64 x 48.
    m_controller->set_exportSize(QSizeF(64, 48));
}

void TestExportFiles::cleanup()
{
    if (m_controller) {
        m_controller->viewWillDisappear();
        m_controller.reset();
    }
    // Checked last because a failing QVERIFY returns at once, and the controller must be gone by
    // then.
    QVERIFY(m_page.endCase());
}

bool TestExportFiles::runTasks(const QSignalSpy &done, qsizetype count)
{
    // The condition draws a frame each time it is evaluated, so at least one frame is drawn even
    // if the spy is already full. More tasks than count also satisfy it, so a test that needs an
    // exact number must compare the size itself. False means that 30 seconds passed.
    return QTest::qWaitFor([&] {
        m_page.window().frame();
        return done.size() >= count;
    }, 30000);
}

void TestExportFiles::outputPath_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("written");

    QTest::newRow("extension added") << QStringLiteral("PNG") << QStringLiteral("out") << QStringLiteral("out.png");
    QTest::newRow("extension there") << QStringLiteral("PNG") << QStringLiteral("out.png") << QStringLiteral("out.png");
    // The suffix test is case-sensitive: "out.PNG" does not end in ".png", so the extension is
    // added again and gives "out.PNG.png".
    QTest::newRow("other case") << QStringLiteral("PNG") << QStringLiteral("out.PNG") << QStringLiteral("out.PNG.png");
    QTest::newRow("jpg") << QStringLiteral("JPG") << QStringLiteral("out") << QStringLiteral("out.jpg");
    QTest::newRow("stl") << QStringLiteral("STL") << QStringLiteral("out") << QStringLiteral("out.stl");
}

// The chosen file gets the format's extension unless it already ends with it, exactly; the task
// carries the format in lower case.
void TestExportFiles::outputPath()
{
    QFETCH(QString, format);
    QFETCH(QString, destination);
    QFETCH(QString, written);

    // The spy has to exist before the export is requested, as it records only emissions made after
    // its construction.
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);
    m_controller->performExport(format, 100, urlOf(destination));
    QVERIFY(runTasks(done));
    const RenderTask task = taskAt(done, 0);
    QCOMPARE(task.type(), int(RenderTask::Export));
    QCOMPARE(task.format(), format.toLower());
    QCOMPARE(task.outputPath(), m_dir->filePath(written));
    // The path in the task shows only what was asked for; this shows that a file was really
    // written there.
    QVERIFY(QFileInfo::exists(m_dir->filePath(written)));
}

void TestExportFiles::destinationChecks_data()
{
    QTest::addColumn<std::optional<qint64>>("freeBytes");
    QTest::addColumn<Refusal>("refusal");

    QTest::newRow("50,000,000 free") << std::optional<qint64>(50'000'000) << Refusal::None;
    // One byte under the limit, which together with the row above pins the comparison: exactly
    // 50,000,000 is still enough.
    QTest::newRow("49,999,999 free") << std::optional<qint64>(49'999'999) << Refusal::NoSpace;
    // An empty optional is reported as a write error, not as lack of space.
    QTest::newRow("no volume") << std::optional<qint64>() << Refusal::NotWritable;
}

// An export needs 50,000,000 free bytes on a valid, ready volume; a refused one queues nothing
// and leaves the old file as it was.
void TestExportFiles::destinationChecks()
{
    QFETCH(std::optional<qint64>, freeBytes);
    QFETCH(Refusal, refusal);

    // The export below asks for "out", which becomes "out.png", so this old file lies exactly
    // where the new one would go.
    const QString path = m_dir->filePath(QStringLiteral("out.png"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QSignalSpy noSpace(m_controller.get(), &GMExportViewController::exportErrorLessThan50MBAvailable);
    QSignalSpy notWritable(m_controller.get(), &GMExportViewController::exportErrorFileNotWritable);
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);

    m_controller->freeBytes = freeBytes;
    m_controller->performExport(QStringLiteral("PNG"), 100, urlOf(QStringLiteral("out")));
    // Both counts are read straight after the call, without running the event loop, so a refusal
    // must be signalled before performExport returns.
    QCOMPARE(noSpace.size(), refusal == Refusal::NoSpace ? 1 : 0);
    QCOMPARE(notWritable.size(), refusal == Refusal::NotWritable ? 1 : 0);

    if (refusal == Refusal::None) {
        QVERIFY(runTasks(done));
        // The old three bytes are no image, so a decoded size of 64 x 48 proves that the file was
        // replaced.
        QCOMPARE(QImage(path).size(), QSize(64, 48));
        return;
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();
    // Tasks run in order: had the refused one been queued, it would come before this one.
    m_controller->freeBytes = qint64(1) << 40;
    m_controller->performExport(QStringLiteral("PNG"), 100, urlOf(QStringLiteral("other")));
    QVERIFY(runTasks(done));
    // runTasks stops at the first finished task; one more frame gives a second one the chance to
    // show up before the count is compared.
    m_page.window().frame();
    QCOMPARE(done.size(), 1);
    QCOMPARE(taskAt(done, 0).outputPath(), m_dir->filePath(QStringLiteral("other.png")));
}

void TestExportFiles::existingOutputNotWritable_data()
{
    QTest::addColumn<bool>("folder");

    QTest::newRow("read-only file") << false;
    QTest::newRow("folder in its place") << true;
}

// An existing output that cannot be replaced stops the export with the write error.
void TestExportFiles::existingOutputNotWritable()
{
    QFETCH(bool, folder);

    const QString path = m_dir->filePath(QStringLiteral("out.png"));
    if (folder) {
        // A folder that itself bears the name "out.png", so the path exists but cannot be opened
        // as a file for writing.
        QVERIFY(QDir().mkpath(path));
    } else {
        if (geteuid() == 0)
            QSKIP("Every file is writable to root");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Leaves the owner read access only, which makes the existing file unwritable for the user
        // running the test.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
    }
    QSignalSpy notWritable(m_controller.get(), &GMExportViewController::exportErrorFileNotWritable);
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);

    m_controller->performExport(QStringLiteral("PNG"), 100, urlOf(QStringLiteral("out.png")));
    QCOMPARE(notWritable.size(), 1);
    QVERIFY(QFileInfo::exists(path));
    // A single frame is drawn instead of calling runTasks, which would wait its full 30 seconds
    // for a task that must not come.
    m_page.window().frame();
    QCOMPARE(done.size(), 0);
}

// A destination other than a local file gets a fresh file in a folder only this user may enter;
// the chosen path is not used.
void TestExportFiles::shareGoesToPrivateFolder()
{
    m_controller->setExportDestination(GMExportViewController::Share);
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);
    m_controller->performExport(QStringLiteral("PNG"), 100, urlOf(QStringLiteral("out")));
    // The same request is made twice on purpose: the two files must share a folder yet have
    // different names, so neither overwrites the other.
    m_controller->performExport(QStringLiteral("PNG"), 100, urlOf(QStringLiteral("out")));
    QVERIFY(runTasks(done, 2));

    const QFileInfo first(taskAt(done, 0).outputPath());
    const QFileInfo second(taskAt(done, 1).outputPath());
    // Only what this test made goes: the two files, then their folder if it is left empty.
    const auto removeFiles = qScopeGuard([&first, &second] {
        QFile::remove(first.absoluteFilePath());
        QFile::remove(second.absoluteFilePath());
        QDir().rmdir(first.absolutePath());
    });
    QCOMPARE(first.absolutePath(), second.absolutePath());
    QVERIFY(first.fileName() != second.fileName());
    // A lower-case UUID in braces plus the extension, such as
    // {01234567-89ab-4cde-8f01-23456789abcd}.png: eight hex digits, three groups of four, then
    // twelve.
    const QRegularExpression braced(QStringLiteral("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}\\.png$"));
    QVERIFY2(braced.match(first.fileName()).hasMatch(), qPrintable(first.fileName()));
    QVERIFY(first.exists());
    const QFileInfo folder(first.absolutePath());
    // The private folder must sit directly in the temporary location, not deeper.
    QCOMPARE(folder.absolutePath(),
             QFileInfo(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absoluteFilePath());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masks out the owner's bits, so mode 0700 passes while 0750 fails on the group's read and
    // execute bits.
    QCOMPARE(folder.permissions() & others, QFileDevice::Permissions());
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("out.png"))));
}

// The page's own call, made from script as the page makes it, writes a black-and-white image of
// the chosen size.
void TestExportFiles::pngDecodesAtChosenSize()
{
    m_controller.reset();
    // A plain controller without the overridden free space, so this export is checked against the
    // real volume that holds the temporary folder.
    GMExportViewController controller;
    controller.setAppController(QVariant::fromValue(m_page.application()));
    controller.setRenderItem(QVariant::fromValue(m_page.canvas()));
    controller.initSceneContent();
    controller.viewDidAppear();
    controller.set_format(QStringLiteral("PNG"));
    controller.set_exportSize(QSizeF(300, 200));
    controller.set_destPath(urlOf(QStringLiteral("page")));
    QSignalSpy completed(&controller, &GMExportViewController::exportCompleted);

    QJSEngine script;
    // The controller lives on the stack and has no parent. Without this, newQObject would give it
    // to the script engine, whose garbage collector could then delete it.
    QJSEngine::setObjectOwnership(&controller, QJSEngine::CppOwnership);
    script.globalObject().setProperty(QStringLiteral("controller"), script.newQObject(&controller));
    // The script reads the format, size and path back through the controller's properties, and the
    // engine converts them and the array of options to C++ arguments.
    const QJSValue called = script.evaluate(QStringLiteral(
        "controller.performExport(controller.format, controller.exportSize, controller.destPath, [\"B&W\"])"));
    QVERIFY2(!called.isError(), qPrintable(called.toString()));
    // The comma expression draws a frame before each look at the spy; the extra parentheses keep
    // the macro from taking the comma as an argument separator.
    QTRY_VERIFY_WITH_TIMEOUT((m_page.window().frame(), !completed.isEmpty()), 30000);

    const QString path = m_dir->filePath(QStringLiteral("page.png"));
    // The signal carries the final local path with its extension, not the URL that was passed in.
    QCOMPARE(completed.constFirst().at(0).toString(), path);
    const QImage image(path);
    QCOMPARE(image.size(), QSize(300, 200));
    // PNG is lossless, so a pixel written as grey is read back with three exactly equal channels.
    const QColor centre = image.pixelColor(150, 100);
    QCOMPARE(centre.red(), centre.green());
    QCOMPARE(centre.green(), centre.blue());
    controller.viewWillDisappear();
}

// Each export is recorded with its format as chosen; an image export with its size and layout.
void TestExportFiles::analyticsEvents()
{
    QNetworkAccessManager network;
    QMixpanel analytics(&network, nullptr);
    analytics.token = QStringLiteral("analytics-token");
    analytics.distinctId = QStringLiteral("device-1");
    setAnalyticsClient(&analytics);
    // The client is a local object but is registered globally. This guard is declared after it and
    // so runs first, clearing the registration before the client is destroyed, on early returns
    // too.
    const auto unset = qScopeGuard([] { setAnalyticsClient(nullptr); });
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);

    m_controller->set_exportSize(QSizeF(1920, 1280));
    m_controller->performExport(QStringLiteral("PNG"), 100, urlOf(QStringLiteral("image")), QStringList());
    m_controller->performSTLExport(urlOf(QStringLiteral("outline")));
    QVERIFY(runTasks(done, 2));
    // Tasks finish in the order they were requested, so index 1 is the STL export.
    QCOMPARE(taskAt(done, 1).format(), QStringLiteral("stl"));
    QCOMPARE(taskAt(done, 1).outputPath(), m_dir->filePath(QStringLiteral("outline.stl")));

    // Keyed by format: the client keeps its events unordered.
    QMap<QString, QVariantMap> recorded;
    for (const QMixpanelEvent *event : analytics.eventQueue()) {
        // The queue may hold events of other kinds; those are passed over.
        if (event->event() == QLatin1String("Perform Export"))
            recorded.insert(event->properties().value(QStringLiteral("Format")).toString(), event->properties());
    }
    // QMap sorts its keys, and upper-case "PNG" comes before lower-case "stl", so the order here
    // is fixed. The STL export records its format in lower case.
    QCOMPARE(recorded.keys(), QStringList({QStringLiteral("PNG"), QStringLiteral("stl")}));
    const QVariantMap image = recorded.value(QStringLiteral("PNG"));
    QCOMPARE(image.value(QStringLiteral("Size")).toString(), QStringLiteral("1920x1280"));
    QCOMPARE(image.value(QStringLiteral("PanelLayout")).toString(), QStringLiteral("Single"));
    const QVariantMap outline = recorded.value(QStringLiteral("stl"));
    QVERIFY(!outline.contains(QStringLiteral("Size")));
    QVERIFY(!outline.contains(QStringLiteral("PanelLayout")));
}

// The machine-learning image set is queued as it is asked for, unchecked.
void TestExportFiles::imageSetTask()
{
    // With this value performExport would refuse with a write error, as the "no volume" row shows;
    // the image set must be queued all the same.
    m_controller->freeBytes = std::nullopt;
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);
    m_controller->exportMLPackage(m_dir->path());
    QVERIFY(runTasks(done));
    const RenderTask task = taskAt(done, 0);
    QCOMPARE(task.type(), int(RenderTask::MachineLearningPackage));
    QCOMPARE(task.outputPath(), m_dir->path());
    // Format and size are the package's own: the format stays in upper case, unlike the one
    // performExport passes on, and the 64 x 48 chosen in init is not used.
    QCOMPARE(task.format(), QStringLiteral("JPG"));
    QCOMPARE(task.size(), QSizeF(2000, 2000));
    QCOMPARE(task.scale(), 1.0f);
}

void TestExportFiles::defaultFilename_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("filename");

    // The names are joined with a space even if the last one is empty, hence the trailing space in
    // the expected text.
    QTest::newRow("first name only") << QStringLiteral("Ann") << QString() << QStringLiteral("GMR - Ann ");
    QTest::newRow("both names") << QStringLiteral("Ann") << QStringLiteral("Lee") << QStringLiteral("GMR - Ann Lee");
    QTest::newRow("no name") << QString() << QString() << QStringLiteral("GMR - Unnamed");
    // Names made only of white space count as missing, so they give the same result as empty ones.
    QTest::newRow("blank names") << QStringLiteral(" ") << QStringLiteral("\t") << QStringLiteral("GMR - Unnamed");
}

void TestExportFiles::defaultFilename()
{
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, filename);

    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    // The names change after the controller was set up, so the file name must come from the case
    // as it is at the time of the call.
    caseFile->setFirstName(firstName);
    caseFile->setLastName(lastName);
    QCOMPARE(m_controller->defaultFilename(), filename);
    QCOMPARE(m_controller->activeCaseId(), caseFile->id().toString(QUuid::WithBraces));
}

void TestExportFiles::withoutOpenCase()
{
    // No application or canvas is set here; both getters must still answer, with the unnamed
    // default and an empty id.
    const GMExportViewController controller;
    QCOMPARE(controller.defaultFilename(), QStringLiteral("GMR - Unnamed"));
    QCOMPARE(controller.activeCaseId(), QString());
}

void TestExportFiles::oneSignalPerFinishedTask_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("export written") << int(RenderTask::Export) << true;
    QTest::newRow("export failed") << int(RenderTask::Export) << false;
    QTest::newRow("image set written") << int(RenderTask::MachineLearningPackage) << true;
}

// Every finished task of the canvas is reported once, however often the page was shown: as
// completed with its path when it succeeded, else as a write error.
void TestExportFiles::oneSignalPerFinishedTask()
{
    QFETCH(int, type);
    QFETCH(bool, succeeded);

    // The page was already shown once in init. If showing it again connected the canvas a second
    // time, the counts below would be 2 instead of 1.
    m_controller->viewDidAppear();
    QSignalSpy completed(m_controller.get(), &GMExportViewController::exportCompleted);
    QSignalSpy notWritable(m_controller.get(), &GMExportViewController::exportErrorFileNotWritable);
    RenderTask task;
    task.setType(type);
    task.setOutputPath(m_dir->filePath(QStringLiteral("done")));
    task.setResult(succeeded);
    // The test emits the canvas's signal itself with a hand-made task, so nothing is rendered and
    // no file is written. The counts are read at once, so the controller must react within this
    // call.
    Q_EMIT m_page.canvas()->renderTaskDone(task);

    QCOMPARE(completed.size(), succeeded ? 1 : 0);
    QCOMPARE(notWritable.size(), succeeded ? 0 : 1);
    if (succeeded)
        QCOMPARE(completed.constFirst().at(0).toString(), task.outputPath());
}

// The include below is needed because classes with Q_OBJECT are declared in this source file
// itself, so their generated meta-object code has to be compiled with it.
QTEST_MAIN(TestExportFiles)
#include "tst_exportfiles.moc"
