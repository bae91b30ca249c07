/*
 * Runs FirebaseCaseGallery against a local backend kept in a temporary directory and checks what
 * it lists, saves, deletes and downloads. One backend, one firebase::App and two devices signed in
 * as the same user are shared by all tests; init() clears the documents and files, and cleanup()
 * puts back the switches a test may have left changed. A typical test seeds documents or files
 * straight into the backend, constructs a gallery, attaches signal spies and waits for a list from
 * the server before it acts. Gates hold an operation in flight, faults make it fail and devices go
 * offline, so that the order of events is fixed by the test rather than by timing.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "../../support/SolidJpeg.h"
#include "CaseProviderFixture.h"
#include "GMShuttingDown.h"
#include "cloud/FirebaseCaseGallery.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using caseprovidertest::LogWatch;
using cloudtest::signInAs;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

// The user both devices are signed in as. otherUserId never signs in here; it serves as the owner
// of documents that must stay out of the list.
const QString userId = QStringLiteral("ada-uid");
const QString otherUserId = QStringLiteral("bob-uid");
// The ids are written with braces and lower-case digits, as QUuid::toString() gives them, because
// deliveryAt() turns QUuids into strings that are compared with these constants.
const QString caseA = QStringLiteral("{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}");
const QString caseB = QStringLiteral("{0b9d2f7a-44e1-4c3b-8f62-7a1d5e9c3b21}");
const QString bobsCase = QStringLiteral("{9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a}");
const QString deleteFunction = QStringLiteral("gmr-deleteCase");

QString casePath(const QString &caseId)
{
    return QStringLiteral("gmr_cases/") + caseId;
}

QString thumbnailPath(const QString &caseId)
{
    // The user's id is part of the path, so this is where a thumbnail of the signed-in user lies.
    // Both arguments go to one arg() call, which replaces them in a single pass.
    return QStringLiteral("gmr_cases/%1/%2/thumbnails/RequiredFrontal.jpg").arg(userId, caseId);
}

// A case document as the program writes it: the entry's id is read from its "id" field.
MapFieldValue caseDocument(const QString &caseId, const QString &owner, const char *firstName)
{
    // owner_uid decides whether the case belongs in the user's list. firstName is what the tests
    // vary when they need a changed document, and thus a new delivery, for the same case.
    return {{"id", FieldValue::String(caseId.toStdString())},
            {"owner_uid", FieldValue::String(owner.toStdString())},
            {"firstName", FieldValue::String(firstName)}};
}

// One casesFetched delivery, in comparable form.
struct Delivery
{
    // Sorted, like confirmed, so that two deliveries compare equal whatever order the gallery
    // listed them in. An expected list compared directly must be sorted too: caseB starts with
    // "{0" and so comes before caseA with "{6".
    QStringList ids;
    QStringList confirmed;
    bool fromServer = false;
};

// Unpacks the three arguments of casesFetched by position: the entries, the ids of confirmed
// documents, and whether the list came from the server. The entries must still exist when the
// delivery is read, since their ids are taken through the pointers.
Delivery deliveryAt(const QSignalSpy &spy, int index)
{
    Delivery delivery;
    const QList<QVariant> arguments = spy.at(index);
    for (const QPointer<GMCaseMetadata> &meta : arguments.at(0).value<QList<QPointer<GMCaseMetadata>>>())
        delivery.ids.append(meta->id().toString());
    // A QSet has no defined order, which is why the ids are sorted below before anything compares
    // them.
    for (const QUuid &id : arguments.at(1).value<QSet<QUuid>>())
        delivery.confirmed.append(id.toString());
    delivery.ids.sort();
    delivery.confirmed.sort();
    delivery.fromServer = arguments.at(2).toBool();
    return delivery;
}

// Waits for a delivery from the server that lists exactly ids, all confirmed. Hidden cases are
// confirmed too: confirmation speaks of the documents, not of the entries.
bool waitForServerList(const QSignalSpy &spy, QStringList ids)
{
    // The parameter is a copy, so callers may name the ids in any order.
    ids.sort();
    const auto matches = [&] {
        // Looks through every recorded delivery, not just the newest. A match can therefore be an
        // old one: waiting twice for the same ids on one spy returns at once the second time, so
        // each further wait in a test has to name a different list.
        for (int i = 0; i < spy.count(); ++i) {
            const Delivery delivery = deliveryAt(spy, i);
            const auto confirmed = [&delivery](const QString &id) { return delivery.confirmed.contains(id); };
            // The entries must match exactly, while confirmed may hold more ids than that. For an
            // empty list all_of() is true, so any delivery from the server without entries
            // matches.
            if (delivery.fromServer && delivery.ids == ids && std::all_of(ids.cbegin(), ids.cend(), confirmed))
                return true;
        }
        return false;
    };
    // Runs the event loop while it waits, which is what lets deliveries reach the spy. It returns
    // false after ten seconds, so callers wrap it in QVERIFY.
    return QTest::qWaitFor(matches, 10000);
}

} // namespace

// Each private slot without a _data suffix is a test, apart from the four setup and cleanup slots.
// Qt Test calls the matching _data slot first and then runs the test once per row, with init() and
// cleanup() around every row.
class TestFirebaseCaseGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsOnlyTheUsersCases();
    void excludedCasesLeaveFromTheNextDelivery();
    void writeWaitingForTheServerIsNotConfirmed();
    void saveCaseDocument_data();
    void saveCaseDocument();
    void deleteCaseReportsAtOnce();
    void deleteFailureIsReported_data();
    void deleteFailureIsReported();
    void deleteWaitsForThisComputersWrites_data();
    void deleteWaitsForThisComputersWrites();
    void deleteOutOfReachIsAskedAgain();
    void updateLastOpened();
    void timestampsKeepWholeMilliseconds();
    void thumbnail_data();
    void thumbnail();
    void oneThumbnailDownloadPerCase();
    void cancelledThumbnailIsSilent();
    void nothingArrivesOnceStopped_data();
    void nothingArrivesOnceStopped();

private:
    // Valid only between initTestCase(), which opens the backend, and cleanupTestCase(), which
    // closes it.
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }
    // Waits until the backend is idle and the results it posted have been handed over.
    void settle() const
    {
        // A QVERIFY inside a helper returns from the helper alone. On a timeout the failure is
        // recorded, but the calling test goes on to its next line.
        QVERIFY(localcloud::Backend::waitIdle(10000));
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
    // m_self is the device the gallery runs on; m_other plays a second computer of the same user.
    // Both pointers come from the backend and are not deleted here.
    localcloud::Device *m_self = nullptr;
    localcloud::Device *m_other = nullptr;
};

void TestFirebaseCaseGallery::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Opened before the App is created, so that everything the App does finds a backend;
    // cleanupTestCase() takes the two down in the reverse order.
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
    signInAs(userId);
    m_self = backend()->currentDevice();
    m_other = backend()->addDevice();
    // Sign-in applies to the current device, so it is repeated for the second one. m_self is made
    // current again afterwards, because the tests start from that state.
    m_other->makeCurrent();
    signInAs(userId);
    m_self->makeCurrent();
}

void TestFirebaseCaseGallery::init()
{
    // Has to come before the read below, which then finds no configuration and replaces what the
    // device remembers of it.
    backend()->documents().removeTree(QStringLiteral("gmr_config"));
    // The device keeps the configuration an earlier test read in its cache; a gallery that
    // reads it while offline would exclude that test's cases. Reading it online forgets it.
    m_self->makeCurrent();
    // Waits for the read to finish and insists on success: with a failed read the device could
    // still hold the old configuration, and a later test would miss cases for no visible reason.
    QCOMPARE(cloudtest::finished(firebase::firestore::Firestore::GetInstance(m_app.get())
                                     ->Document("gmr_config/cloud_config")
                                     .Get())
                 .error(),
             0);
    for (const QString &caseId : {caseA, caseB, bobsCase})
        backend()->documents().removeTree(casePath(caseId));
    // Thumbnails live under the same prefix as the case documents but in the file store, so they
    // need clearing separately.
    backend()->files().removeTree(QStringLiteral("gmr_cases"));
}

void TestFirebaseCaseGallery::cleanup()
{
    // Qt Test runs this even after a failed check has left a test halfway, so everything a test
    // may switch is put back here rather than at the end of that test.
    backend()->files().setOversizedReadsFillBuffer(false);
    // The flag is global to the process. Left set by the shutdown row, it would silence the
    // galleries of whatever runs next.
    gmShuttingDown().store(false);
    // A test may have stopped while m_other was current. The device is put back and brought online
    // before the cloud is settled, so that writes still waiting on it can go out.
    m_self->makeCurrent();
    m_self->setOnline(true);
    caseprovidertest::settleCloud();
    m_other->setOnline(true);
    QVERIFY(localcloud::Backend::waitIdle(10000));
}

void TestFirebaseCaseGallery::cleanupTestCase()
{
    // The App goes first, while the backend it works with is still open.
    m_app.reset();
    localcloud::Backend::close();
}

void TestFirebaseCaseGallery::listsOnlyTheUsersCases()
{
    backend()->documents().seed(casePath(caseA), caseDocument(caseA, userId, "Ada"));
    backend()->documents().seed(casePath(bobsCase), caseDocument(bobsCase, otherUserId, "Bob"));

    // There is no call to start listening: constructing the gallery is enough. The spy is attached
    // before the event loop runs again, so the first list is not missed.
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::casesFetched);
    QVERIFY(waitForServerList(fetched, {caseA}));

    const auto entries = fetched.last().at(0).value<QList<QPointer<GMCaseMetadata>>>();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first()->firstName(), QStringLiteral("Ada"));
    QCOMPARE(entries.first()->storageType(), GMCaseMetadata::CloudStorage);
    // The gallery is the QObject parent of its entries, so they are deleted with it and must not
    // be used after it is gone.
    QCOMPARE(entries.first()->parent(), &gallery);
    QCOMPARE(gallery.caseCount(), 1);

    // A case added on another device of the same user joins the list.
    m_other->makeCurrent();
    // Issued while m_other is current, so the write counts as coming from that device. Its result
    // is not awaited here; the list in the gallery on m_self shows that it arrived.
    firebase::firestore::Firestore::GetInstance(m_app.get())
        ->Document(casePath(caseB).toStdString())
        .Set(caseDocument(caseB, userId, "Bea"));
    m_self->makeCurrent();
    QVERIFY(waitForServerList(fetched, {caseA, caseB}));
    QCOMPARE(gallery.caseCount(), 2);
}

void TestFirebaseCaseGallery::excludedCasesLeaveFromTheNextDelivery()
{
    backend()->documents().seed(casePath(caseA), caseDocument(caseA, userId, "Ada"));
    backend()->documents().seed(casePath(caseB), caseDocument(caseB, userId, "Bea"));
    // The list holds an id and, on purpose, a number, to pin down how an element that is not a
    // string is treated.
    backend()->documents().seed(QStringLiteral("gmr_config/cloud_config"),
                                MapFieldValue{{"cases_excluded", FieldValue::Array({FieldValue::String(caseA.toStdString()),
                                                                                    FieldValue::Integer(7)})}});
    // The configuration answers only after the first list has been delivered.
    backend()->gates().hold(QStringLiteral("firestore"), QStringLiteral("get"));

    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::casesFetched);
    QVERIFY(waitForServerList(fetched, {caseA, caseB}));
    // Proves that the first list really went out before the exclusions were known; otherwise the
    // check on unfiltered entries below would show nothing.
    QVERIFY(gallery.excludedCaseIds().isEmpty());

    backend()->gates().release(QStringLiteral("firestore"), QStringLiteral("get"));
    // The number 7 is not dropped: it turns into an empty string, so the result has two elements
    // for the two in the document.
    QTRY_COMPARE_WITH_TIMEOUT(gallery.excludedCaseIds(), (QStringList{caseA, QString()}), 10000);
    // Entries already delivered are not filtered again.
    QCOMPARE(deliveryAt(fetched, fetched.count() - 1).ids, (QStringList{caseB, caseA}));

    // Any change to a case document causes a new delivery, and that one is built with the
    // exclusions applied.
    backend()->documents().seed(casePath(caseB), caseDocument(caseB, userId, "Beatrice"));
    QVERIFY(waitForServerList(fetched, {caseB}));
    // caseA has no entry any more but is still confirmed, because its document exists on the
    // server. A reader of the signal can thus tell a hidden case from a deleted one.
    QCOMPARE(deliveryAt(fetched, fetched.count() - 1).confirmed, (QStringList{caseB, caseA}));
    QCOMPARE(gallery.caseCount(), 1);
}

void TestFirebaseCaseGallery::writeWaitingForTheServerIsNotConfirmed()
{
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::casesFetched);
    // The empty list from the server comes first, so that the later delivery can only be due to
    // the write made offline. It also guarantees that the spy holds at least one delivery when the
    // lambda below reads the last.
    QVERIFY(waitForServerList(fetched, {}));

    m_self->setOnline(false);
    const auto caseFile = std::make_shared<GMCaseFile>(QUuid(caseA));
    caseFile->setFirstName(QStringLiteral("Ada"));
    gallery.saveCaseDocument(caseFile);

    // waitForServerList() cannot be used here, since it accepts only deliveries from the server.
    // The newest delivery is polled instead, and this one comes from the device's own cache.
    QVERIFY(QTest::qWaitFor([&] {
        const Delivery delivery = deliveryAt(fetched, fetched.count() - 1);
        return delivery.ids == QStringList{caseA};
    }, 10000));
    const Delivery cached = deliveryAt(fetched, fetched.count() - 1);
    QVERIFY(cached.confirmed.isEmpty());
    QVERIFY(!cached.fromServer);
    // The entry was listed although the backend has never seen the document, which is exactly why
    // it must not be called confirmed.
    QVERIFY(!backend()->documents().document(casePath(caseA)));

    m_self->setOnline(true);
    // The cached delivery with the same ids does not satisfy this wait, because fromServer was
    // false there. A new one has to come once the write has got through.
    QVERIFY(waitForServerList(fetched, {caseA}));
}

void TestFirebaseCaseGallery::saveCaseDocument_data()
{
    // A sample case must never be written to the cloud, so for that row saving has to leave the
    // seeded document untouched.
    QTest::addColumn<bool>("isSampleCase");
    QTest::addColumn<bool>("written");

    QTest::newRow("user's case") << false << true;
    QTest::newRow("sample case") << true << false;
}

void TestFirebaseCaseGallery::saveCaseDocument()
{
    QFETCH(bool, isSampleCase);
    QFETCH(bool, written);

    // A field written elsewhere survives the merge.
    backend()->documents().seed(casePath(caseA), MapFieldValue{{"sceneCount", FieldValue::Integer(3)}});
    FirebaseCaseGallery gallery;
    const auto caseFile = std::make_shared<GMCaseFile>(QUuid(caseA));
    caseFile->setFirstName(QStringLiteral("Ada"));
    caseFile->setIsSampleCase(isSampleCase);

    gallery.saveCaseDocument(caseFile);
    // Without this the read below could run before the write has arrived, and the row for the
    // sample case would pass without proving anything.
    settle();

    // Read on the second device, so that the answer shows what reached the backend and not what
    // m_self holds locally.
    m_other->makeCurrent();
    const auto read = cloudtest::finished(
        firebase::firestore::Firestore::GetInstance(m_app.get())->Document(casePath(caseA).toStdString()).Get());
    m_self->makeCurrent();
    QCOMPARE(read.error(), 0);
    const MapFieldValue fields = read.result()->GetData();
    // The seeded document has no owner_uid, so the presence of that field tells whether the
    // gallery wrote.
    QCOMPARE(fields.count("owner_uid") == 1, written);
    if (written)
        QCOMPARE(fields.at("owner_uid").string_value(), userId.toStdString());
    // Checked in both rows: a write that replaced the document instead of merging would lose this
    // field.
    QCOMPARE(fields.at("sceneCount").integer_value(), 3);
}

void TestFirebaseCaseGallery::deleteCaseReportsAtOnce()
{
    backend()->documents().seed(casePath(caseA), caseDocument(caseA, userId, "Ada"));
    // A document below the case, to show that the deletion takes the whole tree and not just the
    // top document. caseB and its thumbnail are there to show that nothing beyond the case is
    // touched.
    backend()->documents().seed(casePath(caseA) + QStringLiteral("/scenes/s1"), MapFieldValue{{"name", FieldValue::String("one")}});
    backend()->documents().seed(casePath(caseB), caseDocument(caseB, userId, "Bea"));
    QVERIFY(backend()->files().write(thumbnailPath(caseA), solidJpeg(QSize(4, 4), Qt::darkCyan), QStringLiteral("image/jpeg")));
    QVERIFY(backend()->files().write(thumbnailPath(caseB), solidJpeg(QSize(4, 4), Qt::darkCyan), QStringLiteral("image/jpeg")));

    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::casesFetched);
    const QSignalSpy deleted(&gallery, &FirebaseCaseGallery::caseDeleted);
    QVERIFY(waitForServerList(fetched, {caseA, caseB}));

    gallery.deleteCase(caseA);
    // No event loop runs between the call and this check, so the signal must be emitted within
    // deleteCase() itself, before any answer from the backend.
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first().first().toString(), caseA);

    // Waits for the backend's side of the deletion, which the signal above says nothing about.
    QVERIFY(waitForServerList(fetched, {caseB}));
    settle();
    QVERIFY(!backend()->documents().document(casePath(caseA)));
    QVERIFY(!backend()->documents().document(casePath(caseA) + QStringLiteral("/scenes/s1")));
    QVERIFY(!backend()->files().object(thumbnailPath(caseA)));
    QVERIFY(backend()->files().object(thumbnailPath(caseB)));
    // The newest entry in the log is the call just made. It has to carry the case's id and a
    // non-empty client object.
    const QJsonObject call = backend()->functions().callLog(QStringLiteral("gmr-deleteCase")).last().data.toObject();
    QCOMPARE(call.value(QStringLiteral("caseId")).toString(), caseA);
    QVERIFY(!call.value(QStringLiteral("client")).toObject().isEmpty());
}

void TestFirebaseCaseGallery::deleteFailureIsReported_data()
{
    // An empty owner means that no document is seeded at all.
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("failed");

    // Out of reach is no failure: the deletion is asked again later.
    QTest::newRow("offline") << userId << false << false;
    // The case is missing from this user's list, yet its deletion is still sent and refused, and
    // the refusal has to be reported.
    QTest::newRow("another user's case") << otherUserId << true << true;
    // The backend knows no such case: it never reached the cloud, so nothing is left there.
    QTest::newRow("never in the cloud") << QString() << true << false;
}

void TestFirebaseCaseGallery::deleteFailureIsReported()
{
    QFETCH(QString, owner);
    QFETCH(bool, online);
    QFETCH(bool, failed);

    if (!owner.isEmpty())
        backend()->documents().seed(casePath(caseA), caseDocument(caseA, owner, "Ada"));
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::casesFetched);
    const QSignalSpy deleted(&gallery, &FirebaseCaseGallery::caseDeleted);
    const QSignalSpy deleteFailed(&gallery, &FirebaseCaseGallery::caseDeleteFailed);
    // The server's first list, heard after the deletion, would ask it again.
    QVERIFY(waitForServerList(fetched, owner == userId ? QStringList{caseA} : QStringList()));
    // Every row logs one such message, including the two that are not reported as failures. It
    // marks the moment the attempt has ended, which no signal does in those rows.
    const LogWatch failures(QStringLiteral("Error deleting case: "));
    m_self->setOnline(online);

    gallery.deleteCase(caseA);
    // Holds in all rows, even where the deletion fails afterwards: caseDeleted announces the
    // request, not its success.
    QCOMPARE(deleted.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 10000);
    settle();

    // Counted after settling, so that a signal arriving later than the log message would still be
    // noticed.
    QCOMPARE(deleteFailed.count(), failed ? 1 : 0);
    if (failed) {
        QCOMPARE(deleteFailed.first().at(0).toString(), caseA);
        QVERIFY(!deleteFailed.first().at(1).toString().isEmpty());
        // A failed deletion leaves the document in place.
        QVERIFY(backend()->documents().document(casePath(caseA)));
    }
}

void TestFirebaseCaseGallery::deleteWaitsForThisComputersWrites_data()
{
    // onServer tells whether the document exists before the local write; offline selects how that
    // write is kept back, by the network or by a gate.
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<bool>("offline");

    QTest::newRow("made here, its write on its way") << false << false;
    QTest::newRow("made offline") << false << true;
    QTest::newRow("changed offline") << true << true;
}

// A case document this computer wrote that has not reached the backend yet, whether the computer
// is offline or the write is simply still on its way: a deletion asked before it arrives must not
// be answered "no such case" and then be undone by the write.
void TestFirebaseCaseGallery::deleteWaitsForThisComputersWrites()
{
    QFETCH(bool, onServer);
    QFETCH(bool, offline);

    if (onServer)
        backend()->documents().seed(casePath(caseA), caseDocument(caseA, userId, "Ada"));
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::casesFetched);
    const QSignalSpy confirmed(&gallery, &FirebaseCaseGallery::caseDeleteConfirmed);
    const QSignalSpy deleteFailed(&gallery, &FirebaseCaseGallery::caseDeleteFailed);
    QVERIFY(waitForServerList(fetched, onServer ? QStringList{caseA} : QStringList()));
    // The log also holds calls of earlier tests, so the checks below compare with this starting
    // count and not with zero.
    const qsizetype calls = backend()->functions().callLog(deleteFunction).size();
    localcloud::HoldGates &gates = backend()->gates();
    if (offline)
        m_self->setOnline(false);
    else
        gates.hold(QStringLiteral("firestore"), QStringLiteral("set"));
    // Written directly and not through the gallery. The result is not awaited, since it cannot
    // come until the device is online or the gate is released.
    firebase::firestore::Firestore::GetInstance(m_app.get())
        ->Document(casePath(caseA).toStdString())
        .Set(caseDocument(caseA, userId, "Ada edited"), firebase::firestore::SetOptions::Merge());

    gallery.deleteCase(caseA);
    // Marks the deliveries recorded up to the return of deleteCase(). The loop at the end looks at
    // those after it.
    const qsizetype listedBefore = fetched.count();
    QVERIFY(localcloud::Backend::waitQuiet(10000));
    // With the write still pending, the delete function must not have been called at all.
    QCOMPARE(backend()->functions().callLog(deleteFunction).size(), calls);

    if (offline)
        m_self->setOnline(true);
    else
        gates.release(QStringLiteral("firestore"), QStringLiteral("set"));
    // caseDeleteConfirmed comes when the backend has carried out the deletion, unlike caseDeleted,
    // which is emitted at once.
    QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 10000);
    settle();
    QCOMPARE(confirmed.first().first().toString(), caseA);
    QCOMPARE(deleteFailed.count(), 0);
    QVERIFY(!backend()->documents().document(casePath(caseA)));
    // Exactly one call: waiting for the write must neither lose the deletion nor send it twice.
    QCOMPARE(backend()->functions().callLog(deleteFunction).size(), calls + 1);
    // Meanwhile the case's own writes never listed it again.
    for (qsizetype i = listedBefore; i < fetched.count(); ++i)
        QVERIFY(!deliveryAt(fetched, int(i)).ids.contains(caseA));
}

void TestFirebaseCaseGallery::deleteOutOfReachIsAskedAgain()
{
    backend()->documents().seed(casePath(caseA), caseDocument(caseA, userId, "Ada"));
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::casesFetched);
    const QSignalSpy confirmed(&gallery, &FirebaseCaseGallery::caseDeleteConfirmed);
    const QSignalSpy deleteFailed(&gallery, &FirebaseCaseGallery::caseDeleteFailed);
    QVERIFY(waitForServerList(fetched, {caseA}));
    // The fault is not cleared in this test, although the repeated call is expected to succeed.
    // The test relies on the fault being used up by the first attempt.
    backend()->faults().add(localcloud::FunctionRegistry::service, localcloud::FunctionRegistry::operation,
                            deleteFunction,
                            localcloud::Fault::failing(firebase::functions::kErrorUnavailable, QStringLiteral("unreachable")));

    gallery.deleteCase(caseA);
    QVERIFY(localcloud::Backend::waitQuiet(10000));
    QVERIFY(backend()->documents().document(casePath(caseA)));
    // Neither outcome is signalled while the deletion is still owed, so a listener must not take
    // silence for success.
    QCOMPARE(confirmed.count(), 0);
    QCOMPARE(deleteFailed.count(), 0);

    // The next list from the server tells that the backend answers again.
    backend()->documents().seed(casePath(caseB), caseDocument(caseB, userId, "Bea"));
    // Nothing calls deleteCase() a second time; the list that the new document brings about makes
    // the gallery repeat the request by itself.
    QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 10000);
    QVERIFY(waitForServerList(fetched, {caseB}));
    QVERIFY(!backend()->documents().document(casePath(caseA)));
    QCOMPARE(deleteFailed.count(), 0);
}

void TestFirebaseCaseGallery::updateLastOpened()
{
    backend()->documents().seed(casePath(caseA), caseDocument(caseA, userId, "Ada"));
    FirebaseCaseGallery gallery;
    const LogWatch failures(QStringLiteral("Error updating lastOpened:"));

    // caseA exists and caseB does not. Both calls are made without waiting for a list, so the
    // update does not depend on the case having been delivered.
    gallery.updateLastOpened(caseA);
    gallery.updateLastOpened(caseB);
    settle();

    // One message for two calls: the stamp for caseB failed and the one for caseA did not.
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 10000);
    const std::optional<MapFieldValue> stamped = backend()->documents().document(casePath(caseA));
    QVERIFY(stamped && stamped->count("lastOpened"));
    QVERIFY(stamped->at("lastOpened").is_timestamp());
    // The update must fail on a missing document rather than create it, or a deleted case would
    // come back as a stub with nothing but a date.
    QVERIFY(!backend()->documents().document(casePath(caseB)));
}

void TestFirebaseCaseGallery::timestampsKeepWholeMilliseconds()
{
    // 2024-03-01T10:00:00.250999999Z: the part below the millisecond is cut, not rounded.
    const firebase::Timestamp opened(1709287200, 250'999'999);
    // The timestamp sits inside a map, next to an array, so the conversion has to go down into
    // nested values.
    const FieldValue value = FieldValue::Map({{"at", FieldValue::Timestamp(opened)},
                                              {"list", FieldValue::Array({FieldValue::Boolean(true), FieldValue::Null()})}});
    const QJsonObject json = FirebaseCaseGallery::fieldValueToJson(value).toObject();
    // 1709287200 seconds give 1709287200000 ms, and 250'999'999 ns give 250 whole milliseconds.
    // Rounding would end in 251.
    QCOMPARE(json.value(QStringLiteral("at")).toInteger(), 1709287200250);
    QCOMPARE(json.value(QStringLiteral("list")).toArray(), (QJsonArray{true, QJsonValue::Null}));

    MapFieldValue document = caseDocument(caseA, userId, "Ada");
    // The same moment goes through a listed case as well, so that the entry's date and the JSON
    // value are known to agree.
    document["lastOpened"] = FieldValue::Timestamp(opened);
    backend()->documents().seed(casePath(caseA), document);
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::casesFetched);
    QVERIFY(waitForServerList(fetched, {caseA}));
    const auto entries = fetched.last().at(0).value<QList<QPointer<GMCaseMetadata>>>();
    QCOMPARE(entries.first()->lastOpened().toMSecsSinceEpoch(), 1709287200250);
}

void TestFirebaseCaseGallery::thumbnail_data()
{
    using Arrange = std::function<void(localcloud::Backend *)>;
    // The column type is the std::function itself, so each lambda is wrapped in Arrange when a row
    // is added; a bare lambda would have a type of its own and not match the column.
    QTest::addColumn<Arrange>("arrange");
    // A default QSize is invalid and means that no picture is expected. An empty failure means
    // that no failure signal is expected, so a row with both expects silence.
    QTest::addColumn<QSize>("thumbnailSize");
    QTest::addColumn<QString>("failure");

    // The bytes are captured by value because the function runs in thumbnail(), long after this
    // one has returned.
    const auto store = [](QByteArray bytes) {
        return [bytes](localcloud::Backend *backend) {
            QVERIFY(backend->files().write(thumbnailPath(caseA), bytes, QStringLiteral("image/jpeg")));
        };
    };
    // A good picture is stored as well, so the fault is the sole reason why the download fails.
    const auto fail = [](int code) {
        return [code](localcloud::Backend *backend) {
            QVERIFY(backend->files().write(thumbnailPath(caseA), solidJpeg(QSize(8, 6), Qt::darkCyan), QStringLiteral("image/jpeg")));
            backend->faults().add(QStringLiteral("storage"), QString(), QString(),
                                  localcloud::Fault::failing(code, QStringLiteral("store failure")));
        };
    };

    QTest::newRow("stored") << Arrange(store(solidJpeg(QSize(8, 6), Qt::darkCyan))) << QSize(8, 6) << QString();
    QTest::newRow("absent") << Arrange([](localcloud::Backend *) {}) << QSize() << QString();
    // This error counts as having no thumbnail and stays silent, like the absent object above; the
    // code in the next row is reported with the store's message.
    QTest::newRow("refused") << Arrange(fail(7)) << QSize() << QString();
    QTest::newRow("other failure") << Arrange(fail(1)) << QSize() << QStringLiteral("store failure");
    // 1024 * 1024 + 1 is 1048577 bytes, one more than the buffer takes, which tests the limit
    // exactly.
    QTest::newRow("over 1 MiB") << Arrange(store(QByteArray(1024 * 1024 + 1, 'x'))) << QSize()
                                << QStringLiteral("The object is larger than the buffer.");
    // The store gives the picture that starts the object, as far as the buffer goes.
    QTest::newRow("over 1 MiB, the buffer filled")
        << Arrange([](localcloud::Backend *backend) {
               // The object starts with a complete JPEG followed by 1 MiB of zeros, so it is
               // longer than the buffer by the size of the picture. The part that fits could pass
               // for a good image; the byte count has to give it away.
               const QByteArray picture = solidJpeg(QSize(8, 6), Qt::darkCyan);
               QVERIFY(backend->files().write(thumbnailPath(caseA), picture + QByteArray(1024 * 1024, '\0'),
                                              QStringLiteral("image/jpeg")));
               backend->files().setOversizedReadsFillBuffer(true);
           })
        << QSize()
        << QStringLiteral("The download brought 1048576 of the object's %1 bytes")
               .arg(solidJpeg(QSize(8, 6), Qt::darkCyan).size() + 1024 * 1024);
    // Small enough to be downloaded in full, so this row reaches the decoder and fails there.
    QTest::newRow("undecodable") << Arrange(store(QByteArray("not a picture"))) << QSize()
                                 << QStringLiteral("Failed to decode image data");
}

void TestFirebaseCaseGallery::thumbnail()
{
    using Arrange = std::function<void(localcloud::Backend *)>;
    QFETCH(Arrange, arrange);
    QFETCH(QSize, thumbnailSize);
    QFETCH(QString, failure);

    // Must come before the request, which would otherwise race with the stored file or the fault.
    arrange(backend());
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::caseThumbnailFetched);
    const QSignalSpy failed(&gallery, &FirebaseCaseGallery::caseThumbnailFetchFailed);

    gallery.requestCaseThumbnailAsync(caseA);
    settle();

    const bool stored = thumbnailSize.isValid();
    QCOMPARE(fetched.count(), stored ? 1 : 0);
    if (stored) {
        QCOMPARE(fetched.first().at(0).toString(), caseA);
        QCOMPARE(fetched.first().at(1).value<QImage>().size(), thumbnailSize);
    }
    // Together with the count of fetched above, this makes each request end in at most one signal.
    QCOMPARE(failed.count(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty())
        QCOMPARE(failed.first(), (QList<QVariant>{caseA, failure}));

    // Whatever the outcome, the download is over: the next request fetches anew.
    backend()->faults().clear();
    // Overwrites whatever the row stored, so that every row has a good picture for the second
    // request.
    QVERIFY(backend()->files().write(thumbnailPath(caseA), solidJpeg(QSize(8, 6), Qt::darkCyan), QStringLiteral("image/jpeg")));
    gallery.requestCaseThumbnailAsync(caseA);
    // One more than before in each case: from 1 to 2 where the first request succeeded, from 0 to
    // 1 elsewhere.
    QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), stored ? 2 : 1, 10000);
}

void TestFirebaseCaseGallery::oneThumbnailDownloadPerCase()
{
    QVERIFY(backend()->files().write(thumbnailPath(caseA), solidJpeg(QSize(8, 6), Qt::darkCyan), QStringLiteral("image/jpeg")));
    QVERIFY(backend()->files().write(thumbnailPath(caseB), solidJpeg(QSize(8, 6), Qt::darkCyan), QStringLiteral("image/jpeg")));
    localcloud::HoldGates &gates = backend()->gates();
    // Keeps the downloads in flight until they are released, so the repeated request surely falls
    // within the first one.
    gates.hold(QStringLiteral("storage"), QStringLiteral("getBytes"));
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::caseThumbnailFetched);

    gallery.requestCaseThumbnailAsync(caseA);
    // Waits until the first download has really started; only then is the second request a
    // duplicate of a running one.
    QTRY_COMPARE_WITH_TIMEOUT(gates.inFlight(QStringLiteral("storage"), QStringLiteral("getBytes")), 1, 10000);
    gallery.requestCaseThumbnailAsync(caseA);
    gallery.requestCaseThumbnailAsync(caseB);
    // Three requests but two downloads: the repeat for caseA starts none, while caseB is not held
    // up by it.
    QTRY_COMPARE_WITH_TIMEOUT(gates.inFlight(QStringLiteral("storage"), QStringLiteral("getBytes")), 2, 10000);
    gates.releaseAll();
    settle();

    QCOMPARE(fetched.count(), 2);
    // The peak also reveals a third download that started after the wait above had already seen
    // two.
    QCOMPARE(gates.peak(QStringLiteral("storage"), QStringLiteral("getBytes")), 2);
}

void TestFirebaseCaseGallery::cancelledThumbnailIsSilent()
{
    QVERIFY(backend()->files().write(thumbnailPath(caseA), solidJpeg(QSize(8, 6), Qt::darkCyan), QStringLiteral("image/jpeg")));
    localcloud::HoldGates &gates = backend()->gates();
    gates.hold(QStringLiteral("storage"), QStringLiteral("getBytes"));
    FirebaseCaseGallery gallery;
    const QSignalSpy fetched(&gallery, &FirebaseCaseGallery::caseThumbnailFetched);
    const QSignalSpy failed(&gallery, &FirebaseCaseGallery::caseThumbnailFetchFailed);

    gallery.requestCaseThumbnailAsync(caseA);
    QTRY_COMPARE_WITH_TIMEOUT(gates.inFlight(QStringLiteral("storage"), QStringLiteral("getBytes")), 1, 10000);
    // Comes while the store still holds the bytes, so the download finishes after the cancellation
    // and its result has to be dropped.
    gallery.stopListening();
    gates.releaseAll();
    settle();

    QCOMPARE(fetched.count(), 0);
    QCOMPARE(failed.count(), 0);
    // Stopping must also forget that caseA was being downloaded, or this request would be taken
    // for a duplicate and never answered.
    gallery.requestCaseThumbnailAsync(caseA);
    QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, 10000);
}

void TestFirebaseCaseGallery::nothingArrivesOnceStopped_data()
{
    QTest::addColumn<bool>("destroyed");

    QTest::newRow("gallery destroyed") << true;
    QTest::newRow("shutting down") << false;
}

void TestFirebaseCaseGallery::nothingArrivesOnceStopped()
{
    QFETCH(bool, destroyed);

    QVERIFY(backend()->files().write(thumbnailPath(caseA), solidJpeg(QSize(8, 6), Qt::darkCyan), QStringLiteral("image/jpeg")));
    // Held by a pointer so that one row can destroy the gallery in the middle of the test.
    auto gallery = std::make_unique<FirebaseCaseGallery>();
    QSignalSpy listed(gallery.get(), &FirebaseCaseGallery::casesFetched);
    // The first list has to be out of the way before counting starts, or it would be counted as
    // something that arrived after the stop.
    QVERIFY(waitForServerList(listed, {}));
    // The download is held by the store until after the stop; the case document changes after it.
    backend()->gates().hold(QStringLiteral("storage"), QStringLiteral("getBytes"));
    gallery->requestCaseThumbnailAsync(caseA);
    QTRY_COMPARE_WITH_TIMEOUT(backend()->gates().inFlight(QStringLiteral("storage"), QStringLiteral("getBytes")), 1,
                              10000);
    // One counter serves all three signals, since the test allows none of them after the stop,
    // whichever it would be.
    int delivered = 0;
    const auto count = [&delivered] { ++delivered; };
    connect(gallery.get(), &FirebaseCaseGallery::casesFetched, this, count);
    connect(gallery.get(), &FirebaseCaseGallery::caseThumbnailFetched, this, count);
    connect(gallery.get(), &FirebaseCaseGallery::caseThumbnailFetchFailed, this, count);

    // In one row the gallery is gone when the download ends, so the completion must not reach for
    // it. In the other it still exists and has to hold back because of the flag.
    if (destroyed)
        gallery.reset();
    else
        gmShuttingDown().store(true);
    // Gives the list something to report as well, so the test covers both the listener and the
    // held download.
    backend()->documents().seed(casePath(caseA), caseDocument(caseA, userId, "Ada"));
    backend()->gates().releaseAll();
    settle();

    // Means something only after settle(): by then the change and the download have had their
    // chance to be delivered.
    QCOMPARE(delivered, 0);
}

// Runs without a GUI application; the event loop that the waits need comes from QCoreApplication.
// The moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestFirebaseCaseGallery)
#include "tst_firebasecasegallery.moc"
