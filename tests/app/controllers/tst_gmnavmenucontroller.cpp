/*
 * Checks what GMNavMenuController answers about the open case: whether there is one, whether its
 * frontal photo is on disk and whether its scale is set. Each test puts a menu on the stack, hands
 * it the document controller that init() made, and compares the three properties at once through
 * Answers. The cloud is opened once for the whole run, while the document controller is made and
 * dropped around each test, because one test destroys it early to see that the menu copes.
 */
#include "../../support/IsolatedEnvironment.h"
#include "../../support/SolidJpeg.h"
#include "DocumentControllerFixture.h"
#include "GMNavMenuController.h"
#include "controllers/GMCaseDocumentController.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace documentcontrollertest;

namespace {

struct Answers
{
    bool hasActiveCase = false;
    bool hasMainPhoto = false;
    bool hasScaleCalibration = false;

    friend bool operator==(const Answers &, const Answers &) = default;
};

// A property name the menu does not have would read as false here, so it is the comparisons
// expecting true that prove the names.
Answers answersOf(const GMNavMenuController &menu)
{
    // Read as a menu in QML reads them.
    return {menu.property("hasActiveCase").toBool(), menu.property("activeCaseHasMainPhoto").toBool(),
            menu.property("activeCaseHasScaleCalibration").toBool()};
}

// QCOMPARE finds this overload by argument-dependent lookup and frees the result with delete[], so
// the text has to come from qstrdup. A bool is printed as 0 or 1.
char *toString(const Answers &answers)
{
    return qstrdup(QStringLiteral("case %1, frontal photo %2, scale %3")
                       .arg(answers.hasActiveCase)
                       .arg(answers.hasMainPhoto)
                       .arg(answers.hasScaleCalibration)
                       .toUtf8()
                       .constData());
}

} // namespace

class TestGMNavMenuController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void withoutAnOpenCaseAllIsFalse();
    void answersFollowTheOpenCase();
    void goneDocumentControllerAnswersFalse();

private:
    // Declared before the cloud, so the folder is removed only after the cloud object is gone.
    QTemporaryDir m_root;
    SignedInCloud m_cloud;
    std::unique_ptr<GMCaseDocumentController> m_controller;
};

void TestGMNavMenuController::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_cloud.open(m_root.path()));
}

void TestGMNavMenuController::init()
{
    QVERIFY(SignedInCloud::clearCases());
    m_controller = std::make_unique<GMCaseDocumentController>(nullptr, m_cloud.application());
    m_controller->setSessionActive(true);
}

void TestGMNavMenuController::cleanup()
{
    // The controller goes before the cloud is settled, and deletions posted with deleteLater() are
    // run here so that none is left over for the next test.
    m_controller.reset();
    QVERIFY(SignedInCloud::settle());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestGMNavMenuController::cleanupTestCase()
{
    m_cloud.close();
}

void TestGMNavMenuController::withoutAnOpenCaseAllIsFalse()
{
    GMNavMenuController menu;
    QCOMPARE(answersOf(menu), Answers());
    menu.setDocumentController(m_controller.get());
    QCOMPARE(answersOf(menu), Answers());
}

void TestGMNavMenuController::answersFollowTheOpenCase()
{
    GMNavMenuController menu;
    menu.setDocumentController(m_controller.get());
    // The spies are in place before the case opens, so a signal sent during any of the steps below
    // would be counted at the end.
    QSignalSpy caseChanged(&menu, &GMNavMenuController::activeCaseChanged);
    QSignalSpy photoChanged(&menu, &GMNavMenuController::activeCaseHasMainPhotoChanged);
    QSignalSpy calibrationChanged(&menu, &GMNavMenuController::activeCaseHasScaleCalibrationChanged);

    m_controller->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = m_controller->activeCaseFile();
    QVERIFY(caseFile);
    QCOMPARE(answersOf(menu), (Answers{true, false, false}));

    QVERIFY(finished(caseFile->setCasePhoto(QImage::fromData(solidJpeg(QSize(40, 30), Qt::darkCyan)), {},
                                            RequiredFrontal)));
    const QString frontal = caseFile->localCasePhotoPath(RequiredFrontal);
    QVERIFY(QFile::exists(frontal));
    QCOMPARE(answersOf(menu), (Answers{true, true, false}));

    caseFile->setScaleCalibrationSet(true);
    QCOMPARE(answersOf(menu), (Answers{true, true, true}));

    // The frontal photo counts only while its file is there.
    QVERIFY(QFile::remove(frontal));
    QCOMPARE(answersOf(menu), (Answers{true, false, true}));

    m_controller->closeActiveCase();
    QCOMPARE(answersOf(menu), Answers());

    // The menu asks the document controller each time and announces nothing itself.
    QCOMPARE(caseChanged.size(), 0);
    QCOMPARE(photoChanged.size(), 0);
    QCOMPARE(calibrationChanged.size(), 0);
}

void TestGMNavMenuController::goneDocumentControllerAnswersFalse()
{
    GMNavMenuController menu;
    menu.setDocumentController(m_controller.get());
    m_controller->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = m_controller->activeCaseFile();
    QVERIFY(caseFile);
    caseFile->setScaleCalibrationSet(true);
    QCOMPARE(answersOf(menu), (Answers{true, false, true}));

    // The menu still has this controller set; its destruction alone must turn the answers to
    // false, with no call to the menu in between.
    m_controller.reset();
    QCOMPARE(answersOf(menu), Answers());

    // Set to none, it answers false as well.
    menu.setDocumentController(nullptr);
    QCOMPARE(answersOf(menu), Answers());
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMNavMenuController, QGuiApplication)

#include "tst_gmnavmenucontroller.moc"
