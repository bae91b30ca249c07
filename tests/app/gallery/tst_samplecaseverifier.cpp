/*
 * Checks how signed sample manifests are fetched, verified, cached and looked up, against a local
 * cloud backend and with a test key. A test seeds the store with a manifest and its signature; a
 * refresh downloads the manifest first and the signature second, and only when both pass does the
 * manifest take effect, reach the cache and raise manifestReady. The backend's faults and gates
 * show which downloads were asked for and hold them in flight. Store, cache folder and cloud app
 * are shared by the tests, so init empties the first two and cleanup waits for the backend's
 * threads.
 */
#include "gallery/SampleCaseVerifier.h"

#include "Ed25519TestSigner.h"
#include "../../support/IsolatedEnvironment.h"

#include "firebase/app.h"
#include "localcloud/Backend.h"
#include "localcloud/Fault.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

namespace {

const QString storedManifest = QStringLiteral("gmr_sample_cases/samplesManifest.json");
const QString storedSignature = QStringLiteral("gmr_sample_cases/samplesManifest.json.sig");
// This pair names the backend call on which the tests set faults and gates: the download of an
// object's bytes.
const QString storage = QStringLiteral("storage");
const QString getBytes = QStringLiteral("getBytes");

// A manifest of one sample whose "downloadURL" is its id followed by ".zip".
QByteArray manifestOf(const QString &sampleId)
{
    // For "A" the address is "A.zip", so a lookup of that address tells which manifest is in
    // effect.
    const QJsonObject sample{{QStringLiteral("sampleId"), sampleId},
                             {QStringLiteral("downloadURL"), sampleId + QStringLiteral(".zip")},
                             {QStringLiteral("name"), QStringLiteral("Sample ") + sampleId},
                             {QStringLiteral("preview"), sampleId + QStringLiteral(".jpg")}};
    return QJsonDocument(QJsonArray{sample}).toJson(QJsonDocument::Compact);
}

// The manifest of sampleId, padded with white space to exactly size bytes.
QByteArray manifestOfSize(const QString &sampleId, qsizetype size)
{
    // JSON allows white space after the value, so the padded text still parses to the same sample.
    // The signature has to be made after padding, since it covers these bytes too. The size must
    // not be below the unpadded length.
    QByteArray manifest = manifestOf(sampleId);
    manifest.append(QByteArray(size - manifest.size(), ' '));
    return manifest;
}

QByteArray flipped(QByteArray bytes, int index)
{
    // Flips the lowest bit of one byte, so the length stays the same and only the content differs.
    // The array is passed by value, which leaves the caller's bytes as they were.
    bytes[index] = char(bytes.at(index) ^ 0x01);
    return bytes;
}

QString cachedPath(const QString &name)
{
    return QDir(SampleCaseVerifier::cacheFolder()).filePath(name);
}

// The file's content, or a null array when there is no such file.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes bytes to path, or removes the file when bytes is null.
bool putFile(const QString &path, const QByteArray &bytes)
{
    // Null and empty differ here: a null array removes the file, and a file already absent counts
    // as success, while QByteArray("") goes on to write a file of no bytes.
    if (bytes.isNull())
        return !QFile::exists(path) || QFile::remove(path);
    QFile file(path);
    // The folder is made first because init removes the cache folder before each test.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

} // namespace

class TestSampleCaseVerifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void verifySignature_data();
    void verifySignature();
    void refreshPutsManifestInEffectAndCachesIt_data();
    void refreshPutsManifestInEffectAndCachesIt();
    void failedRefreshChangesNothing_data();
    void failedRefreshChangesNothing();
    void withoutCloudAppRefreshFailsQuietly();
    void shippedKeyTrustsNoTestSignature();
    void unwritableCacheStillPutsManifestInEffect();
    void loadCachedManifest_data();
    void loadCachedManifest();
    void sampleIdForDownloadUrl_data();
    void sampleIdForDownloadUrl();
    void deletedDuringRefreshEndsCancelled_data();
    void deletedDuringRefreshEndsCancelled();

private:
    static localcloud::Backend *backend() { return localcloud::Backend::current(); }
    static void seed(const QByteArray &manifest, const QByteArray &signature);
    static QFuture<bool> finished(QFuture<bool> future);
    // A verifier of the test key with manifest A in effect and in the cache.
    static std::unique_ptr<SampleCaseVerifier> verifierWithSampleA();

