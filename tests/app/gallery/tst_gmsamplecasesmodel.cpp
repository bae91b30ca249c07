/*
 * Follows the sample list from the manifest in cloud storage to the rows of the model. Building a
 * model starts the download, and its end arrives through the event loop, so the tests attach their
 * spies after construction and then wait. Sound JSON fills the rows, while a failed download or
 * unreadable text ends in errorLoading. Faults and gates of the localcloud backend make a download
 * fail or hold it in flight. They are shared by the whole run, so init() and cleanup() put them
 * back between tests.
 */
#include "gallery/GMSampleCasesModel.h"

#include "../../support/LogRecorder.h"

#include "firebase/app.h"
#include "firebase/storage/common.h"
#include "localcloud/Backend.h"
#include "localcloud/Fault.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString storedManifest = QStringLiteral("gmr_sample_cases/samplesManifest.json");
const QString storage = QStringLiteral("storage");
const QString getBytes = QStringLiteral("getBytes");

// The second sample has no preview on purpose, for the row that checks a missing value.
const QByteArray threeSamples = R"([
    {"sampleId": "s-1", "downloadURL": "first.zip", "name": "First", "preview": "first.jpg"},
    {"sampleId": "s-2", "downloadURL": "second.zip", "name": "Second"},
    {"sampleId": "s-3", "downloadURL": "third.zip", "name": "Third", "preview": "third.jpg"}
])";

// Finds the role number from its name, so tests need not know the numbers. An unknown name gives
// role -1.
QVariant roleOf(const GMSampleCasesModel &model, int row, const QByteArray &roleName)
{
    return model.data(model.index(row), model.roleNames().key(roleName, -1));
}

} // namespace

class TestGMSampleCasesModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rowsFollowTheManifest();
    void rolesOfARow_data();
    void rolesOfARow();
    void rowCountOfAChildIsZero();
    void failedDownloadEndsInErrorLoading_data();
    void failedDownloadEndsInErrorLoading();
    void objectRootGivesNoRowsAndNoError();
    void textThatIsNotJsonKeepsTheRows();
    void loadDataWhileLoadingDoesNothing();
    void modelDestroyedDuringDownloadIsSafe();
    void withoutCloudAppReportsErrorLoading();

private:
    static localcloud::Backend *backend() { return localcloud::Backend::current(); }
    // A null array removes the manifest, while an empty one that is not null stores a file of 0
    // bytes.
    static void seed(const QByteArray &manifest);
    // Waits for the model's download to end.
    static bool loaded(const GMSampleCasesModel &model);

    QTemporaryDir m_root;
    // Declared after the folder, so it is destroyed before the folder is removed.
    std::unique_ptr<firebase::App> m_app;
};

void TestGMSampleCasesModel::initTestCase()
{
    QVERIFY(m_root.isValid());
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
}

// Also restores the manifest, which some tests replace or remove.
void TestGMSampleCasesModel::init()
{
    backend()->faults().clear();
    seed(threeSamples);
}

// Gates are released before the wait, because a download still held at one could never finish. The
// events are processed last, so that callbacks queued by the finished work run here and not in the
// next test.
void TestGMSampleCasesModel::cleanup()
{
    backend()->files().setOversizedReadsFillBuffer(false);
    backend()->gates().releaseAll();
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    QCoreApplication::processEvents();
}

void TestGMSampleCasesModel::cleanupTestCase()
{
    m_app.reset();
    localcloud::Backend::close();
}

void TestGMSampleCasesModel::seed(const QByteArray &manifest)
{
    if (manifest.isNull())
        backend()->files().remove(storedManifest);
    else
        QVERIFY(backend()->files().write(storedManifest, manifest, QStringLiteral("application/json")));
}

// Processes events while it waits, which the end of the download needs. Gives false after 10
// seconds.
bool TestGMSampleCasesModel::loaded(const GMSampleCasesModel &model)
{
    return QTest::qWaitFor([&model] { return !model.loading(); }, 10000);
}

void TestGMSampleCasesModel::rowsFollowTheManifest()
{
    GMSampleCasesModel model;
    // The download is already under way when the constructor returns, but its end cannot be
    // reported before events are processed. The spy below is therefore in time.
    QVERIFY(model.loading());
    QSignalSpy errors(&model, &GMSampleCasesModel::errorLoading);
    QVERIFY(loaded(model));

    QCOMPARE(errors.count(), 0);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(roleOf(model, 0, "url"), QVariant(QStringLiteral("first.zip")));
    QCOMPARE(roleOf(model, 1, "url"), QVariant(QStringLiteral("second.zip")));
    QCOMPARE(roleOf(model, 2, "url"), QVariant(QStringLiteral("third.zip")));
}

