/*
 * Exercises GMCaseFile through its public calls: the state of a new case, copying, loading through
 * a data provider, setters and dirty flags, and the refusals of a case without a provider. Some
 * tests write real files with GMLocalFileCaseDataProvider into a TemporaryBundle; others use
 * RecordingCaseDataProvider, which notes the calls it gets and can hold, complete or fail them by
 * name. Table tests carry lambdas as data columns, so that one body runs a different edit, setup
 * or probe for each row. Futures are waited for with finishedWithin before their result is read,
 * because a load may still be open when loadCase returns.
 */
#include "storage/GMCaseFile.h"

#include "../../support/RecordingCaseDataProvider.h"
#include "../../support/TemporaryBundle.h"
#include "documents/CasePhotosModel.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCasePhoto.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using CaseEdit = std::function<void(GMCaseFile &)>;
// Specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(CaseEdit)
// Calls an operation and tells whether it answered as a refused one.
using CaseProbe = std::function<bool(GMCaseFile &)>;
Q_DECLARE_METATYPE(CaseProbe)

namespace {

// A fixed id that differs from the null id of a default-built case, so a comparison with it shows
// that the id really came through the constructor, the copy or the stored file.
const QUuid caseId(QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}"));

// Runs the event loop while it waits, so that work queued to this thread can go on and finish the
// future; a plain waitForFinished would block such work. After qWaitFor's default five seconds it
// answers false, and the caller's QVERIFY then stops the test before result() could block on an
// unfinished future.
template<typename T>
bool finishedWithin(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); });
}

// Malformed text, or text whose top level is no array, gives an empty array and no error. A slip
// in a literal therefore shows up only as missing variations.
QJsonArray parseJsonArray(const char *text)
{
    return QJsonDocument::fromJson(text).array();
}

// Counts every signal of a case.
class SignalLog
{
public:
    // Starts at methodOffset(), which leaves out the signals inherited from QObject. The range
    // also holds slots and invokable methods, hence the check of the type. Counting begins here,
    // so the log has to be built after the edits whose signals should not count.
    explicit SignalLog(GMCaseFile &file)
    {
        const QMetaObject &meta = *file.metaObject();
        for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
            if (meta.method(index).methodType() == QMetaMethod::Signal)
                m_spies.push_back(std::make_unique<QSignalSpy>(&file, meta.method(index)));
        }
    }

    // One sum for all spies: a total of 0 proves that no signal of the class was emitted,
    // whichever one a change to a setter might add.
    qsizetype total() const
    {
        qsizetype sum = 0;
        for (const auto &spy : m_spies)
            sum += spy->size();
        return sum;
    }

private:
    // QSignalSpy can be neither copied nor moved, so the vector owns each one through a pointer
    // and can still grow.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data first, to fill the table for the slot it is named after. The slots share no state, since
// each builds its own cases and providers.
class TestGMCaseFile : public QObject
{
    Q_OBJECT

private slots:
    void constructedState();
    void copyKeepsIdentityOnly();
    void loadCaseFillsEveryField();
    void loadCaseFailures_data();
    void loadCaseFailures();
    void loadCaseAfterTheCaseIsGone();
    void setters_data();
    void setters();
    void scaleCalibrationSetAlwaysCounts();
    void readOnlyChangesOnlyOnADifferentValue();
    void currentVariationIndexAlwaysSignals();
    void createDefaultPhotos();
    void photoRowChangeMarksTheCaseDirty();
    void providerListenersStop();
    void saveStateIsCallableFromQml();
    void withoutProviderOperationsAreRefused_data();
    void withoutProviderOperationsAreRefused();
};

