/*
 * Keeps one case in memory and moves it between its users, a data provider and the JSON and
 * Firestore forms. Edits go through setters that stamp the time and raise dirty flags; scenes are
 * scheduled by setScene or addScene and stored by save. A save serializes scenes on a pool, writes
 * them, then writes the case information, returning to the application thread between the stages.
 * Saves are chained through m_saveFuture, so one starts after the one before it has ended. Loading
 * runs the other way, and a remote variation list is taken over only while no local change to the
 * list is pending.
 */
#include "GMCaseFile.h"

#include "GMAbstractCaseDataProvider.h"
#include "GMCaseCalibrationInfo.h"
#include "GMCasePhoto.h"
#include "GMCpuPool.h"
#include "GMFirestoreFields.h"
#include "GMImageLoading.h"
#include "GMLogging.h"
#include "GMWriteFailure.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "documents/CasePhotosModel.h"
#include "render/GraphicsDevice.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "tools/UndoStack.h"
#include "serialization/SceneSerializer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <cereal/details/helpers.hpp>

#include <exception>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <utility>

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

// Continuations run on the application thread, where the case is used. They never name the case
// as their context: a context destroyed before its continuation runs would leave the future
// unfinished, while the application object outlives every case.
QObject *guiContext()
{
    return QCoreApplication::instance();
}

// Rethrows the stored exception and lets the first fitting handler name it. QUnhandledException
// derives from std::exception, so its handler has to stand first; it opens the wrapper and asks
// again for the exception inside. An empty wrapper falls through to the last line.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException &unhandled) {
        if (unhandled.exception())
            return failureText(unhandled.exception());
    } catch (const QString &message) {
        return message;
    } catch (const char *message) {
        return QString::fromUtf8(message);
    } catch (const std::exception &exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

// One photo slot that createDefaultPhotos gives to a case whose document has no photo list.
struct DefaultPhoto
{
    const char *identifier;
    RequiredImageType tag;
    const char *description;
};

// createDefaultPhotos appends these one by one, so their order here is the order of the rows in
// the photos model.
constexpr DefaultPhoto defaultPhotos[] = {
    {"frontal", RequiredFrontal, "Natural Viriz"},
    {"retracted", RequiredRetracted, "Retracted"},
    {"occlusal_maxillary", RequiredOcclusal, "Occlusal Maxillary"},
    {"twelve_oclock", Required12OClock, "12 O'Clock"},
};

FieldValue stringValue(const QString &text)
{
    return FieldValue::String(text.toStdString());
}

// The text of a string member; "" for a missing member or one of another kind.
QString textOf(const MapFieldValue &fields, const QString &key)
{
    const FieldValue value = GMFirestoreFields::member(fields, key);
    return value.is_string() ? QString::fromStdString(value.string_value()) : QString();
}

bool isExistingFile(const QString &path)
{
    // The empty check comes first because a provider may have no path to give; a folder at the
    // path does not count as a file.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The two kinds deserializeScene accepts. Saves write the binary one, and a scene's entry in the
// list is set to it once its file is stored.
const QString jsonSceneType = QStringLiteral("c_json");
const QString binarySceneType = QStringLiteral("c_pbin");

// A JSON archive opens its root object at once; a portable binary one starts with a count.
bool holdsJsonText(const QByteArray &bytes)
{
    // The first byte that is not white space decides. Bytes holding nothing but white space answer
    // false and so go to the binary reader.
    for (const char byte : bytes) {
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r')
            continue;
        return byte == '{';
    }
    return false;
}

std::shared_ptr<LibVellum::Texture2D> reloadedTexture(const std::shared_ptr<LibVellum::Texture2D> &texture)
{
    // Loads a new texture object from the old one's source path. A fill without a texture asks
    // with an empty path, so fromFile decides what it gets.
    return LibVellum::Texture2D::fromFile(texture ? texture->sourcePath() : QString(),
                                          LibVellum::FilterLinear, LibVellum::WrapClampToEdge);
}

// The teeth fills' textures were drawn for the scale the scene was saved at.
void reloadSimulationTextures(LibVellum::Scene &scene, float deviceScale)
{
    // Covers only the active design layer of the active content layer, and in it the elements
    // whose first child is a simulation component. Fills with a tiled texture keep their textures
    // and scale.
    const auto contentLayer = scene.activeContentLayer();
    if (!contentLayer)
        return;
    const auto designLayers = contentLayer->designLayers();
    const int active = contentLayer->activeDesignLayerIndex();
    if (active < 0 || active >= designLayers.size())
        return;
    for (const auto &element : designLayers.at(active)->children()) {
        if (element->children().isEmpty())
            continue;
        const auto fill =
            std::dynamic_pointer_cast<LibVellum::SimulationComponent>(element->children().first());
        if (!fill || fill->elementType() != LibVellum::SimulationComponentType || fill->tiledTexture())
            continue;
        fill->setTexture(reloadedTexture(fill->texture()));
        fill->setWhitenedTexture(reloadedTexture(fill->whitenedTexture()));
        fill->setHighlightsTexture(reloadedTexture(fill->highlightsTexture()));
        fill->setWhitenedHighlightsTexture(reloadedTexture(fill->whitenedHighlightsTexture()));
        // The factor depends on the device's scale alone: a fill at 1.0 goes to 0.5 on a device
        // scale of 2 and to 2.0 on a device scale of 1. It must therefore run once per change of
        // scale, which prepareLoadedScene sees to.
        fill->setScale(fill->scale() * (deviceScale > 1.0f ? 0.5f : 2.0f));
    }
}

// The scene as stored: its content unmodified and its undo history at the clean mark.
bool isSceneSaved(const LibVellum::SynchronizingScene &handle)
{
    // The lock is held through both tests, so an edit cannot fall between them. A handle whose
    // scene is gone answers false and counts as not saved.
    const SceneLock lock(handle.scene);
    const std::shared_ptr<LibVellum::Scene> scene = lock.scene();
    return scene && scene->isUnmodified() && scene->undoStack()->isClean();
}

// The outcome of a save whatever way it ended.
bool valueOf(const QFuture<bool> &save)
{
    try {
        // A canceled save has no result and must not be asked for one, hence the checks before
        // result(). A failed save rethrows or counts as canceled; either way the answer is false.
        return !save.isCanceled() && save.resultCount() > 0 && save.result();
    } catch (...) {
        qCWarning(lcGmr).noquote() << "Save failed:" << failureText(std::current_exception());
    }
    return false;
}

// Nothing for a write that succeeded; for one that failed, the system's reason, empty when it
// gave none.
std::optional<QString> writeFailureOf(QFuture<void> future)
{
    try {
        // waitForFinished rethrows a stored failure. A failed future also counts as canceled, so
        // this has to come before the test below, or the reason would be lost and only the empty
        // text returned.
        future.waitForFinished();
        if (!future.isCanceled())
            return std::nullopt;
    } catch (...) {
        qCWarning(lcGmr).noquote() << "Save write failed:" << failureText(std::current_exception());
        return GMWriteFailure::reasonOf(std::current_exception());
    }
    return QString();
}


// Ends the promise as the finished future ended: with its result, its failure or canceled.
void completeFrom(QPromise<QImage> &promise, QFuture<QImage> done)
{
    try {
        // Rethrows the failure of the finished future.
        done.waitForFinished();
        // A future that finished without a result was canceled, and the promise passes that on
        // instead of making up an empty image.
        if (done.resultCount() > 0)
            promise.addResult(done.result());
        else
            promise.future().cancel();
    } catch (...) {
        promise.setException(std::current_exception());
    }
    // Needed on each path, failure included: a promise left unfinished would keep the future given
    // out by followed waiting.
    promise.finish();
}

// A future that ends as the shared one does. A future keeps a single continuation, so callers of
// a shared load each get their own; a watcher does not take the shared future's continuation.
QFuture<QImage> followed(const QFuture<QImage> &shared)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> own = promise->future();
    promise->start();
    // A load that is already over is answered at once, so the caller does not have to wait for the
    // event loop.
    if (shared.isFinished()) {
        completeFrom(*promise, shared);
        return own;
    }
    // The watcher has no parent and deletes itself after the load. The connection is made before
    // setFuture, so the finished signal cannot be missed, and the lambda keeps the promise alive
    // until then.
    auto *watcher = new QFutureWatcher<QImage>();
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, promise] {
            completeFrom(*promise, watcher->future());
            watcher->deleteLater();
        },
        Qt::DirectConnection);
    watcher->setFuture(shared);
    return own;
}

} // namespace

// setUp builds the thumbnail address from m_id, so the id has to be in place before it runs.
GMCaseFile::GMCaseFile(const QUuid &id)
    : m_id(id)
{
    setUp();
}

GMCaseFile::GMCaseFile(QObject *parent)
    : QObject(parent)
{
    setUp();
}

