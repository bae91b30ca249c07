/*
 * Asks the case thumbnail provider for images by id and compares what comes back by colour. The
 * thumbnails of one temporary bundle have clearly different colours, so a colour tells which file
 * was used. A case has to be registered and still alive to be found; otherwise the placeholder is
 * the answer. The table-driven requests run on a loader thread while the test thread keeps its
 * event loop turning, and the last test changes the registrations during lookups to expose races.
 */
#include "../../support/ImageLoaderThread.h"

#include "gallery/GMCaseThumbnailImageProvider.h"
#include "gallery/GMThumbnailPlaceholder.h"
#include "storage/GMCaseFile.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

namespace {

const QUuid caseId(QStringLiteral("{5d0c7a52-8f1e-4b33-a7c4-2e9b61f0d8a7}"));
const QString caseText = caseId.toString(QUuid::WithBraces);
// The braces become %7B and %7D, the form in which an id can arrive from a URL.
const QString encodedCaseText = QString::fromLatin1(caseText.toUtf8().toPercentEncoding());

// Frontal, Occlusal and UserPhoto stand for the three files of the bundle. Nothing means a null
// image, which differs from the placeholder image.
enum class Answer { Frontal, Occlusal, UserPhoto, Placeholder, Nothing };

const QColor frontalColour(200, 30, 30);
const QColor occlusalColour(30, 30, 200);
const QColor userPhotoColour(30, 180, 30);

bool writeThumbnail(const QString &folder, const QString &fileName, const QColor &colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    // Saved at quality 100 to keep the colour close to the one filled in.
    return QDir().mkpath(folder) && image.save(folder + u'/' + fileName, "JPG", 100);
}

// Allows 11 steps per channel for JPEG loss. The three colours differ by 150 in at least two
// channels, so they cannot be mistaken for each other.
bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) < 12 && qAbs(seen.green() - expected.green()) < 12
           && qAbs(seen.blue() - expected.blue()) < 12;
}

} // namespace

// Lets the data table carry Answer values in a column of their own.
Q_DECLARE_METATYPE(Answer)

class TestGMCaseThumbnailImageProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void requests_data();
    void requests();
    void releasedCaseShowsThePlaceholder();
    void casesComeAndGoWhileImagesLoad();

private:
    static GMCaseThumbnailImageProvider *provider() { return GMCaseThumbnailImageProvider::instance(); }
    std::shared_ptr<GMCaseFile> openCase() const;

    QTemporaryDir m_bundle;
    ImageLoaderThread m_loader;
};

void TestGMCaseThumbnailImageProvider::initTestCase()
{
    QVERIFY(m_bundle.isValid());
    const QString thumbnails = m_bundle.filePath(QStringLiteral("thumbnails"));
    QVERIFY(writeThumbnail(thumbnails, QStringLiteral("RequiredFrontal.jpg"), frontalColour));
    QVERIFY(writeThumbnail(thumbnails, QStringLiteral("RequiredOcclusal.jpg"), occlusalColour));
    QVERIFY(writeThumbnail(thumbnails, QStringLiteral("Extra.jpg"), userPhotoColour));
    QVERIFY(provider());
}

// The provider is one shared instance, so a registration would otherwise carry over into the next
// test.
void TestGMCaseThumbnailImageProvider::cleanup()
{
    provider()->unregisterCase(caseText);
}

// Returns a new case on the shared bundle. The caller has to hold the pointer for as long as the
// provider should find the case.
std::shared_ptr<GMCaseFile> TestGMCaseThumbnailImageProvider::openCase() const
{
    auto caseFile = std::make_shared<GMCaseFile>(caseId);
    caseFile->setDataProvider(std::make_shared<GMLocalFileCaseDataProvider>(m_bundle.path() + u'/'));
    return caseFile;
}