void TestGMSampleCasesModel::rolesOfARow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("roleName");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("name") << 0 << QByteArray("name") << QVariant(QStringLiteral("First"));
    QTest::newRow("preview") << 0 << QByteArray("preview") << QVariant(QStringLiteral("first.jpg"));
    // A missing preview is an invalid QVariant, whereas the tool tip below is a valid one that
    // holds an empty string. The comparison tells them apart.
    QTest::newRow("missing preview is empty") << 1 << QByteArray("preview") << QVariant();
    QTest::newRow("sample id") << 2 << QByteArray("sampleId") << QVariant(QStringLiteral("s-3"));
    QTest::newRow("id of every row is 0") << 2 << QByteArray("id") << QVariant(0);
    QTest::newRow("tool tip is empty text") << 1 << QByteArray("toolTip") << QVariant(QString());
    QTest::newRow("unknown role") << 0 << QByteArray("display") << QVariant();
}

void TestGMSampleCasesModel::rolesOfARow()
{
    QFETCH(int, row);
    QFETCH(QByteArray, roleName);
    QFETCH(QVariant, expected);

    GMSampleCasesModel model;
    QVERIFY(loaded(model));
    // "display" is mapped by hand, so that the check below does not depend on the model naming
    // that role. Its data must be invalid.
    const int role = roleName == "display" ? int(Qt::DisplayRole) : model.roleNames().key(roleName, -1);
    QVERIFY(role != -1);
    QCOMPARE(model.data(model.index(row), role), expected);
}

void TestGMSampleCasesModel::rowCountOfAChildIsZero()
{
    GMSampleCasesModel model;
    QVERIFY(loaded(model));
    QCOMPARE(model.rowCount(model.index(0)), 0);
    // Role numbers are pinned as well: 3 is Qt::ToolTipRole and 261 is Qt::UserRole + 5.
    QCOMPARE(model.roleNames().value(3), QByteArray("toolTip"));
    QCOMPARE(model.roleNames().value(261), QByteArray("sampleId"));
}

void TestGMSampleCasesModel::failedDownloadEndsInErrorLoading_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("invalidFuture");
    QTest::addColumn<bool>("storeFillsBuffer");
    QTest::addColumn<QString>("warning");

    // Sound JSON as far as the 1 MiB buffer goes.
    QByteArray oversized = threeSamples;
    // Pads with spaces to 1048577 bytes, one more than the buffer. Spaces after the list are legal
    // JSON, so a cut-off copy would still parse to three rows, and the error has to come from the
    // size.
    oversized.append(QByteArray(1024 * 1024 + 1 - oversized.size(), ' '));

    // QByteArray("") is empty but not null, so seed() writes a file. The row below passes a null
    // array and has no file at all.
    QTest::newRow("0-byte manifest") << QByteArray("") << false << false
                                     << QStringLiteral("Error loading manifest: Unknown Error");
    QTest::newRow("no manifest") << QByteArray() << false << false
                                 << QStringLiteral("Error loading manifest: No object exists at the requested path.");
    // The fault brings no message, so the warning ends after the colon and the space.
    QTest::newRow("invalid future") << threeSamples << true << false << QStringLiteral("Error loading manifest: ");
    QTest::newRow("larger than the buffer")
        << oversized << false << false << QStringLiteral("Error loading manifest: The object is larger than the buffer.");
    // Here the store fills the buffer instead of refusing. The model has to notice the loss by
    // comparing the bytes it got with the object's size.
    QTest::newRow("larger than the buffer, which the store fills")
        << oversized << false << true
        << QStringLiteral("Error loading manifest: The download brought 1048576 of the object's 1048577 bytes");
}