void TestGMCaseFile::constructedState()
{
    const GMCaseFile fromId(caseId);
    // Read by property name, the way QML does it. The id comes out as text with braces, the form
    // QUuid::toString gives.
    QCOMPARE(fromId.property("id").toString(), caseId.toString());
    QCOMPARE(fromId.dirtyFlags(), 0u);
    QVERIFY(!fromId.isReadOnly());
    QVERIFY(!fromId.property("isSyncing").toBool());
    QVERIFY(fromId.isCloudLinked());
    QVERIFY(fromId.calibrationInfo());
    QVERIFY(!fromId.dataProvider());
    QCOMPARE(fromId.photosModel()->rowCount(), 0);
    QVERIFY(!fromId.lastModified().isValid());
    QCOMPARE(fromId.currentVariationIndex(), 0);

    // QML gets a raw pointer, while photosModel() hands out a smart pointer. Both must lead to the
    // same object, and the metatype name must be that of the concrete model.
    const QVariant model = fromId.property("photosModel");
    QCOMPARE(model.metaType().name(), "CasePhotosModel*");
    QCOMPARE(model.value<CasePhotosModel *>(), fromId.photosModel().get());
    // The smart pointer already owns the model. A QObject parent would be a second owner that
    // deletes it as well.
    QCOMPARE(fromId.photosModel()->parent(), nullptr);

    // The photo model serves QML from the main thread whatever thread built the case.
    std::unique_ptr<GMCaseFile> builtElsewhere;
    // The lambda is all this thread runs. The case is thus built away from the main thread, and
    // its model would belong to the worker if the constructor did not see to it.
    QThread *worker = QThread::create([&builtElsewhere] {
        builtElsewhere = std::make_unique<GMCaseFile>();
    });
    worker->start();
    // Joins the worker before builtElsewhere is read here, which rules out a race on the pointer,
    // and before the thread object goes, since deleting a running QThread aborts the program.
    QVERIFY(worker->wait());
    delete worker;
    QCOMPARE(builtElsewhere->photosModel()->thread(), QCoreApplication::instance()->thread());
    QVERIFY(builtElsewhere->id().isNull());
}

// A copy takes over the id, the names, the sample marks and the values of the calibration record.
// Notes, provider, dirty flags and photo model start as in a new case. The setters have made the
// source dirty by then, so the 0 expected for the copy shows that its flags are not inherited.
void TestGMCaseFile::copyKeepsIdentityOnly()
{
    GMCaseFile source(caseId);
    source.setFirstName(QStringLiteral("Ada"));
    source.setLastName(QStringLiteral("Byron"));
    source.setNotes(QStringLiteral("not copied"));
    source.setIsSampleCase(true);
    source.setSampleId(QStringLiteral("sample-1"));
    source.calibrationInfo()->setMidlineX(42);
    source.setDataProvider(std::make_shared<RecordingCaseDataProvider>());

    const GMCaseFile copy(source);
    QCOMPARE(copy.id(), caseId);
    QCOMPARE(copy.firstName(), QStringLiteral("Ada"));
    QCOMPARE(copy.lastName(), QStringLiteral("Byron"));
    QVERIFY(copy.isSampleCase());
    QCOMPARE(copy.sampleId(), QStringLiteral("sample-1"));
    QCOMPARE(copy.notes(), QString());
    QVERIFY(!copy.dataProvider());
    QCOMPARE(copy.dirtyFlags(), 0u);
    // A copy of the record, not the record itself.
    QVERIFY(copy.calibrationInfo() != source.calibrationInfo());
    // QCOMPARE wants both sides of one type, so the literal is a float. 42 is exact in it, as is
    // the 12.5 used for loading.
    QCOMPARE(copy.calibrationInfo()->midlineX(), 42.f);
    QVERIFY(copy.photosModel() != source.photosModel());
}

