#include "ScreenshotView.h"
#include "WindowStyle.h"
#include "settingspage/ShellFakes.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

namespace {

const QColor windowBackground(0x3b, 0x3b, 0x3b);
const QColor accent(0x7b, 0xd1, 0xe5);
const QColor themeBackground(0x39, 0x39, 0x39);
// The main window's background under the dialogs' grey overlay at half opacity.
const QColor dimmedWindow((0x3b + 0x80) / 2, (0x3b + 0x80) / 2, (0x3b + 0x80) / 2);

// A colour drawn at an opacity over another.
QColor blended(const QColor &top, const QColor &under, double opacity)
{
    const auto mix = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

QByteArray describe(const QColor &seen, const QColor &expected)
{
    return QStringLiteral("saw %1, expected %2").arg(seen.name(), expected.name()).toUtf8();
}

// The lightness of the darkest pixel of the rectangle: text shows as dark strokes on a light row.
int darkest(const QImage &image, const QRect &rect)
{
    int lightness = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            lightness = qMin(lightness, image.pixelColor(x, y).lightness());
    }
    return lightness;
}

} // namespace

class TestUiControlsScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsAreDrawnInTheirColours_data();
    void controlsAreDrawnInTheirColours();
    void messageDialogs_data();
    void messageDialogs();
    void listRowsAreReadable_data();
    void listRowsAreReadable();

private:
    FakeApplicationController m_applicationController;
    ScreenshotView m_view;
};

void TestUiControlsScreenshots::initTestCase()
{
    prepareControlsWindow();
    m_applicationController.setStoredLanguage(QStringLiteral("en"));
    QVERIFY(m_view.show(QUrl(QStringLiteral("qrc:/screenshots/ControlsScene.qml")), [this](QQmlEngine *engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), &m_applicationController);
    }));
}

void TestUiControlsScreenshots::controlsAreDrawnInTheirColours_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("dialog button fill") << QPoint(26, 26) << accent;
    QTest::newRow("beside the dialog button") << QPoint(150, 40) << windowBackground;
    QTest::newRow("progress bar done") << QPoint(120, 86) << QColor(103, 253, 247);
    QTest::newRow("progress bar to do") << QPoint(380, 86) << QColor(0x26, 0x26, 0x26);
    // Just left of the thumb, the groove's gradient is some 45 % of the way from white to the accent.
    QTest::newRow("switch on, groove") << QPoint(40, 131) << QColor(195, 234, 243);
    QTest::newRow("switch on, under the thumb") << QPoint(53, 131) << QColor(Qt::white);
    QTest::newRow("switch off, groove") << QPoint(135, 131) << QColor(0xe8, 0xe8, 0xe8);
    QTest::newRow("slider value part") << QPoint(40, 182) << accent;
    QTest::newRow("slider rest of the groove") << QPoint(280, 182) << QColor(0xbd, 0xbe, 0xbf);
    // The panel is drawn at 0.92 over the window.
    QTest::newRow("bottom panel top") << QPoint(170, 250) << blended(Qt::white, windowBackground, 0.92);
    QTest::newRow("bottom panel border") << QPoint(21, 290) << blended(accent, windowBackground, 0.92);
}

void TestUiControlsScreenshots::controlsAreDrawnInTheirColours()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    // The switch's thumb slides in and the progress bar grows: both settle within 200 ms.
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(m_view.grab().pixelColor(point), colour),
                              describe(m_view.grab().pixelColor(point), colour).constData(), 5000);
}

void TestUiControlsScreenshots::messageDialogs_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("height");

    QTest::newRow("error") << QStringLiteral("error") << 240;
    QTest::newRow("success") << QStringLiteral("success") << 220;
}

