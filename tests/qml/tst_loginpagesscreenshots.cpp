#include "../support/IsolatedEnvironment.h"
#include "ScreenshotView.h"
#include "WindowStyle.h"
#include "loginpages/LoginPageTypes.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

namespace {

const QColor accent(0x7b, 0xd1, 0xe5);
// The flat part of the background picture, away from its glow.
const QColor backgroundPicture(0x20, 0x30, 0x3a);

// What the dialogs' grey overlay at half opacity makes of a colour.
QColor dimmed(const QColor &under)
{
    return QColor((under.red() + 0x80) / 2, (under.green() + 0x80) / 2, (under.blue() + 0x80) / 2);
}

} // namespace

class TestLoginPagesScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginScreen_data();
    void loginScreen();
    void dialogs_data();
    void dialogs();
    void buttonsFitTheWindow_data();
    void buttonsFitTheWindow();

private:
    // A point of the named item inside an open dialog, at a fraction of its width and height.
    QPoint pointInDialog(QObject *dialog, const QString &objectName, double fx, double fy) const;

    FakeApplicationController m_applicationController;
    ScreenshotView m_view;
};

void TestLoginPagesScreenshots::initTestCase()
{
    prepareControlsWindow();
    registerPlatformSingleton();
    GMPlatform::instance()->setConnectedToNetwork(true);
    QVERIFY(m_view.show(QUrl(QStringLiteral("qrc:/screenshots/LoginPagesScene.qml")), [this](QQmlEngine *engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), &m_applicationController);
    }));
}

void TestLoginPagesScreenshots::loginScreen_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    // The 720 × 1280 picture covers the 1280 × 800 window, scaled by 16/9 and cropped above and below.
    QTest::newRow("background, bottom left") << QPoint(8, 792) << backgroundPicture;
    // The header picture sits in the upper 80 %, 32 inside, fitted at 1.2 times its size.
    QTest::newRow("header ring") << QPoint(640, 80) << accent;
    QTest::newRow("header tooth") << QPoint(640, 272) << QColor(Qt::white);
    // The buttons are centred in the lower 20 %, 32 high; the points lie above their captions.
    QTest::newRow("create account button") << QPoint(570, 707) << accent;
    QTest::newRow("login button") << QPoint(750, 707) << accent;
    QTest::newRow("updates button") << QPoint(1160, 707) << accent;
}

void TestLoginPagesScreenshots::loginScreen()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);

    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(m_view.grab().pixelColor(point), colour),
                              describeColour(point, m_view.grab().pixelColor(point), colour).constData(), 5000);
    m_view.grab().save(QStringLiteral("loginpages-screen.png"));
}

QPoint TestLoginPagesScreenshots::pointInDialog(QObject *dialog, const QString &objectName, double fx,
                                                double fy) const
{
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    const QQuickItem *item = content ? findVisualItem(content, objectName) : nullptr;
    if (!item)
        return {-1, -1};
    return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
}

void TestLoginPagesScreenshots::dialogs_data()
{
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("log in") << QByteArray("openLoginDialog") << QStringLiteral("loginButton")
                            << QStringLiteral("emailField") << QStringLiteral("loginpages-login.png");
    QTest::newRow("sign up") << QByteArray("openSignupDialog") << QStringLiteral("signUpButton")
                             << QStringLiteral("firstName") << QStringLiteral("loginpages-signup.png");
}

