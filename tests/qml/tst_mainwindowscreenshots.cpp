#include "../support/IsolatedEnvironment.h"
#include "ContextStandIn.h"
#include "GMEventFilter.h"
#include "ScreenshotView.h"
#include "WindowStyle.h"
#include "loginpages/LoginPageTypes.h"
#include "mainwindow/ShellFakes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

// The main window's page host as drawn by OpenGL, showing the login page to a signed-out user.
class TestMainWindowScreenshots : public QObject
{
    Q_OBJECT

public:
    TestMainWindowScreenshots() { m_isolation.applyToThisProcess(); }

private slots:
    void initTestCase();
    void loginPage_data();
    void loginPage();

private:
    IsolatedEnvironment m_isolation;
    FakeShellApplicationController m_applicationController;
    ScreenshotView m_view;
};

void TestMainWindowScreenshots::initTestCase()
{
    prepareControlsWindow();
    registerPlatformSingleton();
    GMPlatform::instance()->setConnectedToNetwork(true);
    qmlRegisterType<GMEventFilter>("com.quorvane.util", 1, 0, "GMEventFilter");
    qmlRegisterType(QUrl(QStringLiteral("qrc:/screenshots/StubUpdatesController.qml")), "com.quorvane.controllers", 1,
                    0, "GMUpdatesController");
    QVERIFY(m_view.show(QUrl(QStringLiteral("qrc:/screenshots/MainWindowScene.qml")), [this](QQmlEngine *engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), &m_applicationController);
        QVERIFY(publishContextStandIn(engine, QUrl(QStringLiteral("qrc:/screenshots/StubDocumentController.qml")),
                                      QStringLiteral("DocumentController")));
    }));
}

void TestMainWindowScreenshots::loginPage_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    // The flat part of the login background picture, away from its glow, fills the lower corners.
    QTest::newRow("background, bottom left") << QPoint(8, 1016) << QColor(0x20, 0x30, 0x3a);
    QTest::newRow("background, bottom right") << QPoint(760, 1016) << QColor(0x20, 0x30, 0x3a);
    // The header picture's ring, centred in the upper part of the page, and a button's accent fill.
    QTest::newRow("header ring, top") << QPoint(384, 234) << QColor(0x7b, 0xd1, 0xe5);
    QTest::newRow("login button, left edge") << QPoint(442, 910) << QColor(0x7b, 0xd1, 0xe5);
}

void TestMainWindowScreenshots::loginPage()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);

    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(m_view.grab().pixelColor(point), colour),
                              describeColour(point, m_view.grab().pixelColor(point), colour).constData(), 5000);
    m_view.grab().save(QStringLiteral("mainwindow-login.png"));
}

QTEST_MAIN(TestMainWindowScreenshots)

#include "tst_mainwindowscreenshots.moc"
