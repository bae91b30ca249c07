/*
 * Keeps a case's metadata, scene data, photos, thumbnails and derived images as files in one
 * bundle folder. The asynchronous calls work out their arguments in the calling thread and queue a
 * task on the global pool. Tasks queued with runLocked() hold the provider's mutex from start to
 * end, while those that generate processing images take it themselves around single steps. Reading
 * the case information and writing metadata or scene data also take a lock tied to the folder,
 * after the mutex, because several providers can serve the same folder. A failed metadata, scene
 * or photo write reaches the caller as an exception through the future; a failed image load gives
 * a null image.
 */
#include "GMLocalFileCaseDataProvider.h"

#include "GMAppConstants.h"
#include "GMBundleLock.h"
#include "GMCaseCalibrationInfo.h"
#include "GMCaseInfoFrame.h"
#include "GMFileUtilities.h"
#include "GMImageLoading.h"
#include "GMLogging.h"
#include "GMSafeFileWriter.h"
#include "GMWriteFailure.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <QRunnable>
#include <QThreadPool>
#include <QTransform>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Bounds the size of stored processing images. A 4000 x 3000 photo becomes 1200 x 900, and a 600 x
// 400 one grows to 1200 x 800.
constexpr QSize processingImageBox(1200, 1200);
// Given to photo files when they are written, and set again just before one is removed.
constexpr QFileDevice::Permissions photoPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The key of the variation list inside the case information object.
const QLatin1StringView scenesMetaKey("scenes_meta");

// Earlier versions wrote each file through its name + ".temp" and left that file alone when they
// stopped before replacing the target; bundles written then may still hold one.
QString temporaryName(const QString &fileName)
{
    return fileName + QStringLiteral(".temp");
}

// The file, or the temporary file of an older write when only that one is left.
QString existingOrTemporary(const QDir &bundle, const QString &fileName)
{
    // When neither file exists this still yields the temporary path, so the caller notices the
    // absence when opening it fails.
    return bundle.exists(fileName) ? bundle.filePath(fileName)
                                   : bundle.filePath(temporaryName(fileName));
}

// An empty array stands for a file that cannot be opened; caseInfoObject() then turns it into an
// empty object.
QByteArray readCaseInfoFrame(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return GMCaseInfoFrame::decode(file, GMAppConstants::caseInfoKey());
}