void TestGMCaseThumbnailImageProvider::requests_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<Answer>("answer");

    // The id has the parts case, kind, slot or file name, and a trailing number. slot.arg(2) fills
    // in the slot and leaves 4711 as the number.
    const QString slot = caseText + QStringLiteral("/requiredPhoto/%1/4711");
    QTest::newRow("slot") << slot.arg(2) << Answer::Occlusal;
    QTest::newRow("encoded braces") << encodedCaseText + QStringLiteral("/requiredPhoto/2/1")
                                    << Answer::Occlusal;
    QTest::newRow("negative slot is the frontal") << slot.arg(-5) << Answer::Frontal;
    QTest::newRow("unreadable slot is the frontal") << slot.arg(QStringLiteral("abc")) << Answer::Frontal;
    // Among the negative slots -1 is special: it gives a null image, where -5 gives the frontal.
    QTest::newRow("slot -1 shows nothing") << slot.arg(-1) << Answer::Nothing;
    QTest::newRow("photo by file name") << caseText + QStringLiteral("/photos/Extra.jpg/9")
                                        << Answer::UserPhoto;
    QTest::newRow("missing photo") << caseText + QStringLiteral("/photos/None.jpg/9")
                                   << Answer::Placeholder;
    QTest::newRow("other kind") << caseText + QStringLiteral("/scenes/2/9") << Answer::Placeholder;
    QTest::newRow("kind is case-sensitive") << caseText + QStringLiteral("/RequiredPhoto/2/9")
                                            << Answer::Placeholder;
    QTest::newRow("two parts") << caseText + QStringLiteral("/photos") << Answer::Placeholder;
    QTest::newRow("case not open")
        << QStringLiteral("{00000000-1111-2222-3333-444444444444}/requiredPhoto/2/1")
        << Answer::Placeholder;
}

void TestGMCaseThumbnailImageProvider::requests()
{
    QFETCH(QString, id);
    QFETCH(Answer, answer);

    const std::shared_ptr<GMCaseFile> caseFile = openCase();
    provider()->registerCase(caseFile);
    // Requests arrive on the image loader's thread.
    QSize size(-7, -7);
    QFuture<QImage> request = m_loader.request(provider(), id, &size, QSize(20, 20));
    // The case answers on this thread.
    QTRY_VERIFY(request.isFinished());
    const QImage image = request.result();

    if (answer == Answer::Nothing) {
        QVERIFY(image.isNull());
        // With nothing to show, the caller's size is left untouched.
        QCOMPARE(size, QSize(-7, -7));
        return;
    }
    QCOMPARE(size, image.size());
    if (answer == Answer::Placeholder) {
        QCOMPARE(image, gmThumbnailPlaceholder());
        return;
    }
    const QColor expected = answer == Answer::Frontal    ? frontalColour
                            : answer == Answer::Occlusal ? occlusalColour
                                                         : userPhotoColour;
    // The stored size comes back although 20x20 was requested: the requested size does not scale
    // the image.
    QCOMPARE(image.size(), QSize(40, 30));
    QVERIFY2(near(image.pixelColor(20, 15), expected), qPrintable(image.pixelColor(20, 15).name()));
}

void TestGMCaseThumbnailImageProvider::releasedCaseShowsThePlaceholder()
{
    std::shared_ptr<GMCaseFile> caseFile = openCase();
    provider()->registerCase(caseFile);
    // Registering null must be harmless, and it must not bring the case back.
    provider()->registerCase(nullptr);
    // Drops the test's last reference. The provider must not keep the case alive, so the lookup
    // below finds none.
    caseFile.reset();

    QSize size;
    const QImage image = provider()->requestImage(caseText + QStringLiteral("/requiredPhoto/0/1"),
                                                  &size, QSize());
    QCOMPARE(image, gmThumbnailPlaceholder());
    QCOMPARE(size, image.size());
}

void TestGMCaseThumbnailImageProvider::casesComeAndGoWhileImagesLoad()
{
    // The GUI thread registers and drops cases while the loader thread looks them up: every
    // replaced entry frees the weak reference the loader may be copying.
    std::atomic<bool> done = false;
    // An unknown kind is answered with the placeholder whether or not the case is registered, so
    // the loader never waits for this thread, which processes no events in the loop below.
    const QString id = caseText + QStringLiteral("/unknown/0/1");
    QFuture<int> loader = QtConcurrent::run([&] {
        int placeholders = 0;
        while (!done) {
            QSize size;
            placeholders += provider()->requestImage(id, &size, QSize()).isNull() ? 0 : 1;
        }
        return placeholders;
    });
    for (int i = 0; i < 3000; ++i) {
        // Odd rounds reuse the id the loader asks for, so they replace or add that entry. Even
        // rounds add a fresh id and make the table grow.
        const auto caseFile = std::make_shared<GMCaseFile>(i % 2 ? caseId : QUuid::createUuid());
        provider()->registerCase(caseFile);
        // Every third round removes its entry again: round 0 a random id, round 3 the one being
        // looked up.
        if (i % 3 == 0)
            provider()->unregisterCase(caseFile->id().toString(QUuid::WithBraces));
    }
    // Has to come before result(), which waits for the loader's loop to end. That loop uses done
    // and id by reference, so both must outlive it.
    done = true;
    QVERIFY(loader.result() > 0);
}

QTEST_MAIN(TestGMCaseThumbnailImageProvider)
#include "tst_gmcasethumbnailimageprovider.moc"