    // Holds the backend's files for the whole run, so the store outlives the single test and has
    // to be emptied by init.
    QTemporaryDir m_root;
    // Created once the backend is open and reset before it closes. One test drops it for a while
    // and puts it back.
    std::unique_ptr<firebase::App> m_app;
};

void TestSampleCaseVerifier::initTestCase()
{
    QVERIFY(m_root.isValid());
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
    // Ed25519 signatures are deterministic, so the signer can be held against a fixed value. A
    // broken signer stops the run here instead of making the tests that expect a refusal pass for
    // the wrong reason.
    QCOMPARE(Ed25519TestSigner::sign(QByteArray()).toHex(),
             QByteArray("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                        "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
}

void TestSampleCaseVerifier::init()
{
    // The path is cleared twice because it may be a folder or, after the test that blocks the
    // cache, a plain file, which removeRecursively does not handle.
    QDir(SampleCaseVerifier::cacheFolder()).removeRecursively();
    QFile::remove(SampleCaseVerifier::cacheFolder());
    // Null arrays take both objects out of the store.
    seed({}, {});
    backend()->faults().clear();
}

void TestSampleCaseVerifier::cleanup()
{
    backend()->files().setOversizedReadsFillBuffer(false);
    // Gates open before the wait: a download still held by a test that failed midway would keep
    // its thread busy until the time ran out.
    backend()->gates().releaseAll();
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
}

void TestSampleCaseVerifier::cleanupTestCase()
{
    // The order matters: threads come to rest first, then the app goes, and the backend it was
    // created on closes last.
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

// Puts the two objects in the store, or removes the one whose array is null. An empty array that
// is not null is stored as an object of no bytes.
void TestSampleCaseVerifier::seed(const QByteArray &manifest, const QByteArray &signature)
{
    // QVERIFY leaves only this lambda when it fails: the test is marked as failed, yet seed
    // carries on with the other object.
    const auto place = [](const QString &path, const QByteArray &bytes) {
        if (bytes.isNull())
            backend()->files().remove(path);
        else
            QVERIFY(backend()->files().write(path, bytes, QStringLiteral("application/octet-stream")));
    };
    place(storedManifest, manifest);
    place(storedSignature, signature);
}

// Runs the event loop until the future finishes, for at most ten seconds. After a timeout the test
// is marked as failed and the future comes back unfinished, so a caller that must not block on
// result() has to look first.
QFuture<bool> TestSampleCaseVerifier::finished(QFuture<bool> future)
{
    // The macro contains a plain return, which would not compile in a function that returns a
    // future; the lambda returning void gives it a place.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000); }();
    return future;
}

std::unique_ptr<SampleCaseVerifier> TestSampleCaseVerifier::verifierWithSampleA()
{
    auto verifier = std::make_unique<SampleCaseVerifier>(nullptr, Ed25519TestSigner::publicKey());
    const QByteArray manifest = manifestOf(QStringLiteral("A"));
    seed(manifest, Ed25519TestSigner::sign(manifest));
    const QFuture<bool> refresh = finished(verifier->refreshManifest());
    // Looks at the state before asking for the result, as an unfinished future would block and a
    // cancelled one has no result to give. The null pointer makes the caller's QVERIFY stop the
    // test.
    if (!refresh.isFinished() || refresh.isCanceled() || !refresh.result())
        return {};
    return verifier;
}

void TestSampleCaseVerifier::verifySignature_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("expected");

    const QByteArray message = manifestOf(QStringLiteral("A"));
    const QByteArray signature = Ed25519TestSigner::sign(message);
    QTest::newRow("valid") << message << signature << true;
    // Byte 3 is the "d" of "downloadURL", as QJsonObject writes its keys in sorted order; it
    // becomes "e". The text remains valid JSON, so the signature alone can refuse it.
    QTest::newRow("message changed") << flipped(message, 3) << signature << false;
    // The signature does match the empty message; an empty message is refused all the same.
    QTest::newRow("empty message, valid signature") << QByteArray() << Ed25519TestSigner::sign({}) << false;
    QTest::newRow("63 bytes") << message << signature.left(63) << false;
    // The first 64 bytes are the valid signature, so a check that read just those would accept it.
    // The length itself has to be tested.
    QTest::newRow("65 bytes") << message << signature + '\0' << false;
    QTest::newRow("no signature") << message << QByteArray() << false;
}

void TestSampleCaseVerifier::verifySignature()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    QFETCH(bool, expected);

    const SampleCaseVerifier verifier(nullptr, Ed25519TestSigner::publicKey());
    QCOMPARE(verifier.verifySignature(message, signature), expected);
}

void TestSampleCaseVerifier::refreshPutsManifestInEffectAndCachesIt_data()
{
    QTest::addColumn<QByteArray>("manifest");

    QTest::newRow("small") << manifestOf(QStringLiteral("A"));
    // 1,048,576 bytes is the largest manifest accepted; the failing rows further down go one byte
    // above it.
    QTest::newRow("exactly the buffer's 1 MiB") << manifestOfSize(QStringLiteral("A"), 1024 * 1024);
}

void TestSampleCaseVerifier::refreshPutsManifestInEffectAndCachesIt()
{
    QFETCH(QByteArray, manifest);
    const QByteArray signature = Ed25519TestSigner::sign(manifest);
    seed(manifest, signature);

    SampleCaseVerifier verifier(nullptr, Ed25519TestSigner::publicKey());
    QSignalSpy ready(&verifier, &SampleCaseVerifier::manifestReady);
    // The pattern matches any warning that has text, so a successful refresh has to be silent.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const QFuture<bool> refresh = finished(verifier.refreshManifest());
    QVERIFY(!refresh.isCanceled());
    QVERIFY(refresh.result());
    QCOMPARE(ready.count(), 1);
    QCOMPARE(verifier.sampleIdForDownloadUrl(QStringLiteral("A.zip")), QStringLiteral("A"));
    // Byte for byte, padding included: the signature would not verify on restart if the cache held
    // the JSON rewritten in another form.
    QCOMPARE(fileContent(cachedPath(QStringLiteral("samplesManifest.json"))), manifest);
    QCOMPARE(fileContent(cachedPath(QStringLiteral("samplesManifest.json.sig"))), signature);

    // The cache alone brings the same manifest back.
    SampleCaseVerifier restarted(nullptr, Ed25519TestSigner::publicKey());
    // Connected before the load, so that a signal raised inside loadCachedManifest is counted.
    QSignalSpy restartedReady(&restarted, &SampleCaseVerifier::manifestReady);
    QVERIFY(restarted.loadCachedManifest());
    QCOMPARE(restartedReady.count(), 1);
    QCOMPARE(restarted.sampleIdForDownloadUrl(QStringLiteral("A.zip")), QStringLiteral("A"));
}

void TestSampleCaseVerifier::failedRefreshChangesNothing_data()
{
    // A null array is an object missing from the store.
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("warning");
    // Tells how far the refresh gets: false where the manifest alone is reason enough to stop,
    // true where the signature is downloaded as well.
    QTest::addColumn<bool>("signatureRequested");
    QTest::addColumn<bool>("storeFillsBuffer");

    const QString rejected = QStringLiteral("Sample manifest signature rejected");
    const QByteArray manifestB = manifestOf(QStringLiteral("B"));
    const QByteArray signatureB = Ed25519TestSigner::sign(manifestB);
    // Cut off before the closing brace and bracket, so it does not parse although its signature is
    // valid.
    const QByteArray notJson("[{\"sampleId\": \"B\"");
    // Parses and has the right fields, but the outermost value is an object where a manifest is an
    // array.
    const QByteArray object("{\"sampleId\": \"B\", \"downloadURL\": \"B.zip\"}");
    // 1,048,577 bytes, one more than is accepted.
    const QByteArray oversized = manifestOfSize(QStringLiteral("B"), 1024 * 1024 + 1);

    QTest::newRow("manifest missing") << QByteArray() << signatureB << QString() << false << false;
    // QByteArray("") is empty but not null, so seed stores an object of no bytes. Its signature is
    // valid, yet the refresh ends before asking for it.
    QTest::newRow("manifest of no bytes") << QByteArray("") << Ed25519TestSigner::sign({}) << QString() << false
                                          << false;
    QTest::newRow("manifest larger than 1 MiB") << oversized << Ed25519TestSigner::sign(oversized) << QString()
                                                << false << false;
    // A signature that is missing gives the same warning as one that does not match.
    QTest::newRow("signature missing") << manifestB << QByteArray() << rejected << true << false;
    QTest::newRow("signature of other bytes") << manifestB << Ed25519TestSigner::sign(manifestOf("A")) << rejected
                                              << true << false;
    // Byte 40 lies in the second half of the 64-byte signature; the cache rows further down flip
    // byte 7, in the first half.
    QTest::newRow("signature with a bit flipped") << manifestB << flipped(signatureB, 40) << rejected << true << false;
    QTest::newRow("signature of 63 bytes") << manifestB << signatureB.left(63) << rejected << true << false;
    QTest::newRow("signature of 65 bytes") << manifestB << signatureB + '\0' << rejected << true << false;
    // The signature passes here, so no rejection is logged: the refresh fails without a warning
    // when the content is parsed.
    QTest::newRow("signed, not JSON") << notJson << Ed25519TestSigner::sign(notJson) << QString() << true << false;
    QTest::newRow("signed JSON object") << object << Ed25519TestSigner::sign(object) << QString() << true << false;
    // The store gives a signed manifest of exactly the buffer's size that starts a larger one.
    const QByteArray signedStart = manifestOfSize(QStringLiteral("B"), 1024 * 1024);
    // The object is 1,048,577 bytes and its first 1,048,576 carry a valid signature. Taking the
    // filled buffer for the whole object would let the signature pass, so the refresh must notice
    // the true size and stop before the signature is asked for.
    QTest::newRow("manifest larger than 1 MiB, its start signed, the buffer filled")
        << signedStart + ' ' << Ed25519TestSigner::sign(signedStart) << QString() << false << true;
}

void TestSampleCaseVerifier::failedRefreshChangesNothing()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, signature);
    QFETCH(QString, warning);
    QFETCH(bool, signatureRequested);
    QFETCH(bool, storeFillsBuffer);

    const std::unique_ptr<SampleCaseVerifier> verifier = verifierWithSampleA();
    QVERIFY(verifier);
    // Kept from the successful refresh with sample A, to show below that the failed one left both
    // files as they were.
    const QByteArray cachedManifest = fileContent(cachedPath(QStringLiteral("samplesManifest.json")));
    const QByteArray cachedSignature = fileContent(cachedPath(QStringLiteral("samplesManifest.json.sig")));
    seed(manifest, signature);
    backend()->files().setOversizedReadsFillBuffer(storeFillsBuffer);
    // Taken by a signature request, if one is made.
    if (!signatureRequested)
        backend()->faults().add(storage, getBytes, storedSignature, localcloud::Fault::failing(13));

    // Made after sample A's refresh, so that its signal is not in the count.
    QSignalSpy ready(verifier.get(), &SampleCaseVerifier::manifestReady);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // Messages announced with ignoreMessage are let through first, so the expected warning passes
    // and another one, or a second copy of it, fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const QFuture<bool> refresh = finished(verifier->refreshManifest());
    QVERIFY(!refresh.isCanceled());
    QVERIFY(!refresh.result());
    QCOMPARE(ready.count(), 0);
    QCOMPARE(verifier->sampleIdForDownloadUrl(QStringLiteral("A.zip")), QStringLiteral("A"));
    // Together with the line above: the old manifest still answers and nothing of the new one has
    // slipped in.
    QCOMPARE(verifier->sampleIdForDownloadUrl(QStringLiteral("B.zip")), QString());
    QCOMPARE(fileContent(cachedPath(QStringLiteral("samplesManifest.json"))), cachedManifest);
    QCOMPARE(fileContent(cachedPath(QStringLiteral("samplesManifest.json.sig"))), cachedSignature);
    // The fault set on the signature is still there to be taken, so no download of the signature
    // has used it up.
    if (!signatureRequested)
        QVERIFY(backend()->faults().take(storage, getBytes, storedSignature).has_value());
}