// A missing file, broken JSON and JSON that is not an array all give an empty array, so callers
// cannot tell them apart from an empty list.
QJsonArray readScenesArray(const QDir &bundle)
{
    QFile file(existingOrTemporary(bundle, QString(GMAppConstants::scenesInfoFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// The case information object, with the variation list of "scenesInfo.json" when the object
// lacks one: bundles written before the list moved into the case information keep their
// variations.
QJsonObject caseInfoObject(const QByteArray &json, const QDir &bundle)
{
    QJsonObject caseInfo = QJsonDocument::fromJson(json).object();
    // Returned before the variations are added: otherwise unreadable case information would come
    // back as an object holding just a variation list and no longer look empty.
    if (caseInfo.isEmpty())
        return caseInfo;
    const QJsonValue scenesMeta = caseInfo.value(scenesMetaKey);
    // An absent key, a value of another type and an empty array are treated alike. The list is
    // added to the returned object alone; nothing is written back to the bundle here.
    if (!scenesMeta.isArray() || scenesMeta.toArray().isEmpty()) {
        const QJsonArray scenes = readScenesArray(bundle);
        if (!scenes.isEmpty())
            caseInfo.insert(scenesMetaKey, scenes);
    }
    return caseInfo;
}

// A plain file name: no separator, not "." or "..".
bool isPlainFileName(const QString &fileName)
{
    // Dots inside a longer name are accepted: "a..b.jpg" passes, "../b.jpg" does not. An empty
    // name passes too, so thumbnailPath() tests for that first.
    return !fileName.contains(u'/') && !fileName.contains(u'\\') && fileName != u"."
           && fileName != u"..";
}

bool isTextureName(const QString &name)
{
    // Compiled on the first call and shared by later ones. The "+" makes an empty name fail, and
    // "../x" fails because neither the dot nor the slash is in the set.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z_-]+$"));
    return pattern.match(name).hasMatch();
}

// Positive turns go clockwise: 1 turns a 1200 x 900 image into a 900 x 1200 one, 3 rotates it by
// 270 degrees. Right angles just move pixels, so the fast mode costs no quality.
QImage turned(const QImage &image, int quarterTurns)
{
    if (image.isNull() || quarterTurns == 0)
        return image;
    return image.transformed(QTransform().rotate(90.0 * quarterTurns), Qt::FastTransformation);
}

// Gives a future that is already over, for a request with nothing to do. Both reports are needed:
// cancellation marks the outcome, and the finish lets watchers and waiters go on.
QFuture<void> canceledFuture()
{
    QFutureInterface<void> interface;
    interface.reportStarted();
    interface.reportCanceled();
    interface.reportFinished();
    return interface.future();
}

// A null image only removes the file.
void replaceImage(const QString &path, const QImage &image)
{
    QFile::remove(path);
    // No format is passed, so Qt picks it from the suffix of the path.
    if (!image.isNull())
        image.save(path);
}

// Moves the given QDir itself one level down, so calls chained with || build a nested path level
// by level. mkdir() runs just for a missing folder, since it reports failure for one that exists.
bool enterOrCreate(QDir &folder, const QString &name)
{
    return (folder.exists(name) || folder.mkdir(name)) && folder.cd(name);
}

} // namespace

// A processing-image generation that a waiting pool thread can take back from the queue and run
// itself, so the wait never needs a second pool thread.
class GMLocalFileCaseDataProvider::ProcessingImageJob : public QRunnable
{
public:
    // The shared pointers own the job, so the pool must not delete it. This also keeps tryTake()
    // reliable, which for self-deleting runnables could match a new object at a reused address.
    explicit ProcessingImageJob(std::function<QImage()> work)
        : m_work(std::move(work))
    {
        setAutoDelete(false);
        m_promise.start();
    }

    // Queues the job; the pool's reference keeps it alive until it has run.
    static std::shared_ptr<ProcessingImageJob> start(std::function<QImage()> work)
    {
        auto job = std::make_shared<ProcessingImageJob>(std::move(work));
        // Must be set before the job is queued, because a pool thread may enter run() before
        // start() returns. The job refers to itself from here until run() moves the pointer out.
        job->m_self = job;
        QThreadPool::globalInstance()->start(job.get());
        return job;
    }

    QImage waitForImage()
    {
        // tryTake() succeeds while the job is still queued, and the work then runs on this thread.
        // If it fails, another thread already has the job and result() blocks until that one
        // delivers. In a pool limited to one thread, a plain wait inside a task would hang: the
        // waiter occupies the thread its job needs.
        if (QThreadPool::globalInstance()->tryTake(this))
            run();
        return m_promise.future().result();
    }

    void run() override
    {
        // Moving the pointer into a local breaks the self-reference, yet keeps the job and its
        // promise alive until finish() has returned, even when the starter has dropped its own
        // pointer.
        const std::shared_ptr<ProcessingImageJob> self = std::move(m_self);
        m_promise.addResult(m_work());
        m_promise.finish();
    }

private:
    std::function<QImage()> m_work;
    QPromise<QImage> m_promise;
    std::shared_ptr<ProcessingImageJob> m_self;
};

GMLocalFileCaseDataProvider::GMLocalFileCaseDataProvider(const QString &bundlePath)
    : m_bundlePath(bundlePath)
{
    // A failure is just logged; operations that call existingBundle() later report the missing
    // folder through their futures.
    if (!QDir().mkpath(m_bundlePath))
        qCDebug(lcGmr) << "Error creating bundle path";
}

// Captures a shared pointer beside the work, so a raw "this" inside the work stays valid while the
// task waits in the queue. The mutex is not recursive: work passed here must not lock it again or
// wait for a job that does. An exception releases the mutex on its way out and is stored in the
// future. Tasks of one provider exclude each other, but the mutex sets no order among them.
template<typename Work>
auto GMLocalFileCaseDataProvider::runLocked(Work work)
{
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [self = shared_from_this(), work = std::move(work)]() {
                                 const QMutexLocker locker(&self->m_mutex);
                                 return work();
                             });
}

// Keeps the provider alive like runLocked() but leaves locking to the work. Generation needs this,
// because generateProcessingImage() locks the mutex itself, possibly on another pool thread, and
// would wait forever for a task that held it.
template<typename Work>
auto GMLocalFileCaseDataProvider::runUnlocked(Work work)
{
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [self = shared_from_this(), work = std::move(work)]() {
                                 return work();
                             });
}

QJsonObject GMLocalFileCaseDataProvider::readCaseMetaData(const QString &bundlePath)
{
    const QDir bundle(bundlePath);
    // A missing folder is an ordinary outcome here, so it gives an empty object without a log
    // entry.
    if (!bundle.exists())
        return {};

    // There is no provider and so no mutex in this static call; the folder's lock alone keeps it
    // apart from providers that read or replace the case information. It is needed even for
    // reading, since a read can convert the legacy file.
    const std::shared_ptr<QMutex> bundleLock = GMBundleLock::forFolder(bundlePath);
    const QMutexLocker locker(bundleLock.get());
    try {
        // The message constants thrown below arrive as const char pointers and are logged with
        // their text; the second handler takes exceptions of other types.
        return caseInfoObject(readCaseInfoBytes(bundle), bundle);
    } catch (const char *message) {
        qCDebug(lcGmr) << "Error reading metadata for case" << bundlePath << ":" << message;
    } catch (...) {
        qCDebug(lcGmr) << "Error reading metadata for case" << bundlePath;
    }
    return {};
}

// Looks for the case information, its temporary file, the legacy file and the legacy temporary
// file, in that order, and stops at the first one present. Both readCaseMetaData() overloads hold
// the folder's lock around this call, because the legacy branch renames, writes and deletes files.
QByteArray GMLocalFileCaseDataProvider::readCaseInfoBytes(const QDir &bundle)
{
    const QString caseInfoName(GMAppConstants::caseInfoFileName);
    if (bundle.exists(caseInfoName))
        return readCaseInfoFrame(bundle.filePath(caseInfoName));
    // An older first write that stopped before its rename left only the temporary file.
    const QFileInfo temporaryCaseInfo(bundle.filePath(temporaryName(caseInfoName)));
    if (temporaryCaseInfo.isFile())
        return readCaseInfoFrame(temporaryCaseInfo.filePath());

    const QString legacyName(GMAppConstants::legacyCaseInfoFileName);
    const QString legacyPath = bundle.filePath(legacyName);
    if (!bundle.exists(legacyName)) {
        if (!bundle.exists(temporaryName(legacyName)))
            throw noMetadataMessage;
        // Puts the leftover under the regular legacy name, so the reading and conversion below
        // deal with one path.
        renamePath(bundle.filePath(temporaryName(legacyName)), legacyPath);
    }

    QFile legacy(legacyPath);
    if (!legacy.open(QIODevice::ReadOnly))
        throw legacyUnreadableMessage;
    const QByteArray json = legacy.readAll();
    legacy.close();

    const QByteArray frame = GMCaseInfoFrame::encode(json, GMAppConstants::caseInfoKey());
    // The legacy file goes away just when the new one is in place. If the write fails, the text is
    // still returned and the legacy file stays, so the next read tries the conversion again.
    if (GMSafeFileWriter::write(bundle.filePath(caseInfoName), frame)
        == GMSafeFileWriter::Result::Written) {
        legacy.remove();
    }
    return json;
}

// Scales first and orients afterwards, so the box applies to the image as stored. With a box of
// 400 x 300 and orientation 6, a 4000 x 3000 file is decoded at 400 x 300 and returned as 300 x
// 400.
QImage GMLocalFileCaseDataProvider::loadOrientedImage(const QString &path, const QSize &box)
{
    const QImage image = loadScaledImage(path, box);
    if (image.isNull())
        return image;

    const auto rotated = [&image](qreal degrees) {
        return image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
    };
    // Each case undoes the stored orientation with a clockwise rotation followed, where needed, by
    // a left-right flip. The order matters for 5 and 7: for 5, pixel (x, y) goes to (height - 1 -
    // y, x) by the turn and to (y, x) by the flip, which swaps rows and columns. In 4, a half turn
    // plus the flip amounts to an upside-down flip.
    switch (readJpegExifOrientation(path)) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return rotated(180);
    case 4:
        return rotated(180).mirrored(true, false);
    case 5:
        return rotated(90).mirrored(true, false);
    case 6:
        return rotated(90);
    case 7:
        return rotated(-90).mirrored(true, false);
    case 8:
        return rotated(-90);
    // Orientation 1 and values outside 2 to 8 leave the image as decoded.
    default:
        return image;
    }
}