// Takes over the id, the sample marks, the names and the calibration. Notes, photos, scenes, dirty
// flags and the provider are not copied. setUp creates a new record first, which is then exchanged
// for a copy of the other's, so the two cases never share one.
GMCaseFile::GMCaseFile(const GMCaseFile &other)
    : QObject(nullptr)
    , m_id(other.m_id)
    , m_isSampleCase(other.m_isSampleCase)
    , m_sampleId(other.m_sampleId)
    , m_fname(other.m_fname)
    , m_lname(other.m_lname)
{
    setUp();
    m_calibrationInfo = std::make_shared<GMCaseCalibrationInfo>(*other.m_calibrationInfo);
}

GMCaseFile::~GMCaseFile()
{
    // The provider is shared and may outlive the case, so its listeners are ended here.
    stopListening();
    qCDebug(lcGmr, "Case File destroyed");
}

// Shared by the constructors. An object can be moved to another thread only from the one it lives
// in, so the photos model is moved here, right after it is built. The address it receives is fixed
// at this point.
void GMCaseFile::setUp()
{
    m_calibrationInfo = std::make_shared<GMCaseCalibrationInfo>();
    m_photosModel = std::make_shared<CasePhotosModel>(QStringLiteral("image://thumbnails/")
                                                      + m_id.toString()
                                                      + QStringLiteral("/requiredPhoto"));
    // The model serves QML, so it lives on the main thread even for a case built elsewhere.
    m_photosModel->moveToThread(QCoreApplication::instance()->thread());
    // A changed photo row marks the case as changed through this connection. writePhotoRole counts
    // on it and touches the case itself only when no such signal came.
    connect(m_photosModel.get(), &QAbstractItemModel::dataChanged, this,
            &GMCaseFile::setCaseMetaDirty);
}

QUuid GMCaseFile::id() const
{
    return m_id;
}

QString GMCaseFile::idText() const
{
    return m_id.toString();
}

QString GMCaseFile::ownerUid() const
{
    return m_ownerUid;
}

void GMCaseFile::setOwnerUid(const QString &ownerUid)
{
    m_ownerUid = ownerUid;
}

QString GMCaseFile::firstName() const
{
    return m_fname;
}

QString GMCaseFile::lastName() const
{
    return m_lname;
}

QString GMCaseFile::primaryConcerns() const
{
    return m_concerns;
}

QString GMCaseFile::notes() const
{
    return m_notes;
}

bool GMCaseFile::isSampleCase() const
{
    return m_isSampleCase;
}

QString GMCaseFile::sampleId() const
{
    return m_sampleId;
}

bool GMCaseFile::isCloudLinked() const
{
    return !m_isSampleCase;
}

bool GMCaseFile::isSyncing() const
{
    return false;
}

bool GMCaseFile::isReadOnly() const
{
    return m_readOnly;
}

// The setters still accept edits in a read-only case; the flag stops the writing. A save asks it
// when it starts, again before the scenes are written and once more before the case information.
void GMCaseFile::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    emit isReadOnlyChanged();
}

QDateTime GMCaseFile::lastModified() const
{
    return m_lastModified.toLocalTime();
}

quint32 GMCaseFile::dirtyFlags() const
{
    return m_dirtyFlags;
}

template<typename T>
bool GMCaseFile::assignChanged(T &field, const T &value)
{
    // An equal value returns before anything happens, so neither the time nor the dirty flags move
    // and the caller emits no signal of its own.
    if (field == value)
        return false;
    // The field is set before touch, as touch emits lastModifiedChanged and its receivers should
    // already see the new value.
    field = value;
    touch();
    return true;
}

// Marks the case information only; the variation list has a flag of its own, ScenesMetaDirty. The
// time is this machine's, while writeToFirestore leaves the time to the server.
void GMCaseFile::touch()
{
    m_lastModified = QDateTime::currentDateTime();
    m_dirtyFlags |= CaseMetaDirty;
    emit lastModifiedChanged();
}

void GMCaseFile::setCaseMetaDirty()
{
    touch();
}

void GMCaseFile::setFirstName(const QString &fname)
{
    if (assignChanged(m_fname, fname))
        emit firstNameChanged();
}

void GMCaseFile::setLastName(const QString &lname)
{
    if (assignChanged(m_lname, lname))
        emit lastNameChanged();
}

void GMCaseFile::setPrimaryConcerns(const QString &concerns)
{
    if (assignChanged(m_concerns, concerns))
        emit concernsChanged();
}

void GMCaseFile::setNotes(const QString &notes)
{
    if (assignChanged(m_notes, notes))
        emit notesChanged();
}

void GMCaseFile::setIsSampleCase(bool sample)
{
    if (assignChanged(m_isSampleCase, sample))
        emit isSampleCaseChanged();
}

void GMCaseFile::setSampleId(const QString &sampleId)
{
    if (assignChanged(m_sampleId, sampleId))
        emit sampleIdChanged();
}

bool GMCaseFile::isScaleCalibrationSet() const
{
    return m_calibrationInfo && m_calibrationInfo->isCalibrationSet();
}

void GMCaseFile::setScaleCalibrationSet(bool set)
{
    // Marks the case as changed and reports it even when the flag already had this value.
    touch();
    m_calibrationInfo->setIsCalibrationSet(set);
    emit scaleCalibrationChanged();
}

std::shared_ptr<CasePhotosModel> GMCaseFile::photosModel() const
{
    return m_photosModel;
}

QVariant GMCaseFile::photosModelVariant() const
{
    // The variant holds a bare pointer. The model stays owned by the case's shared pointer, so the
    // variant must not be used longer than that.
    return QVariant::fromValue(m_photosModel.get());
}

std::shared_ptr<GMCaseCalibrationInfo> GMCaseFile::calibrationInfo() const
{
    return m_calibrationInfo;
}

// For callers that changed the record through calibrationInfo(): the record reports no changes
// itself, so without this call a save would see nothing to store.
void GMCaseFile::setCalibrationDirty()
{
    touch();
    emit scaleCalibrationChanged();
}

const FaceData &GMCaseFile::frontalFaceData() const
{
    return m_frontalFaceData;
}

void GMCaseFile::setFrontalFaceData(const FaceData &faceData)
{
    m_frontalFaceData = faceData;
    touch();
}

QString GMCaseFile::teethTextureLocalPath(const QString &sceneId) const
{
    if (!hasProvider("teethTextureLocalPath"))
        return {};
    // result() below blocks the calling thread until the provider has answered and rethrows its
    // failure. A failure ends as an empty path, the same answer as without a provider.
    QFuture<QString> folder = m_dataProvider->teethTextureLocalPath(QUuid::fromString(sceneId));
    try {
        return folder.result();
    } catch (...) {
        qCWarning(lcGmr).noquote() << "Teeth texture folder of scene" << sceneId
                                   << "not found:" << failureText(std::current_exception());
    }
    return {};
}

const QList<GMCaseFile::SceneMeta> &GMCaseFile::scenesMeta() const
{
    return m_scenesMeta;
}

QStringList GMCaseFile::sceneIds() const
{
    QStringList ids;
    for (const SceneMeta &meta : m_scenesMeta)
        ids.append(meta.sceneId);
    return ids;
}

QStringList GMCaseFile::sceneNames() const
{
    QStringList names;
    for (const SceneMeta &meta : m_scenesMeta)
        names.append(meta.name);
    return names;
}

// Used for the stored case information and for the provider's variation listener, so the keys have
// to stay those that readScenesMeta and applyRemoteVariations read.
QJsonArray GMCaseFile::scenesMetaJson() const
{
    QJsonArray scenes;
    for (const SceneMeta &meta : m_scenesMeta)
        scenes.append(QJsonObject{{QLatin1String("scene_id"), meta.sceneId},
                                  {QLatin1String("name"), meta.name},
                                  {QLatin1String("scene_data_type"), meta.sceneDataType}});
    return scenes;
}

// Each call makes a new id, so one scene handle added twice becomes two variations with data of
// their own. Nothing is written yet; the next save stores the scene and the list.
QString GMCaseFile::appendVariation(const LibVellum::SynchronizingScene &scene, const QString &name)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithBraces);
    m_scenesMeta.append({binarySceneType, id, name});
    m_dirtyFlags |= ScenesMetaDirty;
    // Without a snapshot the save serializes the scene when it writes it.
    m_scheduledScenes.insert(id, scene);
    m_sceneSnapshots.remove(id);
    return id;
}

QString GMCaseFile::addScene(const LibVellum::SynchronizingScene &scene, const QString &name)
{
    return appendVariation(scene, name);
}

QFuture<QString> GMCaseFile::duplicateScene(const QString &sourceSceneId, const QString &name)
{
    // Saves first, so that the source's stored data holds its latest edits, then reads it back.
    // The copy is thereby a scene object of its own and not a second handle to the one being
    // edited. The save's answer is not asked, since false is also what a save with nothing to do
    // gives. An unreadable source or a case that is gone gives an empty id.
    const QPointer<GMCaseFile> guard(this);
    return save(false)
        .then(guiContext(),
              [guard, sourceSceneId](const QFuture<bool> &) {
                  if (!guard)
                      return QtFuture::makeReadyFuture(LibVellum::SynchronizingScene());
                  return guard->getScene(sourceSceneId);
              })
        .unwrap()
        .then(guiContext(), [guard, name](const LibVellum::SynchronizingScene &scene) {
            if (!guard || scene.isEmpty())
                return QString();
            return guard->appendVariation(scene, name);
        });
}

