/*
 * Checks the parts of GMAbstractCaseDataProvider that work without a subclass's help: the static
 * mapping from photo type to file name, and the default bodies of the virtual methods for syncing
 * and listening. A stub subclass fills in the remaining methods with empty values so that the
 * class can be instantiated. The defaults test calls just those methods the stub leaves alone, so
 * what it observes is the base class's behaviour.
 */
#include "storage/GMAbstractCaseDataProvider.h"
#include "storage/GMCaseCalibrationInfo.h"

#include <QTest>

namespace {

// A provider without a remote side: only the operations every provider must implement.
class LocalOnlyProvider : public GMAbstractCaseDataProvider
{
public:
    // Returning {} from a method with a QFuture result gives a future that is already finished and
    // cancelled and holds no value, so result() must not be called on it. Overriding one of the
    // methods used in defaultsHaveNoRemoteSide here would make that test check the stub instead of
    // the base class.
    QString bundlePath() const override { return {}; }
    QFuture<QJsonObject> readCaseMetaData() override { return {}; }
    QFuture<QJsonArray> readSceneMetaData() override { return {}; }
    QFuture<QByteArray> readSceneData(const QUuid &) override { return {}; }
    QFuture<QByteArray> readSceneDataJson(const QUuid &) override { return {}; }
    QFuture<bool> hasSceneFile() override { return {}; }
    QFuture<void> setCasePhoto(const QString &, RequiredImageType) override { return {}; }
    QFuture<void> setCasePhoto(const QImage &, const QByteArray &, RequiredImageType) override
    {
        return {};
    }
    QFuture<void> removeCasePhoto(RequiredImageType) override { return {}; }
    QFuture<QImage> casePhoto(RequiredImageType) override { return {}; }
    QString casePhotoPath(RequiredImageType) const override { return {}; }
    QString thumbnailPath(const QString &) const override { return {}; }
    QFuture<QImage> thumbnailForScene(const QUuid &, const QSize &) override { return {}; }
    QFuture<QImage> thumbnailForCasePhoto(const QString &,
                                          const std::shared_ptr<GMCaseCalibrationInfo> &,
                                          const QSize &) override
    {
        return {};
    }
    QFuture<QImage> thumbnailForCasePhoto(const QString &, const QSize &) override { return {}; }
    QFuture<QImage> thumbnailForCasePhoto(RequiredImageType, const QSize &) override
    {
        return {};
    }
    QFuture<void> setThumbnailForScene(const QImage &, const QUuid &) override { return {}; }
    QFuture<void> setThumbnailForCasePhoto(const QImage &, RequiredImageType) override
    {
        return {};
    }
    QFuture<void> deleteThumbnailForScene(const QUuid &) override { return {}; }
    QFuture<QImage> generateCVProcessingImage(
        RequiredImageType, const std::shared_ptr<GMCaseCalibrationInfo> &) override
    {
        return {};
    }
    QFuture<QString> getCVProcessingImagePath(
        RequiredImageType, const std::shared_ptr<GMCaseCalibrationInfo> &) override
    {
        return {};
    }
    QFuture<QImage> getCVProcessingImage(RequiredImageType,
                                         const std::shared_ptr<GMCaseCalibrationInfo> &) override
    {
        return {};
    }
    QFuture<QImage> setCVProcessingImage(const QImage &, RequiredImageType) override { return {}; }
    QFuture<void> deleteCVProcessingImage(RequiredImageType) override { return {}; }
    QFuture<QString> teethTextureLocalPath(const QUuid &, int, const QString &) override
    {
        return {};
    }
    QFuture<QString> teethTextureLocalPath(const QUuid &) override { return {}; }
    QFuture<void> writeCaseMetaData(const QJsonObject &) override { return {}; }
    QFuture<void> writeScenesMetaData(const QJsonArray &) override { return {}; }
    QFuture<void> writeSceneData(const QUuid &, const QByteArray &) override { return {}; }
    QFuture<void> writeSceneDataJson(const QUuid &, const QByteArray &) override { return {}; }
    QFuture<bool> deleteSceneData(const QUuid &) override { return {}; }
};

} // namespace

class TestGMAbstractCaseDataProvider : public QObject
{
    Q_OBJECT

private slots:
    void photoFileName_data();
    void photoFileName();
    void defaultsHaveNoRemoteSide();
};

void TestGMAbstractCaseDataProvider::photoFileName_data()
{
    // The type is kept as a plain int so that rows can hold numbers with no name of their own; the
    // test casts it to the enum.
    QTest::addColumn<int>("type");
    // The rows stream plain literals, which QTest turns into QString to match this column.
    QTest::addColumn<QString>("fileName");

    QTest::newRow("frontal") << 0 << "RequiredFrontal.jpg";
    QTest::newRow("retracted") << 1 << "RequiredRetracted.jpg";
    QTest::newRow("occlusal") << 2 << "RequiredOcclusal.jpg";
    QTest::newRow("twelve o'clock") << 3 << "Required12OClock.jpg";
    QTest::newRow("left profile") << 4 << "OptionalLeftProfile.jpg";
    QTest::newRow("right profile") << 5 << "OptionalRightProfile.jpg";
    // From here on the number itself goes into the name, sign included: -3 gives
    // user_photo_-3.jpg. The value 6, right after the last named type, follows the same rule as
    // 100.
    QTest::newRow("first user photo") << 100 << "user_photo_100.jpg";
    QTest::newRow("unnamed slot") << 6 << "user_photo_6.jpg";
    QTest::newRow("negative") << -3 << "user_photo_-3.jpg";
    QTest::newRow("unassigned tag") << 9999 << "user_photo_9999.jpg";
}

void TestGMAbstractCaseDataProvider::photoFileName()
{
    QFETCH(int, type);
    QFETCH(QString, fileName);
    QCOMPARE(GMAbstractCaseDataProvider::photoFileName(RequiredImageType(type)), fileName);
}

void TestGMAbstractCaseDataProvider::defaultsHaveNoRemoteSide()
{
    LocalOnlyProvider provider;
    // Checked at once, with no event loop running in between, so the default has to return a
    // future that is already finished. That says nothing about a result, since a cancelled future
    // counts as finished too.
    QVERIFY(provider.flush(1000).isFinished());
    QVERIFY(provider.writeActiveSceneId(QUuid::createUuid().toString()).isFinished());

    // A listener the provider kept would keep its captured token alive.
    int calls = 0;
    // Both lambdas capture the token by value, so each stored listener would add at least one to
    // its use count.
    const auto token = std::make_shared<int>();
    provider.startListeningToScene(QUuid::createUuid(),
                                   [&calls, token](const QUuid &, const QByteArray &) { ++calls; });
    provider.startListeningToVariations(
        QJsonArray(), QString(),
        [&calls, token](const GMAbstractCaseDataProvider::VariationsSnapshot &) { ++calls; });
    // The temporaries from both calls are gone by now, so the count is back to 1; two kept
    // listeners would make it at least 3. This has to be checked before the stop calls, which
    // could release a kept listener and hide it.
    QCOMPARE(token.use_count(), 1);

    // Stopping, purging an unknown scene and closing must all be harmless when nothing was started
    // or stored. The call count is read last, so it covers these steps as well.
    provider.stopListeningToScene();
    provider.stopListeningToVariations();
    provider.purgeSceneAssets(QUuid::createUuid());
    provider.close();
    QCOMPARE(calls, 0);
}

// A QCoreApplication is enough, because nothing here opens a window or draws.
QTEST_GUILESS_MAIN(TestGMAbstractCaseDataProvider)
#include "tst_gmabstractcasedataprovider.moc"