// Stores one case through the file provider and opens it in a second object, so that writer, files
// and reader have to agree. The stored fields get values that a new case does not have; a field
// the reader forgets then fails its comparison.
void TestGMCaseFile::loadCaseFillsEveryField()
{
    TemporaryBundle bundle;
    QVERIFY(bundle.isValid());
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundle.path());

    GMCaseFile stored(caseId);
    stored.setOwnerUid(QStringLiteral("owner-9"));
    stored.setFirstName(QStringLiteral("Ada"));
    stored.setLastName(QStringLiteral("Byron"));
    stored.setPrimaryConcerns(QStringLiteral("gap"));
    stored.setNotes(QStringLiteral("first visit"));
    stored.setIsSampleCase(true);
    stored.setSampleId(QStringLiteral("sample-2"));
    stored.calibrationInfo()->setMidlineX(12.5);
    FaceData face;
    face.setFaceRect(QRectF(10, 20, 30, 40));
    stored.setFrontalFaceData(face);
    stored.setDataProvider(provider);
    stored.createDefaultPhotos();
    // 104 is neither the 100 a new model starts with nor one of the tags 0 to 3 of the default
    // rows, so it can come back only from the stored counter.
    stored.photosModel()->setLastUserTag(104);
    stored.readScenesMeta(parseJsonArray(R"([{"scene_id": "{00000000-0000-0000-0000-000000000001}",
                                               "name": "Design 1", "scene_data_type": "c_pbin"}])"));
    QJsonObject caseInfo;
    stored.writeToJson(caseInfo);
    // No active variation was set on the stored case, so the key is put into the JSON by hand. It
    // names the one variation read above.
    caseInfo.insert(QStringLiteral("active_scene_id"),
                    QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    // The write has to be complete before loadCase below reads the same bundle.
    provider->writeCaseMetaData(caseInfo).waitForFinished();

    GMCaseFile opened(caseId);
    // Connected before loadCase starts, so that a signal sent at any time during the load would be
    // counted.
    QSignalSpy lastModifiedChanged(&opened, &GMCaseFile::lastModifiedChanged);
    const QFuture<bool> loaded = opened.loadCase(provider);
    QVERIFY(finishedWithin(loaded));
    QVERIFY(loaded.result());

    QCOMPARE(opened.dataProvider(), provider);
    QCOMPARE(opened.id(), caseId);
    QCOMPARE(opened.ownerUid(), QStringLiteral("owner-9"));
    QCOMPARE(opened.firstName(), QStringLiteral("Ada"));
    QCOMPARE(opened.lastName(), QStringLiteral("Byron"));
    QCOMPARE(opened.primaryConcerns(), QStringLiteral("gap"));
    QCOMPARE(opened.notes(), QStringLiteral("first visit"));
    QVERIFY(opened.isSampleCase());
    QCOMPARE(opened.sampleId(), QStringLiteral("sample-2"));
    // Compared in whole seconds because the stored text has no fraction: a change at 12:07:09.520
    // comes back as 12:07:09.
    QCOMPARE(opened.lastModified().toSecsSinceEpoch(), stored.lastModified().toSecsSinceEpoch());
    QCOMPARE(opened.calibrationInfo()->midlineX(), 12.5f);
    QCOMPARE(opened.frontalFaceData().faceRect(), QRectF(10, 20, 30, 40));
    // photos() also holds the rows that the view hides, so four are expected although no image
    // file was written.
    QCOMPARE(opened.photosModel()->photos().size(), 4);
    QCOMPARE(opened.photosModel()->photos().at(3)->identifier(), QStringLiteral("twelve_oclock"));
    QCOMPARE(opened.photosModel()->lastUserTag(), 104);
    QCOMPARE(opened.scenesMeta(),
             (QList<GMCaseFile::SceneMeta>{{QStringLiteral("c_pbin"),
                                            QStringLiteral("{00000000-0000-0000-0000-000000000001}"),
                                            QStringLiteral("Design 1")}}));
    QCOMPARE(opened.activeSceneId(), QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    // Opening is no change of the case.
    QCOMPARE(opened.dirtyFlags(), 0u);
    // A load that succeeds leaves the case writable; loadCaseFailures checks that a failed one
    // does not.
    QVERIFY(!opened.isReadOnly());
    QCOMPARE(lastModifiedChanged.size(), 0);
}

// Each row holds a function that makes the provider, not the provider itself, because the bundle
// whose path it may need is created only in the test body. The message is a regular expression.
// The last one has no end anchor, so whatever reason follows the prefix is accepted.
void TestGMCaseFile::loadCaseFailures_data()
{
    using Setup = std::function<std::shared_ptr<GMAbstractCaseDataProvider>(const TemporaryBundle &)>;
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty case information") << Setup([](const TemporaryBundle &) {
        auto provider = std::make_shared<RecordingCaseDataProvider>();
        // A read that finishes with an empty object counts as failed. It must not open as a blank
        // case, which a later save could write over the stored one.
        provider->completeCalls(QStringLiteral("readCaseMetaData"), QVariant(QJsonObject()));
        return provider;
    }) << QStringLiteral("^ERROR: Failed to read case metadata, aborting\\.\\.\\.$");
    QTest::newRow("provider failure") << Setup([](const TemporaryBundle &) {
        auto provider = std::make_shared<RecordingCaseDataProvider>();
        provider->failCalls(QStringLiteral("readCaseMetaData"), QStringLiteral("disk went away"));
        return provider;
    }) << QStringLiteral("^ERROR: Failed to read case metadata: disk went away$");
    QTest::newRow("case file gone before the read") << Setup([](const TemporaryBundle &bundle) {
        auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundle.path());
        // The write must be finished before the file is removed, or it could put the file back
        // afterwards.
        provider->writeCaseMetaData(QJsonObject{{QStringLiteral("firstName"), QStringLiteral("Ada")}})
            .waitForFinished();
        QFile::remove(bundle.filePath(GMAppConstants::caseInfoFileName));
        return provider;
    }) << QStringLiteral("^ERROR: Failed to read case metadata");
}