void GMCaseFile::renameScene(const QString &sceneId, const QString &name)
{
    for (SceneMeta &meta : m_scenesMeta) {
        if (meta.sceneId == sceneId) {
            meta.name = name;
            // Only the entry in memory changes here; the flag makes the next save write the list.
            // The scene's own data does not hold the name and need not be written.
            m_dirtyFlags |= ScenesMetaDirty;
            return;
        }
    }
    qCWarning(lcGmr, "Scene with not found");
}

int GMCaseFile::indexOfScene(const QString &sceneId) const
{
    // Ids are the text of UUIDs, whose hexadecimal digits may arrive in either letter case. An
    // unknown id gives -1, which callers test for.
    for (qsizetype index = 0; index < m_scenesMeta.size(); ++index) {
        if (m_scenesMeta.at(index).sceneId.compare(sceneId, Qt::CaseInsensitive) == 0)
            return int(index);
    }
    return -1;
}

QFuture<LibVellum::SynchronizingScene> GMCaseFile::getScene(const QString &sceneId)
{
    // Both fields describe the latest request only. Reset before the provider is asked, they let a
    // caller tell a scene without stored data, where found stays false, from one whose bytes could
    // not be read.
    m_lastSceneLoadError.clear();
    m_lastSceneLoadFoundData = false;
    if (!hasProvider("getScene"))
        return QtFuture::makeReadyFuture(LibVellum::SynchronizingScene());
    const int index = indexOfScene(sceneId);
    // An id that is not in the list leaves the kind empty, and deserializeScene then refuses the
    // bytes even if the provider finds some.
    const QString dataType = index >= 0 ? m_scenesMeta.at(index).sceneDataType : QString();
    qCDebug(lcGmr).noquote() << "getScene::attempt to read data for id:" << sceneId;

    const QPointer<GMCaseFile> guard(this);
    // The scene read on the pool crosses over in a holder that the application thread empties,
    // so that the worker's leftover result never holds the scene's last reference.
    using Read = std::pair<DeserializeResult, bool>;
    // The bytes come from the provider, become a scene on the pool and are prepared on the
    // application thread. The folders are captured by value, so the worker never touches the case.
    // A failure on the way ends in onFailed as an empty handle, so callers test the handle instead
    // of catching.
    return m_dataProvider->readSceneData(QUuid::fromString(sceneId))
        .then(gmCpuPool(),
              [dataType, folders = sceneFolders()](const QByteArray &bytes) {
                  return std::make_shared<Read>(deserializeScene(dataType, bytes, folders), !bytes.isEmpty());
              })
        .then(guiContext(),
              [guard](const std::shared_ptr<Read> &holder) {
                  const Read read = std::exchange(*holder, Read());
                  if (!guard)
                      return LibVellum::SynchronizingScene();
                  guard->m_lastSceneLoadFoundData = read.second;
                  return guard->prepareLoadedScene(read.first);
              })
        .onFailed(guiContext(), [sceneId] {
            qCWarning(lcGmr).noquote() << "Scene" << sceneId << "not read:"
                                       << failureText(std::current_exception());
            return LibVellum::SynchronizingScene();
        });
}

void GMCaseFile::getSceneWithCallback(const QString &sceneId,
                                      const std::function<void(LibVellum::SynchronizingScene)> &callback)
{
    // The watcher has no parent and deletes itself, so the callback runs even if the case is gone
    // by then, with an empty handle. A callback that uses the case needs a guard of its own.
    auto *watcher = new QFutureWatcher<LibVellum::SynchronizingScene>();
    connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, callback] {
            // A read canceled at shutdown has no result.
            if (callback)
                callback(watcher->future().resultCount() > 0 ? watcher->result()
                                                             : LibVellum::SynchronizingScene());
            watcher->deleteLater();
        },
        Qt::DirectConnection);
    watcher->setFuture(getScene(sceneId));
}

LibVellum::CaseFolders GMCaseFile::sceneFolders() const
{
    return {LibVellum::dataRootPath(), idText(), QString()};
}

QString GMCaseFile::lastSceneLoadError() const
{
    return m_lastSceneLoadError;
}

bool GMCaseFile::lastSceneLoadFoundData() const
{
    return m_lastSceneLoadFoundData;
}

QByteArray GMCaseFile::serializeScene(const QString &dataType,
                                      const std::shared_ptr<LibVellum::Scene> &scene,
                                      const LibVellum::CaseFolders &folders)
{
    // An unknown kind gives no bytes. Callers take empty bytes as a refusal and leave the stored
    // scene as it is.
    if (dataType != jsonSceneType && dataType != binarySceneType)
        return {};
    // setScene and the save's worker already hold this scene's lock when they call, on the same
    // thread, so this relies on SceneLock being re-entrant.
    const SceneLock lock(scene);
    std::ostringstream stream;
    // A scene the writer cannot store is one refused save: the caller keeps what is on disk and
    // the program goes on.
    try {
        if (dataType == jsonSceneType)
            LibVellum::SceneSerializer::saveSceneJson(scene, stream, folders);
        else
            LibVellum::SceneSerializer::saveSceneBinary(scene, stream, folders);
    } catch (const std::exception &exception) {
        qCCritical(lcGmr) << "Caught exception while writing a scene:" << exception.what();
        return {};
    } catch (...) {
        qCCritical(lcGmr) << "Caught an unknown exception while writing a scene";
        return {};
    }
    // The size is passed along because binary scene data may contain zero bytes, at which a plain
    // C string would end.
    const std::string bytes = stream.str();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

GMCaseFile::DeserializeResult GMCaseFile::deserializeScene(const QString &dataType,
                                                           const QByteArray &bytes,
                                                           const LibVellum::CaseFolders &folders)
{
    DeserializeResult result;
    // No bytes is not an error: the result has neither scene nor error text, and getScene reports
    // that no data was found.
    if (bytes.isEmpty())
        return result;
    try {
        if (dataType != jsonSceneType && dataType != binarySceneType)
            throw std::runtime_error("Unsupported Format");
        // Read where they are: a scene file's bytes are not copied for the load.
        const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
        // The bytes choose the reader, not the listed kind: a scene listed as c_pbin whose text
        // starts with "{" is read as JSON and marked as converted. A wrong label among the two
        // kinds thus does not make a scene unreadable.
        const bool json = holdsJsonText(bytes);
        result.scene.scene = json ? LibVellum::SceneSerializer::loadSceneJson(view, folders)
                                  : LibVellum::SceneSerializer::loadSceneBinary(view, folders);
        result.convertedFromOtherFormat = json || dataType != binarySceneType;
    } catch (const cereal::Exception &exception) {
        // cereal::Exception derives from std::exception, so its handler has to come first. Only
        // this failure carries its text to lastSceneLoadError; the handlers below log theirs and
        // leave the error empty.
        result = {};
        result.error = QString::fromUtf8(exception.what());
    } catch (const std::exception &exception) {
        result = {};
        qCDebug(lcGmr) << "Caught unexpected exception:" << exception.what();
    } catch (...) {
        result = {};
        qCDebug(lcGmr) << "Caught exception while trying to read data of size:" << bytes.size();
    }
    return result;
}

// The last step of a load, on the application thread. It changes the scene in place: the guides
// layer, the lip mask and the calibration first, then textures, then layers without a photo. An
// error or a missing scene returns an empty handle before any of this.
LibVellum::SynchronizingScene GMCaseFile::prepareLoadedScene(const DeserializeResult &result)
{
    if (!result.error.isEmpty()) {
        qCCritical(lcGmr).noquote() << "Caught cereal exception:" << result.error;
        m_lastSceneLoadError = result.error;
        return {};
    }
    const std::shared_ptr<LibVellum::Scene> scene = result.scene.scene;
    if (!scene)
        return {};
    if (result.convertedFromOtherFormat)
        m_dirtyFlags |= ScenesMetaDirty;

    // Nobody else sees the fresh scene yet, so it is prepared without its lock.
    const GMCaseSceneBuilder builder(m_calibrationInfo);
    builder.ensureGuidesLayer(scene);
    builder.migrateLipMask(scene);
    builder.applyPhotoCalibration(scene, m_calibrationInfo);

    // Without a graphics device there is nothing drawn and no texture to reload.
    if (const LibVellum::GraphicsDevice *device = LibVellum::GraphicsDevice::instance()) {
        const float deviceScale = device->contentScale();
        // Recording the device's scale in the scene afterwards keeps a later load of the saved
        // scene from halving or doubling the fills' scale a second time.
        if (!(scene->contentScaleFactor() == deviceScale)) {
            reloadSimulationTextures(*scene, deviceScale);
            scene->setContentScaleFactor(deviceScale);
        }
    }

    // A layer drawn over a photo that was removed from the case has nothing left to show.
    for (int index = scene->contentLayerCount() - 1; index >= 0; --index) {
        // The walk goes from the last layer down because a removal shifts the layers behind it.
        // Removing layer 1 of three moves layer 2 to place 1, and that one has been checked
        // already.
        const auto layer = scene->contentLayerAt(index);
        if (m_photosModel->rowOfTag(layer->tag()) < 0)
            scene->removeContentLayer(layer);
    }
    return result.scene;
}

// Serializes the scene now and schedules it; the next save writes the bytes. Each refusal returns
// before the maps are touched, so an earlier snapshot of the same scene stays scheduled.
bool GMCaseFile::setScene(const LibVellum::SynchronizingScene &handle, const QString &sceneId)
{
    const int index = indexOfScene(sceneId);
    if (index < 0) {
        qCWarning(lcGmr).noquote() << "setScene: unknown scene id" << sceneId;
        return false;
    }
    const SceneLock lock(handle.scene);
    const std::shared_ptr<LibVellum::Scene> scene = lock.scene();
    if (!scene || !scene->activeContentLayer()) {
        qCWarning(lcGmr).noquote() << "setScene: refusing empty/torn-down scene" << sceneId;
        return false;
    }
    const QByteArray bytes = serializeScene(binarySceneType, scene, sceneFolders());
    if (bytes.isEmpty()) {
        qCCritical(lcGmr).noquote() << "setScene: serialize produced empty buffer for" << sceneId;
        return false;
    }
    // The key is the id as the list spells it, not as the caller does, since the search ignores
    // letter case while the maps and dropVariation compare exactly.
    const QString key = m_scenesMeta.at(index).sceneId;
    m_scheduledScenes.insert(key, handle);
    // The undo position is taken under the same lock as the bytes. finishSceneWrites compares it
    // later to see whether the scene was edited after the snapshot.
    m_sceneSnapshots.insert(key, {bytes, scene->undoStack()->index()});
    qCDebug(lcGmr).noquote() << "setScene: snapshotted" << key << "bytes:" << bytes.size()
                             << "layers:" << scene->contentLayerCount();
    return true;
}

bool GMCaseFile::needsSave(bool force) const
{
    // The flags cover the case information and the variation list. Edits inside a scene raise no
    // flag here, so the scheduled scenes are asked separately.
    return force || m_dirtyFlags != 0 || hasUnsavedSceneChanges();
}

QFuture<bool> GMCaseFile::save(bool force)
{
    // While a save runs, the new one waits behind it and then asks needsSave again, as the running
    // save may have stored everything by then. A forced one goes ahead anyway.
    if (isSavingInProgress()) {
        const QPointer<GMCaseFile> guard(this);
        return handOut(m_saveFuture
                           .then(guiContext(),
                                 [guard, force](const QFuture<bool> &) {
                                     if (!guard || !guard->needsSave(force))
                                         return QtFuture::makeReadyFuture(false);
                                     return guard->internalSave(force);
                                 })
                           .unwrap());
    }
    // Nothing to do also answers false, so a caller cannot read false as a failure; the
    // caseSaveFailed signal is what reports one.
    if (!needsSave(force))
        return QtFuture::makeReadyFuture(false);
    qCDebug(lcGmr).noquote() << "Saving case file" << (force ? "(forced)" : "")
                             << "scheduled scenes:" << m_scheduledScenes.size();
    return handOut(internalSave(force));
}

// A QFuture keeps a single continuation, and m_saveFuture needs its own for the save that may
// follow. The caller therefore gets the future of a separate promise with the same outcome.
// valueOf turns a failure or cancellation into false, so one bad save does not break the chain.
QFuture<bool> GMCaseFile::handOut(QFuture<bool> save)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> handed = promise->future();
    promise->start();
    m_saveFuture = save.then(guiContext(), [promise](const QFuture<bool> &finished) {
        const bool saved = valueOf(finished);
        promise->addResult(saved);
        // The caller's future ends here while m_saveFuture is still unfinished, so a caller that
        // reacts at once by saving again is queued behind this save.
        promise->finish();
        return saved;
    });
    return handed;
}