void TestGMSampleCasesModel::failedDownloadEndsInErrorLoading()
{
    QFETCH(QByteArray, manifest);
    QFETCH(bool, invalidFuture);
    QFETCH(bool, storeFillsBuffer);
    QFETCH(QString, warning);

    seed(manifest);
    if (invalidFuture)
        backend()->faults().add(storage, getBytes, storedManifest, localcloud::Fault::invalidFuture());
    backend()->files().setOversizedReadsFillBuffer(storeFillsBuffer);
    const LogRecorder log;
    GMSampleCasesModel model;
    QSignalSpy errors(&model, &GMSampleCasesModel::errorLoading);
    QSignalSpy loadingChanges(&model, &GMSampleCasesModel::loadingChanged);
    // Would time out if the constructor itself reported the error, since the spy is attached after
    // it.
    QVERIFY(errors.wait(10000));

    QVERIFY(!model.loading());
    // The start of loading came before the spy, so the single change is the step from loading to
    // not loading.
    QCOMPARE(loadingChanges.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    // Comparing whole lists also proves that the failure was logged just once.
    QCOMPARE(log.linesStartingWith(QStringLiteral("Error loading manifest:")), QStringList{warning});
}

void TestGMSampleCasesModel::objectRootGivesNoRowsAndNoError()
{
    // Sound JSON, but an object where the list should be. It counts as an empty list and not as a
    // failure.
    seed(R"({"sampleId": "s-1", "downloadURL": "first.zip"})");
    GMSampleCasesModel model;
    QSignalSpy errors(&model, &GMSampleCasesModel::errorLoading);
    QVERIFY(loaded(model));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(errors.count(), 0);
}

void TestGMSampleCasesModel::textThatIsNotJsonKeepsTheRows()
{
    GMSampleCasesModel model;
    QVERIFY(loaded(model));
    QCOMPARE(model.rowCount(), 3);

    // JSON that breaks off in the middle of a value, so the download succeeds and the parser
    // fails.
    seed("[{\"name\": ");
    const LogRecorder log;
    QSignalSpy errors(&model, &GMSampleCasesModel::errorLoading);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.loadData();
    QVERIFY(errors.wait(10000));
    QVERIFY(!model.loading());
    // Without a reset, views keep their rows and selection over the failed reload.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Error parsing JSON: ")).size(), 1);
}

void TestGMSampleCasesModel::loadDataWhileLoadingDoesNothing()
{
    backend()->gates().hold(storage, getBytes);
    GMSampleCasesModel model;
    // Waits until the download has reached the gate. From here on the model is certain to be
    // loading.
    QVERIFY(QTest::qWaitFor([] { return backend()->gates().inFlight(storage, getBytes) == 1; }, 10000));

    QSignalSpy loadingChanges(&model, &GMSampleCasesModel::loadingChanged);
    model.loadData();
    // The second call must not even announce a new load.
    QCOMPARE(loadingChanges.count(), 0);

    backend()->gates().release(storage, getBytes);
    QVERIFY(loaded(model));
    // The peak counts downloads in flight at the same time. A second one started by loadData()
    // would have made it 2.
    QCOMPARE(backend()->gates().peak(storage, getBytes), 1);
    QCOMPARE(model.rowCount(), 3);
}

void TestGMSampleCasesModel::modelDestroyedDuringDownloadIsSafe()
{
    backend()->gates().hold(storage, getBytes);
    auto model = std::make_unique<GMSampleCasesModel>();
    // The download has to be in flight before the model goes, or its destruction would not be
    // tested against a running one.
    QVERIFY(QTest::qWaitFor([] { return backend()->gates().inFlight(storage, getBytes) == 1; }, 10000));
    model.reset();

    // The store writes into the buffer and calls back after the model is gone.
    backend()->gates().release(storage, getBytes);
    // First the store finishes its work, then the event loop delivers what was queued for the
    // destroyed model.
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    QCoreApplication::processEvents();

    // A new model still loads, so the abandoned download left nothing behind that blocks the next
    // one.
    GMSampleCasesModel next;
    QVERIFY(loaded(next));
    QCOMPARE(next.rowCount(), 3);
}

void TestGMSampleCasesModel::withoutCloudAppReportsErrorLoading()
{
    // Without an App there is no storage to ask. The model must still end its loading and report
    // the error through the event loop.
    m_app.reset();
    GMSampleCasesModel model;
    QSignalSpy errors(&model, &GMSampleCasesModel::errorLoading);
    QVERIFY(errors.wait(10000));
    QVERIFY(!model.loading());
    QCOMPARE(model.rowCount(), 0);
    // Gives the fixture its App back, which the other tests expect to find.
    m_app.reset(firebase::App::Create());
}

QTEST_GUILESS_MAIN(TestGMSampleCasesModel)
#include "tst_gmsamplecasesmodel.moc"