QString GMLocalFileCaseDataProvider::bundlePath() const
{
    return m_bundlePath;
}

// Called inside the tasks, so a folder deleted after construction shows up as an exception in the
// future and not in the calling thread.
QDir GMLocalFileCaseDataProvider::existingBundle() const
{
    QDir bundle(m_bundlePath);
    if (!bundle.exists())
        throw bundleMissingMessage;
    return bundle;
}

// Unlike the static overload, this one lets failures pass into the future. The folder's lock is
// taken inside the mutex, the same order as in writeFile().
QFuture<QJsonObject> GMLocalFileCaseDataProvider::readCaseMetaData()
{
    return runLocked([this] {
        const QDir bundle = existingBundle();
        const std::shared_ptr<QMutex> bundleLock = GMBundleLock::forFolder(m_bundlePath);
        const QMutexLocker locker(bundleLock.get());
        return caseInfoObject(readCaseInfoBytes(bundle), bundle);
    });
}

// A missing bundle fails the future, whereas a missing or malformed list gives an empty array.
QFuture<QJsonArray> GMLocalFileCaseDataProvider::readSceneMetaData()
{
    return runLocked([this] {
        const QDir bundle = existingBundle();
        qCDebug(lcGmr) << "Reading scene metadata from: "
                       << bundle.filePath(QString(GMAppConstants::scenesInfoFileName));
        return readScenesArray(bundle);
    });
}