void TestSampleCaseVerifier::withoutCloudAppRefreshFailsQuietly()
{
    const QByteArray manifest = manifestOf(QStringLiteral("A"));
    // Store and signature are in order, which leaves the absent app as the one reason for the
    // refresh to fail.
    seed(manifest, Ed25519TestSigner::sign(manifest));
    m_app.reset();

    SampleCaseVerifier verifier(nullptr, Ed25519TestSigner::publicKey());
    QSignalSpy ready(&verifier, &SampleCaseVerifier::manifestReady);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const QFuture<bool> refresh = finished(verifier.refreshManifest());
    // Put back before the checks: a failing QVERIFY returns at once and would leave the later
    // tests without an app.
    m_app.reset(firebase::App::Create());
    QVERIFY(!refresh.isCanceled());
    QVERIFY(!refresh.result());
    QCOMPARE(ready.count(), 0);
    QVERIFY(!QFile::exists(cachedPath(QStringLiteral("samplesManifest.json"))));
}

void TestSampleCaseVerifier::shippedKeyTrustsNoTestSignature()
{
    QVERIFY(SampleCaseVerifier::shippedPublicKey() != Ed25519TestSigner::publicKey());
    const QByteArray manifest = manifestOf(QStringLiteral("A"));
    const QByteArray signature = Ed25519TestSigner::sign(manifest);
    seed(manifest, signature);

    // Built without a key, unlike the other verifiers here, so it uses its default one; a manifest
    // signed with the test key must then fail both the direct check and the refresh.
    SampleCaseVerifier verifier;
    QVERIFY(!verifier.verifySignature(manifest, signature));
    QTest::ignoreMessage(QtWarningMsg, "Sample manifest signature rejected");
    const QFuture<bool> refresh = finished(verifier.refreshManifest());
    QVERIFY(!refresh.result());
    QCOMPARE(verifier.sampleIdForDownloadUrl(QStringLiteral("A.zip")), QString());
}

