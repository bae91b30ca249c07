#include "../../support/IsolatedEnvironment.h"

#include "controllers/GMApplicationController.h"
#include "render/LibraryGlobals.h"
#include "render/Texture2D.h"
#include "render/TextureRegistry.h"
#include "render/VellumEngine.h"

#include "firebase/app.h"
#include "localcloud/Backend.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The start of the scene library in the main window's first synchronisation, on a real GL
// window: the engine, the handle images, and the published objects that follow.
class TestGMApplicationControllerEngine : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void firstSynchronisationStartsTheEngineOnce();
};

void TestGMApplicationControllerEngine::cleanupTestCase()
{
    QVERIFY(localcloud::Backend::waitIdle(10000));
    delete firebase::App::GetInstance();
    localcloud::Backend::close();
}

void TestGMApplicationControllerEngine::firstSynchronisationStartsTheEngineOnce()
{
    QQmlEngine qml;
    auto controller = std::make_unique<GMApplicationController>();
    controller->setQmlEngine(&qml);
    QSignalSpy initialized(controller.get(), &GMApplicationController::vellumInitialized);
    QSignalSpy ready(controller.get(), &GMApplicationController::applicationReady);

    const auto window = std::make_unique<QQuickWindow>();
    window->resize(320, 240);
    controller->initializeVellum(window.get());
    QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
    window->show();
    QVERIFY(initialized.wait(20000));
    QCOMPARE(ready.size(), 1);

    const auto *engine =
        qobject_cast<LibVellum::VellumEngine *>(qml.rootContext()->contextProperty(QStringLiteral("VellumEngine")).value<QObject *>());
    QVERIFY(engine);
    QVERIFY(engine->initialized());
    QCOMPARE(qml.rootContext()->contextProperty(QStringLiteral("GMRWindow")).value<QObject *>(), window.get());

    // Every handle image loaded from its high-resolution file, under its key.
    for (int key : {100, 101, 102, 103, 104, 105, 106, 108, 109, 110, 111, 112, 115, 116, 117, 118, 119, 120, 121}) {
        const auto texture = LibVellum::TextureRegistry::instance()->texture(key, 0);
        QVERIFY2(texture, qPrintable(QString::number(key)));
        QVERIFY2(texture->width() > 0, qPrintable(QString::number(key)));
        QVERIFY2(texture->sourcePath().endsWith(QLatin1String("@2x.png")), qPrintable(texture->sourcePath()));
    }

    // Later frames synchronise again without starting anything again.
    const qsizetype framesBefore = swapped.size();
    window->update();
    QTRY_VERIFY_WITH_TIMEOUT(swapped.size() > framesBefore, 10000);
    window->update();
    QTRY_VERIFY_WITH_TIMEOUT(swapped.size() > framesBefore + 1, 10000);
    QCOMPARE(initialized.size(), 1);
    QCOMPARE(ready.size(), 1);

    // The teardown stops the engine and deletes it; a second call does nothing.
    const QPointer<const QObject> engineObject(engine);
    controller->deinitializeVellum();
    QVERIFY(!engineObject);
    controller->deinitializeVellum();
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMApplicationControllerEngine, QGuiApplication)
#include "tst_gmapplicationcontrollerengine.moc"