QFuture<void> GMCaseFile::flush(int timeoutMs)
{
    if (!m_dataProvider)
        return QtFuture::makeReadyFuture();
    return m_dataProvider->flush(timeoutMs);
}

bool GMCaseFile::isSavingInProgress() const
{
    // A future never set counts as finished, so this holds before the first save too.
    return !m_saveFuture.isFinished();
}

bool GMCaseFile::hasUnsavedSceneChanges() const
{
    // The map holds handles, not copies, so an edit made after setScene shows up here as well,
    // through isSceneSaved.
    for (auto scheduled = m_scheduledScenes.cbegin(); scheduled != m_scheduledScenes.cend(); ++scheduled) {
        if (!isWritten(scheduled.key(), scheduled.value()))
            return true;
    }
    return false;
}

bool GMCaseFile::isWritten(const QString &sceneId, const LibVellum::SynchronizingScene &scene) const
{
    // A scene scheduled without a snapshot is a new variation: its file does not exist yet.
    return m_sceneSnapshots.contains(sceneId) && !m_failedSceneWrites.contains(sceneId)
        && isSceneSaved(scene);
}

bool GMCaseFile::isClean() const
{
    return m_dirtyFlags == 0 && !hasUnsavedSceneChanges();
}

// Takes the variation out of the case but never asks the provider to delete its data, which is the
// difference from deleteScene.
void GMCaseFile::forgetScene(const QString &sceneId)
{
    if (!hasProvider("forgetScene"))
        return;
    dropVariation(sceneId);
    save(false);
}

// The list and the three maps and sets that know the id are cleared together. A schedule left
// behind would make the next save write a scene that is no longer listed.
void GMCaseFile::dropVariation(const QString &sceneId)
{
    m_scenesMeta.removeIf([&sceneId](const SceneMeta &meta) { return meta.sceneId == sceneId; });
    m_dirtyFlags |= CaseMetaDirty | ScenesMetaDirty;
    m_scheduledScenes.remove(sceneId);
    m_sceneSnapshots.remove(sceneId);
    m_failedSceneWrites.remove(sceneId);
}

void GMCaseFile::deleteScene(const QString &sceneId)
{
    if (!hasProvider("deleteScene"))
        return;
    dropVariation(sceneId);

    const QUuid id = QUuid::fromString(sceneId);
    const std::shared_ptr<GMAbstractCaseDataProvider> provider = m_dataProvider;
    // A running save may still be writing this scene, so the deletion is put behind it in the
    // chain, and the save below then waits behind the deletion. The captured provider keeps the
    // deletion possible even if the case is gone by then. The earlier outcome is passed on
    // unchanged.
    if (isSavingInProgress())
        m_saveFuture = m_saveFuture.then(guiContext(), [provider, id](const QFuture<bool> &finished) {
            provider->deleteSceneData(id);
            return valueOf(finished);
        });
    else
        provider->deleteSceneData(id);
    save(false);
}

QFuture<bool> GMCaseFile::internalSave(bool force)
{
    if (m_readOnly) {
        qCDebug(lcGmr, "internalSave: refused, case is read-only");
        return QtFuture::makeReadyFuture(false);
    }
    if (!hasProvider("save"))
        return QtFuture::makeReadyFuture(false);
    QList<SceneWrite> writes;
    // Remembers the snapshot each scheduled scene had when the save began. finishSave compares
    // them with the snapshots at the end to find scenes that setScene scheduled anew in between.
    QMap<QString, QByteArray> bytesAtStart;
    for (auto scheduled = m_scheduledScenes.cbegin(); scheduled != m_scheduledScenes.cend(); ++scheduled) {
        const QString &id = scheduled.key();
        const auto snapshot = m_sceneSnapshots.value(id);
        bytesAtStart.insert(id, snapshot.first);
        // A scene that needs no writing is skipped but stays in bytesAtStart, so finishSave still
        // takes it off the schedule.
        if (!force && isWritten(id, scheduled.value()))
            continue;
        writes.append({id, snapshot.first, scheduled.value(), snapshot.second});
    }

    const QPointer<GMCaseFile> guard(this);
    const std::shared_ptr<GMAbstractCaseDataProvider> provider = m_dataProvider;
    // A scene is a tree of the application thread's objects and is destroyed there. The worker
    // lets go of its scene handles before it ends and hands back bytes only, while the
    // continuation, which runs and dies on the application thread, holds the scenes throughout:
    // otherwise the worker's handles, or the result it leaves behind, could be the last ones
    // once the case, the editor and the canvas have let a scene go.
    return QtConcurrent::run(gmCpuPool(),
                             [writes, folders = sceneFolders()]() mutable {
                                 for (SceneWrite &write : writes) {
                                     if (write.bytes.isEmpty()) {
                                         // Reached only for a scene without snapshot bytes, such
                                         // as a new variation. Its undo position is read under the
                                         // same lock as its bytes, as in setScene. A scene that is
                                         // gone leaves the bytes empty, and writeScenes then skips
                                         // it.
                                         const SceneLock lock(write.scene.scene);
                                         if (const auto scene = lock.scene()) {
                                             write.undoIndex = scene->undoStack()->index();
                                             write.bytes = serializeScene(binarySceneType, scene, folders);
                                         }
                                     }
                                     write.scene = {};
                                 }
                                 return writes;
                             })
        .then(guiContext(),
              [guard, provider, bytesAtStart, writes](QList<SceneWrite> completed) {
                  // A case made read-only meanwhile, deleted for one, stores nothing more.
                  if (!guard || guard->m_readOnly)
                      return QtFuture::makeReadyFuture(false);
                  // The worker changes entries in place and neither adds nor removes any, so equal
                  // positions mean the same scene. finishSceneWrites needs the handles to mark
                  // undo stacks.
                  for (qsizetype position = 0; position < completed.size(); ++position)
                      completed[position].scene = writes.at(position).scene;
                  return guard->writeScenes(provider, completed, bytesAtStart);
              })
        .unwrap();
}

