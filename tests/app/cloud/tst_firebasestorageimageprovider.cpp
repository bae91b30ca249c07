/*
 * Tests the image provider against a local cloud backend kept in a temporary folder. Each test
 * stores objects below the sample folder, requests an id and compares the size and error text of
 * the answer. Removing objects or holding downloads shows which answers come from the cache.
 * Backend, app and provider are shared between tests and cached images outlast a test, so the
 * order of the slots matters. Teardown goes from provider to app to backend.
 */
#include "cloud/FirebaseStorageImageProvider.h"

#include "firebase/app.h"
#include "localcloud/Backend.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"

#include <QBuffer>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Ids handed to the provider are relative to this folder, so it appears in the stored paths but
// not in the requests.
const QString sampleFolder = QStringLiteral("gmr_sample_cases/");

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A failed request leaves size at the invalid QSize(), a successful one leaves error empty.
struct Answer
{
    QSize size;
    QString error;
};

} // namespace

class TestFirebaseStorageImageProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void imagesLoadAtStoredSize();
    void cacheHitsDownloadNothing();
    void leastRecentlyUsedIsDropped();
    void failuresReportTheirText_data();
    void failuresReportTheirText();
    // Must run before withoutCloudAppNothingLoads, which expects late.png in the cache. Qt Test
    // runs the slots in the order of their declaration.
    void responseDeletedFirstStillFillsTheCache();
    void withoutCloudAppNothingLoads();

private:
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }
    void seed(const QString &path, const QByteArray &data) const;
    void unseed(const QString &path) const;
    static Answer request(const QString &id);

    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
};

void TestFirebaseStorageImageProvider::initTestCase()
{
    QVERIFY(m_root.isValid());
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
}

// Gates open before the wait, because a download still held at one would keep its layer thread
// busy until the wait times out.
void TestFirebaseStorageImageProvider::cleanup()
{
    backend()->gates().releaseAll();
    backend()->files().setOversizedReadsFillBuffer(false);
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
}

void TestFirebaseStorageImageProvider::cleanupTestCase()
{
    delete FirebaseStorageImageProvider::instance();
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

// QVERIFY returns only from this helper: a failed write is recorded, but the calling test goes on.
void TestFirebaseStorageImageProvider::seed(const QString &path, const QByteArray &data) const
{
    QVERIFY(backend()->files().write(sampleFolder + path, data, QStringLiteral("image/png")));
}

void TestFirebaseStorageImageProvider::unseed(const QString &path) const
{
    backend()->files().remove(sampleFolder + path);
}

// Waits in the event loop for finished, then reads texture and error. The requested size of 1x1
// differs from every stored image, so a provider that scaled to it would show up in the size
// checks.
Answer TestFirebaseStorageImageProvider::request(const QString &id)
{
    const std::unique_ptr<QQuickImageResponse> response(
        FirebaseStorageImageProvider::instance()->requestImageResponse(id, QSize(1, 1)));
    // finished may come from a cloud layer thread: count it on this one.
    int finished = 0;
    // Declared after the counter and so destroyed before it: a queued call can't reach the counter
    // once it is gone.
    QObject receiver;
    QObject::connect(response.get(), &QQuickImageResponse::finished, &receiver, [&finished] { ++finished; },
                     Qt::QueuedConnection);
    // The macro holds a bare return, which a function returning Answer can't contain, hence the
    // lambda. After a timeout the failure is recorded and the code below still runs.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 10000); }();
    const std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    return {texture ? texture->image().size() : QSize(), response->errorString()};
}

void TestFirebaseStorageImageProvider::imagesLoadAtStoredSize()
{
    // Width and height differ so that swapping them would be noticed. The stored name has a real
    // space, the id has %20, so the provider must decode the id.
    seed(QStringLiteral("previews/first case.png"), pngOf(7, 5));
    const Answer answer = request(QStringLiteral("previews/first%20case.png"));
    QCOMPARE(answer.error, QString());
    QCOMPARE(answer.size, QSize(7, 5));
    unseed(QStringLiteral("previews/first case.png"));
}

void TestFirebaseStorageImageProvider::cacheHitsDownloadNothing()
{
    seed(QStringLiteral("cached.png"), pngOf(3, 3));
    QCOMPARE(request(QStringLiteral("cached.png")).error, QString());

    // With the object gone and downloads held, only the cache can answer in time.
    unseed(QStringLiteral("cached.png"));
    backend()->gates().hold(QStringLiteral("storage"), QStringLiteral("getBytes"));
    const Answer again = request(QStringLiteral("cached.png"));
    QCOMPARE(again.error, QString());
    QCOMPARE(again.size, QSize(3, 3));
    QCOMPARE(backend()->gates().inFlight(QStringLiteral("storage"), QStringLiteral("getBytes")), 0);
}

// The cache holds 32 images. Loading 0 to 31 fills it, asking for 0 again makes 1 the oldest, and
// loading 32 then pushes 1 out.
void TestFirebaseStorageImageProvider::leastRecentlyUsedIsDropped()
{
    const QByteArray png = pngOf(2, 2);
    const auto name = [](int i) { return QStringLiteral("lru/%1.png").arg(i); };
    for (int i = 0; i <= 32; ++i)
        seed(name(i), png);
    for (int i = 0; i < 32; ++i)
        QCOMPARE(request(name(i)).error, QString());
    QCOMPARE(request(name(0)).error, QString());
    QCOMPARE(request(name(32)).error, QString());
    // With the objects gone, a request succeeds only if its image is still cached.
    for (int i = 0; i <= 32; ++i)
        unseed(name(i));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to download \"lru/1.png\"")));
    QCOMPARE(request(name(1)).error, QStringLiteral("No object exists at the requested path."));
    for (const int kept : {0, 2, 31, 32})
        QCOMPARE(request(name(kept)).error, QString());
}

