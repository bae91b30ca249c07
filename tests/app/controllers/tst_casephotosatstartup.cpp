#include "../../qml/ScreenshotView.h"
#include "../../qml/WindowStyle.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/GMSceneViewImageProvider.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include "render/LibraryGlobals.h"

#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr QSize PageSize(1280, 800);
const QColor FrontalColour(150, 100, 80);

enum class StartOrder { SessionFirst, FrameFirst };

struct PageCheck
{
    const char *url;
    // Below the lips on the frontal photo, beside the midline, as each page fits it.
    QPoint photoPoint;
};

const PageCheck DesignPage{"qrc:/qml/GlimoraDesktop/EditorPages/MainEditorPage.qml", QPoint(300, 500)};
const PageCheck ExportPage{"qrc:/qml/GlimoraDesktop/EditorPages/ExportPage.qml", QPoint(640, 520)};

} // namespace

Q_DECLARE_METATYPE(StartOrder)

// The program starts its scene library at the window's first frame and its gallery once the
// session has started, in whichever order they come. A case stored with a design then opens
// with its photo behind the design, on the design page and on the export page, after either.
class TestCasePhotosAtStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void photoShowsWhateverStartedFirst_data();
    void photoShowsWhateverStartedFirst();

private:
    GMCaseDocumentController *documents() const { return m_cloud.application()->documentController(); }
    // A new case with a frontal photo and one stored design; its id, or empty when a step failed.
    QString storeCaseWithDesign();
    bool reopen(const QString &caseId);
    std::unique_ptr<QQuickItem> loadPage(const QString &url);

    QTemporaryDir m_folder;
    documentcontrollertest::SignedInCloud m_cloud;
    QString m_frontal;
    std::unique_ptr<CanvasWindow> m_window;
};

void TestCasePhotosAtStartup::initTestCase()
{
    // The export page keeps its choices in the application's settings.
    QCoreApplication::setOrganizationName(QStringLiteral("GlimoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_casephotosatstartup"));
    prepareControlsWindow();
    gmRegisterQmlTypes();
    QVERIFY(m_folder.isValid());
    QVERIFY(m_cloud.open(m_folder.path()));
    QVERIFY(QDir().mkpath(CaseGalleryModel::rootPath()));
    m_frontal = m_folder.filePath(QStringLiteral("RequiredFrontal.jpg"));
    QVERIFY(CaseScenePhotos::writePhoto(m_frontal, QSize(2000, 1300), FrontalColour));
}

void TestCasePhotosAtStartup::cleanupTestCase()
{
    m_cloud.close();
}

void TestCasePhotosAtStartup::cleanup()
{
    if (documents()->hasActiveCase())
        documents()->closeActiveCase();
    if (m_window)
        QVERIFY(m_window->destroy());
    m_window.reset();
    documents()->setSessionActive(false);
}

QString TestCasePhotosAtStartup::storeCaseWithDesign()
{
    QSignalSpy opened(documents(), &GMCaseDocumentController::caseOpenedSuccessfully);
    documents()->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = documents()->activeCaseFile();
    if (!caseFile || !QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, 10000))
        return {};
    const QString photo = caseFile->localCasePhotoPath(RequiredFrontal);
    if (!QDir().mkpath(QFileInfo(photo).path()) || !QFile::copy(m_frontal, photo))
        return {};
    const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
    caseFile->addScene({builder.buildDesignScene(photo, QString(), true)}, QStringLiteral("a"));
    if (!documentcontrollertest::finished(caseFile->save(true)))
        return {};
    return caseFile->idText();
}

// Closed and opened from its card, as after a restart: the design is read from its file.
bool TestCasePhotosAtStartup::reopen(const QString &caseId)
{
    const QPointer<GMCaseFile> closed = documents()->activeCaseFile().get();
    documents()->closeActiveCase();
    if (!QTest::qWaitFor([&closed] { return closed.isNull(); }, 10000))
        return false;
    QSignalSpy opened(documents(), &GMCaseDocumentController::caseOpenedSuccessfully);
    documents()->openCase(QVariant(caseId));
    return QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, 20000);
}

std::unique_ptr<QQuickItem> TestCasePhotosAtStartup::loadPage(const QString &url)
{
    QQmlEngine *engine = m_window->view()->engine();
    engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), m_cloud.application());
    engine->rootContext()->setContextProperty(QStringLiteral("DocumentController"), documents());
    engine->rootContext()->setContextProperty(QStringLiteral("VellumEngine"), m_window->engine());
    QQmlComponent component(engine, QUrl(url));
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
    if (!page) {
        qWarning().noquote() << component.errorString();
        return {};
    }
    m_window->rootItem()->setSize(QSizeF(PageSize));
    page->setParentItem(m_window->rootItem());
    page->setSize(QSizeF(PageSize));
    return page;
}

void TestCasePhotosAtStartup::photoShowsWhateverStartedFirst_data()
{
    QTest::addColumn<StartOrder>("order");

    QTest::newRow("session before the first frame") << StartOrder::SessionFirst;
    QTest::newRow("first frame before the session") << StartOrder::FrameFirst;
}

void TestCasePhotosAtStartup::photoShowsWhateverStartedFirst()
{
    QFETCH(StartOrder, order);

    // A fresh start: nothing has named the library's folders yet, and the shell has chosen its
    // application data folder, which is not where the gallery keeps its cases.
    LibVellum::setDataRootPath(QString());
    LibVellum::setCachePath(QString());
    QTemporaryDir applicationData;
    QVERIFY(applicationData.isValid());
    LibVellum::setApplicationDataFolder(applicationData.path());

    m_window = std::make_unique<CanvasWindow>();
    if (order == StartOrder::SessionFirst)
        documents()->setSessionActive(true);
    QVERIFY2(m_window->create(PageSize), m_window->error());
    if (order == StartOrder::FrameFirst)
        documents()->setSessionActive(true);
    // The process's one preview provider goes with the first window's engine: later windows'
    // export pages show no preview, which is not looked at here.
    if (GMSceneViewImageProvider *preview = GMSceneViewImageProvider::instance())
        m_window->view()->engine()->addImageProvider(QStringLiteral("preview"), preview);

    const QString caseId = storeCaseWithDesign();
    QVERIFY(!caseId.isEmpty());
    QVERIFY(reopen(caseId));

    // Back from the export page the design page shows the photo again.
    for (const PageCheck &check : {DesignPage, ExportPage, DesignPage}) {
        std::unique_ptr<QQuickItem> page = loadPage(QString::fromLatin1(check.url));
        QVERIFY(page);
        const auto photoColour = [this, &check] {
            return m_window->frame().scaled(PageSize).pixelColor(check.photoPoint);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(nearColour(photoColour(), FrontalColour),
                                  describeColour(check.photoPoint, photoColour(), FrontalColour).constData(), 20000);
    }
}

QTEST_MAIN(TestCasePhotosAtStartup)
#include "tst_casephotosatstartup.moc"
