#include "ContextStandIn.h"
#include "PlatformSingleton.h"
#include "ScreenshotView.h"
#include "WindowStyle.h"
#include "settingspage/ShellFakes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

namespace {

const QColor windowBackground(0x3b, 0x3b, 0x3b);
const QColor accent(0x7b, 0xd1, 0xe5);
const QColor themeBackground(0x39, 0x39, 0x39);
const QColor nearlyFull(0xdd, 0xdd, 0x1f);
// The panel's art: a dark grey at 0.88 over the window.
const QColor panelFill(qRound(0.17 * 255 * 0.88 + 0x3b * 0.12), qRound(0.17 * 255 * 0.88 + 0x3b * 0.12),
                       qRound(0.18 * 255 * 0.88 + 0x3b * 0.12));
// The main window under the dialogs' grey overlay at half opacity.
const QColor dimmedWindow((0x3b + 0x80) / 2, (0x3b + 0x80) / 2, (0x3b + 0x80) / 2);

} // namespace

class TestSettingsScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsPage_data();
    void settingsPage();
    void storageValueIsNearlyFullYellow();
    void updateDialog();

private:
    QQuickItem *pageItem(const QString &objectName) const;

    ScreenshotView m_view;
};

void TestSettingsScreenshots::initTestCase()
{
    prepareControlsWindow();
    registerPlatformSingleton();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    const bool shown = m_view.show(QUrl(QStringLiteral("qrc:/screenshots/SettingsScene.qml")), [](QQmlEngine *engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"),
                                                  new FakeApplicationController(engine));
        QObject *documentController = publishContextStandIn(
            engine, QUrl(QStringLiteral("qrc:/screenshots/StubDocumentController.qml")), QStringLiteral("DocumentController"));
        QVERIFY(documentController);
        documentController->property("galleryModel").value<QObject *>()->setProperty("cloudCount", 240);
    });
    QVERIFY(shown);
}

QQuickItem *TestSettingsScreenshots::pageItem(const QString &objectName) const
{
    return findVisualItem(m_view.view()->rootObject(), objectName);
}

void TestSettingsScreenshots::settingsPage_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QPointF>("fraction");
    QTest::addColumn<QColor>("colour");

    // The shared header bar is a tool bar in the window's primary colour; right of the caption
    // it holds nothing, the page having no next button.
    QTest::newRow("header bar") << QStringLiteral("headerBar") << QPointF(0.9, 0.5) << themeBackground;
    QTest::newRow("panel, top left") << QStringLiteral("settingsPanel") << QPointF(0.02, 0.05) << panelFill;
    QTest::newRow("panel, bottom right") << QStringLiteral("settingsPanel") << QPointF(0.98, 0.97) << panelFill;
    QTest::newRow("beside the panel") << QStringLiteral("settingsPage") << QPointF(0.05, 0.5) << windowBackground;
    QTest::newRow("sign-out tile border") << QStringLiteral("signOutTile") << QPointF(0.0, 0.5) << accent;
    QTest::newRow("inside the sign-out tile") << QStringLiteral("signOutTile") << QPointF(0.1, 0.5) << panelFill;
    // Presenter mode is on: left of the thumb the groove runs from white towards the accent
    // colour, where an off switch is a flat light grey.
    const auto towardsAccent = [](double f) {
        const auto mix = [f](int a, int b) { return qRound(a + f * (b - a)); };
        return QColor(mix(255, accent.red()), mix(255, accent.green()), mix(255, accent.blue()));
    };
    QTest::newRow("presenter switch on") << QStringLiteral("presenterSwitch") << QPointF(0.4, 0.5) << towardsAccent(0.4);
}

void TestSettingsScreenshots::settingsPage()
{
    QFETCH(QString, item);
    QFETCH(QPointF, fraction);
    QFETCH(QColor, colour);

    const QPoint point = m_view.pointIn(item, fraction.x(), fraction.y());
    QVERIFY2(point.x() >= 0, qPrintable(item));
    // The switch's thumb slides into place within 200 ms.
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(m_view.grab().pixelColor(point), colour),
                              describeColour(point, m_view.grab().pixelColor(point), colour).constData(), 5000);
}

// 240 of 300 cases: the value is drawn in yellow, and nowhere in the accent colour.
void TestSettingsScreenshots::storageValueIsNearlyFullYellow()
{
    const QQuickItem *value = findVisualItem(pageItem(QStringLiteral("storageRow")), QStringLiteral("value"));
    QVERIFY(value);
    const QImage image = m_view.grab();
    QVERIFY(rectHolds(image, sceneRect(value), nearlyFull));
    QVERIFY(!rectHolds(image, sceneRect(value), accent));
}

// Available: 520 × 440, centred over the dimmed page, in the theme's background, with the
// filled "Download and Install" button.
void TestSettingsScreenshots::updateDialog()
{
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(m_view.view()->rootObject(), "openUpdateDialog", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, 2)));
    auto *dialog = opened.value<QObject *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());

    const int left = (1000 - 520) / 2;
    const int right = left + 520;
    const int top = (800 - 440) / 2;
    const int bottom = top + 440;
    const QList<std::pair<QPoint, QColor>> expected{
        {{left + 8, top + 220}, themeBackground},
        {{right - 8, top + 220}, themeBackground},
        {{right + 8, top + 220}, dimmedWindow},
        {{right - 40, top + 8}, themeBackground},
        {{right - 40, top - 8}, dimmedWindow},
        // Below the dialog's left end, where the page shows no art: the page's picture sits
        // lower or higher as its texts take more or fewer lines.
        {{left + 40, bottom + 8}, dimmedWindow},
    };
    const QImage image = m_view.grab();
    for (const auto &[point, colour] : expected)
        QVERIFY2(nearColour(image.pixelColor(point), colour), describeColour(point, image.pixelColor(point), colour).constData());

    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    QVERIFY(content);
    const QQuickItem *button = findVisualItem(content, QStringLiteral("downloadButton"));
    QVERIFY(button);
    const QPoint inButton = button->mapToScene(QPointF(4, button->height() / 2)).toPoint();
    QVERIFY2(nearColour(image.pixelColor(inButton), accent), describeColour(inButton, image.pixelColor(inButton), accent).constData());
}

QTEST_MAIN(TestSettingsScreenshots)

#include "tst_settingsscreenshots.moc"
