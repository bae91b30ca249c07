/*
 * Loads the case gallery page into a window and checks, by C++ class name, which types back its
 * controller and its sample list. initTestCase() registers the types and adds one case to m_cases;
 * the page test then hands that object's model and proxy to a stub document controller, which the
 * page receives as an initial property. The sample popover is opened through the page's own
 * function and has to end in its network error view.
 */
#include "../support/IsolatedEnvironment.h"
#include "GMQmlTypes.h"
#include "ScreenshotView.h"
#include "WindowStyle.h"
#include "casegallery/GalleryCases.h"
#include "settingspage/ShellFakes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <memory>

// The gallery page on the program's own registrations: its controller and its sample list are
// the program's types, and a sample list that cannot reach the cloud shows the failure view.
class TestCaseGalleryTypes : public QObject
{
    Q_OBJECT

public:
    TestCaseGalleryTypes()
    {
        // Done in the constructor, so it precedes initTestCase(), where the first setting is
        // stored.
        m_isolation.applyToThisProcess();
        IsolatedEnvironment::useProgramNames();
    }

private slots:
    void initTestCase();
    void pageRunsOnTheProgramTypes();

private:
    IsolatedEnvironment m_isolation;
    // Created in initTestCase() as a child of this object, so it outlives the engine and the page.
    GalleryCases *m_cases = nullptr;
};

void TestCaseGalleryTypes::initTestCase()
{
    prepareControlsWindow();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    gmRegisterQmlTypes();
    m_cases = new GalleryCases(this);
    m_cases->storeSetting(QStringLiteral("lastRunVersion"), QStringLiteral("3.5.0"));
    m_cases->reset();
    m_cases->add({{QStringLiteral("firstName"), QStringLiteral("Ann")}, {QStringLiteral("lastName"), QStringLiteral("Lee")}});
}

void TestCaseGalleryTypes::pageRunsOnTheProgramTypes()
{
    // Declared first and so destroyed last: the stub controller and the page are gone before their
    // engine, even when a failed check returns early.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("ApplicationController"), new FakeApplicationController(&engine));

    QQmlComponent documentsComponent(&engine, QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/StubDocumentController.qml")));
    const std::unique_ptr<QObject> documents(documentsComponent.create());
    QVERIFY2(documents, qPrintable(documentsComponent.errorString()));
    documents->setProperty("galleryModel", QVariant::fromValue(m_cases->model()));
    documents->setProperty("galleryProxy", QVariant::fromValue(m_cases->proxy()));

    QQuickWindow window;
    window.resize(1000, 800);
    QQmlComponent pageComponent(&engine, QUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/Gallery/CaseGallery.qml")));
    std::unique_ptr<QObject> created(pageComponent.createWithInitialProperties(
        {{QStringLiteral("documentController"), QVariant::fromValue(documents.get())}}));
    QVERIFY2(created, qPrintable(pageComponent.errorString()));
    auto *page = qobject_cast<QQuickItem *>(created.get());
    QVERIFY(page);
    // Sets only the visual parent, which puts the page in the window's scene; created still owns
    // it.
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

    const auto *controller = page->property("controller").value<QObject *>();
    QVERIFY(controller);
    QCOMPARE(controller->metaObject()->className(), "GMGalleryController");
    QTRY_VERIFY(findVisualItem(page, QStringLiteral("galleryItem0")));

    QVariant opened;
    // An untyped QML function returns a QVariant, so the return argument has to be one too.
    QVERIFY(QMetaObject::invokeMethod(page, "openSamplePopover", Q_RETURN_ARG(QVariant, opened)));
    auto *popover = qobject_cast<QQuickWindow *>(opened.value<QObject *>());
    QVERIFY(popover);
    const QObject *samples = popover->property("samples").value<QObject *>();
    QVERIFY(samples);
    QCOMPARE(samples->metaObject()->className(), "GMSampleCasesModel");
    const QQuickItem *networkError = findVisualItem(popover->contentItem(), QStringLiteral("networkError"));
    QVERIFY(networkError);
    QTRY_VERIFY(networkError->isVisible());
    QVERIFY(!samples->property("loading").toBool());

    // Turns null when the popover is deleted, so the wait below tells a destroyed window from a
    // hidden one.
    const QPointer<QQuickWindow> closing(popover);
    popover->close();
    QTRY_VERIFY(!closing);
    created.reset();
}

QTEST_MAIN(TestCaseGalleryTypes)

#include "tst_casegallerytypes.moc"