// The name is the id in Qt's braced form plus the suffix, as the write methods build it. An
// unreadable file is thrown as a QString, so a handler for const char pointers does not catch it.
QByteArray GMLocalFileCaseDataProvider::readSceneFile(const QUuid &sceneId,
                                                      const QString &suffix) const
{
    const QDir bundle = existingBundle();
    const QString fileName = sceneId.toString() + suffix;
    QFile file(existingOrTemporary(bundle, fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw QStringLiteral("Case bundle malformed: no file for scene") + sceneId.toString();
    return file.readAll();
}

QFuture<QByteArray> GMLocalFileCaseDataProvider::readSceneData(const QUuid &sceneId)
{
    return runLocked([this, sceneId] { return readSceneFile(sceneId, QStringLiteral(".scene")); });
}

QFuture<QByteArray> GMLocalFileCaseDataProvider::readSceneDataJson(const QUuid &sceneId)
{
    return runLocked([this, sceneId] { return readSceneFile(sceneId, QStringLiteral(".json")); });
}

// Tests for the scene list, not for the files of single scenes, and ignores a leftover temporary
// list. A missing bundle gives false here instead of an exception.
QFuture<bool> GMLocalFileCaseDataProvider::hasSceneFile()
{
    return runLocked([this] {
        const QDir bundle(m_bundlePath);
        return bundle.exists() && bundle.exists(QString(GMAppConstants::scenesInfoFileName));
    });
}

// Expects to run in a runLocked() task, so the mutex comes before the folder's lock. Taking them
// in the opposite order elsewhere could leave two tasks each waiting for the lock the other holds.
// The caller chooses the text for a failed open; the detailed reason travels with it in the
// exception.
void GMLocalFileCaseDataProvider::writeFile(const QString &fileName, const QByteArray &bytes,
                                            const char *openFailed) const
{
    const QDir bundle = existingBundle();
    // Other provider objects of the same folder replace the same files.
    const std::shared_ptr<QMutex> bundleLock = GMBundleLock::forFolder(m_bundlePath);
    const QMutexLocker locker(bundleLock.get());
    QString reason;
    switch (GMSafeFileWriter::write(bundle.filePath(fileName), bytes, {}, &reason)) {
    case GMSafeFileWriter::Result::Written:
        // An older version's leftover is never read again once the file exists.
        QFile::remove(bundle.filePath(temporaryName(fileName)));
        return;
    case GMSafeFileWriter::Result::OpenFailed:
        throw GMWriteFailure(QString::fromUtf8(openFailed), reason);
    case GMSafeFileWriter::Result::WriteFailed:
        throw GMWriteFailure(QString::fromUtf8(writeFailedMessage), reason);
    }
}

QFuture<void> GMLocalFileCaseDataProvider::writeCaseMetaData(const QJsonObject &caseInfo)
{
    return runLocked([this, caseInfo] {
        // Called for its exception alone: a missing bundle fails before anything is encoded.
        existingBundle();
        const QByteArray json = QJsonDocument(caseInfo).toJson(QJsonDocument::Indented);
        // Must use the same key as readCaseInfoFrame(), or the file could not be decoded again.
        const QByteArray frame = GMCaseInfoFrame::encode(json, GMAppConstants::caseInfoKey());
        writeFile(QString(GMAppConstants::caseInfoFileName), frame, caseInfoOpenFailedMessage);
    });
}

// Stored as plain JSON, not as a frame. caseInfoObject() consults this file just when the case
// information has no variations of its own.
QFuture<void> GMLocalFileCaseDataProvider::writeScenesMetaData(const QJsonArray &scenesMeta)
{
    return runLocked([this, scenesMeta] {
        writeFile(QString(GMAppConstants::scenesInfoFileName),
                  QJsonDocument(scenesMeta).toJson(QJsonDocument::Indented), openFailedMessage);
    });
}

QFuture<void> GMLocalFileCaseDataProvider::writeSceneData(const QUuid &sceneId,
                                                          const QByteArray &sceneData)
{
    return runLocked([this, sceneId, sceneData] {
        writeFile(sceneId.toString() + QStringLiteral(".scene"), sceneData, openFailedMessage);
    });
}

QFuture<void> GMLocalFileCaseDataProvider::writeSceneDataJson(const QUuid &sceneId,
                                                              const QByteArray &json)
{
    return runLocked([this, sceneId, json] {
        writeFile(sceneId.toString() + QStringLiteral(".json"), json, openFailedMessage);
    });
}

// Removes the ".scene" file and leaves the scene's ".json" file in place. False means there was no
// such file or it could not be removed; a missing bundle is an exception.
QFuture<bool> GMLocalFileCaseDataProvider::deleteSceneData(const QUuid &sceneId)
{
    return runLocked([this, sceneId] {
        QDir bundle = existingBundle();
        const QString fileName = sceneId.toString() + QStringLiteral(".scene");
        return bundle.exists(fileName) && bundle.remove(fileName);
    });
}

// Joins the two parts without adding a separator, which is why the bundle path has to end with
// one: "/cases/a/" and "photos" give "/cases/a/photos". The path is returned even when the folder
// cannot be created, so the failure surfaces when a file in it is used.
QString GMLocalFileCaseDataProvider::folderPath(QLatin1StringView folderName, bool create) const
{
    const QString path = m_bundlePath + folderName;
    if (create && !QDir().mkpath(path))
        qCDebug(lcGmr) << "Cannot create folder" << path;
    return path;
}

// Works out the path without touching the disk.
QString GMLocalFileCaseDataProvider::casePhotoPath(RequiredImageType type) const
{
    return folderPath(GMAppConstants::requiredImagesFolderName, false) + u'/'
           + photoFileName(type);
}

QString GMLocalFileCaseDataProvider::photoTarget(RequiredImageType type) const
{
    if (QDir().mkpath(folderPath(GMAppConstants::requiredImagesFolderName, false)))
        return casePhotoPath(type);
    qCDebug(lcGmr) << "Error crating required image folder";
    return m_bundlePath + photoFileName(type);
}

// Logs the target and the reason before throwing, since the exception carries the reason but not
// the path.
void GMLocalFileCaseDataProvider::writePhotoFile(const QString &target, const QByteArray &bytes)
{
    QString reason;
    switch (GMSafeFileWriter::write(target, bytes, photoPermissions, &reason)) {
    case GMSafeFileWriter::Result::Written:
        return;
    case GMSafeFileWriter::Result::OpenFailed:
        qCDebug(lcGmr) << "Cannot open photo file" << target << reason;
        throw GMWriteFailure(QString::fromUtf8(openFailedMessage), reason);
    case GMSafeFileWriter::Result::WriteFailed:
        qCDebug(lcGmr) << "Cannot write photo file" << target << reason;
        throw GMWriteFailure(QString::fromUtf8(writeFailedMessage), reason);
    }
}

QFuture<void> GMLocalFileCaseDataProvider::setCasePhoto(const QString &sourcePath,
                                                        RequiredImageType type)
{
    // The target is worked out in the capture, so the photo folder is created in the calling
    // thread before the task is queued.
    return runLocked([sourcePath, target = photoTarget(type)] {
        // The URL just selects the log text; the file is opened with the path exactly as given.
        const QUrl url(sourcePath);
        if (url.isLocalFile())
            qCDebug(lcGmr) << "Copying local file: " << url.toString();
        else
            qCDebug(lcGmr) << "Copying non-local file " << url.toString();

        QFile source(sourcePath);
        if (!source.open(QIODevice::ReadOnly)) {
            qCDebug(lcGmr) << "Cannot copy from " << sourcePath << " to " << target;
            throw sourceUnreadableMessage;
        }
        // The bytes are copied without decoding, so the photo keeps its own format and embedded
        // metadata.
        writePhotoFile(target, source.readAll());
    });
}

QFuture<void> GMLocalFileCaseDataProvider::setCasePhoto(const QImage &image,
                                                        const QByteArray &exif,
                                                        RequiredImageType type)
{
    return runLocked([image, exif, target = photoTarget(type)] {
        // Encoded in memory first, so an image that cannot be encoded leaves the files on disk
        // untouched. The EXIF block takes the photo's name with the last three characters
        // replaced, "front.jpg" giving "front.exf", which relies on a three-letter suffix.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPG", 100)) {
            qCDebug(lcGmr) << "Cannot encode photo" << target;
            throw writeFailedMessage;
        }
        // The photo goes last: a photo in place has its EXIF block beside it, and a failure
        // leaves the old photo.
        if (!exif.isEmpty())
            writePhotoFile(target.chopped(3) + QStringLiteral("exf"), exif);
        writePhotoFile(target, jpeg);
    });
}

// Without a photo folder the future comes back canceled; with the folder but no photo it finishes
// normally.
QFuture<void> GMLocalFileCaseDataProvider::removeCasePhoto(RequiredImageType type)
{
    if (!QDir(m_bundlePath).exists(QString(GMAppConstants::requiredImagesFolderName)))
        return canceledFuture();
    return runLocked([target = casePhotoPath(type)] {
        if (QFile::exists(target)) {
            // A read-only file cannot be deleted on some platforms, so write permission is
            // restored first.
            QFile::setPermissions(target, photoPermissions);
            QFile::remove(target);
        }
    });
}

QFuture<QImage> GMLocalFileCaseDataProvider::casePhoto(RequiredImageType type)
{
    return runLocked([path = casePhotoPath(type)] {
        QImageReader reader(path);
        // setCasePhoto() can store bytes of another format under the photo's name, so the content
        // decides the decoder, not the suffix. A missing or undecodable photo gives a null image.
        reader.setDecideFormatFromContent(true);
        return reader.read();
    });
}

// Keeps names supplied by callers inside the thumbnail folder. The folder is not created here, and
// an empty result leads the loading methods to a null image.
QString GMLocalFileCaseDataProvider::thumbnailPath(const QString &fileName) const
{
    if (fileName.isEmpty())
        return {};
    if (!isPlainFileName(fileName)) {
        qCWarning(lcGmr) << "Refusing a thumbnail name outside the thumbnail folder" << fileName;
        return {};
    }
    return folderPath(GMAppConstants::thumbnailsFolderName, false) + u'/' + fileName;
}

// Creates the thumbnail folder as a side effect, for reading and deleting as well as for writing.
QString GMLocalFileCaseDataProvider::sceneThumbnailPath(const QUuid &sceneId) const
{
    return folderPath(GMAppConstants::thumbnailsFolderName, true) + u'/'
           + QStringLiteral("%1.jpg").arg(sceneId.toString());
}

QFuture<QImage> GMLocalFileCaseDataProvider::thumbnailForScene(const QUuid &sceneId,
                                                               const QSize &box)
{
    return runLocked(
        [path = sceneThumbnailPath(sceneId), box] { return loadScaledImage(path, box); });
}

QFuture<QImage> GMLocalFileCaseDataProvider::thumbnailForCasePhoto(
    const QString &photoFileName, const std::shared_ptr<GMCaseCalibrationInfo> &calibration,
    const QSize &box)
{
    // The record belongs to the calling thread; the task gets the number.
    const int quarterTurns = calibration ? calibration->baseOrientation(photoFileName) : 0;
    return runLocked([path = thumbnailPath(photoFileName), box, quarterTurns] {
        // The box applies before the turn: a 400 x 200 file with a 200 x 100 box is loaded at 200
        // x 100, and one quarter turn makes it 100 x 200.
        return turned(loadScaledImage(path, box), quarterTurns);
    });
}

// Returns the thumbnail as stored, without the turn that the overload with a calibration applies.
QFuture<QImage> GMLocalFileCaseDataProvider::thumbnailForCasePhoto(const QString &photoFileName,
                                                                   const QSize &box)
{
    return runLocked(
        [path = thumbnailPath(photoFileName), box] { return loadScaledImage(path, box); });
}

QFuture<QImage> GMLocalFileCaseDataProvider::thumbnailForCasePhoto(RequiredImageType type,
                                                                   const QSize &box)
{
    return thumbnailForCasePhoto(photoFileName(type), box);
}

// A null image deletes the scene's thumbnail.
QFuture<void> GMLocalFileCaseDataProvider::setThumbnailForScene(const QImage &image,
                                                                const QUuid &sceneId)
{
    return runLocked([image, path = sceneThumbnailPath(sceneId)] { replaceImage(path, image); });
}

QFuture<void> GMLocalFileCaseDataProvider::setThumbnailForCasePhoto(const QImage &image,
                                                                    RequiredImageType type)
{
    const QString path =
        folderPath(GMAppConstants::thumbnailsFolderName, true) + u'/' + photoFileName(type);
    return runLocked([image, path] { replaceImage(path, image); });
}

QFuture<void> GMLocalFileCaseDataProvider::deleteThumbnailForScene(const QUuid &sceneId)
{
    return runLocked([path = sceneThumbnailPath(sceneId)] { QFile::remove(path); });
}

QString GMLocalFileCaseDataProvider::processingImagePath(RequiredImageType type) const
{
    return folderPath(GMAppConstants::photoIntermediatesFolderName, true) + u'/'
           + photoFileName(type);
}

// Decodes the photo at reduced size, turns it, stores it and returns it. Locks the mutex itself,
// so the caller must not hold it.
QImage GMLocalFileCaseDataProvider::generateProcessingImage(const Generation &generation)
{
    const QMutexLocker locker(&m_mutex);
    QImageReader reader(generation.sourcePath);
    // The turn comes from the calibration; applying the EXIF orientation as well could rotate the
    // image twice.
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        qCDebug(lcGmr).noquote() << QStringLiteral("Error reading image file %1.  %2")
                                        .arg(generation.sourcePath, reader.errorString());
        return {};
    }
    // Set before read() so that the decoder delivers the small size directly. For 4000 x 3000 that
    // is 1200 x 900, and one quarter turn gives 900 x 1200, still inside the box because the box
    // is square.
    reader.setScaledSize(fitIntoBox(reader.size(), processingImageBox));
    const QImage image = turned(reader.read(), generation.quarterTurns);
    // Also catches a failed read, since a null image cannot be saved. A non-null result therefore
    // means the file was written too.
    if (!image.save(generation.targetPath)) {
        qCDebug(lcGmr).noquote()
            << QStringLiteral("Error writing image file %1").arg(generation.targetPath);
        return {};
    }
    return image;
}

