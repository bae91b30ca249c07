/*
 * Exercises the recording provider from the outside, without a case bundle or an event loop. Each
 * test sets rules by operation name, calls the provider, then looks at the returned futures and
 * the recorded list. A call's position in that list, counted over all operations, is also the
 * handle by which a held call is completed or failed. Every test builds its own provider, so
 * indexes start again at 0 and no rule carries over.
 */
#include "RecordingCaseDataProvider.h"

#include "FutureFailure.h"
#include "storage/GMCaseCalibrationInfo.h"

#include <QTest>

namespace {

// Both strings must parse: a malformed one gives a null QUuid, and two null ids would compare
// equal, hiding a mix-up of scenes.
const QUuid sceneA(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const QUuid sceneB(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));

// How a test ends the one call of an operation.
enum class Ending { None, CompleteWithAnswer, CompleteWithValue, Fail };

} // namespace

// Lets QVariant carry the enum, which the data table needs. The macro specialises a Qt template,
// so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Ending)

class TestRecordingCaseDataProvider : public QObject
{
    Q_OBJECT

private slots:
    void recordsCallsWithArguments();
    // Qt Test pairs this slot with rules() by the _data suffix and runs rules() once for each row.
    void rules_data();
    void rules();
    void heldCallsEndInAnyOrder();
    void continuationMayCallAgain();
    void heldCallsCanceledWithProvider();
    void listeners();
};

// No rule is set here, so every call ends at once and the returned futures can be dropped.
void TestRecordingCaseDataProvider::recordsCallsWithArguments()
{
    RecordingCaseDataProvider provider(QStringLiteral("/cases/a/"));
    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();

    QCOMPARE(provider.casePhotoPath(RequiredRetracted),
             QStringLiteral("/cases/a/requiredImages/RequiredRetracted.jpg"));
    QCOMPARE(provider.thumbnailPath(QStringLiteral("x.jpg")),
             QStringLiteral("/cases/a/thumbnails/x.jpg"));
    provider.writeSceneData(sceneA, "bytes");
    provider.thumbnailForCasePhoto(QStringLiteral("RequiredFrontal.jpg"), calibration,
                                   QSize(256, 256));
    provider.setCasePhoto(QImage(), QByteArray("exif"), RequiredImageType(101));
    provider.close();

    QCOMPARE(provider.callNames(),
             (QStringList{"casePhotoPath", "thumbnailPath", "writeSceneData",
                          "thumbnailForCasePhoto", "setCasePhoto", "close"}));
    const QList<RecordingCaseDataProvider::Call> calls = provider.calls();
    // The photo type is recorded as its number, 1 for RequiredRetracted.
    QCOMPARE(calls.at(0).arguments, QVariantList{1});
    QCOMPARE(calls.at(2).arguments, (QVariantList{sceneA, QByteArray("bytes")}));
    // Compares addresses, not contents; the local shared pointer keeps the object alive until this
    // check.
    QCOMPARE(calls.at(3).arguments.at(1).value<QObject *>(), calibration.get());
    QCOMPARE(calls.at(3).arguments.at(2), QVariant(QSize(256, 256)));
    // Skips the image at position 0. The type 101 comes back as the same plain int.
    QCOMPARE(calls.at(4).arguments.mid(1), (QVariantList{QByteArray("exif"), 101}));
    QCOMPARE(provider.callsOf(QStringLiteral("writeSceneData")).size(), 1);
}

// The finishedAtOnce column describes the future before the ending is applied. An empty failure
// means success; rows that fail leave the result empty because it isn't compared.
void TestRecordingCaseDataProvider::rules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("finishedAtOnce");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("failure");

    QTest::newRow("no rule") << "" << Ending::None << true << QByteArray() << "";
    QTest::newRow("complete") << "complete" << Ending::None << true << sceneA.toByteArray()
                              << "";
    QTest::newRow("fail") << "fail" << Ending::None << true << QByteArray()
                          << "Case bundle doesn't exist";
    QTest::newRow("hold, then answer") << "hold" << Ending::CompleteWithAnswer << false
                                       << sceneA.toByteArray() << "";
    QTest::newRow("hold, then a value") << "hold" << Ending::CompleteWithValue << false
                                        << QByteArray("given") << "";
    QTest::newRow("hold, then fail") << "hold" << Ending::Fail << false << QByteArray()
                                     << "Cannot write file";
}