QFuture<bool> GMCaseFile::writeScenes(const std::shared_ptr<GMAbstractCaseDataProvider> &provider,
                                      const QList<SceneWrite> &writes,
                                      const QMap<QString, QByteArray> &bytesAtStart)
{
    // The two lists grow together, so equal positions belong to the same scene. A scene skipped
    // for its empty bytes enters neither.
    QList<SceneWrite> issued;
    QList<QFuture<void>> outcomes;
    for (const SceneWrite &write : writes) {
        if (write.bytes.isEmpty()) {
            qCCritical(lcGmr).noquote() << "internalSave: skipping empty scene payload" << write.sceneId;
            continue;
        }
        qCDebug(lcGmr).noquote() << "internalSave: writing scene" << write.sceneId
                                 << "bytes:" << write.bytes.size();
        outcomes.append(provider->writeSceneData(QUuid::fromString(write.sceneId), write.bytes));
        issued.append(write);
    }
    // Without scene writes there may still be case information to store, so the save goes straight
    // to its next stage.
    if (outcomes.isEmpty())
        return finishSceneWrites(provider, issued, outcomes, bytesAtStart);

    const QPointer<GMCaseFile> guard(this);
    // whenAll waits for failed writes too, so that the next stage can judge each one. The guard is
    // needed because the case may be destroyed while the provider writes.
    return QtFuture::whenAll(outcomes.begin(), outcomes.end())
        .then(guiContext(),
              [guard, provider, issued, outcomes, bytesAtStart](const QList<QFuture<void>> &) {
                  if (!guard)
                      return QtFuture::makeReadyFuture(false);
                  return guard->finishSceneWrites(provider, issued, outcomes, bytesAtStart);
              })
        .unwrap();
}

QFuture<bool> GMCaseFile::finishSceneWrites(const std::shared_ptr<GMAbstractCaseDataProvider> &provider,
                                            const QList<SceneWrite> &issued,
                                            const QList<QFuture<void>> &outcomes,
                                            const QMap<QString, QByteArray> &bytesAtStart)
{
    bool allWritten = true;
    QString reason;
    for (qsizetype position = 0; position < issued.size(); ++position) {
        const SceneWrite &write = issued.at(position);
        if (const std::optional<QString> failure = writeFailureOf(outcomes.at(position))) {
            // Marks the scene so that isWritten answers false and the next save tries again, even
            // if the scene has not been edited since.
            m_failedSceneWrites.insert(write.sceneId);
            // Only the first failure's reason is kept for the signal; writeFailureOf has logged
            // those that ended in an exception.
            if (allWritten)
                reason = *failure;
            allWritten = false;
            continue;
        }
        m_failedSceneWrites.remove(write.sceneId);
        const int index = indexOfScene(write.sceneId);
        // The variation may have been dropped while its data was being written; then there is no
        // entry left to update.
        if (index >= 0) {
            m_scenesMeta[index].sceneDataType = binarySceneType;
            m_dirtyFlags |= ScenesMetaDirty;
        }
        // Edits made since the bytes were taken are not in the file.
        const SceneLock lock(write.scene.scene);
        // If the bytes were taken at undo position 7 and the stack is still there, position 7
        // becomes the clean mark. After one more edit it stands at 8, the mark is left alone and
        // the scene still counts as unsaved.
        if (const auto scene = lock.scene(); scene && scene->undoStack()->index() == write.undoIndex)
            scene->undoStack()->setClean();
    }
    // The case information names the scenes' kinds, so it follows them only once they are stored.
    if (!allWritten || m_dirtyFlags == 0) {
        // The dirty flags stay raised after a failed scene write, so the case information goes out
        // with a later save that stores the scenes.
        const SaveEnd end = allWritten ? SaveEnd::Stored : SaveEnd::WriteFailed;
        return QtFuture::makeReadyFuture(finishSave(bytesAtStart, end, reason));
    }
    // Asked again, as the case may have become read-only while the scenes were being written.
    if (m_readOnly)
        return QtFuture::makeReadyFuture(finishSave(bytesAtStart, SaveEnd::Refused));

    QJsonObject caseInfo;
    writeToJson(caseInfo);
    qCDebug(lcGmr, "m_caseDataProvider->writeCaseMetaData...");
    // The flags are cleared before the write starts, so an edit made while it runs raises them
    // anew and is not lost. If the write fails, the old flags are added back to whatever was
    // raised meanwhile.
    const quint32 writtenFlags = std::exchange(m_dirtyFlags, 0);
    const bool writesList = writtenFlags & ScenesMetaDirty;
    // The list's flag is already cleared while its write is under way. This count tells
    // applyRemoteVariations to keep holding remote lists back until the write has ended.
    if (writesList)
        ++m_scenesMetaWritesInFlight;
    const QPointer<GMCaseFile> guard(this);
    return provider->writeCaseMetaData(caseInfo).then(
        guiContext(), [guard, writtenFlags, writesList, bytesAtStart](QFuture<void> outcome) {
            if (!guard)
                return false;
            if (writesList)
                --guard->m_scenesMetaWritesInFlight;
            const std::optional<QString> failure = writeFailureOf(outcome);
            if (failure)
                guard->m_dirtyFlags |= writtenFlags;
            return guard->finishSave(bytesAtStart, failure ? SaveEnd::WriteFailed : SaveEnd::Stored,
                                     failure.value_or(QString()));
        });
}

bool GMCaseFile::finishSave(const QMap<QString, QByteArray> &bytesAtStart, SaveEnd end, const QString &reason)
{
    for (auto started = bytesAtStart.cbegin(); started != bytesAtStart.cend(); ++started) {
        const QString &id = started.key();
        // Takes a scene off the schedule only if its write did not fail and its snapshot is the
        // one the save began with. Bytes that setScene replaced meanwhile differ, so that scene
        // stays for the next save.
        if (m_failedSceneWrites.contains(id) || m_sceneSnapshots.value(id).first != started.value())
            continue;
        m_scheduledScenes.remove(id);
        m_sceneSnapshots.remove(id);
    }
    switch (end) {
    case SaveEnd::Stored:
        emit caseSavedSuccessfully();
        break;
    case SaveEnd::WriteFailed:
        // A case made read-only while it saved, deleted for one, had its writes refused on
        // purpose: nothing is lost that the user keeps.
        if (!m_readOnly)
            emit caseSaveFailed(reason);
        break;
    // A refusal stores nothing and emits neither signal; the caller only sees false.
    case SaveEnd::Refused:
        break;
    }
    return end == SaveEnd::Stored;
}

QString GMCaseFile::activeSceneId() const
{
    return m_activeSceneId;
}

void GMCaseFile::setActiveSceneId(const QString &sceneId)
{
    // An empty id is ignored, so the active scene can be changed here but not cleared.
    if (sceneId.isEmpty() || sceneId == m_activeSceneId)
        return;
    m_activeSceneId = sceneId;
    // The choice goes to the provider at once and raises no dirty flag. A read-only or sample case
    // keeps it in memory only.
    if (!m_readOnly && !m_isSampleCase && m_dataProvider)
        m_dataProvider->writeActiveSceneId(sceneId);
}

int GMCaseFile::currentVariationIndex() const
{
    return m_currentVariationIndex;
}

void GMCaseFile::setCurrentVariationIndex(int index)
{
    // The signal goes out even if the index stays the same.
    m_currentVariationIndex = index;
    emit currentVariationIndexChanged();
}

std::shared_ptr<GMAbstractCaseDataProvider> GMCaseFile::dataProvider() const
{
    return m_dataProvider;
}

bool GMCaseFile::hasProvider(const char *operation) const
{
    if (m_dataProvider)
        return true;
    qCWarning(lcGmr, "%s: the case has no data provider", operation);
    return false;
}

