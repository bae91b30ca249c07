/*
 * Runs the landmark detector against a local cloud backend whose function is replaced by one with
 * a prepared reply. A request travels from the detector as a JPEG in base64 to that function, and
 * the reply comes back as a signal once the event loop runs. A recorder gathers the signals into
 * an outcome, while a shared record keeps what the function received, so both ends of a call can
 * be checked. The backend must be open before the app is created, and each test gets a fresh
 * backend and a signed-in user before it registers its reply.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "FaceTestSupport.h"
#include "documents/FaceData.h"
#include "documents/FirebaseFeatureDetector.h"

#include "firebase/app.h"
#include "localcloud/Backend.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/ServiceTasks.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using cloudtest::signInAs;

using facetest::featuresText;
using facetest::parseObject;

namespace {

// Registering under this name replaces the function the backend provides itself. The detector must
// call exactly this name, or the prepared reply is never used.
const QString functionName = QStringLiteral("gmr-detectFaceLandmarks");

// A photo with some structure, so that its JPEG form depends on the scaling.
QImage photoOfSize(const QSize &size)
{
    QImage photo(size, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, Qt::darkRed);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(photo.rect(), gradient);
    painter.setBrush(Qt::blue);
    painter.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.2, size.width() * 0.4, size.height() * 0.5));
    return photo;
}

// The format and the quality of 80 have to match what the detector uses, because one test compares
// the encoded bytes and not just the picture.
QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

// How one request ended, as the detector's signals told it.
struct Outcome
{
    // The three counters show signals that come twice or not at all, which a single flag would
    // hide.
    int started = 0;
    int finished = 0;
    int failed = 0;
    int tag = 0;
    // The flag as the signal's own argument. It is kept apart from the flag inside the delivered
    // record so that a disagreement between the two shows.
    bool signalHasFace = false;
    bool hasFace = false;
    QRectF rect;
    QString features;
    QString message;
    // Read inside the final signal, to show that the detector is already idle when listeners hear
    // of the result. It starts as true so that a check for false cannot pass without a signal.
    bool busyAtSignal = true;
};

// Records the signals of a detector.
class OutcomeRecorder
{
public:
    // The connections belong to m_context, so they end with the recorder. The lambdas also refer
    // to the detector, so the recorder is declared after it and goes first.
    explicit OutcomeRecorder(FirebaseFeatureDetector &detector)
    {
        QObject::connect(&detector, &FirebaseFeatureDetector::detectionStarted, &m_context, [this] { ++m_outcome.started; });
        QObject::connect(&detector, &FirebaseFeatureDetector::detectionFinished, &m_context,
                         [this, &detector](int tag, bool hasFace, const FaceData &result) {
            ++m_outcome.finished;
            m_outcome.tag = tag;
            m_outcome.signalHasFace = hasFace;
            m_outcome.hasFace = result.hasFace();
            m_outcome.rect = result.faceRect();
            m_outcome.features = featuresText(result);
            m_outcome.busyAtSignal = detector.busy();
        });
        QObject::connect(&detector, &FirebaseFeatureDetector::detectionFailed, &m_context,
                         [this, &detector](int tag, const QString &message) {
            ++m_outcome.failed;
            m_outcome.tag = tag;
            m_outcome.message = message;
            m_outcome.busyAtSignal = detector.busy();
        });
    }

    const Outcome &outcome() const { return m_outcome; }
    // True after any ending, including the refusal of a second request. A test that expects a
    // refusal has to wait for the finished counter instead.
    bool ended() const { return m_outcome.finished + m_outcome.failed > 0; }

private:
    QObject m_context;
    Outcome m_outcome;
};

// The data of the calls the replaced function received.
struct ReceivedCalls
{
    // Held by the replaced function while it appends. The tests read the list without it, and do
    // so only after the request has ended or the threads are idle.
    QMutex mutex;
    QList<QJsonValue> data;
};

} // namespace

class TestFirebaseFeatureDetector : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase and cleanupTestCase run once around all tests, while init and cleanup run
    // around every test and every data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void backendsOwnFunctionFails();
    void photoIsSentScaledAndAnswersScaledBack_data();
    void photoIsSentScaledAndAnswersScaledBack();
    void responses_data();
    void responses();
    void failures_data();
    void failures();
    void withoutCloudAppNobodyIsAuthorized();
    void secondRequestWhileOneRunsFailsAtOnce();
    void requestWhileTheBackendClosesFailsAndFreesTheDetector();
    void landmarkLogLinesCarryNoCoordinates();
    void answerAfterTheDetectorIsGoneIsDropped();

private:
    // Replaces the function with one that records its data and answers with reply.
    void serve(const localcloud::CallableReply &reply);
    // Runs one request to its end and returns what the signals told.
    Outcome detect(const QImage &photo, int tag);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<firebase::App> m_app;
    // Shared with the registered function, which holds its own reference. A call that is still
    // running keeps its record alive even after init has installed a new one for the next test.
    std::shared_ptr<ReceivedCalls> m_calls;
};

void TestFirebaseFeatureDetector::initTestCase()
{
    // The backend is open before the app exists, so no default backend is ever opened.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    localcloud::Backend::open(m_folder->path());
    m_app.reset(firebase::App::Create());
}

void TestFirebaseFeatureDetector::init()
{
    // A fresh backend per test brings the built-in functions back.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    localcloud::Backend::open(m_folder->path());
    m_calls = std::make_shared<ReceivedCalls>();
    // Signing in again for each row undoes the sign-out that one of the failure rows performs.
    signInAs(QStringLiteral("dentist"));
}

void TestFirebaseFeatureDetector::cleanup()
{
    // Work left over from this test must end before init replaces the folder and the backend it
    // runs on.
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
}

void TestFirebaseFeatureDetector::cleanupTestCase()
{
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    // Takes things down in the reverse order of initTestCase: first the app, then the backend it
    // was created on.
    m_app.reset();
    localcloud::Backend::close();
}

// Must be called after init, because it registers with the current backend and captures the
// current record. The reply holds an error code, an error message and the result, with code 0
// standing for success.
void TestFirebaseFeatureDetector::serve(const localcloud::CallableReply &reply)
{
    localcloud::Backend::current()->functions().registerFunction(
        functionName, [reply, calls = m_calls](const localcloud::CallableCall &call) {
            QMutexLocker lock(&calls->mutex);
            calls->data.append(call.data);
            return reply;
        });
}

// Uses a new detector for each request, so nothing carries over from an earlier one, and returns a
// copy of the outcome because the recorder ends with this method.
Outcome TestFirebaseFeatureDetector::detect(const QImage &photo, int tag)
{
    FirebaseFeatureDetector detector;
    OutcomeRecorder recorder(detector);
    detector.requestFaceLandmarks(photo, tag);
    // The check macros contain a plain return, which does not compile in a function that returns a
    // value, so they sit inside lambdas. A failed check marks the test as failed but leaves only
    // the lambda, and the method goes on to return whatever was recorded.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 10000); }();
    // Every outcome leaves the detector idle.
    [&] {
        QVERIFY(!detector.busy());
        // A tag of -1 means that no request is running. 0 is a usable tag, so it cannot serve for
        // this.
        QCOMPARE(detector.currentPhotoTag(), -1);
    }();
    return recorder.outcome();
}

// No reply is registered here, so the call reaches the function that the fresh backend brings
// along, and its error text has to arrive through the failure signal.
void TestFirebaseFeatureDetector::backendsOwnFunctionFails()
{
    const Outcome outcome = detect(photoOfSize(QSize(64, 48)), 0);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.tag, 0);
    QVERIFY2(outcome.message.contains(QStringLiteral("no landmark model")), qPrintable(outcome.message));
}

void TestFirebaseFeatureDetector::photoIsSentScaledAndAnswersScaledBack_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QSize>("sentSize");
    QTest::addColumn<QString>("features");
    QTest::addColumn<QRectF>("rect");

    // The longer side is reduced to 1200, so answers are multiplied by 4000 / 1200 = 3.33. The eye
    // at 600,450 comes back as 2000,1500, and the box corner at 100,200 as 333,666 because box
    // values are truncated.
    QTest::newRow("landscape scaled to 1200 wide") << QSize(4000, 3000) << QSize(1200, 900) << "5:2000,1500"
                                                   << QRectF(333, 666, 1666, 1000);
    // Here the height decides: 3000 / 1200 = 2.5 turns the eye at 600,450 into 1500,1125 and the
    // box corner at 100,200 into 250,500.
    QTest::newRow("portrait scaled to 1200 high") << QSize(1500, 3000) << QSize(600, 1200) << "5:1500,1125"
                                                  << QRectF(250, 500, 1250, 750);
    QTest::newRow("1200 is sent as it is") << QSize(1200, 800) << QSize(1200, 800) << "5:600,450"
                                           << QRectF(100, 200, 500, 300);
}

void TestFirebaseFeatureDetector::photoIsSentScaledAndAnswersScaledBack()
{
    QFETCH(QSize, photoSize);
    QFETCH(QSize, sentSize);
    QFETCH(QString, features);
    QFETCH(QRectF, rect);

    serve({0, {}, parseObject(R"({"success": true, "hasFace": true,
                            "boundingBox": {"left": 100, "top": 200, "right": 600, "bottom": 500},
                            "landmarks": {"left_eye": [[600, 450]]}})")});
    const QImage photo = photoOfSize(photoSize);
    const Outcome outcome = detect(photo, 2);
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.tag, 2);
    QCOMPARE(outcome.features, features);
    QCOMPARE(outcome.rect, rect);

    QCOMPARE(m_calls->data.size(), 1);
    const QJsonObject request = m_calls->data.first().toObject();
    // The image is the only field sent; any additional key would fail this comparison.
    QCOMPARE(request.keys(), QStringList{QStringLiteral("imageData")});
    const QByteArray text = request.value("imageData").toString().toLatin1();
    // The base64 text must be one unbroken line. The strict decoding below also rejects any
    // character outside the alphabet instead of skipping it.
    QVERIFY(!text.contains('\n'));
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(decoded);
    QCOMPARE(QImage::fromData(*decoded, "JPG").size(), sentSize);
    const QImage expectedSent = photoSize == sentSize
        ? photo
        : photo.scaled(1200, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Equal bytes prove more than equal size: the scaling method, the JPEG quality and the absence
    // of a rescale at exactly 1200 all have to agree.
    QVERIFY(*decoded == jpegOf(expectedSent));
}

void TestFirebaseFeatureDetector::responses_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("hasFace");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("features");

    // The photo is sent at half its size: every answer comes back doubled.
    const QRectF whole(0, 0, 2400, 1600);
    // Text counts as a number through the cloud value's own conversion: "a" reads as 0.
    QTest::newRow("pair list skips malformed pairs")
        << QByteArray(R"({"success": true, "hasFace": true,
                         "boundingBox": {"left": 10, "top": 20, "right": 110, "bottom": 220},
                         "landmarks": {"left_eye": [[10, 20], [30], "x", [5, 6], ["a", 1]]}})")
        << true << QRectF(20, 40, 200, 400) << "5:20,40 10,12 0,2";
    // A list of plain numbers is read two at a time. The fifth value has no partner and is
    // dropped.
    QTest::newRow("flat list drops a trailing value")
        << QByteArray(R"({"success": true, "hasFace": true, "landmarks": {"left_eye": [10, 20, 30, 40, 50]}})")
        << true << whole << "5:20,40 60,80";
    // Pairs are formed by position before they are checked, so the null removes 4 along with it
    // and 5,6 stays a pair. Skipping just the null would have paired 4 with 5.
    QTest::newRow("flat list skips a pair with a null")
        << QByteArray(R"({"success": true, "landmarks": {"nose_base": [1, 2, null, 4, 5, 6]}})")
        << true << whole << "4:2,4 10,12";
    // Rounding comes after scaling: -1.25 doubles to -2.5 and gives -3, whereas rounding first
    // would give -1 and then -2.
    QTest::newRow("points round halves away from zero")
        << QByteArray(R"({"success": true, "landmarks": {"mouth_inner": [[0.75, -1.25], [0.2, 0.2]]}})")
        << true << whole << "8:2,-3 0,0";
    QTest::newRow("numeric string edge")
        << QByteArray(R"({"success": true, "hasFace": true,
                         "boundingBox": {"left": "12", "top": 0, "right": 112, "bottom": 100}})")
        << true << QRectF(24, 0, 200, 200) << "";
    // Scaling also precedes truncation here: 10.7 doubles to 21.4 and gives 21, while truncating
    // first would give 20. The top edge goes from 0.6 to 0.
    QTest::newRow("box edges truncate")
        << QByteArray(R"({"success": true, "hasFace": true,
                         "boundingBox": {"left": 10.7, "top": 0.3, "right": 20.7, "bottom": 10.3}})")
        << true << QRectF(21, 0, 20, 20) << "";
    // One missing edge discards the whole box; the remaining three are not combined with edges of
    // the photo.
    QTest::newRow("missing edge uses the whole photo")
        << QByteArray(R"({"success": true, "hasFace": true, "boundingBox": {"top": 0, "right": 112, "bottom": 100}})")
        << true << whole << "";
    QTest::newRow("zero-width box uses the whole photo")
        << QByteArray(R"({"success": true, "hasFace": true,
                         "boundingBox": {"left": 50, "top": 0, "right": 50, "bottom": 100}})")
        << true << whole << "";
    QTest::newRow("box that is no map")
        << QByteArray(R"({"success": true, "hasFace": true, "boundingBox": [1, 2, 3, 4]})") << true << whole << "";
    // "chin" has no feature type, and the empty jawline adds no entry, so type 6 for the right eye
    // is all that remains.
    QTest::newRow("unknown and empty groups are skipped")
        << QByteArray(R"({"success": true, "hasFace": true,
                         "landmarks": {"chin": [[1, 1]], "jawline": [], "right_eye": [[1, 1]]}})")
        << true << whole << "6:2,2";
    // Landmarks outweigh the reply's own flag, so a record that holds features never arrives here
    // marked as having no face.
    QTest::newRow("features mean a face whatever hasFace says")
        << QByteArray(R"({"success": true, "hasFace": false, "landmarks": {"jawline": [[1, 2], [3, 4]]}})")
        << true << whole << "0:2,4 6,8";
    QTest::newRow("no face") << QByteArray(R"({"success": true, "hasFace": false})") << false << whole << "";
    QTest::newRow("face without box or landmarks") << QByteArray(R"({"success": true, "hasFace": true})") << true
                                                   << whole << "";
    QTest::newRow("numbers as flags") << QByteArray(R"({"success": 1, "hasFace": 2})") << true << whole << "";
    // Without success the box and the landmarks are ignored although both are well formed, but the
    // flag is still passed on. The request counts as finished, not failed.
    QTest::newRow("success false keeps only hasFace")
        << QByteArray(R"({"success": false, "hasFace": true,
                         "boundingBox": {"left": 10, "top": 20, "right": 110, "bottom": 220},
                         "landmarks": {"left_eye": [[10, 20]]}})")
        << true << whole << "";
    QTest::newRow("empty map") << QByteArray("{}") << false << whole << "";
}

void TestFirebaseFeatureDetector::responses()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, hasFace);
    QFETCH(QRectF, rect);
    QFETCH(QString, features);

    serve({0, {}, parseObject(response)});
    // At 2400 by 1600 the photo is sent as 1200 by 800, which gives the factor 2 used in the whole
    // table.
    const Outcome outcome = detect(photoOfSize(QSize(2400, 1600)), 104);
    QCOMPARE(outcome.started, 1);
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outcome.tag, 104);
    // Listeners may start the next request from inside the signal, since the detector has already
    // been released by then.
    QVERIFY(!outcome.busyAtSignal);
    QCOMPARE(outcome.signalHasFace, hasFace);
    QCOMPARE(outcome.hasFace, hasFace);
    QCOMPARE(outcome.rect, rect);
    QCOMPARE(outcome.features, features);
}

void TestFirebaseFeatureDetector::failures_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("nullPhoto");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QJsonValue>("result");
    QTest::addColumn<QString>("message");
    // Number of calls that reach the function. 0 means the detector gave up before calling, 1
    // means that the reply itself caused the failure.
    QTest::addColumn<int>("calls");

    const QJsonValue map = QJsonObject{{"success", true}};
    QTest::newRow("signed out") << false << false << 0 << "" << map << "User is not authorized." << 0;
    QTest::newRow("call error passes its message")
        << true << false << 8 << "Quota exceeded for today." << map << "Quota exceeded for today." << 1;
    // The call itself succeeds here and in the next two rows, yet a result that is not a map is
    // reported as a failure.
    QTest::newRow("list result") << true << false << 0 << "" << QJsonValue(QJsonArray{1, 2}) << "No result returned."
                                 << 1;
    QTest::newRow("null result") << true << false << 0 << "" << QJsonValue() << "No result returned." << 1;
    QTest::newRow("text result") << true << false << 0 << "" << QJsonValue("ok") << "No result returned." << 1;
    // A null image cannot be written as JPEG, so the request ends before anything is sent.
    QTest::newRow("photo that cannot be encoded") << true << true << 0 << "" << map << "Error encoding image." << 0;
}

void TestFirebaseFeatureDetector::failures()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, nullPhoto);
    QFETCH(int, code);
    QFETCH(QString, errorMessage);
    QFETCH(QJsonValue, result);
    QFETCH(QString, message);
    QFETCH(int, calls);

    if (!signedIn)
        signInAs({});
    serve({code, errorMessage, result});
    // The expected warning has to be announced before the request, because encoding fails while
    // that runs.
    if (nullPhoto)
        QTest::ignoreMessage(QtWarningMsg, "Error saving image to buffer.");

    const Outcome outcome = detect(nullPhoto ? QImage() : photoOfSize(QSize(80, 60)), 3);
    // Even a request that fails before any call announces its start first, so listeners see a
    // start for each of these failures.
    QCOMPARE(outcome.started, 1);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.tag, 3);
    QCOMPARE(outcome.message, message);
    QVERIFY(!outcome.busyAtSignal);
    QCOMPARE(m_calls->data.size(), calls);
}

void TestFirebaseFeatureDetector::withoutCloudAppNobodyIsAuthorized()
{
    serve({0, {}, QJsonObject{{"success", true}}});
    // The user signed in by init is still there; removing the app alone must lead to the same
    // message as being signed out.
    m_app.reset();
    QCOMPARE(firebase::App::GetInstance(), nullptr);

    const Outcome outcome = detect(photoOfSize(QSize(80, 60)), 1);
    // The app is created again before the outcome is checked, because a failed check leaves the
    // method at once and the later tests need the app.
    m_app.reset(firebase::App::Create());
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.tag, 1);
    QCOMPARE(outcome.message, QStringLiteral("User is not authorized."));
    QCOMPARE(m_calls->data.size(), 0);
}

void TestFirebaseFeatureDetector::secondRequestWhileOneRunsFailsAtOnce()
{
    serve({0, {}, parseObject(R"({"success": true, "landmarks": {"right_eye": [[4, 5]]}})")});
    FirebaseFeatureDetector detector;
    OutcomeRecorder recorder(detector);
    QSignalSpy failed(&detector, &FirebaseFeatureDetector::detectionFailed);
    QSignalSpy finished(&detector, &FirebaseFeatureDetector::detectionFinished);
    QVERIFY(finished.isValid());

    detector.requestFaceLandmarks(photoOfSize(QSize(80, 60)), 0);
    QVERIFY(detector.busy());
    QCOMPARE(detector.currentPhotoTag(), 0);

    // The first answer cannot arrive before the event loop runs again.
    detector.requestFaceLandmarks(photoOfSize(QSize(80, 60)), 101);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toInt(), 101);
    QCOMPARE(failed.first().at(1).toString(),
             QStringLiteral("Request already in progress. Please wait until the current request is finished."));
    QVERIFY(detector.busy());
    QCOMPARE(detector.currentPhotoTag(), 0);

    // Waits for the finished counter, because the refusal has already made ended() true. The
    // recorder's tag was 101 until this signal sets it to 0.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.outcome().finished, 1, 10000);
    QCOMPARE(recorder.outcome().tag, 0);
    QCOMPARE(recorder.outcome().features, QStringLiteral("6:4,5"));
    // The refused request never announced a start, so the count stays at that of the first.
    QCOMPARE(recorder.outcome().started, 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toInt(), 0);
    // The third signal argument must survive being stored in a QVariant by the spy, so this also
    // checks that a face record can be carried that way.
    QCOMPARE(facetest::featuresText(finished.first().at(2).value<FaceData>()), QStringLiteral("6:4,5"));
    QVERIFY(!detector.busy());
    QCOMPARE(detector.currentPhotoTag(), -1);
    QCOMPARE(m_calls->data.size(), 1);
}

namespace {

// Kept outside the test class because a Qt message handler is a plain function and cannot carry an
// object with it.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages.append(message);
}

} // namespace

void TestFirebaseFeatureDetector::requestWhileTheBackendClosesFailsAndFreesTheDetector()
{
    serve(localcloud::CallableReply{0, {}, parseObject(R"({"success": true, "hasFace": false})")});
    // Closing has begun: the backend is still the current one, but takes no new work.
    localcloud::Backend::current()->tasks().close();

    FirebaseFeatureDetector detector;
    OutcomeRecorder recorder(detector);
    detector.requestFaceLandmarks(photoOfSize(QSize(80, 60)), 1);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 10000);
    QCOMPARE(recorder.outcome().failed, 1);
    QVERIFY(!detector.busy());

    // The next request is taken, not refused as one too many.
    detector.requestFaceLandmarks(photoOfSize(QSize(80, 60)), 2);
    // The start is announced during the call, so the count is already 2 here. Had the first
    // failure left the detector busy, this request would have been refused and the count would
    // still be 1.
    QCOMPARE(recorder.outcome().started, 2);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.outcome().failed, 2, 10000);
    QCOMPARE(recorder.outcome().tag, 2);
    // Neither request got as far as the registered function, so both failures come from the closed
    // task queue and not from a reply.
    QVERIFY(m_calls->data.isEmpty());
}

void TestFirebaseFeatureDetector::landmarkLogLinesCarryNoCoordinates()
{
    serve({0, {}, parseObject(R"({"success": true, "hasFace": true,
                            "landmarks": {"left_eye": [[1234, 5678], [4321, 8765], [1111, 2222]]}})")});
    FirebaseFeatureDetector detector;
    OutcomeRecorder recorder(detector);
    // 600 by 900 lies within the 1200 limit, so the photo goes out unscaled and the coordinates
    // return with the same digits. Scaling would change them and make the search for digits below
    // meaningless.
    detector.requestFaceLandmarks(photoOfSize(QSize(6000, 9000)).scaled(600, 900), 0);

    capturedMessages.clear();
    // Installed after the request has been made: the answer is handled only once the wait below
    // runs the event loop, so its log lines are still captured.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 10000);
    // The earlier handler is put back before any check, as a failed check would leave the method
    // with the capture still in place.
    qInstallMessageHandler(previous);

    QCOMPARE(recorder.outcome().features, QStringLiteral("5:1234,5678 4321,8765 1111,2222"));
    const QStringList landmarkLines = capturedMessages.filter(QStringLiteral("Landmark:"));
    // One line for the whole group, naming it and giving its number of points, 3, instead of a
    // line for each point.
    QCOMPARE(landmarkLines.size(), 1);
    QVERIFY2(landmarkLines.first().contains(QStringLiteral("left_eye")), qPrintable(landmarkLines.first()));
    QVERIFY2(landmarkLines.first().contains(QStringLiteral("points:")), qPrintable(landmarkLines.first()));
    QVERIFY2(landmarkLines.first().contains(QLatin1Char('3')), qPrintable(landmarkLines.first()));
    // Goes through every captured line, not just the landmark line, so coordinates that slip into
    // some other message are found as well.
    for (const QString &line : std::as_const(capturedMessages)) {
        for (const char *coordinate : {"1234", "5678", "4321", "8765", "1111", "2222"})
            QVERIFY2(!line.contains(QLatin1String(coordinate)), qPrintable(line));
    }
}

void TestFirebaseFeatureDetector::answerAfterTheDetectorIsGoneIsDropped()
{
    serve({0, {}, parseObject(R"({"success": true, "landmarks": {"right_eye": [[4, 5]]}})")});
    auto detector = std::make_unique<FirebaseFeatureDetector>();
    bool answered = false;
    connect(detector.get(), &FirebaseFeatureDetector::detectionFinished, this, [&answered] { answered = true; });
    detector->requestFaceLandmarks(photoOfSize(QSize(80, 60)), 0);
    // Destroys the detector while its request is still open. The connection's receiver is the test
    // object, which lives on, so a late signal would still be noticed.
    detector.reset();

    // Waits until the background work is done, then delivers what it posted to this thread.
    // Without both steps the test could pass simply because the answer had not arrived yet.
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Confirms that the call really took place, so the missing signal means a dropped answer and
    // not a request that was never sent.
    QCOMPARE(m_calls->data.size(), 1);
    QVERIFY(!answered);
}

// Creates the application object that the waits above need to process events and deliver the
// answers.
QTEST_MAIN(TestFirebaseFeatureDetector)
#include "tst_firebasefeaturedetector.moc"
