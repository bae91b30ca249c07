/*
 * Tests how a controller turns the landmarks stored with a case into a face centred on the
 * displayed photo, and what it then measures. init() builds a temporary bundle, a provider over it
 * and a case using that provider; a test then writes the frontal photo, stores landmarks, makes
 * the case active and calls processActiveCase() or fires the detector's signal. The expected
 * positions are the stored ones less half the displayed photo size, so the photo's middle is (0,
 * 0). Further tests cover which landmark model file is chosen and how local processing reports
 * errors.
 */
#include "documents/GMFeatureDetectorController.h"

#include "../../support/IsolatedEnvironment.h"
#include "../../support/RecordingCaseDataProvider.h"
#include "../../support/TemporaryBundle.h"
#include "../../vellum/scene/OrientedJpeg.h"
#include "FaceTestSupport.h"
#include "GMExtensionDataPath.h"
#include "documents/FaceData.h"
#include "documents/FeatureDetectorImpl.h"
#include "storage/GMCaseFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using facetest::featureOf;
using facetest::featuresText;

namespace {

const QUuid caseId(QStringLiteral("{0f4c2a9e-7d31-4b6a-9e58-3c2d1b0a9f87}"));
// The full model wins over the mobile one where both files exist; the mobile name is the fallback.
const QString fullModelName = QStringLiteral("shape_predictor_68_face_landmarks.dat");
const QString mobileModelName = QStringLiteral("shape_predictor_68_face_landmarks_for_mobile.dat");

// A 3000 × 2000 frontal photo as a camera stores it, with the EXIF orientation given; 0 writes
// no EXIF block.
QByteArray frontalPhoto(quint16 orientation)
{
    // Even grey holds no face. The tests need only the photo's size and orientation, as the
    // landmarks are given separately.
    QImage image(3000, 2000, QImage::Format_Grayscale8);
    image.fill(128);
    return orientedJpeg(image, orientation == 0 ? -1 : EXIF_IFD_0, EXIF_BYTE_ORDER_INTEL, orientation);
}

// A face as the cloud detector stores it for the 3000 × 2000 photo: the eye centres level at
// y = 900, eyeHalfSpacing either side of x = 1500, and a jawline whose centre is at x = 1487.5.
FaceData storedFace(int eyeHalfSpacing, bool feature6IsRightHand = true)
{
    // Right-hand means the larger x. With a spacing of 300 the eyes stand at x = 1800 and 1200;
    // feature6IsRightHand only chooses which of the two RightEye gets, and LeftEye takes the
    // other.
    const int rightHandX = 1500 + eyeHalfSpacing;
    const int leftHandX = 1500 - eyeHalfSpacing;
    const int x6 = feature6IsRightHand ? rightHandX : leftHandX;
    const int x5 = feature6IsRightHand ? leftHandX : rightHandX;
    FaceData face;
    face.setHasFace(true);
    face.setFaceRect(QRectF(900, 400, 1200, 1300));
    // Each eye is given by two opposite corners of a 20 × 10 box, so its centre is the box's
    // middle, (1800, 900) for example. The jawline spans x = 1460 to 1515, whose middle is 1487.5;
    // the half pixel lets a test see how the mid line is cut to a whole number.
    face.setFeatures({
        {FaceFeature::Jawline, featureOf(FaceFeature::Jawline, {{1460, 1500}, {1487, 1700}, {1515, 1500}})},
        {FaceFeature::LeftEye, featureOf(FaceFeature::LeftEye, {{x5 - 10, 895}, {x5 + 10, 905}})},
        {FaceFeature::RightEye, featureOf(FaceFeature::RightEye, {{x6 - 10, 895}, {x6 + 10, 905}})},
    });
    return face;
}

// A face of one nose, which nothing is measured on.
FaceData noseOnlyFace()
{
    // Has neither eyes nor jawline, yet still counts as valid face data, so tests can use it as
    // the earlier face that has to survive or be replaced.
    FaceData face;
    face.setFeatures({{FaceFeature::NoseBase, featureOf(FaceFeature::NoseBase, {{5, 7}})}});
    return face;
}

// Comparing against the whole list catches a missing, repeated or swapped signal.
const QStringList bothDataSignals{QStringLiteral("featuresDataReady"), QStringLiteral("featuresDataLoaded")};

// The controller's data signals in the order they came.
class DataSignals
{
public:
    // Records from construction on. Tests make it after setting the case and any earlier face, so
    // signals from those steps are not counted.
    explicit DataSignals(GMFeatureDetectorController &controller)
    {
        QObject::connect(&controller, &GMFeatureDetectorController::featuresDataReady, &m_context,
                         [this] { m_names.append(QStringLiteral("featuresDataReady")); });
        QObject::connect(&controller, &GMFeatureDetectorController::featuresDataLoaded, &m_context,
                         [this] { m_names.append(QStringLiteral("featuresDataLoaded")); });
    }