void TestGMCaseFile::loadCaseFailures()
{
    // Setup is an alias local to the data function, so the type is spelled out here. It has to be
    // the same type as the column's, which Qt Test checks when the row runs.
    QFETCH(const std::function<std::shared_ptr<GMAbstractCaseDataProvider>(const TemporaryBundle &)>,
           setup);
    QFETCH(QString, message);
    TemporaryBundle bundle;
    QVERIFY(bundle.isValid());
    const std::shared_ptr<GMAbstractCaseDataProvider> provider = setup(bundle);

    GMCaseFile file(caseId);
    QSignalSpy readOnlyChanged(&file, &GMCaseFile::isReadOnlyChanged);
    // Has to come before the call that logs. The expected message is kept out of the output, and
    // the test fails if it never arrives.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(message));
    const QFuture<bool> loaded = file.loadCase(provider);
    QVERIFY(finishedWithin(loaded));
    QVERIFY(!loaded.result());

    // The constructed state stays, with the provider, and no save may replace the stored case.
    QCOMPARE(file.dataProvider(), provider);
    QCOMPARE(file.id(), caseId);
    QCOMPARE(file.photosModel()->rowCount(), 0);
    QCOMPARE(file.dirtyFlags(), 0u);
    QVERIFY(file.isReadOnly());
    QCOMPARE(readOnlyChanged.size(), 1);
}

// Destroys the case while its read is still open. The late answer carries good data, yet the
// future has to finish with false: it may neither touch the destroyed case nor stay open for
// whoever waits on it.
void TestGMCaseFile::loadCaseAfterTheCaseIsGone()
{
    const auto provider = std::make_shared<RecordingCaseDataProvider>();
    provider->holdCalls(QStringLiteral("readCaseMetaData"));
    auto file = std::make_unique<GMCaseFile>(caseId);
    const QFuture<bool> loaded = file->loadCase(provider);
    file.reset();

    // value(0, -1) gives -1 instead of reading past the end of the list should loadCase have
    // started no read.
    QVERIFY(provider->complete(provider->heldCalls().value(0, -1),
                               QJsonObject{{QStringLiteral("firstName"), QStringLiteral("Ada")}}));
    QVERIFY(finishedWithin(loaded));
    QVERIFY(!loaded.result());
}

// Each row joins a setter to its signal, its property name and the value read back. The names need
// not match: setPrimaryConcerns signals concernsChanged and is read as concerns. A new row must
// set something a new case does not have, as true for the sample flag, or the first edit counts as
// no change and the row fails.
void TestGMCaseFile::setters_data()
{
    QTest::addColumn<CaseEdit>("edit");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("first name") << CaseEdit([](GMCaseFile &f) { f.setFirstName(QStringLiteral("Ada")); })
                                << QByteArray("firstNameChanged") << QByteArray("fname")
                                << QVariant(QStringLiteral("Ada"));
    QTest::newRow("last name") << CaseEdit([](GMCaseFile &f) { f.setLastName(QStringLiteral("Byron")); })
                               << QByteArray("lastNameChanged") << QByteArray("lname")
                               << QVariant(QStringLiteral("Byron"));
    QTest::newRow("concerns") << CaseEdit([](GMCaseFile &f) { f.setPrimaryConcerns(QStringLiteral("gap")); })
                              << QByteArray("concernsChanged") << QByteArray("concerns")
                              << QVariant(QStringLiteral("gap"));
    QTest::newRow("notes") << CaseEdit([](GMCaseFile &f) { f.setNotes(QStringLiteral("n")); })
                           << QByteArray("notesChanged") << QByteArray("notes")
                           << QVariant(QStringLiteral("n"));
    QTest::newRow("sample flag") << CaseEdit([](GMCaseFile &f) { f.setIsSampleCase(true); })
                                 << QByteArray("isSampleCaseChanged") << QByteArray("isSampleCase")
                                 << QVariant(true);
    QTest::newRow("sample id") << CaseEdit([](GMCaseFile &f) { f.setSampleId(QStringLiteral("s")); })
                               << QByteArray("sampleIdChanged") << QByteArray("sampleId")
                               << QVariant(QStringLiteral("s"));
}