// In the row "hold, then answer", the call made with sceneA stays open, complete(1) brings no
// value, and so the answer function turns the recorded argument into sceneA's text. With "given"
// passed, that value wins over the answer.
void TestRecordingCaseDataProvider::rules()
{
    QFETCH(QString, rule);
    QFETCH(Ending, ending);
    QFETCH(bool, finishedAtOnce);
    QFETCH(QByteArray, result);
    QFETCH(QString, failure);

    RecordingCaseDataProvider provider;
    const QString operation = QStringLiteral("readSceneData");
    // The answer is worked out from the call's arguments.
    if (!rule.isEmpty())
        provider.completeCalls(operation, [](const QVariantList &arguments) {
            return QVariant(arguments.at(0).toUuid().toByteArray());
        });
    // Set after the answer, so the hold rows also show that holding an operation keeps the answer
    // it already had.
    if (rule == QLatin1String("hold"))
        provider.holdCalls(operation);
    else if (rule == QLatin1String("fail"))
        provider.failCalls(operation, failure);

    // Takes index 0, so the call under test gets index 1. It also shows that a rule matches the
    // whole name: this operation's name merely starts with the same text.
    provider.readSceneDataJson(sceneB);
    QFuture<QByteArray> future = provider.readSceneData(sceneA);
    QCOMPARE(future.isFinished(), finishedAtOnce);
    QCOMPARE(provider.heldCalls(), finishedAtOnce ? QList<qsizetype>() : QList<qsizetype>{1});
    switch (ending) {
    case Ending::None:
        break;
    case Ending::CompleteWithAnswer:
        QVERIFY(provider.complete(1));
        break;
    case Ending::CompleteWithValue:
        QVERIFY(provider.complete(1, QByteArray("given")));
        break;
    case Ending::Fail:
        QVERIFY(provider.fail(1, failure));
        break;
    }
    // Checked without waiting: ending a call finishes its future before complete() or fail()
    // returns.
    QVERIFY(future.isFinished());
    QVERIFY(provider.heldCalls().isEmpty());
    QCOMPARE(futureFailure(future), failure);
    // Asking a failed future for its result would throw the stored exception.
    if (failure.isEmpty())
        QCOMPARE(future.result(), result);
    // Other operations keep their own rules.
    QVERIFY(futureFailure(provider.readSceneDataJson(sceneB)).isEmpty());
}

// The three calls get indexes 0, 1 and 2; the delete at 1 ends at once, leaving 0 and 2 held.
// Ending 2 before 0 shows that the calls don't queue behind each other.
void TestRecordingCaseDataProvider::heldCallsEndInAnyOrder()
{
    RecordingCaseDataProvider provider;
    provider.holdCalls(QStringLiteral("writeSceneData"));
    provider.completeCalls(QStringLiteral("deleteSceneData"), true);

    QFuture<void> first = provider.writeSceneData(sceneA, "a");
    QFuture<bool> deleted = provider.deleteSceneData(sceneB);
    QFuture<void> second = provider.writeSceneData(sceneB, "b");
    QVERIFY(deleted.isFinished());
    QVERIFY(deleted.result());
    QCOMPARE(provider.heldCalls(QStringLiteral("writeSceneData")), (QList<qsizetype>{0, 2}));
    QCOMPARE(provider.heldCalls(QStringLiteral("deleteSceneData")), QList<qsizetype>());

    QVERIFY(provider.fail(2, QStringLiteral("Cannot write file")));
    QVERIFY(!first.isFinished());
    QCOMPARE(futureFailure(second), QStringLiteral("Cannot write file"));
    QVERIFY(provider.complete(0));
    QVERIFY(futureFailure(first).isEmpty());

    // An ended, an unheld or an unknown call cannot be ended again.
    QVERIFY(!provider.complete(0));
    QVERIFY(!provider.fail(2, QStringLiteral("again")));
    QVERIFY(!provider.complete(1));
    // Just three calls were made, so index 7 was never given out.
    QVERIFY(!provider.complete(7));
}