void TestSampleCaseVerifier::unwritableCacheStillPutsManifestInEffect()
{
    // A file where the cache folder belongs: neither cache file can be written.
    QVERIFY(putFile(SampleCaseVerifier::cacheFolder(), "in the way"));
    const QByteArray manifest = manifestOf(QStringLiteral("A"));
    seed(manifest, Ed25519TestSigner::sign(manifest));

    SampleCaseVerifier verifier(nullptr, Ed25519TestSigner::publicKey());
    QSignalSpy ready(&verifier, &SampleCaseVerifier::manifestReady);
    // Storing reports the failure to its caller, while the refresh below succeeds regardless: the
    // cache is a convenience for the next start and no condition for taking effect.
    QVERIFY(!verifier.storeCachedManifest(manifest, Ed25519TestSigner::sign(manifest)));
    const QFuture<bool> refresh = finished(verifier.refreshManifest());
    QVERIFY(refresh.result());
    QCOMPARE(ready.count(), 1);
    QCOMPARE(verifier.sampleIdForDownloadUrl(QStringLiteral("A.zip")), QStringLiteral("A"));
    // The obstacle is neither removed nor written over.
    QCOMPARE(fileContent(SampleCaseVerifier::cacheFolder()), QByteArray("in the way"));
}

void TestSampleCaseVerifier::loadCachedManifest_data()
{
    // A null array is a missing file.
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("loaded");
    // Tells two failures apart. A missing file or verified content that is no array leaves the
    // files and sample A alone; a signature that fails removes both files and takes sample A out
    // of effect too.
    QTest::addColumn<bool>("discarded");
    // The sample of "A.zip" and "B.zip" afterwards; A is in effect before.
    QTest::addColumn<QString>("sampleOfA");
    QTest::addColumn<QString>("sampleOfB");

    const QByteArray manifestB = manifestOf(QStringLiteral("B"));
    const QByteArray signatureB = Ed25519TestSigner::sign(manifestB);
    const QByteArray object("{\"sampleId\": \"B\", \"downloadURL\": \"B.zip\"}");
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");

    // Loading replaces the manifest instead of adding to it, so "A.zip" is no longer known.
    QTest::newRow("verified array") << manifestB << signatureB << true << false << QString() << b;
    QTest::newRow("both files missing") << QByteArray() << QByteArray() << false << false << a << QString();
    QTest::newRow("manifest missing") << QByteArray() << signatureB << false << false << a << QString();
    // An incomplete pair is not treated as a bad signature: the manifest file stays and no warning
    // is logged.
    QTest::newRow("signature missing") << manifestB << QByteArray() << false << false << a << QString();
    QTest::newRow("signature of 63 bytes") << manifestB << signatureB.left(63) << false << true << QString()
                                           << QString();
    QTest::newRow("signature of 65 bytes") << manifestB << signatureB + '\0' << false << true << QString()
                                           << QString();
    QTest::newRow("manifest of no bytes") << QByteArray("") << Ed25519TestSigner::sign({}) << false << true
                                          << QString() << QString();
    QTest::newRow("signature does not verify") << manifestB << flipped(signatureB, 7) << false << true << QString()
                                               << QString();
    // The signature holds, so the pair is not discarded, though it cannot be used.
    QTest::newRow("verified JSON object") << object << Ed25519TestSigner::sign(object) << false << false << a
                                          << QString();
}

