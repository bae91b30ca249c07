/*
 * Hands the gallery page's controller different values as its document controller, from C++ and
 * through a QML binding, and compares the controller it keeps, the model it offers and the signals
 * it sends. One window with one canvas serves the whole run. Around each test, init makes two
 * fresh document controllers, one with its session on and one without, and cleanup drops them,
 * empties the canvas and runs the pending deletions, so that no state is carried into the next
 * test.
 */
#include "../../vellum/render/CanvasWindow.h"
#include "ViewControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMGalleryController.h"
#include "gallery/CaseGalleryModel.h"

#include "render/VellumItem.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace LibVellum;
using namespace viewcontrollertest;

namespace {

constexpr QSize WindowSize(400, 300);

// The gallery's controller with the base's saving and unloading steps recorded.
class RecordingGalleryController : public GMGalleryController
{
public:
    void saveActiveScene() override
    {
        calls.append(QStringLiteral("saveActiveScene"));
        GMGalleryController::saveActiveScene();
    }
    // Only recorded and not passed on to the base, unlike the other two, so a call would show up
    // in the list without saving anything.
    void saveData() override { calls.append(QStringLiteral("saveData")); }
    void unloadScene() override
    {
        calls.append(QStringLiteral("unloadScene"));
        GMGalleryController::unloadScene();
    }

    // Names in the order of the calls; the life cycle test expects the list to stay empty.
    QStringList calls;
};

} // namespace

// The gallery page's controller: the document controller and gallery model it takes, and a life
// cycle that leaves the canvas's scene and the shared buffers alone.
class TestGMGalleryController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void documentController_data();
    void documentController();
    void endedSessionLeavesNoModel();
    void pageSetsTheDocumentController();
    void lifeCycleLeavesTheCanvasAlone();

private:
    QTemporaryDir m_galleryRoot;
    CanvasWindow m_window;
    // Turns null by itself if the canvas is destroyed elsewhere, in which case the delete in
    // cleanupTestCase does nothing.
    QPointer<VellumItem> m_canvas;
    // One with a gallery model (its session is on), one whose session never started.
    std::unique_ptr<GMCaseDocumentController> m_withGallery;
    std::unique_ptr<GMCaseDocumentController> m_withoutGallery;
};

void TestGMGalleryController::initTestCase()
{
    QVERIFY(m_galleryRoot.isValid());
    // Set before the first document controller is made, so the galleries of these tests live in
    // the temporary directory.
    CaseGalleryModel::setRootPath(m_galleryRoot.path());
    gmRegisterQmlTypes();
    QVERIFY2(m_window.create(WindowSize), m_window.error());
    m_canvas = m_window.addCanvas(WindowSize);
    QVERIFY2(m_canvas, m_window.error());
}

void TestGMGalleryController::cleanupTestCase()
{
    // The canvas goes before the window it was added to.
    delete m_canvas;
    QVERIFY(m_window.destroy());
}

void TestGMGalleryController::init()
{
    m_withGallery = std::make_unique<GMCaseDocumentController>();
    // Turning the session on is what brings the gallery model into being; the second controller
    // below is left without it.
    m_withGallery->setSessionActive(true);
    QVERIFY(m_withGallery->galleryModel());
    m_withoutGallery = std::make_unique<GMCaseDocumentController>();
    QVERIFY(!m_withoutGallery->galleryModel());
}

void TestGMGalleryController::cleanup()
{
    m_withGallery.reset();
    m_withoutGallery.reset();
    m_canvas->drawContext()->activeRenderPanel()->setScene(nullptr);
    // Objects released with deleteLater wait for an event loop, which is not running between
    // tests, so their deletion is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestGMGalleryController::documentController_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("storesController");
    QTest::addColumn<bool>("takesModel");

    QTest::newRow("a controller with a gallery") << "withGallery" << true << true;
    QTest::newRow("the same as an object") << "withGalleryAsObject" << true << true;
    // The two flags part here: the controller is stored, but having no model it leaves the earlier
    // model in place.
    QTest::newRow("a controller without a gallery") << "withoutGallery" << true << false;
    QTest::newRow("a plain object") << "object" << false << false;
    QTest::newRow("a number") << "number" << false << false;
    QTest::newRow("nothing") << "nothing" << false << false;
}