void TestGMCaseFile::setters()
{
    QFETCH(CaseEdit, edit);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);

    GMCaseFile file(caseId);
    QStringList order;
    connect(&file, &GMCaseFile::lastModifiedChanged, this,
            [&order] { order.append(QStringLiteral("lastModifiedChanged")); });
    // The column holds the bare name, so "()" is added to make the signature that indexOfSignal
    // looks up. An unknown name gives index -1 and an invalid method, which the next check catches
    // before the spy is built.
    const QMetaMethod own = file.metaObject()->method(
        file.metaObject()->indexOfSignal(signal + "()"));
    QVERIFY(own.isValid());
    QSignalSpy ownSpy(&file, own);

    // The lower bound for the new time stamp. Equality is accepted below because both times can
    // fall into the same millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    edit(file);
    QCOMPARE(file.property(property), value);
    // Compares the whole flag word, so an edit that also set another dirty bit would fail.
    QCOMPARE(file.dirtyFlags(), quint32(GMCaseFile::CaseMetaDirty));
    QVERIFY(file.lastModified() >= before);
    QCOMPARE(order, QStringList{QStringLiteral("lastModifiedChanged")});
    QCOMPARE(ownSpy.size(), 1);

    // The same value again is no change: no signal, no time stamp, no flag.
    SignalLog log(file);
    const QDateTime stamped = file.lastModified();
    edit(file);
    QCOMPARE(log.total(), 0);
    QCOMPARE(file.lastModified(), stamped);
}

// Unlike the setters in the table, this one does not look for an equal value: setting false where
// it is false already still marks the case, stamps it and signals. The value itself is kept in the
// calibration record, so the property and isCalibrationSet() have to agree.
void TestGMCaseFile::scaleCalibrationSetAlwaysCounts()
{
    GMCaseFile file(caseId);
    QVERIFY(!file.property("scaleCalibrationSet").toBool());
    QSignalSpy lastModifiedChanged(&file, &GMCaseFile::lastModifiedChanged);
    QSignalSpy scaleChanged(&file, &GMCaseFile::scaleCalibrationChanged);

    file.setScaleCalibrationSet(false);
    QCOMPARE(file.dirtyFlags(), quint32(GMCaseFile::CaseMetaDirty));
    QVERIFY(file.lastModified().isValid());
    QCOMPARE(lastModifiedChanged.size(), 1);
    QCOMPARE(scaleChanged.size(), 1);

    file.setScaleCalibrationSet(true);
    QVERIFY(file.calibrationInfo()->isCalibrationSet());
    QVERIFY(file.property("scaleCalibrationSet").toBool());
    QCOMPARE(scaleChanged.size(), 2);
}

// Of the three calls false, true, true only the second alters the value, so one signal is
// expected. The dirty flags stay 0, because being read-only is not part of what gets saved.
void TestGMCaseFile::readOnlyChangesOnlyOnADifferentValue()
{
    GMCaseFile file(caseId);
    QSignalSpy changed(&file, &GMCaseFile::isReadOnlyChanged);
    file.setReadOnly(false);
    QCOMPARE(changed.size(), 0);
    file.setReadOnly(true);
    file.setReadOnly(true);
    QCOMPARE(changed.size(), 1);
    QVERIFY(file.property("readOnly").toBool());
    QCOMPARE(file.dirtyFlags(), 0u);
}

