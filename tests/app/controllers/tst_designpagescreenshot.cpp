#include "../../qml/WindowStyle.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMDesignController.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseFile.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
const QColor HeaderColour(0x2b, 0x2b, 0x2b);
const QColor ThemeBackground(0x39, 0x39, 0x39);
const QColor Accent(0x7b, 0xd1, 0xe5);

QColor blended(const QColor &top, const QColor &under, double opacity)
{
    const auto mix = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) <= 12 && qAbs(seen.green() - expected.green()) <= 12
           && qAbs(seen.blue() - expected.blue()) <= 12;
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
    bool startCase();

    QTemporaryDir m_folder;
    CaseScenePhotos m_photos;
    documentcontrollertest::SignedInCloud m_cloud;
    CanvasWindow m_window;
    QString m_frontal;
    QString m_retracted;
    std::unique_ptr<QQuickItem> m_page;
    QImage m_frame;
};

void TestDesignPageScreenshot::initTestCase()
{
    prepareControlsWindow();
    gmRegisterQmlTypes();
    QVERIFY(m_folder.isValid());
    QVERIFY(m_photos.create());
    QVERIFY(m_cloud.open(m_folder.path()));
    QVERIFY(QDir().mkpath(CaseGalleryModel::rootPath()));
    m_frontal = m_photos.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(2000, 1300), FrontalColour);
    m_retracted = m_photos.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), QColor(40, 60, 160));
    QVERIFY(!m_frontal.isEmpty() && !m_retracted.isEmpty());
    GMCaseDocumentController *documents = m_cloud.application()->documentController();
    documents->setSessionActive(true);
    QVERIFY2(m_window.create(PageSize), m_window.error());
    QVERIFY(startCase());

    QQmlEngine *engine = m_window.view()->engine();
    engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), m_cloud.application());
    engine->rootContext()->setContextProperty(QStringLiteral("DocumentController"), documents);
    engine->rootContext()->setContextProperty(QStringLiteral("VellumEngine"), m_window.engine());
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/MainEditorPage.qml")));
    m_page.reset(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(m_page, qPrintable(component.errorString()));
    m_window.rootItem()->setSize(QSizeF(PageSize));
    m_page->setParentItem(m_window.rootItem());
    m_page->setSize(QSizeF(PageSize));

    auto *controller = m_page->property("controller").value<GMDesignController *>();
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->currentSceneId().isEmpty(), 10000);
    m_frame = m_window.settledFrame();
    QVERIFY(!m_frame.isNull());
    m_frame = m_frame.scaled(PageSize);
    const QString saved = QDir::temp().filePath(QStringLiteral("glimora-designpage.png"));
    m_frame.save(saved);
    qInfo() << "design page grabbed to" << saved;
}

void TestDesignPageScreenshot::cleanupTestCase()
{
    // The page's controller saves and lets the scene go while the canvas still exists.
    m_page.reset();
    QVERIFY(m_window.destroy());
    m_cloud.close();
}

// A new case with only its photos in its folder, as the page expects it.
bool TestDesignPageScreenshot::startCase()
{
    GMCaseDocumentController *documents = m_cloud.application()->documentController();
    documents->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = documents->activeCaseFile();
    if (!caseFile)
        return false;
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
    if (!QTest::qWaitFor([&saved] { return saved.size() == 1; }, 10000))
        return false;
    const QString photos = CaseGalleryModel::rootPath() + u'/' + caseFile->idText() + QStringLiteral("/requiredImages/");
    return QDir().mkpath(photos) && QFile::copy(m_frontal, photos + QFileInfo(m_frontal).fileName())
           && QFile::copy(m_retracted, photos + QFileInfo(m_retracted).fileName());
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
    QVERIFY2(near(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

// Backspace runs the select tool's third action, its delete, which refreshes that row.
void TestDesignPageScreenshot::backspaceRunsTheSelectToolsDelete()
{
    auto *actions = m_page->findChild<QAbstractItemModel *>(QStringLiteral("actionModel"));
    QVERIFY(actions);
    QCOMPARE(actions->property("activeToolIndex").toInt(), 0);
    QSignalSpy refreshed(actions, &QAbstractItemModel::dataChanged);
    m_page->forceActiveFocus();
    QTest::keyClick(m_window.view(), Qt::Key_Backspace);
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