// The dialog opens centred over the dimmed screen: white, with its button in the accent colour,
// and what the user types shows dark on it.
void TestLoginPagesScreenshots::dialogs()
{
    QFETCH(QByteArray, opener);
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, fileName);

    const QImage before = m_view.grab();
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(m_view.view()->rootObject(), opener.constData(),
                                      Q_RETURN_ARG(QVariant, opened)));
    QPointer<QObject> dialog = opened.value<QObject *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The sign-up dialog grows to its form's size with an overshoot; at rest its content has
    // the size it asks for.
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    QVERIFY(content);
    QTRY_COMPARE_WITH_TIMEOUT(content->height(), content->implicitHeight(), 5000);

    // Read again on every try: on a slow machine the dialog and its page may still be moving
    // when the first frame is grabbed.
    const auto dialogBox = [&dialog] {
        return QRect(qRound(dialog->property("x").toReal()), qRound(dialog->property("y").toReal()),
                     qRound(dialog->property("width").toReal()), qRound(dialog->property("height").toReal()));
    };
    const auto expectedColours = [&] {
        const QRect box = dialogBox();
        return QList<std::pair<QPoint, QColor>>{
            {{box.left() + 6, box.center().y()}, Qt::white},
            {{box.right() - 6, box.center().y()}, Qt::white},
            {{box.left() - 8, box.center().y()}, dimmed(before.pixelColor(box.left() - 8, box.center().y()))},
            {{box.center().x(), box.bottom() + 8}, dimmed(before.pixelColor(box.center().x(), box.bottom() + 8))},
            {{8, 792}, dimmed(backgroundPicture)},
            {pointInDialog(dialog, button, 0.5, 0.1), accent},
        };
    };
    QImage image;
    QByteArray mismatch;
    const auto showsTheDialog = [&] {
        image = m_view.grab();
        for (const auto &[point, colour] : expectedColours()) {
            if (!nearColour(image.pixelColor(point), colour)) {
                mismatch = describeColour(point, image.pixelColor(point), colour);
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(showsTheDialog(), mismatch.constData(), 5000);
    const QRect box = dialogBox();
    QCOMPARE(box.left() + box.width() / 2, 640);
    QVERIFY(box.contains(pointInDialog(dialog, button, 0.5, 0.1)));

    QQuickItem *input = findVisualItem(content, field);
    QVERIFY(input);
    input->setProperty("text", QStringLiteral("MMMMMMMM"));
    const QRect typed = input->mapRectToScene(QRectF(0, 0, input->width() / 2, input->height() - 4)).toRect();
    const auto darkestIn = [](const QImage &grabbed, const QRect &area) {
        int darkest = 255;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                darkest = qMin(darkest, qGray(grabbed.pixel(x, y)));
        }
        return darkest;
    };
    QTRY_VERIFY_WITH_TIMEOUT(darkestIn(image = m_view.grab(), typed) < 96, 5000);
    image.save(fileName);

    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(dialog.isNull());
}

void TestLoginPagesScreenshots::buttonsFitTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("wholeCaptions");

    const QStringList all{QStringLiteral("signupButton"), QStringLiteral("loginButton"),
                          QStringLiteral("updatesButton")};
    QTest::newRow("the window's first size") << QSize(768, 1024) << all;
    QTest::newRow("wide") << QSize(1600, 1024) << all;
    // The narrowest window leaves the updates button less room than its caption takes.
    QTest::newRow("narrowest") << QSize(740, 800) << all.mid(0, 2);
}

// The account buttons are centred and the updates button sits at the right edge, whatever the
// width of the window: background shows between them, and their captions are whole.
void TestLoginPagesScreenshots::buttonsFitTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, wholeCaptions);

    QQuickItem *screen = m_view.view()->rootObject();
    const QSize firstSize = m_view.view()->size();
    screen->setSize(size);
    m_view.view()->resize(size);
    const auto restoreSize = qScopeGuard([&] {
        screen->setSize(firstSize);
        m_view.view()->resize(firstSize);
    });
    // A grab is scaled to the view's size: wait until the window draws at the new size.
    QTRY_COMPARE_WITH_TIMEOUT(m_view.view()->grabWindow().size() / m_view.view()->devicePixelRatio(), size, 5000);

    const QQuickItem *loginButton = findVisualItem(screen, QStringLiteral("loginButton"));
    const QQuickItem *updatesButton = findVisualItem(screen, QStringLiteral("updatesButton"));
    QVERIFY(loginButton && updatesButton);
    const QRect login = sceneRect(loginButton);
    const QRect updates = sceneRect(updatesButton);
    QVERIFY2(updates.left() - login.right() >= 12, qPrintable(QStringLiteral("login button ends at %1, updates button starts at %2")
                                                                  .arg(login.right())
                                                                  .arg(updates.left())));
    const QPoint gap((login.right() + updates.left()) / 2, login.center().y());
    QTRY_VERIFY2_WITH_TIMEOUT(!nearColour(m_view.grab().pixelColor(gap), accent),
                              qPrintable(QStringLiteral("a button covers (%1, %2)").arg(gap.x()).arg(gap.y())), 5000);
    for (const QString &name : wholeCaptions) {
        const QQuickItem *button = findVisualItem(screen, name);
        QVERIFY(button);
        const auto *caption = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(caption);
        QVERIFY2(!caption->property("truncated").toBool(), qPrintable(name));
    }
    m_view.grab().save(QStringLiteral("loginpages-screen-%1x%2.png").arg(size.width()).arg(size.height()));
}

GLIMORA_ISOLATED_TEST_MAIN(TestLoginPagesScreenshots, QGuiApplication)

#include "tst_loginpagesscreenshots.moc"