// A new case already shows index 0, so the first call sets nothing new; still the two calls have
// to give two signals.
void TestGMCaseFile::currentVariationIndexAlwaysSignals()
{
    GMCaseFile file(caseId);
    QSignalSpy changed(&file, &GMCaseFile::currentVariationIndexChanged);
    // The design page follows the signal also when it asks for the index it shows.
    QVERIFY(file.setProperty("currentVariationIndex", 0));
    QVERIFY(file.setProperty("currentVariationIndex", 2));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(file.currentVariationIndex(), 2);
    // Which variation is shown is no change of the case.
    QCOMPARE(file.dirtyFlags(), 0u);
    QVERIFY(!file.lastModified().isValid());
}

void TestGMCaseFile::createDefaultPhotos()
{
    TemporaryBundle bundle;
    QVERIFY(bundle.isValid());
    const auto provider = std::make_shared<RecordingCaseDataProvider>(bundle.path());
    // The folder has to exist before a file can be written into it.
    QVERIFY(QDir().mkpath(bundle.filePath(QStringLiteral("requiredImages"))));
    // These bytes are no decodable image, yet the row is expected to count as set: it is enough
    // that the file exists.
    QVERIFY(writeBytes(provider->casePhotoPath(RequiredRetracted), "jpeg"));

    GMCaseFile file(caseId);
    // The provider has to be there before the rows are made, since its photo path decides which of
    // them are set.
    file.setDataProvider(provider);
    file.createDefaultPhotos();

    // One text per row puts all fields into a single comparison. In "1 Retracted 1 0" the first 1
    // is the tag, the second says that the photo is set, and the 0 that it is no user photo.
    QStringList rows;
    for (const std::shared_ptr<GMCasePhoto> &photo : file.photosModel()->photos())
        rows.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(photo->identifier(), photo->filename())
                        .arg(photo->imageTag())
                        .arg(photo->description())
                        .arg(photo->isSet())
                        .arg(photo->isUserPhoto()));
    QCOMPARE(rows, (QStringList{
                       QStringLiteral("frontal RequiredFrontal.jpg 0 Natural Viriz 0 0"),
                       QStringLiteral("retracted RequiredRetracted.jpg 1 Retracted 1 0"),
                       QStringLiteral("occlusal_maxillary RequiredOcclusal.jpg 2 Occlusal Maxillary 0 0"),
                       QStringLiteral("twelve_oclock Required12OClock.jpg 3 12 O'Clock 0 0"),
                   }));
    QCOMPARE(file.dirtyFlags(), 0u);

    // A list with any row, also one hidden from the view, keeps what it has.
    GMCaseFile withOne(caseId);
    withOne.setDataProvider(provider);
    withOne.photosModel()->appendPhoto(std::make_shared<GMCasePhoto>(QStringLiteral("mine")));
    withOne.createDefaultPhotos();
    QCOMPARE(withOne.photosModel()->photos().size(), 1);
    // The second call finds a filled list and must not add another four rows.
    file.createDefaultPhotos();
    QCOMPARE(file.photosModel()->photos().size(), 4);
}

void TestGMCaseFile::photoRowChangeMarksTheCaseDirty()
{
    GMCaseFile file(caseId);
    file.setDataProvider(std::make_shared<RecordingCaseDataProvider>());
    file.createDefaultPhotos();
    // None of the rows has an image here, so unset rows must not be skipped, or the view may have
    // no row 1 to edit.
    file.photosModel()->setSkipUnsetPhotos(false);
    QCOMPARE(file.dirtyFlags(), 0u);
    QSignalSpy lastModifiedChanged(&file, &GMCaseFile::lastModifiedChanged);

    // Only the model is told about the new text. The case has to learn of it from the model and
    // then mark and stamp itself.
    QVERIFY(file.photosModel()->setDataAt(1, QStringLiteral("Smile"), CasePhotosModel::DescriptionRole));
    QCOMPARE(file.dirtyFlags(), quint32(GMCaseFile::CaseMetaDirty));
    QCOMPARE(lastModifiedChanged.size(), 1);
    QVERIFY(file.lastModified().isValid());
}

