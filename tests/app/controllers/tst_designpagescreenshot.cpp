#include "../../qml/ScreenshotView.h"
#include "DesignPageWindow.h"

#include <QAbstractItemModel>

using designpagewindowtest::DesignPageWindow;
using designpagewindowtest::FrontalColour;

namespace {

constexpr QSize PageSize(1280, 800);
const QColor HeaderColour(0x2b, 0x2b, 0x2b);
const QColor ThemeBackground(0x39, 0x39, 0x39);
const QColor Accent(0x7b, 0xd1, 0xe5);

QColor blended(const QColor &top, const QColor &under, double opacity)
{
    const auto mix = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

} // namespace

// The design page as the program shows it: the page document with its own controller and
// canvas in an OpenGL window, on a new case of a signed-in user with generated photos.
class TestDesignPageScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageShowsTheNewCase_data();
    void pageShowsTheNewCase();
    void backspaceRunsTheSelectToolsDelete();
    void barsFollowTheActiveTool();

private:
    QQuickItem *page() const { return m_window.page(); }

    DesignPageWindow m_window;
    QImage m_frame;
};

void TestDesignPageScreenshot::initTestCase()
{
    QVERIFY(m_window.open(PageSize));
    GMDesignController *controller = m_window.controller();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->currentSceneId().isEmpty(), 10000);
    m_frame = m_window.window().settledFrame();
    QVERIFY(!m_frame.isNull());
    m_frame = m_frame.scaled(PageSize);
    const QString saved = QDir::temp().filePath(QStringLiteral("glimora-designpage.png"));
    m_frame.save(saved);
    qInfo() << "design page grabbed to" << saved;
}

void TestDesignPageScreenshot::cleanupTestCase()
{
    QVERIFY(m_window.close());
}

void TestDesignPageScreenshot::pageShowsTheNewCase_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("header bar") << QPoint(300, 28) << HeaderColour;
    QTest::newRow("tool column") << QPoint(38, 600) << ThemeBackground;
    // The select tool is active once the scene is shown.
    QTest::newRow("select tool checked") << QPoint(20, 80) << blended(Accent, ThemeBackground, 0.9);
    QTest::newRow("bottom panel") << QPoint(640, 700) << ThemeBackground;
    QTest::newRow("current variation") << QPoint(14, 656) << Accent.lighter(110);
    // The lower part of the view, below the lips' guide and beside the midline.
    QTest::newRow("frontal photo") << QPoint(300, 500) << FrontalColour;
}

void TestDesignPageScreenshot::pageShowsTheNewCase()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_frame.pixelColor(point);
    QVERIFY2(nearColour(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

// Backspace runs the select tool's third action, its delete, which refreshes that row.
void TestDesignPageScreenshot::backspaceRunsTheSelectToolsDelete()
{
    auto *actions = page()->findChild<QAbstractItemModel *>(QStringLiteral("actionModel"));
    QVERIFY(actions);
    QCOMPARE(actions->property("activeToolIndex").toInt(), 0);
    QSignalSpy refreshed(actions, &QAbstractItemModel::dataChanged);
    page()->forceActiveFocus();
    QTest::keyClick(m_window.window().view(), Qt::Key_Backspace);
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(refreshed.at(0).at(1).toModelIndex().row(), 2);
}

// The tool bar checks the canvas's active tool and the action column shows that tool's actions,
// one button each, also after the user chose another tool.
void TestDesignPageScreenshot::barsFollowTheActiveTool()
{
    const auto *toolBar = page()->findChild<QQuickItem *>(QStringLiteral("toolBar"));
    const auto *actionBar = page()->findChild<QQuickItem *>(QStringLiteral("contextActions"));
    const auto *actions = page()->findChild<QAbstractItemModel *>(QStringLiteral("actionModel"));
    QVERIFY(toolBar && actionBar && actions);
    const auto actionButtons = [actionBar] {
        int buttons = 0;
        for (const QQuickItem *child : actionBar->childItems())
            buttons += child->objectName().startsWith(QLatin1String("action")) ? 1 : 0;
        return buttons;
    };

    QCOMPARE(toolBar->property("checkedIndex").toInt(), 0);
    QVERIFY(actions->rowCount() > 0);
    QVERIFY(actionBar->isVisible());
    QCOMPARE(actionButtons(), actions->rowCount());

    QMetaObject::invokeMethod(page(), "chooseTool", Q_ARG(QVariant, 1));
    QCOMPARE(toolBar->property("checkedIndex").toInt(), 1);
    QCOMPARE(actions->property("activeToolIndex").toInt(), 1);
    QTRY_COMPARE(actionButtons(), actions->rowCount());
}

QTEST_MAIN(TestDesignPageScreenshot)

#include "tst_designpagescreenshot.moc"