void TestRecordingCaseDataProvider::continuationMayCallAgain()
{
    RecordingCaseDataProvider provider;
    provider.holdCalls(QStringLiteral("writeSceneData"));
    // A continuation without an executor or context runs in the thread that finishes the future,
    // here inside complete(0). Its nested call would deadlock if the provider still held its
    // non-recursive mutex.
    QFuture<void> chain = provider.writeSceneData(sceneA, "a").then([&provider] {
        provider.writeCaseMetaData(QJsonObject{{QStringLiteral("firstName"), "Ada"}})
            .waitForFinished();
    });
    QVERIFY(provider.complete(0));
    QVERIFY(chain.isFinished());
    QCOMPARE(provider.callNames(), (QStringList{"writeSceneData", "writeCaseMetaData"}));
}

void TestRecordingCaseDataProvider::heldCallsCanceledWithProvider()
{
    // Declared outside the block so that it outlives the provider.
    QFuture<QJsonObject> held;
    {
        RecordingCaseDataProvider provider;
        provider.holdCalls(QStringLiteral("readCaseMetaData"));
        held = provider.readCaseMetaData();
        QVERIFY(!held.isFinished());
    }
    // Destroying the provider must finish the future as well as cancel it, or code waiting on it
    // would hang.
    QVERIFY(held.isFinished());
    QVERIFY(held.isCanceled());
}

void TestRecordingCaseDataProvider::listeners()
{
    RecordingCaseDataProvider provider;
    QVERIFY(!provider.reportScene("remote"));
    QVERIFY(!provider.reportVariations({}));

    QList<QPair<QUuid, QByteArray>> scenes;
    QList<GMAbstractCaseDataProvider::VariationsSnapshot> snapshots;
    provider.startListeningToScene(sceneA, [&scenes](const QUuid &id, const QByteArray &data) {
        scenes.append({id, data});
    });
    const QJsonArray scenesMeta{QJsonObject{{QStringLiteral("sceneId"), sceneA.toString()}}};
    provider.startListeningToVariations(
        scenesMeta, sceneA.toString(),
        [&snapshots](const GMAbstractCaseDataProvider::VariationsSnapshot &snapshot) {
            snapshots.append(snapshot);
        });

    QVERIFY(provider.reportScene("remote"));
    GMAbstractCaseDataProvider::VariationsSnapshot snapshot;
    snapshot.scenesMeta = scenesMeta;
    snapshot.activeSceneId = sceneB.toString();
    snapshot.hasActiveSceneId = true;
    QVERIFY(provider.reportVariations(snapshot));
    // reportScene() was given data only; the id sceneA comes from the registration.
    QCOMPARE(scenes, (QList<QPair<QUuid, QByteArray>>{{sceneA, "remote"}}));
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.at(0).scenesMeta, scenesMeta);
    QCOMPARE(snapshots.at(0).activeSceneId, sceneB.toString());
    QVERIFY(snapshots.at(0).hasActiveSceneId);
    // The flag was left false although scenesMeta was filled: the snapshot arrives as given, with
    // no flag worked out from its contents.
    QVERIFY(!snapshots.at(0).hasScenesMeta);

    provider.stopListeningToScene();
    provider.stopListeningToVariations();
    QVERIFY(!provider.reportScene("late"));
    QVERIFY(!provider.reportVariations(snapshot));
    QCOMPARE(scenes.size(), 1);
    QCOMPARE(snapshots.size(), 1);
    // Reports made by the test don't appear among the calls; starting and stopping do.
    QCOMPARE(provider.callNames(),
             (QStringList{"startListeningToScene", "startListeningToVariations",
                          "stopListeningToScene", "stopListeningToVariations"}));
    // The listener itself is left out of the recorded arguments.
    QCOMPARE(provider.calls().at(1).arguments, (QVariantList{scenesMeta, sceneA.toString()}));
}

QTEST_GUILESS_MAIN(TestRecordingCaseDataProvider)
#include "tst_recordingcasedataprovider.moc"
