#include "PageScreenshotFixture.h"

#include "controllers/GMDesignController.h"

#include <QAbstractItemModel>

#include <memory>

namespace {

using pagescreenshottest::FrontalColour;
using pagescreenshottest::PageSize;

// The shared header bar is a tool bar in the window's primary colour.
const QColor HeaderColour(0x39, 0x39, 0x39);
// A point of the bar that no control covers, between the page's own controls and its next button.
constexpr QPoint HeaderPoint(700, 20);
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
    pagescreenshottest::PageWindow m_window;
    std::unique_ptr<QQuickItem> m_page;
    QImage m_frame;
};

void TestDesignPageScreenshot::initTestCase()
{
    QVERIFY(m_window.open());
    m_page = m_window.loadPage(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/MainEditorPage.qml"));
    QVERIFY(m_page);

    auto *controller = m_page->property("controller").value<GMDesignController *>();
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->currentSceneId().isEmpty(), 10000);
    m_frame = m_window.grab(QStringLiteral("glimora-designpage.png"));
    QVERIFY(!m_frame.isNull());
}

void TestDesignPageScreenshot::cleanupTestCase()
{
    m_page.reset();
    QVERIFY(m_window.close());
}

void TestDesignPageScreenshot::pageShowsTheNewCase_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("header bar") << HeaderPoint << HeaderColour;
    QTest::newRow("tool column") << QPoint(38, 600) << ThemeBackground;
    // The select tool is active once the scene is shown.
    QTest::newRow("select tool checked") << QPoint(20, 100) << blended(Accent, ThemeBackground, 0.9);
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
    auto *actions = m_page->findChild<QAbstractItemModel *>(QStringLiteral("actionModel"));
    QVERIFY(actions);
    QCOMPARE(actions->property("activeToolIndex").toInt(), 0);
    QSignalSpy refreshed(actions, &QAbstractItemModel::dataChanged);
    m_page->forceActiveFocus();
    QTest::keyClick(m_window.window().view(), Qt::Key_Backspace);
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(refreshed.at(0).at(1).toModelIndex().row(), 2);
}

// The tool bar checks the canvas's active tool and the action column shows that tool's actions,
// one button each, also after the user chose another tool.
void TestDesignPageScreenshot::barsFollowTheActiveTool()
{
    const auto *toolBar = m_page->findChild<QQuickItem *>(QStringLiteral("toolBar"));
    const auto *actionBar = m_page->findChild<QQuickItem *>(QStringLiteral("contextActions"));
    const auto *actions = m_page->findChild<QAbstractItemModel *>(QStringLiteral("actionModel"));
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

    QMetaObject::invokeMethod(m_page.get(), "chooseTool", Q_ARG(QVariant, 1));
    QCOMPARE(toolBar->property("checkedIndex").toInt(), 1);
    QCOMPARE(actions->property("activeToolIndex").toInt(), 1);
    QTRY_COMPARE(actionButtons(), actions->rowCount());
}

QTEST_MAIN(TestDesignPageScreenshot)

#include "tst_designpagescreenshot.moc"