void GMCaseFile::stopListening()
{
    if (!m_dataProvider)
        return;
    m_dataProvider->stopListeningToVariations();
    m_dataProvider->stopListeningToScene();
}

void GMCaseFile::setDataProvider(const std::shared_ptr<GMAbstractCaseDataProvider> &provider)
{
    // The old provider's listeners have to be stopped before the exchange; afterwards this case no
    // longer has a way to reach them.
    stopListening();
    m_dataProvider = provider;
}

void GMCaseFile::startWatchingScene(const QString &sceneId)
{
    // A request that cannot be watched also ends the watch of the scene before it, so no updates
    // arrive for a scene that is no longer wanted.
    if (!m_dataProvider || m_isSampleCase || sceneId.isEmpty()) {
        stopWatchingScene();
        return;
    }
    const QPointer<GMCaseFile> guard(this);
    // Only the id is passed on. The bytes that come with it are ignored, so the signal tells that
    // a scene changed and not what it now holds. The guard is needed because the provider may
    // outlive the case.
    m_dataProvider->startListeningToScene(QUuid::fromString(sceneId),
                                          [guard](const QUuid &changedId, const QByteArray &) {
                                              if (guard)
                                                  emit guard->remoteSceneUpdated(
                                                      changedId.toString(QUuid::WithBraces));
                                          });
}

void GMCaseFile::stopWatchingScene()
{
    if (m_dataProvider)
        m_dataProvider->stopListeningToScene();
}

void GMCaseFile::startWatchingVariations()
{
    if (!m_dataProvider)
        return;
    if (m_isSampleCase) {
        m_dataProvider->stopListeningToVariations();
        return;
    }
    const QPointer<GMCaseFile> guard(this);
    // The list and the active id as they stand now go along, so the provider knows what the case
    // already has.
    m_dataProvider->startListeningToVariations(
        scenesMetaJson(), m_activeSceneId,
        [guard](const GMAbstractCaseDataProvider::VariationsSnapshot &snapshot) {
            if (guard)
                guard->applyRemoteVariations(snapshot);
        });
}

void GMCaseFile::stopWatchingVariations()
{
    if (m_dataProvider)
        m_dataProvider->stopListeningToVariations();
}

// Merges what another writer stored. A snapshot may carry the list, the active id or both, each
// with its own mark, and at most one signal goes out for the two.
void GMCaseFile::applyRemoteVariations(const GMAbstractCaseDataProvider::VariationsSnapshot &snapshot)
{
    bool listChanged = false;
    if (snapshot.hasScenesMeta) {
        // A local list that is unsaved or on its way to storage wins over the remote one. An empty
        // remote list is ignored rather than read as the removal of every variation.
        if (m_dirtyFlags & ScenesMetaDirty) {
            qCDebug(lcGmr, "Remote variation list ignored; local list has unsaved changes");
        } else if (m_scenesMetaWritesInFlight > 0) {
            qCDebug(lcGmr, "Remote variation list ignored; local list is being written");
        } else if (snapshot.scenesMeta.isEmpty()) {
            qCDebug(lcGmr, "Remote variation list is empty, ignoring");
        } else {
            QList<SceneMeta> remote;
            for (const QJsonValue &element : snapshot.scenesMeta) {
                const QJsonObject entry = element.toObject();
                const QJsonValue type = entry.value(QLatin1String("scene_data_type"));
                // An entry whose kind is no text counts as binary. Values that are missing or no
                // text give an empty id or name.
                remote.append({type.isString() ? type.toString() : binarySceneType,
                               entry.value(QLatin1String("scene_id")).toString(),
                               entry.value(QLatin1String("name")).toString()});
            }
            // Lists are compared entry by entry, so a new name or a different order also counts as
            // a change, and the whole list is then replaced.
            if (remote != m_scenesMeta) {
                for (const SceneMeta &local : std::as_const(m_scenesMeta)) {
                    const bool kept = std::any_of(remote.cbegin(), remote.cend(), [&local](const SceneMeta &meta) {
                        return meta.sceneId.compare(local.sceneId, Qt::CaseInsensitive) == 0;
                    });
                    if (kept)
                        continue;
                    qCDebug(lcGmr).noquote() << "Variation removed remotely:" << local.sceneId;
                    // Without this the next save could write a scene that the new list no longer
                    // names.
                    m_scheduledScenes.remove(local.sceneId);
                    m_sceneSnapshots.remove(local.sceneId);
                    // Should the id come back, a retry would push this stale copy over newer edits.
                    m_failedSceneWrites.remove(local.sceneId);
                    if (m_dataProvider)
                        m_dataProvider->purgeSceneAssets(QUuid::fromString(local.sceneId));
                }
                qCDebug(lcGmr) << "Applying remote variation list, count:" << remote.size();
                m_scenesMeta = remote;
                listChanged = true;
            }
        }
    }
    if (snapshot.hasActiveSceneId && !snapshot.activeSceneId.isEmpty()
        && snapshot.activeSceneId != m_activeSceneId) {
        qCDebug(lcGmr).noquote() << "Remote active variation:" << snapshot.activeSceneId;
        // Set directly, because setActiveSceneId would write the id back to the provider it came
        // from. The signal here also covers a changed list, and the return keeps it from going out
        // twice.
        m_activeSceneId = snapshot.activeSceneId;
        emit remoteVariationsChanged();
        return;
    }
    if (listChanged)
        emit remoteVariationsChanged();
}

void GMCaseFile::closeProvider()
{
    if (m_dataProvider)
        m_dataProvider->close();
}

QFuture<bool> GMCaseFile::loadCase(const std::shared_ptr<GMAbstractCaseDataProvider> &provider)
{
    // Set before the read, since readFromJson may create the default photos, and those ask the
    // provider for their files.
    m_dataProvider = provider;
    if (!hasProvider("loadCase"))
        return QtFuture::makeReadyFuture(false);
    const QPointer<GMCaseFile> guard(this);
    return provider->readCaseMetaData()
        .then(guiContext(),
              [guard](const QJsonObject &caseInfo) {
                  if (!guard)
                      return false;
                  if (caseInfo.isEmpty()) {
                      qCCritical(lcGmr, "ERROR: Failed to read case metadata, aborting...");
                      // A case whose information could not be read must not be saved: its empty
                      // state would replace what is stored. Read-only makes internalSave refuse
                      // it. The failure handler below does the same.
                      guard->setReadOnly(true);
                      return false;
                  }
                  guard->readFromJson(caseInfo);
                  return true;
              })
        .onFailed(guiContext(), [guard] {
            qCCritical(lcGmr).noquote() << "ERROR: Failed to read case metadata:"
                                        << failureText(std::current_exception());
            if (guard)
                guard->setReadOnly(true);
            return false;
        });
}

void GMCaseFile::createDefaultPhotos()
{
    // Rows that exist are kept, so a second call adds nothing and photos that were already read
    // are not doubled.
    if (!m_photosModel->photos().isEmpty())
        return;
    for (const DefaultPhoto &slot : defaultPhotos) {
        auto photo = std::make_shared<GMCasePhoto>();
        photo->setIdentifier(QString::fromLatin1(slot.identifier));
        photo->setFilename(GMAbstractCaseDataProvider::photoFileName(slot.tag));
        photo->setImageTag(slot.tag);
        photo->setDescription(QString::fromLatin1(slot.description));
        // A case that only converts documents has no provider and so no photo files.
        photo->setIsSet(m_dataProvider && isExistingFile(m_dataProvider->casePhotoPath(slot.tag)));
        photo->setUserPhoto(false);
        m_photosModel->appendPhoto(photo);
    }
}

// Fills the caller's object with the whole case. The sample id, the face data and the active scene
// id are left out when empty, and readFromJson keeps its present value for a key that is absent.
void GMCaseFile::writeToJson(QJsonObject &json) const
{
    json.insert(QLatin1String("id"), m_id.toString());
    json.insert(QLatin1String("owner_uid"), m_ownerUid);
    json.insert(QLatin1String("firstName"), m_fname);
    json.insert(QLatin1String("lastName"), m_lname);
    json.insert(QLatin1String("concerns"), m_concerns);
    json.insert(QLatin1String("notes"), m_notes);
    json.insert(QLatin1String("isSample"), m_isSampleCase);
    if (!m_sampleId.isEmpty())
        json.insert(QLatin1String("sampleId"), m_sampleId);
    // Stored in UTC with whole seconds: 14:30 at two hours ahead of UTC is written as 12:30 with a
    // trailing Z, and readFromJson turns it back into local time.
    json.insert(QLatin1String("lastModifiedDate"), m_lastModified.toUTC().toString(Qt::ISODate));
    if (m_calibrationInfo) {
        QJsonObject calibration;
        m_calibrationInfo->toJson(calibration);
        json.insert(QLatin1String("calibrationInfo"), calibration);
    }
    if (!m_frontalFaceData.isEmpty())
        json.insert(QLatin1String("frontalFaceData"),
                    QString::fromLatin1(m_frontalFaceData.toJson().toBase64()));
    QJsonArray photos;
    m_photosModel->writeJson(photos);
    json.insert(QLatin1String("photos"), photos);
    // Written as text, and readFromJson reads it only as text: a JSON number there would turn into
    // an empty string and be passed over.
    json.insert(QLatin1String("lastUserTag"), QString::number(m_photosModel->lastUserTag()));

    const QJsonArray scenes = scenesMetaJson();
    qCDebug(lcGmr).nospace() << "Writing scenes metadata to JSON, count: " << scenes.size();
    json.insert(QLatin1String("scenes_meta"), scenes);
    if (!m_activeSceneId.isEmpty())
        json.insert(QLatin1String("active_scene_id"), m_activeSceneId);
}