// Must be called without the mutex, which the job takes on whichever thread runs it. The job holds
// its own reference to the provider because it may sit in the queue.
QImage GMLocalFileCaseDataProvider::generateProcessingImageInline(const Generation &generation)
{
    const auto job = ProcessingImageJob::start([self = shared_from_this(), generation] {
        return self->generateProcessingImage(generation);
    });
    return job->waitForImage();
}

GMLocalFileCaseDataProvider::Generation
GMLocalFileCaseDataProvider::generationOf(RequiredImageType type,
                                        const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    // The record belongs to the calling thread; the task gets the number.
    Generation generation{casePhotoPath(type), processingImagePath(type), 0};
    // Calibration records are looked up by bare file name, without the folder. No calibration
    // means no turn.
    if (calibration)
        generation.quarterTurns =
            calibration->baseOrientation(QFileInfo(generation.sourcePath).fileName());
    return generation;
}

// Generates anew even when a processing image exists, and so brings a stored one up to date after
// the photo or its orientation has changed.
QFuture<QImage> GMLocalFileCaseDataProvider::generateCVProcessingImage(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    return runUnlocked([this, generation = generationOf(type, calibration)] {
        return generateProcessingImage(generation);
    });
}

QFuture<QString> GMLocalFileCaseDataProvider::getCVProcessingImagePath(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    return runUnlocked([this, generation = generationOf(type, calibration)] {
        // Generation saves under the same mutex, so the check does not see a file that is half
        // written. The lock has to be released before the job runs, as the job takes it again.
        QMutexLocker locker(&m_mutex);
        if (!QFile::exists(generation.targetPath)) {
            locker.unlock();
            generateProcessingImageInline(generation);
        }
        // The path is returned even if the generation failed, so its presence in the result does
        // not prove that the file exists.
        return generation.targetPath;
    });
}