void TestFirebaseStorageImageProvider::failuresReportTheirText_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("fillBuffer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("warning");

    // Marks rows that store nothing, which keeps them apart from the row that stores an empty
    // object.
    const QByteArray noObject("<none>");
    const QString larger = QStringLiteral("%1 is larger than the 4194304 byte download buffer");
    QTest::newRow("empty path") << "" << noObject << false << "no storage object for \"\"" << "";
    QTest::newRow("missing object") << "missing.png" << noObject << false
                                    << "No object exists at the requested path."
                                    << "Failed to download \"missing.png\" from storage: \"No object exists";
    QTest::newRow("empty object") << "empty.png" << QByteArray() << false << "empty response for empty.png" << "";
    QTest::newRow("damaged image") << "bad%20one.png" << QByteArray("not an image at all") << false
                                   << "could not decode bad one.png"
                                   << "Storage image unusable: \"could not decode bad one.png\"";
    // 0x400000 is 4194304, the buffer size itself. A full buffer can't be told from a cut object,
    // so this length already counts as too large.
    QTest::newRow("exactly the buffer") << "full.png" << QByteArray(0x400000, 'x') << false << larger.arg("full.png")
                                        << "Storage image unusable: \"full.png is larger";
    // A placeholder-like name must stay as it is in the text.
    QTest::newRow("exactly the buffer, percent in the name")
        << "100%252.png" << QByteArray(0x400000, 'x') << false << larger.arg("100%2.png")
        << "Storage image unusable: \"100%2.png is larger";
    QTest::newRow("cut to the buffer") << "big.png" << QByteArray(0x400000 + 100, 'x') << true << larger.arg("big.png")
                                       << "Storage image unusable: \"big.png is larger";
    // The start of the object, all that the buffer holds, is a whole image.
    QTest::newRow("cut to the buffer, its start an image")
        << "start.png" << pngOf(7, 5) + QByteArray(0x400000, '\0') << true << larger.arg("start.png")
        << "Storage image unusable: \"start.png is larger";
    // 4194303 bytes leave one byte of the buffer unused, so the object counts as complete and
    // fails only at decoding.
    QTest::newRow("damaged, one byte short") << "short.png" << QByteArray(0x400000 - 1, 'x') << false
                                             << "could not decode short.png" << "Storage image unusable:";
}

void TestFirebaseStorageImageProvider::failuresReportTheirText()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, stored);
    QFETCH(bool, fillBuffer);
    QFETCH(QString, error);
    QFETCH(QString, warning);

    const QString path = QUrl::fromPercentEncoding(id.toUtf8());
    if (stored != "<none>")
        seed(path, stored);
    backend()->files().setOversizedReadsFillBuffer(fillBuffer);
    // An expected warning has to appear, or the test fails. It is matched from its start only, so
    // rows may give just the beginning of the text.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(warning)));
    // Any warning not announced above fails the row, which also proves that rows with an empty
    // warning stay silent.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    const Answer answer = request(id);
    QCOMPARE(answer.error, error);
    QCOMPARE(answer.size, QSize());
    if (stored != "<none>")
        unseed(path);
}

// Deletes the response while its download is held at the gate. The download must still finish and
// store its image, as the last request can only be answered from the cache.
void TestFirebaseStorageImageProvider::responseDeletedFirstStillFillsTheCache()
{
    seed(QStringLiteral("late.png"), pngOf(4, 6));
    backend()->gates().hold(QStringLiteral("storage"), QStringLiteral("getBytes"));
    auto *response = FirebaseStorageImageProvider::instance()->requestImageResponse(QStringLiteral("late.png"), {});
    // Deleting any earlier might hit a download that had not yet reached the backend.
    QTRY_COMPARE(backend()->gates().inFlight(QStringLiteral("storage"), QStringLiteral("getBytes")), 1);
    delete response;

    backend()->gates().release(QStringLiteral("storage"), QStringLiteral("getBytes"));
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    unseed(QStringLiteral("late.png"));
    const Answer cached = request(QStringLiteral("late.png"));
    QCOMPARE(cached.error, QString());
    QCOMPARE(cached.size, QSize(4, 6));
}

// Without an app, a new provider reports one critical message and can only serve what is cached.
// The error names the id as requested, with %20 still in it.
void TestFirebaseStorageImageProvider::withoutCloudAppNothingLoads()
{
    delete FirebaseStorageImageProvider::instance();
    m_app.reset();
    QTest::ignoreMessage(QtCriticalMsg, "No Firebase app; cloud_storage images will not load");
    seed(QStringLiteral("unreachable.png"), pngOf(2, 2));

    QCOMPARE(request(QStringLiteral("unreachable%20one.png")).error,
             QStringLiteral("no storage object for \"unreachable%20one.png\""));
    // Cached by the previous test. That it still loads shows that the cache outlives the deleted
    // provider.
    QCOMPARE(request(QStringLiteral("late.png")).error, QString());

    // The provider made without an app must go too, so that the next instance can start with the
    // new one.
    delete FirebaseStorageImageProvider::instance();
    m_app.reset(firebase::App::Create());
    unseed(QStringLiteral("unreachable.png"));
}

QTEST_MAIN(TestFirebaseStorageImageProvider)
#include "tst_firebasestorageimageprovider.moc"