// The dialog is centred over the dimmed window, 460 wide and as high as its kind, in the
// theme's background.
void TestUiControlsScreenshots::messageDialogs()
{
    QFETCH(QString, dialog);
    QFETCH(int, height);

    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(m_view.view()->rootObject(), "openDialog", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, dialog)));
    auto *popup = opened.value<QObject *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());

    const int left = (800 - 460) / 2;
    const int right = left + 460;
    const int top = (600 - height) / 2;
    const QList<std::pair<QPoint, QColor>> expected{
        {{left + 8, 300}, themeBackground},
        {{right - 8, 300}, themeBackground},
        {{right + 8, 300}, dimmedWindow},
        {{right - 40, top + 20}, themeBackground},
        {{right - 40, top - 8}, dimmedWindow},
        {{right - 40, top + height - 8}, themeBackground},
        {{right - 40, top + height + 8}, dimmedWindow},
        {{400, 20}, dimmedWindow},
    };
    const QImage image = m_view.grab();
    for (const auto &[point, colour] : expected)
        QVERIFY2(nearColour(image.pixelColor(point), colour), describe(image.pixelColor(point), colour).constData());

    // Closed, the dialog goes away.
    QPointer<QObject> closing(popup);
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(closing.isNull());
}

void TestUiControlsScreenshots::listRowsAreReadable_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("whole");

    QTest::newRow("sign-up countries") << QStringLiteral("countryList") << false;
    QTest::newRow("settings languages") << QStringLiteral("languageList") << true;
    QTest::newRow("export variations") << QStringLiteral("variationList") << true;
    QTest::newRow("export formats, box low in the window") << QStringLiteral("formatList") << true;
}

// Every row the open list shows is dark text on white, not only the highlighted one, which is
// in the accent; a list that fits in the window shows all its rows. The highlight is read from
// the picture: the pointer of the X server the GL tests share may have rested on a row and
// highlighted it beside the list's own highlighted row, so the view hears it leave the list first.
void TestUiControlsScreenshots::listRowsAreReadable()
{
    QFETCH(QString, box);
    QFETCH(bool, whole);

    auto *combo = m_view.view()->rootObject()->findChild<QQuickItem *>(box);
    QVERIFY(combo);
    auto *popup = combo->property("popup").value<QObject *>();
    QVERIFY(popup);
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY(popup->property("opened").toBool());
    const auto *list = findVisualItem(popup->property("contentItem").value<QQuickItem *>(), QStringLiteral("list"));
    QVERIFY(list);
    const int count = list->property("count").toInt();
    if (whole)
        QCOMPARE(list->height(), list->property("contentHeight").toReal());
    else
        QVERIFY(list->property("contentHeight").toReal() > list->height());

    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    const QPoint away(1, 1);
    QVERIFY(!shown.contains(away));
    QTest::mouseMove(m_view.view(), away);
    const QImage image = m_view.grab();
    const QColor highlight = accent.lighter(110);
    int rowsSeen = 0;
    int rowsHighlighted = 0;
    for (const QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        const QRect rect = sceneRect(row);
        if (!shown.contains(rect))
            continue;
        ++rowsSeen;
        const QPoint edge(rect.left() + 3, rect.center().y());
        const QColor seen = image.pixelColor(edge);
        // The list's highlight, an item of its own without an index, lies under the row it marks.
        if (nearColour(seen, highlight))
            rowsHighlighted += row->property("index").isValid() ? 1 : 0;
        else
            QVERIFY2(nearColour(seen, Qt::white), describeColour(edge, seen, Qt::white).constData());
        // The text sits in the row's left part; the scroll bar, where there is one, at its right.
        const QRect textPart(rect.left(), rect.top(), rect.width() * 3 / 5, rect.height());
        QVERIFY2(darkest(image, textPart) < 110,
                 QStringLiteral("row %1 holds no dark text").arg(row->property("index").toInt()).toUtf8().constData());
    }
    QCOMPARE_GE(rowsSeen, whole ? count : 5);
    QCOMPARE_LE(rowsHighlighted, 1);

    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
}

QTEST_MAIN(TestUiControlsScreenshots)

#include "tst_uicontrolsscreenshots.moc"