QFuture<QImage> GMLocalFileCaseDataProvider::getCVProcessingImage(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    return runUnlocked([this, generation = generationOf(type, calibration)] {
        QMutexLocker locker(&m_mutex);
        // An existing file is returned as stored: a different orientation in the calibration has
        // no effect until the file is deleted or generated again.
        if (QFile::exists(generation.targetPath))
            return QImage(generation.targetPath);
        locker.unlock();
        return generateProcessingImageInline(generation);
    });
}

// Stores a supplied image in place of a generated one, without turning it. A 2400 x 1200 image
// becomes 1200 x 600, and a small one is enlarged to the box. The scaled image is returned, or a
// null one if it could not be saved.
QFuture<QImage> GMLocalFileCaseDataProvider::setCVProcessingImage(const QImage &image,
                                                                  RequiredImageType type)
{
    return runLocked([image, target = processingImagePath(type)] {
        // The target size already has the right proportions, so the aspect ratio needs no second
        // adjustment.
        const QImage scaled = image.scaled(fitIntoBox(image.size(), processingImageBox),
                                           Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!scaled.save(target)) {
            qCDebug(lcGmr).noquote() << QStringLiteral("Error writing image file %1").arg(target);
            return QImage();
        }
        return scaled;
    });
}

QFuture<void> GMLocalFileCaseDataProvider::deleteCVProcessingImage(RequiredImageType type)
{
    return runUnlocked([target = processingImagePath(type)] { QFile::remove(target); });
}