void GMCaseFile::readFromJson(const QJsonObject &json)
{
    // The id and the two names are assigned even when absent, which gives a null id and empty
    // names. The notes, the concerns, the owner and the sample marks keep their values without
    // their keys.
    m_id = QUuid::fromString(json.value(QLatin1String("id")).toString());
    if (json.contains(QLatin1String("owner_uid")))
        m_ownerUid = json.value(QLatin1String("owner_uid")).toString();
    m_fname = json.value(QLatin1String("firstName")).toString();
    m_lname = json.value(QLatin1String("lastName")).toString();
    if (json.contains(QLatin1String("concerns")))
        m_concerns = json.value(QLatin1String("concerns")).toString();
    if (json.contains(QLatin1String("notes")))
        m_notes = json.value(QLatin1String("notes")).toString();
    if (json.contains(QLatin1String("isSample")))
        m_isSampleCase = json.value(QLatin1String("isSample")).toBool();
    if (json.contains(QLatin1String("sampleId")))
        m_sampleId = json.value(QLatin1String("sampleId")).toString();
    if (json.contains(QLatin1String("lastModifiedDate")))
        m_lastModified = QDateTime::fromString(json.value(QLatin1String("lastModifiedDate")).toString(),
                                               Qt::ISODate)
                             .toLocalTime();

    // A document without a record still gets one read from nothing, not a new case's defaults.
    m_calibrationInfo = std::make_shared<GMCaseCalibrationInfo>();
    // The record is a new object, so whoever still holds a pointer from an earlier
    // calibrationInfo() call keeps the old record and does not see these values.
    m_calibrationInfo->fromJson(json.value(QLatin1String("calibrationInfo")).toObject());

    if (json.contains(QLatin1String("frontalFaceData")))
        m_frontalFaceData.fromJson(
            QByteArray::fromBase64(json.value(QLatin1String("frontalFaceData")).toString().toUtf8()));

    if (json.contains(QLatin1String("photos")))
        m_photosModel->setPhotosFromJson(json.value(QLatin1String("photos")).toArray());
    else
        createDefaultPhotos();

    // The stored counter keeps tags of removed user photos from being handed out again.
    if (json.contains(QLatin1String("lastUserTag"))) {
        bool isNumber = false;
        const int lastUserTag = json.value(QLatin1String("lastUserTag")).toString().toInt(&isNumber, 10);
        // Text that is no decimal number is passed over, and the counter the model already has
        // stays.
        if (isNumber)
            m_photosModel->setLastUserTag(lastUserTag);
    }

    if (json.contains(QLatin1String("scenes_meta"))) {
        const QJsonArray scenes = json.value(QLatin1String("scenes_meta")).toArray();
        qCDebug(lcGmr).nospace() << "Reading scenes metadata from JSON, count: " << scenes.size();
        readScenesMeta(scenes);
    }
    if (json.contains(QLatin1String("active_scene_id")))
        m_activeSceneId = json.value(QLatin1String("active_scene_id")).toString();
}

void GMCaseFile::readScenesMeta(const QJsonArray &scenesMeta)
{
    // Entries are appended to the list as it stands, so it has to be empty beforehand; a second
    // read into the same case would list each variation twice.
    for (const QJsonValue &element : scenesMeta) {
        const QJsonObject entry = element.toObject();
        const QJsonValue type = entry.value(QLatin1String("scene_data_type"));
        SceneMeta meta;
        // An entry without a kind gets b_binary, which deserializeScene does not accept. A kind
        // that is present but no text counts as c_pbin, and a text is taken as it stands.
        if (type.isUndefined())
            meta.sceneDataType = QStringLiteral("b_binary");
        else
            meta.sceneDataType = type.isString() ? type.toString() : QStringLiteral("c_pbin");
        meta.sceneId = entry.value(QLatin1String("scene_id")).toString();
        meta.name = entry.value(QLatin1String("name")).toString();
        m_scenesMeta.append(meta);
    }
}

// Builds the case's cloud document. The active scene id is not among the fields, as
// setActiveSceneId hands it to the provider by itself.
MapFieldValue GMCaseFile::writeToFirestore() const
{
    MapFieldValue fields;
    fields["id"] = stringValue(m_id.toString());
    fields["owner_uid"] = stringValue(m_ownerUid);
    fields["firstName"] = stringValue(m_fname);
    fields["lastName"] = stringValue(m_lname);
    fields["concerns"] = stringValue(m_concerns);
    fields["notes"] = stringValue(m_notes);
    fields["isSample"] = FieldValue::Boolean(m_isSampleCase);
    if (!m_sampleId.isEmpty())
        fields["sampleId"] = stringValue(m_sampleId);
    // The server fills in its own time when it applies the write, so m_lastModified is not sent
    // and the clocks of different machines do not matter.
    fields["lastModifiedDate"] = FieldValue::ServerTimestamp();
    if (m_calibrationInfo)
        fields["calibrationInfo"] = FieldValue::Map(m_calibrationInfo->writeToFirestore());
    if (!m_frontalFaceData.isEmpty())
        fields["frontalFaceData"] = stringValue(QString::fromLatin1(m_frontalFaceData.toJson().toBase64()));
    if (m_photosModel)
        fields["photos"] = m_photosModel->writeFirestore();
    // An empty list is left out altogether, so a document built here never states that a case has
    // no variations.
    if (!m_scenesMeta.isEmpty()) {
        qCDebug(lcGmr).nospace() << "Writing scenes metadata to Firestore, count: "
                                 << m_scenesMeta.size();
        std::vector<FieldValue> scenes;
        scenes.reserve(std::size_t(m_scenesMeta.size()));
        for (const SceneMeta &meta : m_scenesMeta)
            scenes.push_back(FieldValue::Map({{"scene_id", stringValue(meta.sceneId)},
                                              {"name", stringValue(meta.name)},
                                              {"scene_data_type", stringValue(meta.sceneDataType)}}));
        fields["scenes_meta"] = FieldValue::Array(std::move(scenes));
    }
    return fields;
}

void GMCaseFile::readFromFirestore(const MapFieldValue &fields)
{
    using GMFirestoreFields::member;
    const QString id = textOf(fields, QStringLiteral("id"));
    // A document without an id keeps the one the case has. The text fields below have no such
    // check and become empty when they are missing or of another kind.
    if (!id.isEmpty())
        m_id = QUuid::fromString(id);
    m_ownerUid = textOf(fields, QStringLiteral("owner_uid"));
    m_fname = textOf(fields, QStringLiteral("firstName"));
    m_lname = textOf(fields, QStringLiteral("lastName"));
    m_concerns = textOf(fields, QStringLiteral("concerns"));
    m_notes = textOf(fields, QStringLiteral("notes"));
    const FieldValue sample = member(fields, QStringLiteral("isSample"));
    m_isSampleCase = sample.is_boolean() && sample.boolean_value();
    m_sampleId = textOf(fields, QStringLiteral("sampleId"));

    const FieldValue modified = member(fields, QStringLiteral("lastModifiedDate"));
    // Anything but a timestamp gives the present time; that includes a server timestamp still
    // pending, which Firestore reads as null by default. Fractions of a second are dropped.
    m_lastModified = modified.is_timestamp()
        ? QDateTime::fromSecsSinceEpoch(modified.timestamp_value().seconds(), Qt::UTC).toLocalTime()
        : QDateTime::currentDateTime();
    emit lastModifiedChanged();

    const FieldValue calibration = member(fields, QStringLiteral("calibrationInfo"));
    // Reads into the existing record, unlike readFromJson, so pointers handed out earlier stay
    // current and numbers missing from the document keep their values.
    if (calibration.is_map())
        m_calibrationInfo->readFromFirestore(calibration.map_value());
    const FieldValue face = member(fields, QStringLiteral("frontalFaceData"));
    if (face.is_string())
        m_frontalFaceData.fromJson(QByteArray::fromBase64(QByteArray::fromStdString(face.string_value())));

    const FieldValue photos = member(fields, QStringLiteral("photos"));
    if (photos.is_array())
        m_photosModel->setPhotosFromFirestore(photos);
    else
        createDefaultPhotos();

    const FieldValue scenes = member(fields, QStringLiteral("scenes_meta"));
    if (scenes.is_array()) {
        for (const FieldValue &element : scenes.array_value()) {
            if (!element.is_map())
                continue;
            const MapFieldValue entry = element.map_value();
            // An entry needs both a name and an id to be listed; others are passed over without a
            // log line.
            if (!entry.contains("name") || !entry.contains("scene_id"))
                continue;
            // A missing kind counts as c_pbin here, whereas readScenesMeta takes its absence in
            // the JSON form as b_binary.
            m_scenesMeta.append({entry.contains("scene_data_type")
                                     ? textOf(entry, QStringLiteral("scene_data_type"))
                                     : QStringLiteral("c_pbin"),
                                 textOf(entry, QStringLiteral("scene_id")),
                                 textOf(entry, QStringLiteral("name"))});
        }
    }
    m_activeSceneId = textOf(fields, QStringLiteral("active_scene_id"));
}