void TestSampleCaseVerifier::loadCachedManifest()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, signature);
    QFETCH(bool, loaded);
    QFETCH(bool, discarded);
    QFETCH(QString, sampleOfA);
    QFETCH(QString, sampleOfB);

    const std::unique_ptr<SampleCaseVerifier> verifier = verifierWithSampleA();
    QVERIFY(verifier);
    const QString manifestPath = cachedPath(QStringLiteral("samplesManifest.json"));
    const QString signaturePath = cachedPath(QStringLiteral("samplesManifest.json.sig"));
    // Overwrites what sample A's refresh cached, or removes it for a null array. The verifier
    // still has A in memory, which lets the test see whether a failed load disturbs it.
    QVERIFY(putFile(manifestPath, manifest));
    QVERIFY(putFile(signaturePath, signature));

    QSignalSpy ready(verifier.get(), &SampleCaseVerifier::manifestReady);
    if (discarded)
        QTest::ignoreMessage(QtWarningMsg, "Cached sample manifest signature failed; discarding");
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QCOMPARE(verifier->loadCachedManifest(), loaded);
    QCOMPARE(ready.count(), loaded ? 1 : 0);
    QCOMPARE(verifier->sampleIdForDownloadUrl(QStringLiteral("A.zip")), sampleOfA);
    QCOMPARE(verifier->sampleIdForDownloadUrl(QStringLiteral("B.zip")), sampleOfB);
    if (discarded) {
        QVERIFY(!QFile::exists(manifestPath));
        QVERIFY(!QFile::exists(signaturePath));
    } else {
        // For a row with a missing file both sides are null, so this also shows that loading did
        // not create one.
        QCOMPARE(fileContent(manifestPath), manifest);
        QCOMPARE(fileContent(signaturePath), signature);
    }

    // Whatever the cache held, the next successful refresh replaces it.
    const QByteArray manifestC = manifestOf(QStringLiteral("C"));
    seed(manifestC, Ed25519TestSigner::sign(manifestC));
    // Also covers the discarded rows, where the verifier has no manifest in effect and no cache
    // files left.
    QVERIFY(finished(verifier->refreshManifest()).result());
    QCOMPARE(fileContent(manifestPath), manifestC);
    QCOMPARE(fileContent(signaturePath), Ed25519TestSigner::sign(manifestC));
}