    QStringList names() const { return m_names; }

private:
    // Context of both connections. The controller outlives this object in the tests, and the
    // connections end with the context, so no lambda is left holding a dangling this.
    QObject m_context;
    QStringList m_names;
};

} // namespace

// Qt Test runs the private slots as tests, once per row where a matching _data slot gives rows,
// with init() before and cleanup() after each run.
class TestGMFeatureDetectorController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void centresTheFaceOnTheDisplayedPhoto_data();
    void centresTheFaceOnTheDisplayedPhoto();
    void detectorResultCentresTheCaseFace();
    void refusesAFaceWithoutBothEyes_data();
    void refusesAFaceWithoutBothEyes();
    void keepsAFaceThatFailsTheCheck_data();
    void keepsAFaceThatFailsTheCheck();
    void measuresWithoutTheirFeatures();
    void modelPath_data();
    void modelPath();
    void localProcessingEndsInAnError_data();
    void localProcessingEndsInAnError();

private:
    void writeFrontalPhoto(const QByteArray &bytes) const;

    std::unique_ptr<TemporaryBundle> m_bundle;
    std::shared_ptr<RecordingCaseDataProvider> m_provider;
    std::unique_ptr<GMCaseFile> m_case;
};

// Every row gets a new bundle, provider and case. No photo is written here, because the "photo
// missing" row needs it to be absent.
void TestGMFeatureDetectorController::init()
{
    m_bundle = std::make_unique<TemporaryBundle>();
    QVERIFY(m_bundle->isValid());
    m_provider = std::make_shared<RecordingCaseDataProvider>(m_bundle->path());
    m_case = std::make_unique<GMCaseFile>(caseId);
    m_case->setDataProvider(m_provider);
}

// Releases in the reverse of init()'s order: the case before the provider it was given, the
// provider before the folder it works on. The extension folder is deleted whole, so that model
// files from one row cannot decide the choice in the next; extensionDataPath() must therefore name
// a folder whose contents may be lost.
void TestGMFeatureDetectorController::cleanup()
{
    m_case.reset();
    m_provider.reset();
    m_bundle.reset();
    QDir(extensionDataPath()).removeRecursively();
}

// Makes the folders first, since writing a file does not create them. A failing QVERIFY returns
// from this helper only: the test is marked as failed but carries on with its next line.
void TestGMFeatureDetectorController::writeFrontalPhoto(const QByteArray &bytes) const
{
    const QString path = m_provider->casePhotoPath(RequiredFrontal);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(writeBytes(path, bytes));
}

// The eyes are stored at (1800, 900) and (1200, 900) whatever the orientation. Upright, the middle
// is (1500, 1000), which gives (300, -100) and (-300, -100). Orientation affects only the size
// that is halved: the landmarks themselves are neither flipped nor turned, so the mirrored and
// half-turn rows expect the same as the upright one.
void TestGMFeatureDetectorController::centresTheFaceOnTheDisplayedPhoto_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("feature6IsRightHand");
    QTest::addColumn<QPoint>("eye6");
    QTest::addColumn<QPoint>("eye5");
    QTest::addColumn<float>("angle");

    QTest::newRow("upright") << 0 << true << QPoint(300, -100) << QPoint(-300, -100) << 0.0f;
    // The angle is that of the line from feature 5 to feature 6. Here the line runs towards
    // smaller x, half a turn, and the expected sign is minus.
    QTest::newRow("upright, feature 6 left-hand") << 0 << false << QPoint(-300, -100) << QPoint(300, -100) << -180.0f;
    QTest::newRow("mirrored") << 2 << true << QPoint(300, -100) << QPoint(-300, -100) << 0.0f;
    QTest::newRow("half turn") << 3 << true << QPoint(300, -100) << QPoint(-300, -100) << 0.0f;
    // Displayed 2000 × 3000: the centre is at (1000, 1500) of the stored landmarks.
    QTest::newRow("mirrored quarter turn") << 5 << true << QPoint(800, -600) << QPoint(200, -600) << 0.0f;
    // 1800 - 1000 = 800 and 1200 - 1000 = 200 across, 900 - 1500 = -600 down. Only the swapped
    // sides count, so the direction of the turn makes no difference.
    QTest::newRow("quarter turn") << 6 << true << QPoint(800, -600) << QPoint(200, -600) << 0.0f;
    QTest::newRow("three-quarter turn") << 8 << true << QPoint(800, -600) << QPoint(200, -600) << 0.0f;
}