QFuture<QImage> GMCaseFile::thumbnailForPhoto(const QString &filename, QSize requestedSize)
{
    if (!hasProvider("thumbnailForPhoto"))
        return QtFuture::makeReadyFuture(QImage());
    // The cache holds futures, not images, so requests that arrive during a load share it instead
    // of starting another. The key is the file name alone, so the size of the first request
    // decides for later ones until the entry is removed.
    auto cached = m_thumbnailCache.find(filename);
    if (cached == m_thumbnailCache.end())
        cached = m_thumbnailCache.insert(
            filename, m_dataProvider->thumbnailForCasePhoto(filename, m_calibrationInfo, requestedSize));
    return followed(cached.value());
}

QFuture<QImage> GMCaseFile::thumbnailForPhoto(const QString &filename)
{
    return thumbnailForPhoto(filename, QSize(-1, -1));
}

QFuture<QImage> GMCaseFile::thumbnailForRequiredImage(RequiredImageType imageType, QSize requestedSize)
{
    // Every view shares the one cached thumbnail of the photo, so the size asked is not used.
    Q_UNUSED(requestedSize);
    return thumbnailForPhoto(GMAbstractCaseDataProvider::photoFileName(imageType), QSize(-1, -1));
}

QFuture<QImage> GMCaseFile::thumbnailForRequiredImage(RequiredImageType imageType)
{
    return thumbnailForRequiredImage(imageType, QSize(-1, -1));
}

QFuture<void> GMCaseFile::setCasePhoto(const QImage &image, const QByteArray &exifData,
                                       RequiredImageType imageType)
{
    // A default-made QFuture counts as finished and canceled, so waiting for it returns at once.
    if (!hasProvider("setCasePhoto"))
        return {};
    // The entry goes before the new photo is stored, or later requests would still get the old
    // picture's thumbnail.
    m_thumbnailCache.remove(GMAbstractCaseDataProvider::photoFileName(imageType));
    return m_dataProvider->setCasePhoto(image, exifData, imageType);
}

QFuture<void> GMCaseFile::removeCasePhoto(RequiredImageType imageType)
{
    if (!hasProvider("removeCasePhoto"))
        return {};
    // Only tags from UserPhotoBase up lose their row. A required photo keeps its slot in the
    // model, and updatePhotoPresence is what brings that slot's mark in line with the disk.
    if (imageType >= UserPhotoBase) {
        const int position = m_photosModel->rowOfTag(imageType);
        if (position >= 0)
            m_photosModel->removeRows(position, 1);
    }
    // setUp listens to dataChanged only, so a row that is removed has to be recorded here. For a
    // required photo this is the only mark of the change.
    touch();
    m_thumbnailCache.remove(GMAbstractCaseDataProvider::photoFileName(imageType));
    return m_dataProvider->removeCasePhoto(imageType);
}

QString GMCaseFile::localCasePhotoPath(RequiredImageType imageType) const
{
    if (!hasProvider("localCasePhotoPath"))
        return {};
    return m_dataProvider->casePhotoPath(imageType);
}

QFuture<QImage> GMCaseFile::updateThumbnailForRequiredImage(RequiredImageType imageType,
                                                            QSize requestedSize)
{
    if (!hasProvider("updateThumbnailForRequiredImage"))
        return QtFuture::makeReadyFuture(QImage());
    const QString path = m_dataProvider->casePhotoPath(imageType);
    const QString fileName = GMAbstractCaseDataProvider::photoFileName(imageType);
    // Dropped at the start, so that a request made while the task runs asks the provider instead
    // of getting the image that is being replaced.
    m_thumbnailCache.remove(fileName);
    // Read here: the record belongs to the GUI thread and may change while the task runs.
    const int quarterTurns = m_calibrationInfo->baseOrientation(path);

    const QPointer<GMCaseFile> guard(this);
    const std::shared_ptr<GMAbstractCaseDataProvider> provider = m_dataProvider;
    QFuture<QImage> result =
        QtConcurrent::run(gmCpuPool(),
                          [path, requestedSize, quarterTurns] {
                              QImage image = loadScaledImage(path, requestedSize);
                              // Three quarter turns give 270 degrees. The fast transformation is
                              // enough, since turns by right angles only move pixels and need no
                              // blending.
                              if (!image.isNull() && quarterTurns != 0)
                                  image = image.transformed(QTransform().rotate(quarterTurns * 90.0),
                                                            Qt::FastTransformation);
                              return image;
                          })
            .then(guiContext(),
                  [guard, provider, imageType](const QImage &image) {
                      if (image.isNull()) {
                          qCDebug(lcGmr, "Thumbnail image data is null");
                          return QtFuture::makeReadyFuture(image);
                      }
                      if (!guard)
                          return QtFuture::makeReadyFuture(image);
                      // The continuation takes the future itself, so the image is handed on even
                      // if the provider could not store it.
                      return provider->setThumbnailForCasePhoto(image, imageType)
                          .then(guiContext(), [image](const QFuture<void> &) { return image; });
                  })
            .unwrap();

    // The watcher is a child of the case, so it goes away with it and the lambda never meets a
    // destroyed case. It leaves the single continuation of the returned future free for the
    // caller.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, fileName, imageType] {
        const QFuture<QImage> finished = watcher->future();
        if (finished.isValid() && !finished.isCanceled() && finished.resultCount() > 0) {
            const QImage image = finished.result();
            // A null image is not cached, or later requests would get it without the provider
            // being asked again.
            if (image.isNull())
                m_thumbnailCache.remove(fileName);
            else
                m_thumbnailCache.insert(fileName, QtFuture::makeReadyFuture(image));
        }
        // Comes after the cache is filled, so that a view which asks for the thumbnail again on
        // this signal gets the new image. It happens for a failed load too.
        m_photosModel->refreshPhoto(imageType);
        emit thumbnailChanged(imageType);
        watcher->deleteLater();
    });
    watcher->setFuture(result);
    return result;
}

void GMCaseFile::writePhotoRole(int tag, const QVariant &value, int role)
{
    const int position = m_photosModel->rowOfTag(tag);
    if (position < 0)
        return;
    bool reported = false;
    // The model's dataChanged already touches the case through setUp. This short-lived connection
    // notes whether the signal came; if the model stayed silent, the case is touched below, so the
    // call counts as a change either way.
    const QMetaObject::Connection watch =
        connect(m_photosModel.get(), &QAbstractItemModel::dataChanged, this,
                [&reported] { reported = true; }, Qt::DirectConnection);
    m_photosModel->setDataAt(position, value, role);
    // The lambda refers to a local variable, so the connection has to end before the method
    // returns.
    disconnect(watch);
    if (!reported)
        touch();
}

void GMCaseFile::updatePhotoPresence(int tag)
{
    if (!hasProvider("updatePhotoPresence"))
        return;
    // The mark is taken from the disk and not from the caller, so this can be called after a photo
    // was stored and after one was removed.
    writePhotoRole(tag,
                   isExistingFile(m_dataProvider->casePhotoPath(RequiredImageType(tag))),
                   CasePhotosModel::IsPhotoSetRole);
}

void GMCaseFile::setPhotoDescription(int tag, const QString &description)
{
    writePhotoRole(tag, description, CasePhotosModel::DescriptionRole);
}

QFuture<void> GMCaseFile::exportPhotos(const QString &folder) const
{
    if (!hasProvider("exportPhotos"))
        return {};
    // Taken here, as the rows and the provider belong to the GUI thread.
    QStringList sources;
    for (const std::shared_ptr<GMCasePhoto> &photo : m_photosModel->photos())
        sources.append(m_dataProvider->casePhotoPath(RequiredImageType(photo->imageTag())));
    // A slot without a file makes its copy fail with no effect, so the folder gets just the photos
    // that exist. The future tells when the copying has ended, not how many files arrived.
    return QtConcurrent::run(QThreadPool::globalInstance(), [sources, folder] {
        // QFile::copy never replaces a file that is already there.
        for (const QString &source : sources)
            QFile::copy(source, folder + u'/' + QFileInfo(source).fileName());
    });
}

void GMCaseFile::saveToFirestore()
{
}