// Attaching a provider makes no call to it. Replacing it, or destroying the case, stops both
// listeners on the provider that is left, variations first and then the scene. The recorded lists
// only grow, so each comparison covers all calls made up to that point.
void TestGMCaseFile::providerListenersStop()
{
    const auto first = std::make_shared<RecordingCaseDataProvider>();
    const auto second = std::make_shared<RecordingCaseDataProvider>();
    auto file = std::make_unique<GMCaseFile>(caseId);
    file->setDataProvider(first);
    QCOMPARE(first->callNames(), QStringList());

    file->setDataProvider(second);
    const QStringList stopped{QStringLiteral("stopListeningToVariations"),
                              QStringLiteral("stopListeningToScene")};
    QCOMPARE(first->callNames(), stopped);

    // Leaves a change unsaved, so that a save made on closing or destruction would appear as an
    // extra call.
    file->setFirstName(QStringLiteral("unsaved"));
    file->closeProvider();
    QCOMPARE(second->callNames(), QStringList{QStringLiteral("close")});
    file.reset();
    // Destruction stops listening and saves nothing.
    QCOMPARE(second->callNames(), QStringList{QStringLiteral("close")} + stopped);
    QCOMPARE(first->callNames(), stopped);
}

// Calls the methods by name through the meta-object, as QML does. A method no longer marked as
// invokable would still compile for C++ callers but fail here.
void TestGMCaseFile::saveStateIsCallableFromQml()
{
    GMCaseFile file(caseId);
    file.setCaseMetaDirty();

    // The dirty case information makes isClean false. It is no change of a scene, so
    // hasUnsavedSceneChanges stays false as well.
    const QList<std::pair<const char *, bool>> answers{
        {"isSavingInProgress", false}, {"isClean", false}, {"hasUnsavedSceneChanges", false}};
    for (const auto &[method, expected] : answers) {
        // Starts with the opposite of the expected answer, so that a call which leaves the
        // variable alone cannot pass.
        bool answer = !expected;
        QVERIFY2(QMetaObject::invokeMethod(&file, method, Qt::DirectConnection, Q_RETURN_ARG(bool, answer)),
                 method);
        QCOMPARE(answer, expected);
    }
}