void TestGMFeatureDetectorController::centresTheFaceOnTheDisplayedPhoto()
{
    QFETCH(int, orientation);
    QFETCH(bool, feature6IsRightHand);
    QFETCH(QPoint, eye6);
    QFETCH(QPoint, eye5);
    QFETCH(float, angle);

    writeFrontalPhoto(frontalPhoto(quint16(orientation)));
    const FaceData stored = storedFace(300, feature6IsRightHand);
    m_case->setFrontalFaceData(stored);

    GMFeatureDetectorController controller;
    // Goes through the property by name, as QML does, so the case travels as a plain QObject
    // pointer.
    QVERIFY(controller.setProperty("activeCase", QVariant::fromValue<QObject *>(m_case.get())));
    QCOMPARE(controller.property("activeCase").value<QObject *>(), m_case.get());
    const DataSignals emitted(controller);
    QSignalSpy processingChanges(&controller, &GMFeatureDetectorController::processingImageChanged);

    // Landmarks stored with the case are used at once: both signals have come by the time the call
    // returns, and processingImage never changes.
    QVERIFY(controller.processActiveCase(false));
    QCOMPARE(emitted.names(), bothDataSignals);
    QCOMPARE(controller.faceData().feature(FaceFeature::RightEye).center(), QPointF(eye6));
    QCOMPARE(controller.faceData().feature(FaceFeature::LeftEye).center(), QPointF(eye5));
    QCOMPARE(controller.calculateAngle(), angle);
    QVERIFY(controller.hasValidFaceData());
    QVERIFY(!controller.processingImage());
    QCOMPARE(processingChanges.count(), 0);
    // The case keeps its landmarks in the photo's own pixels.
    QCOMPARE(featuresText(m_case->frontalFaceData()), featuresText(stored));
}

// The detector's signal is emitted by hand and no image is processed, so the centred face can only
// come from the landmarks stored in the case. The outcome matches that of processActiveCase().
void TestGMFeatureDetectorController::detectorResultCentresTheCaseFace()
{
    writeFrontalPhoto(frontalPhoto(0));
    m_case->setFrontalFaceData(storedFace(300));
    GMFeatureDetectorController controller;
    controller.setActiveCaseFile(m_case.get());
    auto *detector = controller.findChild<FeatureDetector *>();
    QVERIFY(detector);
    const DataSignals emitted(controller);

    emit detector->featuresDataReady();
    QCOMPARE(emitted.names(), bothDataSignals);
    QCOMPARE(controller.faceData().feature(FaceFeature::RightEye).center(), QPointF(300, -100));
}

// caseState says how far the case gets: "none" is never made active, "deleted" is destroyed while
// active, "empty" holds a default FaceData, and "given" holds the stored face less
// missingFeatures.
void TestGMFeatureDetectorController::refusesAFaceWithoutBothEyes_data()
{
    QTest::addColumn<QString>("caseState");
    QTest::addColumn<QList<int>>("missingFeatures");

    QTest::newRow("no case") << QStringLiteral("none") << QList<int>();
    QTest::newRow("case deleted") << QStringLiteral("deleted") << QList<int>();
    QTest::newRow("no face stored") << QStringLiteral("empty") << QList<int>();
    QTest::newRow("no feature 6") << QStringLiteral("given") << QList<int>{FaceFeature::RightEye};
    QTest::newRow("no feature 5") << QStringLiteral("given") << QList<int>{FaceFeature::LeftEye};
}