void TestSampleCaseVerifier::sampleIdForDownloadUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("sampleId");

    // Two entries share the address; the earlier one in the list wins.
    QTest::newRow("first of two with one address") << QStringLiteral("twin.zip") << QStringLiteral("first");
    QTest::newRow("exact case") << QStringLiteral("Case.zip") << QStringLiteral("upper");
    QTest::newRow("other case") << QStringLiteral("case.zip") << QString();
    QTest::newRow("whole string only") << QStringLiteral("Case.zip ") << QString();
    // An entry without an address matches the empty string. The entry whose address is a number
    // comes later in the list, so it is not the one found.
    QTest::newRow("empty url: first entry without an address") << QString() << QStringLiteral("no address");
    // The address matches, but an identifier that is a number gives an empty result and is not
    // turned into "7".
    QTest::newRow("identifier not text") << QStringLiteral("numeric-id.zip") << QString();
    // The number 5 is not converted to text for the comparison, so "5" finds nothing.
    QTest::newRow("address not text") << QStringLiteral("5") << QString();
    QTest::newRow("unknown") << QStringLiteral("absent.zip") << QString();
}

void TestSampleCaseVerifier::sampleIdForDownloadUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, sampleId);

    const auto sample = [](const QJsonValue &id, const QJsonValue &address) {
        QJsonObject entry{{QStringLiteral("sampleId"), id}};
        // Undefined leaves the key out altogether, which is how the entry without an address is
        // made.
        if (!address.isUndefined())
            entry.insert(QStringLiteral("downloadURL"), address);
        return entry;
    };
    // The bare 42 and the entries with numbers in place of text must not keep the manifest from
    // loading; a lookup only fails to match them.
    const QJsonArray samples{sample(QStringLiteral("first"), QStringLiteral("twin.zip")),
                             sample(QStringLiteral("second"), QStringLiteral("twin.zip")),
                             sample(QStringLiteral("upper"), QStringLiteral("Case.zip")),
                             sample(QStringLiteral("no address"), QJsonValue::Undefined),
                             42,
                             sample(7, QStringLiteral("numeric-id.zip")),
                             sample(QStringLiteral("numeric address"), 5)};
    const QByteArray manifest = QJsonDocument(samples).toJson();
    SampleCaseVerifier verifier(nullptr, Ed25519TestSigner::publicKey());
    // Goes through the cache instead of the store, so this table needs no download and no event
    // loop.
    QVERIFY(verifier.storeCachedManifest(manifest, Ed25519TestSigner::sign(manifest)));
    QVERIFY(verifier.loadCachedManifest());

    QCOMPARE(verifier.sampleIdForDownloadUrl(url), sampleId);
}