// The operation column is the name used in the warning, which is not always the method called:
// getSceneWithCallback and duplicateScene both warn as getScene, and thumbnailForRequiredImage
// warns as thumbnailForPhoto. The probe answers true if the call was refused in the form its
// result allows, such as false, an empty value or a cancelled future.
void TestGMCaseFile::withoutProviderOperationsAreRefused_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<CaseProbe>("probe");

    const QString sceneId = QStringLiteral("{0c9d8e7f-6a5b-4c3d-2e1f-00aabbccddee}");
    const QJsonArray oneScene{QJsonObject{{QStringLiteral("scene_id"), sceneId}}};
    // Changes the notes first so that there is something to save. The flags must still be set
    // after the refusal, or the change would be forgotten by a later save. Forcing makes no
    // difference to that.
    const auto save = [](bool force) {
        return CaseProbe([force](GMCaseFile &file) {
            file.setNotes(QStringLiteral("x"));
            const QFuture<bool> saved = file.save(force);
            return finishedWithin(saved) && !saved.result() && file.dirtyFlags() != 0;
        });
    };
    // Here the refusal is a finished future holding a null image. The photo changes and the export
    // give a cancelled future instead, which has no result to read.
    const auto emptyImage = [](const QFuture<QImage> &image) {
        return finishedWithin(image) && image.result().isNull();
    };

    QTest::newRow("save") << QStringLiteral("save") << save(false);
    QTest::newRow("forced save") << QStringLiteral("save") << save(true);
    QTest::newRow("getScene") << QStringLiteral("getScene") << CaseProbe([=](GMCaseFile &file) {
        const QFuture<LibVellum::SynchronizingScene> read = file.getScene(sceneId);
        return finishedWithin(read) && read.result().isEmpty();
    });
    QTest::newRow("getSceneWithCallback")
        << QStringLiteral("getScene") << CaseProbe([=](GMCaseFile &file) {
               // The callback may run after the call has returned, so its answer is shared through
               // the heap. The optional tells "not called yet" from "called with a scene that is
               // not empty".
               const auto answer = std::make_shared<std::optional<bool>>();
               file.getSceneWithCallback(sceneId, [answer](const LibVellum::SynchronizingScene &scene) {
                   *answer = scene.isEmpty();
               });
               return QTest::qWaitFor([&answer] { return answer->has_value(); }) && answer->value();
           });
    QTest::newRow("duplicateScene")
        << QStringLiteral("getScene") << CaseProbe([=](GMCaseFile &file) {
               // Gives the case one variation, so that a half-made copy left in the list would
               // show.
               file.readScenesMeta(oneScene);
               const QFuture<QString> copy = file.duplicateScene(sceneId, QStringLiteral("copy"));
               return finishedWithin(copy) && copy.result().isEmpty()
                   && file.sceneIds() == QStringList{sceneId};
           });
    QTest::newRow("deleteScene")
        << QStringLiteral("deleteScene") << CaseProbe([=](GMCaseFile &file) {
               // The refused deletion must leave the entry in the list. The flags also show that
               // reading the entries is itself no change.
               file.readScenesMeta(oneScene);
               file.deleteScene(sceneId);
               return file.sceneIds() == QStringList{sceneId} && file.dirtyFlags() == 0;
           });
    QTest::newRow("teethTextureLocalPath")
        << QStringLiteral("teethTextureLocalPath") << CaseProbe([=](GMCaseFile &file) {
               return file.teethTextureLocalPath(sceneId).isEmpty();
           });
    QTest::newRow("loadCase") << QStringLiteral("loadCase") << CaseProbe([](GMCaseFile &file) {
        // Here the null provider is the argument, and the refusal uses the same warning text as
        // for a case that has none.
        const QFuture<bool> loaded = file.loadCase(nullptr);
        return finishedWithin(loaded) && !loaded.result();
    });
    QTest::newRow("thumbnailForRequiredImage")
        << QStringLiteral("thumbnailForPhoto") << CaseProbe([=](GMCaseFile &file) {
               return emptyImage(file.thumbnailForRequiredImage(RequiredFrontal));
           });
    QTest::newRow("updateThumbnailForRequiredImage")
        << QStringLiteral("updateThumbnailForRequiredImage") << CaseProbe([=](GMCaseFile &file) {
               return emptyImage(file.updateThumbnailForRequiredImage(RequiredFrontal, QSize(-1, -1)));
           });
    QTest::newRow("setCasePhoto") << QStringLiteral("setCasePhoto") << CaseProbe([](GMCaseFile &file) {
        // The future is already cancelled when the call returns, so there is nothing to wait for.
        return file.setCasePhoto(QImage(4, 4, QImage::Format_RGB32), {}, RequiredFrontal).isCanceled();
    });
    QTest::newRow("removeCasePhoto")
        << QStringLiteral("removeCasePhoto") << CaseProbe([](GMCaseFile &file) {
               return file.removeCasePhoto(RequiredFrontal).isCanceled() && file.dirtyFlags() == 0;
           });
    QTest::newRow("localCasePhotoPath")
        << QStringLiteral("localCasePhotoPath") << CaseProbe([](GMCaseFile &file) {
               return file.localCasePhotoPath(RequiredFrontal).isEmpty();
           });
    QTest::newRow("updatePhotoPresence")
        << QStringLiteral("updatePhotoPresence") << CaseProbe([](GMCaseFile &file) {
               file.updatePhotoPresence(RequiredFrontal);
               return file.dirtyFlags() == 0;
           });
    QTest::newRow("exportPhotos") << QStringLiteral("exportPhotos") << CaseProbe([](GMCaseFile &file) {
        return file.exportPhotos(QDir::tempPath()).isCanceled();
    });
}

void TestGMCaseFile::withoutProviderOperationsAreRefused()
{
    QFETCH(QString, operation);
    QFETCH(CaseProbe, probe);

    GMCaseFile file(caseId);
    // The text has to match in full, for example "getScene: the case has no data provider", and
    // must be announced before the probe runs.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(operation + QStringLiteral(": the case has no data provider")));
    QVERIFY(probe(file));
    // Checks that the probe left no provider behind, which matters most for loadCase, the one call
    // here that is handed one.
    QVERIFY(!file.dataProvider());
}

// Creates the application object whose thread constructedState compares with the thread of the
// photo model.
QTEST_MAIN(TestGMCaseFile)
#include "tst_gmcasefile.moc"