void TestGMFeatureDetectorController::refusesAFaceWithoutBothEyes()
{
    QFETCH(QString, caseState);
    QFETCH(QList<int>, missingFeatures);

    writeFrontalPhoto(frontalPhoto(0));
    FaceData stored = storedFace(300);
    // Copies all features but the missing ones. The test relies on setFeatures() replacing the old
    // map rather than adding to it.
    QMap<int, FaceFeature> features;
    for (int index = 0; index < stored.featureCount(); ++index) {
        if (!missingFeatures.contains(stored.featureTypeAt(index)))
            features.insert(stored.featureTypeAt(index), stored.featureAt(index));
    }
    stored.setFeatures(features);
    m_case->setFrontalFaceData(caseState == QLatin1String("empty") ? FaceData() : stored);

    GMFeatureDetectorController controller;
    if (caseState != QLatin1String("none"))
        controller.setActiveCaseFile(m_case.get());
    if (caseState == QLatin1String("deleted")) {
        // The test owns the case and the controller only refers to it, so after the deletion
        // activeCase has to read as null. The later reset in cleanup() then finds an empty pointer
        // and does nothing.
        m_case.reset();
        QVERIFY(!controller.activeCase().value<QObject *>());
    }
    // A face held beforehand shows that a refusal changes nothing: the earlier face has to stay,
    // neither emptied nor half replaced.
    const FaceData earlier = noseOnlyFace();
    controller.setFaceData(earlier);
    const DataSignals emitted(controller);

    QVERIFY(!controller.processActiveCase(true));
    QCOMPARE(emitted.names(), QStringList());
    QCOMPARE(featuresText(controller.faceData()), featuresText(earlier));
}

// In the last row the eye centres are at x = 1510 and 1490, so the two outlines, each 20 wide,
// meet at x = 1500. The mid line is cut towards zero: -12.5 gives -12, where rounding down would
// give -13.
void TestGMFeatureDetectorController::keepsAFaceThatFailsTheCheck_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<int>("eyeHalfSpacing");
    QTest::addColumn<QPoint>("eye6");
    QTest::addColumn<int>("midLineX");

    // Unread, the photo is -1 × -1: the face moves by half a pixel, which truncation drops.
    QTest::newRow("photo missing") << QByteArray() << 300 << QPoint(1800, 900) << 1487;
    QTest::newRow("photo unreadable") << QByteArray("not an image") << 300 << QPoint(1800, 900) << 1487;
    // The jawline's centre lands on -12.5.
    QTest::newRow("eyes too close") << frontalPhoto(0) << 10 << QPoint(10, -100) << -12;
}

void TestGMFeatureDetectorController::keepsAFaceThatFailsTheCheck()
{
    QFETCH(QByteArray, photo);
    QFETCH(int, eyeHalfSpacing);
    QFETCH(QPoint, eye6);
    QFETCH(int, midLineX);

    // An empty array writes no file at all, which is how the missing photo differs from the
    // unreadable one.
    if (!photo.isEmpty())
        writeFrontalPhoto(photo);
    m_case->setFrontalFaceData(storedFace(eyeHalfSpacing));
    GMFeatureDetectorController controller;
    controller.setActiveCaseFile(m_case.get());
    const DataSignals emitted(controller);

    // Has to be registered before the call that logs the message, and it also demands it: the test
    // fails if the message never comes.
    QTest::ignoreMessage(QtDebugMsg, "Not drawing face landmark strokes (failed full-face check)");
    // A failed check is not a refusal. The call still returns true, and the new face is held and
    // can be measured; only the two data signals are held back.
    QVERIFY(controller.processActiveCase(false));
    QCOMPARE(emitted.names(), QStringList());
    QCOMPARE(controller.faceData().feature(FaceFeature::RightEye).center(), QPointF(eye6));
    QCOMPARE(controller.calculateMidLineX(), midLineX);
    QCOMPARE(controller.calculateAngle(), 0.0f);
    QVERIFY(controller.hasValidFaceData());
}

void TestGMFeatureDetectorController::measuresWithoutTheirFeatures()
{
    GMFeatureDetectorController controller;
    QVERIFY(!controller.hasValidFaceData());
    controller.setFaceData(noseOnlyFace());
    QCOMPARE(controller.calculateAngle(), 0.0f);
    QCOMPARE(controller.calculateMidLineX(), 0);
    // Both eyes on one spot give no tilt, not half a turn.
    controller.setFaceData(storedFace(0));
    QCOMPARE(controller.calculateAngle(), 0.0f);
    // Nor do outlines over each other whose centres lie a point apart, one above the other.
    FaceData overlapping;
    // The boxes are centred on (0, 0) and (0, -1). The bare line between those centres would stand
    // at a quarter turn, but the outlines overlap almost entirely, so the expected angle is 0.
    overlapping.setFeatures({
        {FaceFeature::LeftEye, featureOf(FaceFeature::LeftEye, {{-40, -20}, {40, 20}})},
        {FaceFeature::RightEye, featureOf(FaceFeature::RightEye, {{-40, -22}, {40, 20}})},
    });
    controller.setFaceData(overlapping);
    QCOMPARE(controller.calculateAngle(), 0.0f);
}

