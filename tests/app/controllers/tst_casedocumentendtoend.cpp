#include "../../support/LogRecorder.h"
#include "../../vellum/scene/OrientedJpeg.h"
#include "DocumentControllerFixture.h"
#include "PhotoImportSupport.h"
#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"
#include "render/LibraryGlobals.h"
#include "storage/GMAbstractCaseDataProvider.h"
#include "storage/GMCaseFile.h"

#include "localcloud/Backend.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using documentcontrollertest::SignedInCloud;
using photoimport::markerCorner;
using photoimport::uprightPhoto;

namespace {

const QString landmarkFailure = QStringLiteral("Failed to read face landmarks: ");

// The photo as an image viewer shows it: with its EXIF orientation applied.
QImage viewed(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

// A dentist signs in, starts a new case, puts a photo taken with the camera on its side into
// the frontal slot, closes the case and opens it again. Run with GLIMORA_KEEP_TEST_DATA set to
// keep the gallery and look at the stored photo and its thumbnail.
class TestCaseDocumentEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void importedPhotoSurvivesReopening();

private:
    QTemporaryDir m_root;
    SignedInCloud m_cloud;
};

void TestCaseDocumentEndToEnd::initTestCase()
{
    QVERIFY(m_root.isValid());
    if (qEnvironmentVariableIsSet("GLIMORA_KEEP_TEST_DATA")) {
        m_root.setAutoRemove(false);
        qInfo().noquote() << "The backend and the gallery stay in" << m_root.path();
    }
    // Signed in as the login page does it.
    QVERIFY(m_cloud.open(m_root.path()));
    const QString gallery = CaseGalleryModel::rootPath();
    QVERIFY(QDir().mkpath(gallery));
    LibVellum::setDataRootPath(gallery);
    LibVellum::setCachePath(gallery + QStringLiteral("/cache"));
    // The landmark request's failure is a debug line.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
}

void TestCaseDocumentEndToEnd::cleanupTestCase()
{
    localcloud::Backend::current()->gates().releaseAll();
    m_cloud.close();
}

void TestCaseDocumentEndToEnd::importedPhotoSurvivesReopening()
{
    LogRecorder log;
    localcloud::Backend *backend = localcloud::Backend::current();

    auto *documents = new GMCaseDocumentController(nullptr, m_cloud.application());
    documents->setSessionActive(true);
    documents->completeInit();
    QVERIFY(documents->galleryModel());

    // Start a new case.
    QSignalSpy opened(documents, &GMCaseDocumentController::caseOpenedSuccessfully);
    documents->newCase();
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toBool(), false);
    const QString caseId = documents->activeCaseFile()->idText();

    // Import a photo the camera stored on its side: its EXIF orientation 6 asks for a quarter
    // turn clockwise, which puts the red corner at the top right. The landmark request is held
    // in the backend until the import is done, to show that the import does not wait for it.
    const QString photo = m_root.filePath(QStringLiteral("camera.jpg"));
    {
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(orientedJpeg(uprightPhoto(QSize(600, 1200)), EXIF_IFD_0, EXIF_BYTE_ORDER_MOTOROLA, 6));
    }
    backend->gates().hold(localcloud::FunctionRegistry::service, localcloud::FunctionRegistry::operation);
    QSignalSpy imported(documents, &GMCaseDocumentController::photoImportDone);
    documents->importPhotoForActiveCase(0, photo);
    QTRY_COMPARE_WITH_TIMEOUT(imported.count(), 1, 10000);
    QVERIFY(documents->isFeatureDetecting());
    QVERIFY(documents->activeCaseHasMainPhoto());

    // The backend has no landmark model: the request ends in its error and the busy flag clears.
    backend->gates().release(localcloud::FunctionRegistry::service, localcloud::FunctionRegistry::operation);
    QTRY_VERIFY_WITH_TIMEOUT(!documents->isFeatureDetecting(), 10000);
    const QStringList failures = log.linesStartingWith(landmarkFailure);
    QVERIFY(!failures.isEmpty());
    QVERIFY2(failures.first().contains(QStringLiteral("the local backend has no landmark model")),
             qPrintable(failures.first()));
    QVERIFY(documents->activeCaseFile()->frontalFaceData().isEmpty());

    // Close the case; its last save ends before the case file is let go.
    const QPointer<GMCaseFile> closed = documents->activeCaseFile().get();
    documents->closeActiveCase();
    QVERIFY(!documents->hasActiveCase());
    QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), 10000);

    // Open it again from the gallery.
    QSignalSpy loadingStarted(documents, &GMCaseDocumentController::caseLoadingStarted);
    documents->openCase(QVariant(caseId));
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 2, 20000);
    QCOMPARE(loadingStarted.count(), 1);
    QCOMPARE(documents->activeCaseFile()->idText(), caseId);
    QVERIFY(documents->activeCaseHasMainPhoto());

    // The bundle holds the photo upright, and its thumbnail too.
    const std::shared_ptr<GMCaseFile> reopened = documents->activeCaseFile();
    const QString photoPath = reopened->localCasePhotoPath(RequiredFrontal);
    QVERIFY2(photoPath.startsWith(CaseGalleryModel::rootPath() + u'/' + caseId + u'/'), qPrintable(photoPath));
    const QImage stored = viewed(photoPath);
    QCOMPARE(stored.size(), QSize(1200, 600));
    QCOMPARE(markerCorner(stored), QStringLiteral("top-right"));

    const QString thumbnailPath =
        reopened->dataProvider()->thumbnailPath(GMAbstractCaseDataProvider::photoFileName(RequiredFrontal));
    const QImage thumbnail = viewed(thumbnailPath);
    QVERIFY2(!thumbnail.isNull(), qPrintable(thumbnailPath));
    QCOMPARE(thumbnail.size(), QSize(256, 128));
    QCOMPARE(markerCorner(thumbnail), QStringLiteral("top-right"));

    // The gallery file lists the case.
    const auto listedCases = [] {
        QFile file(CaseGalleryModel::galleryFilePath());
        QStringList ids;
        if (!file.open(QIODevice::ReadOnly))
            return ids;
        for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
            ids.append(entry.toObject().value(QStringLiteral("id")).toString());
        return ids;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listedCases().contains(caseId), 10000);

    if (qEnvironmentVariableIsSet("GLIMORA_KEEP_TEST_DATA"))
        qInfo().noquote() << "Photo:" << photoPath << "\nThumbnail:" << thumbnailPath;
}

QTEST_MAIN(TestCaseDocumentEndToEnd)
#include "tst_casedocumentendtoend.moc"