void TestSampleCaseVerifier::deletedDuringRefreshEndsCancelled_data()
{
    QTest::addColumn<bool>("duringSignature");

    QTest::newRow("while the manifest downloads") << false;
    QTest::newRow("while the signature downloads") << true;
}

void TestSampleCaseVerifier::deletedDuringRefreshEndsCancelled()
{
    QFETCH(bool, duringSignature);

    const QByteArray manifest = manifestOf(QStringLiteral("A"));
    seed(manifest, Ed25519TestSigner::sign(manifest));
    localcloud::HoldGates &gates = backend()->gates();
    // Closed before the refresh starts, so the manifest's download is sure to be caught in flight.
    gates.hold(storage, getBytes);

    auto *verifier = new SampleCaseVerifier(nullptr, Ed25519TestSigner::publicKey());
    QSignalSpy ready(verifier, &SampleCaseVerifier::manifestReady);
    // The future is kept apart from the verifier, since it has to be read after the verifier is
    // gone.
    const QFuture<bool> refresh = verifier->refreshManifest();
    QTRY_COMPARE_WITH_TIMEOUT(gates.inFlight(storage, getBytes), 1, 10000);
    if (duringSignature) {
        // Lets the manifest through while this thread takes no events, so its answer waits here
        // until the signature's gate is closed again.
        gates.release(storage, getBytes);
        const QDeadlineTimer deadline(10000);
        // Yields instead of running the event loop: handling events here would deliver the
        // manifest's answer and let the signature's download pass the open gate.
        while (gates.inFlight(storage, getBytes) != 0 && !deadline.hasExpired())
            std::this_thread::yield();
        QCOMPARE(gates.inFlight(storage, getBytes), 0);
        gates.hold(storage, getBytes);
        // Now events run again: the manifest's answer arrives, the verifier asks for the
        // signature, and that download stops at the closed gate.
        QTRY_COMPARE_WITH_TIMEOUT(gates.inFlight(storage, getBytes), 1, 10000);
    }
    // The download is still held, so its answer comes only after the verifier has gone. It must
    // not touch the deleted object.
    delete verifier;
    gates.release(storage, getBytes);

    QTRY_VERIFY_WITH_TIMEOUT(refresh.isFinished(), 10000);
    // Cancelled rather than finished with false, so a caller can tell a verifier that went away
    // from a refresh that failed.
    QVERIFY(refresh.isCanceled());
    QCOMPARE(ready.count(), 0);
    QVERIFY(!QFile::exists(cachedPath(QStringLiteral("samplesManifest.json"))));
}

GLIMORA_ISOLATED_TEST_MAIN(TestSampleCaseVerifier, QCoreApplication)
#include "tst_samplecaseverifier.moc"