// The mobile model's path is set even when no such file exists. The full model is chosen only for
// a file of exactly that name: neither capitals nor a folder of the same name will do.
void TestGMFeatureDetectorController::modelPath_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("no extension folder") << QStringList() << QStringList() << mobileModelName;
    QTest::newRow("neither model") << QStringList{QStringLiteral("other.dat")} << QStringList() << mobileModelName;
    QTest::newRow("both models") << QStringList{mobileModelName, fullModelName} << QStringList() << fullModelName;
    QTest::newRow("full model only") << QStringList{fullModelName} << QStringList() << fullModelName;
    QTest::newRow("full model's name in capitals")
        << QStringList{fullModelName.toUpper()} << QStringList() << mobileModelName;
    QTest::newRow("folder of the full model's name") << QStringList() << QStringList{fullModelName} << mobileModelName;
}

void TestGMFeatureDetectorController::modelPath()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, expectedName);

    const QDir extensionFolder(extensionDataPath());
    for (const QString &folder : std::as_const(folders))
        QVERIFY(extensionFolder.mkpath(folder));
    for (const QString &file : std::as_const(files)) {
        // Creates the extension folder itself. Doing so inside the loop leaves the folder absent
        // in the row that has neither files nor folders.
        QVERIFY(extensionFolder.mkpath(QStringLiteral(".")));
        QVERIFY(writeBytes(extensionFolder.filePath(file), QByteArray("model")));
    }

    // Nothing called below makes the controller look for a model, so the files have to be in place
    // before it is built.
    const GMFeatureDetectorController controller;
    const auto *detector = controller.findChild<FeatureDetectorImpl *>();
    QVERIFY(detector);
    QCOMPARE(detector->landmarkFile(), extensionFolder.absoluteFilePath(expectedName));
}

// The second row keeps the path the controller set up. The test writes no model, so no file lies
// behind that path.
void TestGMFeatureDetectorController::localProcessingEndsInAnError_data()
{
    QTest::addColumn<bool>("withModelPath");
    QTest::addColumn<QString>("error");

    QTest::newRow("no model path") << false << QStringLiteral("Path to landmark file is empty.");
    QTest::newRow("model path") << true << QStringLiteral("Dlib Internal Error");
}

void TestGMFeatureDetectorController::localProcessingEndsInAnError()
{
    QFETCH(bool, withModelPath);
    QFETCH(QString, error);

    writeFrontalPhoto(frontalPhoto(0));
    GMFeatureDetectorController controller;
    auto *detector = controller.findChild<FeatureDetectorImpl *>();
    QVERIFY(detector);
    if (!withModelPath)
        detector->setLandmarkFile(QString());
    controller.setFaceData(noseOnlyFace());
    // The spies go in before processImage(), because without a model path the error is emitted
    // inside that call.
    QSignalSpy errors(detector, &FeatureDetector::processingError);
    QSignalSpy ready(detector, &FeatureDetector::featuresDataReady);
    QSignalSpy failed(&controller, &GMFeatureDetectorController::featureDetectionFailed);

    QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("Failed to process image: ") + error));
    detector->processImage(m_provider->casePhotoPath(RequiredFrontal));
    // Without a model the error comes at once; with one, only once the worker has ended.
    QCOMPARE(failed.count(), withModelPath ? 0 : 1);
    // Runs the event loop until the error arrives or the wait times out. The exact counts below
    // then show that it came once and that no ready signal came with it.
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().value(0).toString(), error);
    QCOMPARE(ready.count(), 0);
    QVERIFY(!detector->isProcessing());
    // The worker's empty result replaces the face held before.
    QCOMPARE(controller.hasValidFaceData(), !withModelPath);
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMFeatureDetectorController, QGuiApplication)

#include "tst_gmfeaturedetectorcontroller.moc"