// Creates the scene's texture folder on demand and returns its absolute path. As just one level is
// made per step, a missing bundle is not recreated but gives an empty string.
QFuture<QString> GMLocalFileCaseDataProvider::teethTextureLocalPath(const QUuid &sceneId)
{
    return runLocked([this, sceneId] {
        QDir folder(m_bundlePath);
        if (!enterOrCreate(folder, QString(GMAppConstants::teethTexturesFolderName))
            || !enterOrCreate(folder, sceneId.toString())) {
            return QString();
        }
        return folder.absolutePath();
    });
}

QFuture<QString> GMLocalFileCaseDataProvider::teethTextureLocalPath(const QUuid &sceneId,
                                                                    int number,
                                                                    const QString &textureName)
{
    // Checked before queuing: a refused name gets a finished future with an empty string, and no
    // folder is created.
    if (!isTextureName(textureName)) {
        qCWarning(lcGmr) << "Refusing a tooth texture name" << textureName;
        return QtFuture::makeReadyFuture(QString());
    }
    return runLocked([this, sceneId, number, textureName] {
        QDir folder(m_bundlePath);
        if (!enterOrCreate(folder, QString(GMAppConstants::teethTexturesFolderName))
            || !enterOrCreate(folder, sceneId.toString())
            || !enterOrCreate(folder, QString::number(number))) {
            return QString();
        }
        // For number 11 and name "front" the path ends in "/11/front.jpg". The folders exist by
        // now, but the file itself is not created or checked.
        return folder.absolutePath() + u'/' + QStringLiteral("%1.jpg").arg(textureName);
    });
}
