#include "../../qml/WindowStyle.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/GMExportViewController.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/GMSceneViewImageProvider.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include "render/VellumItem.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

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
const QColor CanvasAreaColour(0x1e, 0x1e, 0x1e);
const QColor Accent(0x7b, 0xd1, 0xe5);
const QColor RingTrack(0x3a, 0x3a, 0x3a);
// Below the lips on the frontal photo, beside the midline.
constexpr QPoint PhotoPoint(640, 520);

// The first item below root, by object name; repeated items are found too.
QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) <= 12 && qAbs(seen.green() - expected.green()) <= 12
           && qAbs(seen.blue() - expected.blue()) <= 12;
}

// The grabbed window at the page's size, also saved for a look.
QImage grabbed(const CanvasWindow &window, const QString &name)
{
    QImage frame = window.settledFrame();
    if (frame.isNull())
        return {};
    frame = frame.scaled(PageSize);
    const QString saved = QDir::temp().filePath(name);
    frame.save(saved);
    qInfo() << "grabbed to" << saved;
    return frame;
}

} // namespace

// The export page as the program shows it: the page document with its own controller and
// canvas in an OpenGL window, on a new case of a signed-in user with generated photos; and the
// progress ring of the export dialogs.
class TestExportPageScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageShowsTheCase_data();
    void pageShowsTheCase();
    void splitShowsTwoPanels();
    void progressRing_data();
    void progressRing();

private:
    bool startCase();
    GMExportViewController *controller() const;

    QTemporaryDir m_folder;
    CaseScenePhotos m_photos;
    documentcontrollertest::SignedInCloud m_cloud;
    CanvasWindow m_window;
    QString m_frontal;
    QString m_retracted;
    std::unique_ptr<QQuickItem> m_page;
    QImage m_frame;
    QImage m_ringFrame;
};

void TestExportPageScreenshot::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("GlimoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_exportpagescreenshot"));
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
    engine->addImageProvider(QStringLiteral("preview"), GMSceneViewImageProvider::instance());
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/ExportPage.qml")));
    m_page.reset(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(m_page, qPrintable(component.errorString()));
    m_window.rootItem()->setSize(QSizeF(PageSize));
    m_page->setParentItem(m_window.rootItem());
    m_page->setSize(QSizeF(PageSize));

    QVERIFY(controller());
    auto *canvas = m_page->findChild<LibVellum::VellumItem *>(QStringLiteral("canvas"));
    QVERIFY(canvas);
    QTRY_VERIFY_WITH_TIMEOUT(canvas->drawContext() && canvas->drawContext()->activeRenderPanel()->scene(), 10000);
    // The stored variation's photo tiles load after its scene.
    QTRY_VERIFY_WITH_TIMEOUT(near(m_window.frame().scaled(PageSize).pixelColor(PhotoPoint), FrontalColour), 10000);
    m_frame = grabbed(m_window, QStringLiteral("glimora-exportpage.png"));
    QVERIFY(!m_frame.isNull());
}

void TestExportPageScreenshot::cleanupTestCase()
{
    m_page.reset();
    QVERIFY(m_window.destroy());
    m_cloud.close();
}

GMExportViewController *TestExportPageScreenshot::controller() const
{
    return m_page->property("controller").value<GMExportViewController *>();
}

// A new case with only its photos in its folder: the page shows a scene built from them.
bool TestExportPageScreenshot::startCase()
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
    if (!QDir().mkpath(photos) || !QFile::copy(m_frontal, photos + QFileInfo(m_frontal).fileName())
        || !QFile::copy(m_retracted, photos + QFileInfo(m_retracted).fileName()))
        return false;
    // One stored variation, as the design page leaves the case.
    const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
    caseFile->addScene({builder.buildDesignScene(caseFile->localCasePhotoPath(RequiredFrontal),
                                                 caseFile->localCasePhotoPath(RequiredRetracted), true)},
                       QStringLiteral("a"));
    return documentcontrollertest::finished(caseFile->save(true));
}

void TestExportPageScreenshot::pageShowsTheCase_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("header bar") << QPoint(300, 28) << HeaderColour;
    // The canvas keeps the 3:2 of the export, centred in a darker area.
    QTest::newRow("beside the canvas") << QPoint(120, 300) << CanvasAreaColour;
    QTest::newRow("frontal photo") << PhotoPoint << FrontalColour;
    QTest::newRow("bottom panel") << QPoint(640, 770) << QColor(0xee, 0xee, 0xee);
    QTest::newRow("save button") << QPoint(1160, 741) << Accent;
    // The preview of the export shows the same photo.
    QTest::newRow("preview") << QPoint(1090, 700) << FrontalColour;
}

void TestExportPageScreenshot::pageShowsTheCase()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_frame.pixelColor(point);
    QVERIFY2(near(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

// The page's own "Horizontal" button splits the canvas into two panels side by side.
void TestExportPageScreenshot::splitShowsTwoPanels()
{
    auto *canvas = m_page->findChild<LibVellum::VellumItem *>(QStringLiteral("canvas"));
    QQuickItem *button = itemNamed(m_page.get(), QStringLiteral("layoutButton1"));
    QVERIFY(canvas && button);
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    QCOMPARE(canvas->drawContext()->renderPanelCount(), 2);
    QTRY_COMPARE(m_page->property("ratioIndex").toInt(), 3);
    const QRect right = canvas->drawContext()->renderPanel(1)->rect();
    QCOMPARE(right.x(), int(canvas->width()) / 2);
    QVERIFY(!grabbed(m_window, QStringLiteral("glimora-exportpage-split.png")).isNull());
    QVERIFY(QMetaObject::invokeMethod(itemNamed(m_page.get(), QStringLiteral("layoutButton0")), "clicked"));
    QCOMPARE(canvas->drawContext()->renderPanelCount(), 1);
}

void TestExportPageScreenshot::progressRing_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    // Half done: the ring is filled from the top clockwise down to the bottom.
    QTest::newRow("filled right") << QPoint(100 + 156, 100 + 80) << Accent;
    QTest::newRow("track left") << QPoint(100 + 4, 100 + 80) << RingTrack;
    QTest::newRow("thumbnail") << QPoint(100 + 80, 100 + 80) << QColor(Qt::red);
}

void TestExportPageScreenshot::progressRing()
{
    if (m_ringFrame.isNull()) {
        m_page->setVisible(false);
        QQmlEngine *engine = m_window.view()->engine();
        QQmlComponent component(engine);
        component.setData("import QtQuick\n"
                          "import \"qrc:/qml/GlimoraDesktop/Export\"\n"
                          "Rectangle { color: 'black'; width: 1280; height: 800\n"
                          "  ProgressRing { x: 100; y: 100; width: 160; progress: 0.5; totalBytes: 2500000\n"
                          "    thumbnailItem: Rectangle { color: 'red' } } }",
                          QUrl(QStringLiteral("qrc:/ringscene.qml")));
        auto *scene = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(scene, qPrintable(component.errorString()));
        scene->setParent(m_window.rootItem());
        scene->setParentItem(m_window.rootItem());
        auto *label = scene->findChild<QObject *>(QStringLiteral("progTextInfoLabel"));
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), QStringLiteral("50% of 2.5 MB"));
        m_ringFrame = grabbed(m_window, QStringLiteral("glimora-progressring.png"));
        QVERIFY(!m_ringFrame.isNull());
    }
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_ringFrame.pixelColor(point);
    QVERIFY2(near(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

QTEST_MAIN(TestExportPageScreenshot)
#include "tst_exportpagescreenshot.moc"