void TestGMGalleryController::documentController()
{
    QFETCH(QString, written);
    QFETCH(bool, storesController);
    QFETCH(bool, takesModel);

    QObject plainObject;
    QVariant value;
    GMCaseDocumentController *expected = nullptr;
    // The prefix matches both the plain row and the one written as an object; the two differ only
    // in the pointer type put into the variant below.
    if (written.startsWith(QLatin1String("withGallery")))
        expected = m_withGallery.get();
    else if (written == QLatin1String("withoutGallery"))
        expected = m_withoutGallery.get();
    if (written == QLatin1String("withGalleryAsObject"))
        value = QVariant::fromValue(static_cast<QObject *>(expected));
    else if (expected)
        value = QVariant::fromValue(expected);
    else if (written == QLatin1String("object"))
        value = QVariant::fromValue(&plainObject);
    else if (written == QLatin1String("number"))
        value = 7;

    // A model taken before: only a controller with a gallery model replaces it.
    GMGalleryController controller;
    GMCaseDocumentController holder;
    holder.setSessionActive(true);
    controller.setDocumentController(QVariant::fromValue(&holder));
    CaseGalleryModel *const stored = controller.galleryModel();
    QCOMPARE(stored, holder.galleryModel());

    // Starts after the first controller was taken, so only the signals of the second write are
    // recorded.
    SignalJournal journal(&controller);
    controller.setDocumentController(value);

    const QVariant read = controller.documentController();
    // The type is the same even when nothing is stored: the variant then holds a null pointer of
    // that type and is not an invalid one.
    QCOMPARE(read.metaType(), QMetaType::fromType<GMCaseDocumentController *>());
    // A value that is no document controller clears the one stored before, although the model
    // taken from it stays.
    QCOMPARE(read.value<GMCaseDocumentController *>(), storesController ? expected : nullptr);
    QCOMPARE(controller.property("documentController").value<GMCaseDocumentController *>(),
             storesController ? expected : nullptr);
    QCOMPARE(controller.galleryModel(), takesModel ? m_withGallery->galleryModel() : stored);
    // The signal follows the model and not the controller: storing one without a gallery sends
    // nothing.
    QCOMPARE(journal.names, takesModel ? QStringList{"galleryModelChanged"} : QStringList());
}

void TestGMGalleryController::endedSessionLeavesNoModel()
{
    GMGalleryController controller;
    QVERIFY(!controller.documentController().value<GMCaseDocumentController *>());
    QVERIFY(!controller.galleryModel());

    controller.setDocumentController(QVariant::fromValue(m_withGallery.get()));
    QCOMPARE(controller.galleryModel(), m_withGallery->galleryModel());
    // Signing out drops the model; the page must not reach it through the controller.
    m_withGallery->setSessionActive(false);
    // Runs pending deletions, so a model released with deleteLater is gone before the controller
    // is asked for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!controller.galleryModel());
    QCOMPARE(controller.documentController().value<GMCaseDocumentController *>(), m_withGallery.get());
}

void TestGMGalleryController::pageSetsTheDocumentController()
{
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("DocumentController"), m_withGallery.get());
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport com.quorvane.viewcontrollers 1.0\n"
                      "GMGalleryController {\n"
                      "    documentController: DocumentController\n"
                      "    property int modelChanges: 0\n"
                      "    onGalleryModelChanged: ++modelChanges\n"
                      "}\n",
                      QUrl());
    // Declared after the engine and the component, so the object is destroyed before them.
    const std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *controller = qobject_cast<GMGalleryController *>(object.get());
    QVERIFY(controller);
    QCOMPARE(controller->documentController().value<GMCaseDocumentController *>(), m_withGallery.get());
    QCOMPARE(controller->galleryModel(), m_withGallery->galleryModel());
    // The binding is applied while the object is created, and the handler has to see that first
    // change exactly once.
    QCOMPARE(object->property("modelChanges").toInt(), 1);
}

void TestGMGalleryController::lifeCycleLeavesTheCanvasAlone()
{
    RecordingGalleryController controller;
    controller.setRenderItem(QVariant::fromValue(m_canvas.data()));
    const std::shared_ptr<RenderPanel> panel = m_canvas->drawContext()->activeRenderPanel();
    const auto scene = std::make_shared<Scene>();
    panel->setScene(scene);
    // Meshing is shared beyond this controller, so an unchanged generation is the sign that the
    // page left its buffers as they were.
    const quint32 generation = Meshing::generation();
    SignalJournal journal(&controller);

    // The four steps run in the order of a visit, from before the page shows until after it has
    // gone.
    controller.viewWillAppear();
    QTest::ignoreMessage(QtDebugMsg, "Gallery did appear");
    controller.viewDidAppear();
    controller.viewWillDisappear();
    controller.viewDidDisappear();

    QCOMPARE(controller.calls, QStringList());
    QCOMPARE(panel->scene(), scene);
    QCOMPARE(Meshing::generation(), generation);
    QCOMPARE(journal.names, QStringList());
}

QTEST_MAIN(TestGMGalleryController)
#include "tst_gmgallerycontroller.moc"
