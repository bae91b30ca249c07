#include "../../platform/cloud/CloudTestSupport.h"
#include "CaseProviderFixture.h"
#include "GMPlatform.h"
#include "GMTimeScale.h"
#include "cloud/CaseAssetSynchronizer.h"
#include "cloud/FirebaseCaseDataProvider.h"
#include "cloud/FirebaseCaseGallery.h"
#include "cloud/GMLocalCaseUploader.h"
#include "cloud/SyncOutbox.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseInfoFrame.h"
#include "storage/GMCaseMetadata.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using Provider = FirebaseCaseDataProvider;
using Snapshot = GMAbstractCaseDataProvider::VariationsSnapshot;

// Two devices of one user edit one case in random order while going offline, holding their
// transfers and change records, restarting and reopening, and run the background reconcile pass
// over it and over cases made on one device only, which the other device then opens; at the end
// both must agree with the cloud, list every case in their cloud galleries, and every write must
// have survived unless a later write replaced it.
namespace {

constexpr int stepsPerRun = 32;
constexpr int settleRounds = 6;
constexpr int waitMs = 15000;
// How far apart the two devices' case modification times may lie; see checkConvergence.
constexpr qint64 modificationSkewSeconds = 5;
// The reconcile pass's intervals shrink tenfold, so that a scan follows within 300 ms; its limits
// keep their length, so that no time limit of a job runs out before the run has seen the job
// wait for a held call and ended it, however slowly a loaded machine answers the other calls.
constexpr double timeScale = 0.1;
// Run by default; GLIMORA_SYNC_SEED replays one run instead.
constexpr std::array<quint32, 8> fixedSeeds{11, 23, 37, 41, 59, 61, 73, 89};

// Some paths both devices write, and one of each device's own.
const QStringList sharedFiles{QStringLiteral("notes/shared-1.txt"), QStringLiteral("notes/shared-2.txt")};
QString ownFile(int device)
{
    return QStringLiteral("notes/device-%1.txt").arg(device);
}

// The gates a step holds and releases, as service and operation.
using Gate = std::pair<QString, QString>;
const QString transferService = QStringLiteral("storage");
const std::array<Gate, 2> transferGates{Gate{transferService, QStringLiteral("putFile")},
                                        Gate{transferService, QStringLiteral("delete")}};
const Gate recordGate{QStringLiteral("firestore"), QStringLiteral("transaction")};

// ---- Steps ----

enum class Action {
    WriteFile,
    DeleteFile,
    SaveScene,
    SetActiveScene,
    WriteCaseInformation,
    GoOffline,
    GoOnline,
    HoldTransfers,
    ReleaseTransfers,
    HoldRecords,
    ReleaseRecords,
    Restart,
    Reopen,
    Reconcile,
    MakeLocalCase,
    OpenLocalCases,
};

struct SyncStep
{
    int device = 0;
    Action action = Action::WriteFile;
    // The file (0 and 1 shared, 2 the device's own) or the scene the action takes.
    int target = 0;

    QString describe() const
    {
        static const QHash<Action, QString> names{
            {Action::WriteFile, QStringLiteral("write file")},
            {Action::DeleteFile, QStringLiteral("delete file")},
            {Action::SaveScene, QStringLiteral("save scene")},
            {Action::SetActiveScene, QStringLiteral("set active scene")},
            {Action::WriteCaseInformation, QStringLiteral("write case information")},
            {Action::GoOffline, QStringLiteral("go offline")},
            {Action::GoOnline, QStringLiteral("go online")},
            {Action::HoldTransfers, QStringLiteral("hold transfers")},
            {Action::ReleaseTransfers, QStringLiteral("release transfers")},
            {Action::HoldRecords, QStringLiteral("hold change records")},
            {Action::ReleaseRecords, QStringLiteral("release change records")},
            {Action::Restart, QStringLiteral("restart")},
            {Action::Reopen, QStringLiteral("reopen the case")},
            {Action::Reconcile, QStringLiteral("close the case for a reconcile pass")},
            {Action::MakeLocalCase, QStringLiteral("make a local case")},
            {Action::OpenLocalCases, QStringLiteral("open the other device's cases")},
        };
        return QStringLiteral("device %1: %2 %3").arg(device).arg(names.value(action)).arg(target);
    }
};

// The first steps give every run a scene whose old mirrored copy both devices downloaded,
// edited on one device and then saved on the other, and a case that exists on one device only.
QList<SyncStep> stepsFor(quint32 seed)
{
    QList<SyncStep> steps{{1, Action::SaveScene, 0}, {0, Action::SaveScene, 0}, {1, Action::MakeLocalCase, 0}};
    // Actions weighted by how often a user's work does them.
    static const QList<std::pair<Action, int>> weights{
        {Action::WriteFile, 6},         {Action::DeleteFile, 3},       {Action::SaveScene, 5},
        {Action::SetActiveScene, 2},    {Action::WriteCaseInformation, 2}, {Action::GoOffline, 2},
        {Action::GoOnline, 2},          {Action::HoldTransfers, 1},    {Action::ReleaseTransfers, 1},
        {Action::HoldRecords, 1},       {Action::ReleaseRecords, 1},   {Action::Restart, 2},
        {Action::Reopen, 2},            {Action::Reconcile, 2},        {Action::MakeLocalCase, 1},
        {Action::OpenLocalCases, 1},
    };
    int total = 0;
    for (const auto &weight : weights)
        total += weight.second;
    QRandomGenerator random(seed);
    while (steps.size() < stepsPerRun) {
        int pick = random.bounded(total);
        Action action = weights.constFirst().first;
        for (const auto &weight : weights) {
            if (pick < weight.second) {
                action = weight.first;
                break;
            }
            pick -= weight.second;
        }
        steps.append({random.bounded(2), action, random.bounded(3)});
    }
    return steps;
}

// ---- Writes and what supersedes them ----

// Every file or scene write of a run, and the writes its device had applied before it.
class WriteLedger
{
public:
    struct Write
    {
        QString key;
        bool deleted = false;
        int device = -1;
        QSet<int> supersedes;
    };

    int record(const QString &key, bool deleted, int device, const QSet<int> &applied)
    {
        m_writes.append({key, deleted, device, applied});
        return int(m_writes.size() - 1);
    }
    const Write &write(int id) const { return m_writes.at(id); }
    int count() const { return int(m_writes.size()); }
    bool isWrite(int id, const QString &key) const { return id >= 0 && id < m_writes.size() && m_writes.at(id).key == key; }
    bool isSuperseded(int id) const
    {
        return std::any_of(m_writes.cbegin(), m_writes.cend(), [id](const Write &other) { return other.supersedes.contains(id); });
    }
    QList<int> writesOf(const QString &key) const
    {
        QList<int> ids;
        for (qsizetype id = 0; id < m_writes.size(); ++id) {
            if (m_writes.at(id).key == key)
                ids.append(int(id));
        }
        return ids;
    }

private:
    QList<Write> m_writes;
};

QByteArray fileContent(int id)
{
    return QByteArrayLiteral("write ") + QByteArray::number(id);
}

QByteArray sceneContent(int id)
{
    return QByteArrayLiteral("scene write ") + QByteArray::number(id);
}

// The write id in content made by the two functions above; -1 for anything else.
int writeIdOf(const QByteArray &content)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:scene )?write (\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(content));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray blobOf(const std::optional<MapFieldValue> &document, const char *field)
{
    if (!document || !document->count(field) || !document->at(field).is_blob())
        return {};
    const FieldValue &value = document->at(field);
    return QByteArray(reinterpret_cast<const char *>(value.blob_value()), qsizetype(value.blob_size()));
}

FieldValue blobValue(const QByteArray &bytes)
{
    return FieldValue::Blob(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

template<typename Future>
struct FutureValue;
template<typename T>
struct FutureValue<QFuture<T>>
{
    using Type = T;
};

// The keys two devices' reads of the case information disagree on.
QStringList differingCaseInformation(QJsonObject first, QJsonObject second)
{
    // The case folder's copy of the case information takes its modification time from the
    // device's clock, the case document a server timestamp of the same write: a device reading
    // either may see a time a second apart from the other's. Close is enough.
    const QJsonValue firstModified = first.take(QStringLiteral("lastModifiedDate"));
    const QJsonValue secondModified = second.take(QStringLiteral("lastModifiedDate"));
    QStringList keys;
    if (firstModified != secondModified) {
        const QDateTime firstTime = QDateTime::fromString(firstModified.toString(), Qt::ISODate);
        const QDateTime secondTime = QDateTime::fromString(secondModified.toString(), Qt::ISODate);
        if (!firstTime.isValid() || !secondTime.isValid() || qAbs(firstTime.secsTo(secondTime)) > modificationSkewSeconds)
            keys.append(QStringLiteral("lastModifiedDate (%1 against %2)")
                            .arg(firstModified.toVariant().toString(), secondModified.toVariant().toString()));
    }
    QStringList allKeys = first.keys() + second.keys();
    allKeys.removeDuplicates();
    for (const QString &key : std::as_const(allKeys)) {
        if (first.value(key) != second.value(key))
            keys.append(QStringLiteral("%1 (%2 against %3)")
                            .arg(key, first.value(key).toVariant().toString(), second.value(key).toVariant().toString()));
    }
    return keys;
}

// ---- Dropped scene writes, counted from the log of any thread ----

class DroppedSceneWrites
{
public:
    // quiet: the case provider's lines, which would drown a failure's report, are dropped.
    static void install(bool quiet)
    {
        const QMutexLocker locker(&s_mutex);
        s_quiet = quiet;
        s_previous = qInstallMessageHandler(handle);
    }
    static int countFor(const QUuid &sceneId)
    {
        const QMutexLocker locker(&s_mutex);
        return s_counts.value(sceneId.toString());
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        static const QRegularExpression sceneId(QStringLiteral("\\{[0-9a-fA-F-]+\\}"));
        QtMessageHandler previous = nullptr;
        bool quiet = true;
        {
            const QMutexLocker locker(&s_mutex);
            if (message.contains(QLatin1StringView("(LWW)")))
                ++s_counts[sceneId.match(message).captured(0)];
            previous = s_previous;
            quiet = s_quiet;
        }
        if (!quiet || type == QtFatalMsg || qstrcmp(context.category, "gmr") != 0)
            previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QHash<QString, int> s_counts;
    static inline QtMessageHandler s_previous = nullptr;
    static inline bool s_quiet = true;
};

// ---- The devices ----

struct SimDevice
{
    int index = 0;
    localcloud::Device *device = nullptr;
    QString galleryRoot;
    std::shared_ptr<Provider> provider;
    // The synchroniser of an opening of the case still in flight; no provider meanwhile.
    std::unique_ptr<CaseAssetSynchronizer> opening;
    // Bumped whenever the provider is replaced: work of an older provider died with it.
    int generation = 0;
    // Per file path or scene file name, the writes this device has applied.
    QHash<QString, QSet<int>> applied;
    QJsonArray variations;
    QString activeSceneId;
    // The device's gallery: the cases it holds, and the cloud's live list of the user's cases
    // with the latest list it delivered.
    std::unique_ptr<CaseGalleryModel> model;
    std::unique_ptr<FirebaseCaseGallery> cloudGallery;
    QSet<QUuid> listed;
    QSet<QUuid> confirmed;
    bool listedFromServer = false;
};

// A case made on one device and never edited again: what its bundle holds there.
struct LocalCase
{
    QString id;
    int origin = 0;
    // Syncable files by path.
    QMap<QString, QByteArray> files;
    QUuid scene;
    QByteArray sceneContent;
};

// The calls of the process act as this device, with its own gallery, from now on. Completions
// that the layer hands back later act as whichever device acts then, as on a machine where both
// programs share one cloud connection; both end online, so every path is replayed through a
// device that reaches the cloud.
void actAs(const SimDevice &device)
{
    device.device->makeCurrent();
    CaseGalleryModel::setRootPath(device.galleryRoot);
}

// A callback acts as its device while it runs and hands the process back to the device that
// acted before, so that a reconcile pass waiting meanwhile starts its jobs as its own device.
class ActingAs
{
public:
    explicit ActingAs(const SimDevice &device)
        : m_previous(localcloud::Backend::current()->currentDevice())
        , m_previousRoot(CaseGalleryModel::rootPath())
    {
        actAs(device);
    }
    ~ActingAs()
    {
        m_previous->makeCurrent();
        CaseGalleryModel::setRootPath(m_previousRoot);
    }
    ActingAs(const ActingAs &) = delete;
    ActingAs &operator=(const ActingAs &) = delete;

private:
    localcloud::Device *const m_previous;
    const QString m_previousRoot;
};

// Every value each scene document took, as a third device always online sees them.
struct SceneHistory
{
    QMutex mutex;
    QSet<int> writes;
};

class TwoDeviceRun
{
public:
    TwoDeviceRun(quint32 seed, const QString &folder)
        : m_seed(seed)
        // Each run signs in a user of its own: a user's cloud gallery lists every case of theirs.
        , m_userId(QStringLiteral("sync-uid-%1").arg(seed))
        , m_steps(stepsFor(seed))
        , m_caseId(QUuid::createUuid().toString())
        , m_scenes{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()}
    {
        for (int index = 0; index < 2; ++index) {
            SimDevice &device = m_devices[index];
            device.index = index;
            device.device = backend()->addDevice();
            device.galleryRoot = QDir(folder).filePath(QStringLiteral("device-%1").arg(index));
            QDir().mkpath(device.galleryRoot);
            // A gallery model reads the gallery below the root it is made under, and its cloud
            // side listens as the device that acts then: this one, not yet signed in, so the
            // cloud's lists never reach it and the gallery holds only what the run adds.
            const ActingAs acting(device);
            device.model = std::make_unique<CaseGalleryModel>();
        }
        m_observer = backend()->addDevice();
    }
    ~TwoDeviceRun()
    {
        for (firebase::firestore::ListenerRegistration &registration : m_historyListeners)
            registration.Remove();
        for (SimDevice &device : m_devices) {
            device.opening.reset();
            dropProvider(device);
            device.cloudGallery.reset();
        }
    }
    TwoDeviceRun(const TwoDeviceRun &) = delete;
    TwoDeviceRun &operator=(const TwoDeviceRun &) = delete;

    // The problems found; empty when the run converged without a lost write.
    QStringList run();
    QString report(const QStringList &problems) const;

private:
    static localcloud::Backend *backend() { return localcloud::Backend::current(); }
    QString casePath() const { return QStringLiteral("gmr_cases/") + m_caseId; }
    QString scenePath(int scene) const { return casePath() + QStringLiteral("/scenes/") + m_scenes.at(scene).toString(); }
    QString sceneKey(int scene) const { return m_scenes.at(scene).toString() + QStringLiteral(".scene"); }
    QString caseFolder(const SimDevice &device) const { return device.galleryRoot + u'/' + m_caseId; }
    QString remotePath(const QString &relativePath) const
    {
        return localcloud::FileStore::normalize(QStringLiteral("gmr_cases/%1/%2/%3").arg(m_userId, m_caseId, relativePath));
    }
    QString filePath(const SimDevice &device, int target) const
    {
        return target < sharedFiles.size() ? sharedFiles.at(target) : ownFile(device.index);
    }
    QStringList allFiles() const { return sharedFiles + QStringList{ownFile(0), ownFile(1)}; }
    QJsonArray sceneList() const;

    void seedCase();
    void watchSceneHistory();
    void openProvider(SimDevice &device);
    // The work still waiting for the provider ends with it.
    void dropProvider(SimDevice &device);
    void closeProvider(SimDevice &device);
    void apply(SimDevice &device, const QString &key, const QByteArray &content);
    void observeFolder(SimDevice &device);
    void perform(int index);
    void releaseTransfers();
    void releaseGate(const Gate &gate);
    bool waitForOpenings();

    void writeFile(SimDevice &device, int target);
    void deleteFile(SimDevice &device, int target);
    void saveScene(SimDevice &device, int scene);
    void setActiveScene(SimDevice &device, int scene);
    void writeCaseInformation(SimDevice &device);
    void setOnline(SimDevice &device, bool online);
    void restart(SimDevice &device);
    void reopen(SimDevice &device);
    void finishOpening(SimDevice &device, CaseAssetSynchronizer *synchronizer);

    void openCloudGallery(SimDevice &device);
    void addGalleryRow(SimDevice &device, const QString &caseId);
    void reconcile(SimDevice &device);
    // Runs a pass over the device's gallery until every case it takes has ended once or the pass
    // has paused after a failure; a job left waiting for a held call ends the pass. The editor's
    // case is left to the editor. Returns whether it came to rest in time.
    bool runReconcilePass(SimDevice &device, const QString &editorCaseId);
    bool isInCloud(const LocalCase &local) const;
    void makeLocalCase(SimDevice &device);
    void openLocalCases(SimDevice &device);
    // Brings the case's files down into the device's folder and opens it through a provider.
    bool openLocalCase(SimDevice &device, const LocalCase &local);
    // Every local case brought up by its own device and opened on the other.
    bool bringUpLocalCases();

    bool settle();
    qint64 changeSequence() const;
    void checkConvergence(QStringList &problems);
    void checkNoLostWrite(QStringList &problems);
    void checkLocalCase(QStringList &problems, const LocalCase &local);
    void checkCloudGalleries(QStringList &problems);
    // The change records of the path, oldest first, as "seq operation".
    QStringList changeRecordsOf(const QString &path) const;
    // Runs call as the device and waits for the future it gives.
    template<typename Call>
    auto await(const SimDevice &device, Call call) -> std::optional<typename FutureValue<decltype(call())>::Type>;

    const quint32 m_seed;
    const QString m_userId;
    const QList<SyncStep> m_steps;
    const QString m_caseId;
    const QList<QUuid> m_scenes;
    std::array<SimDevice, 2> m_devices;
    localcloud::Device *m_observer = nullptr;
    QList<firebase::firestore::ListenerRegistration> m_historyListeners;
    QList<std::shared_ptr<SceneHistory>> m_sceneHistories;
    WriteLedger m_ledger;
    int m_caseWrites = 0;
    // Continuations of scene reads run on this object's thread while it lives.
    QObject m_context;
    QStringList m_problems;
    QSet<int> m_skipped;
    // The cloud's files at the end: path to bytes in Storage.
    QMap<QString, QByteArray> m_finalFiles;
    QList<LocalCase> m_localCases;
};

QJsonArray TwoDeviceRun::sceneList() const
{
    QJsonArray list;
    for (qsizetype scene = 0; scene < m_scenes.size(); ++scene) {
        list.append(QJsonObject{{QStringLiteral("scene_id"), m_scenes.at(scene).toString()},
                                {QStringLiteral("name"), QStringLiteral("Design %1").arg(scene)},
                                {QStringLiteral("scene_data_type"), QStringLiteral("c_pbin")}});
    }
    return list;
}

// The case as an earlier version left it: scene 0 in its document and, mirrored, in Storage,
// with the change record of that upload.
void TwoDeviceRun::seedCase()
{
    std::vector<FieldValue> scenesMeta;
    for (const QJsonValue &entry : sceneList()) {
        const QJsonObject object = entry.toObject();
        scenesMeta.push_back(FieldValue::Map({{"scene_id", FieldValue::String(object.value(u"scene_id").toString().toStdString())},
                                              {"name", FieldValue::String(object.value(u"name").toString().toStdString())},
                                              {"scene_data_type", FieldValue::String("c_pbin")}}));
    }
    const int seedWrite = m_ledger.record(sceneKey(0), false, -1, {});
    const QByteArray seedScene = sceneContent(seedWrite);
    backend()->documents().seed(casePath(), MapFieldValue{{"id", FieldValue::String(m_caseId.toStdString())},
                                                          {"owner_uid", FieldValue::String(m_userId.toStdString())},
                                                          {"change_seq", FieldValue::Integer(1)},
                                                          {"scenes_meta", FieldValue::Array(scenesMeta)},
                                                          {"active_scene_id", FieldValue::String(m_scenes.at(0).toString().toStdString())}});
    const QByteArray hash = QCryptographicHash::hash(seedScene, QCryptographicHash::Sha256).toHex();
    backend()->documents().seed(scenePath(0), MapFieldValue{{"scene_data", blobValue(seedScene)},
                                                            {"content_hash", FieldValue::String(hash.toStdString())},
                                                            {"format", FieldValue::String("c_pbin")}});
    backend()->documents().seed(casePath() + QStringLiteral("/changes/00001"),
                                MapFieldValue{{"operation", FieldValue::String("upload")},
                                              {"path", FieldValue::String(sceneKey(0).toStdString())},
                                              {"timestamp", FieldValue::Timestamp(firebase::Timestamp(1'700'000'000, 0))},
                                              {"seq", FieldValue::Integer(1)}});
    backend()->files().write(remotePath(sceneKey(0)), seedScene, QStringLiteral("application/octet-stream"));
    for (SimDevice &device : m_devices) {
        device.variations = sceneList();
        device.activeSceneId = m_scenes.at(0).toString();
    }
}

void TwoDeviceRun::watchSceneHistory()
{
    localcloud::Device *previous = backend()->currentDevice();
    m_observer->makeCurrent();
    cloudtest::signInAs(m_userId);
    firebase::firestore::Firestore *firestore = firebase::firestore::Firestore::GetInstance(firebase::App::GetInstance());
    for (qsizetype scene = 0; scene < m_scenes.size(); ++scene) {
        auto history = std::make_shared<SceneHistory>();
        m_sceneHistories.append(history);
        m_historyListeners.append(firestore->Document(scenePath(int(scene)).toStdString())
                                      .AddSnapshotListener([history](const firebase::firestore::DocumentSnapshot &snapshot,
                                                                     firebase::firestore::Error error, const std::string &) {
                                          if (error != firebase::firestore::kErrorOk || !snapshot.exists())
                                              return;
                                          const FieldValue data = snapshot.Get("scene_data");
                                          if (!data.is_blob())
                                              return;
                                          const int id = writeIdOf(QByteArray(reinterpret_cast<const char *>(data.blob_value()),
                                                                              qsizetype(data.blob_size())));
                                          const QMutexLocker locker(&history->mutex);
                                          history->writes.insert(id);
                                      }));
    }
    previous->makeCurrent();
}

void TwoDeviceRun::openProvider(SimDevice &device)
{
    actAs(device);
    device.provider = std::make_shared<Provider>(m_caseId);
    const int generation = device.generation;
    device.provider->startListeningToVariations(
        device.variations, device.activeSceneId, [this, &device, generation](const Snapshot &snapshot) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                m_problems.append(QStringLiteral("device %1: variations reported off the GUI thread").arg(device.index));
            if (generation != device.generation)
                m_problems.append(QStringLiteral("device %1: variations reported after the provider was replaced").arg(device.index));
            const bool listRepeated = snapshot.hasScenesMeta && snapshot.scenesMeta == device.variations;
            const bool activeRepeated = snapshot.hasActiveSceneId && snapshot.activeSceneId == device.activeSceneId;
            if (listRepeated || activeRepeated || (!snapshot.hasScenesMeta && !snapshot.hasActiveSceneId))
                m_problems.append(QStringLiteral("device %1: variations reported without a change").arg(device.index));
            device.variations = snapshot.scenesMeta;
            device.activeSceneId = snapshot.activeSceneId;
        });
}

void TwoDeviceRun::dropProvider(SimDevice &device)
{
    ++device.generation;
    device.provider.reset();
}

// The editor session ends before the provider closes: a read that the close answers finds the
// session over and writes nothing, as the closed provider would not store it.
void TwoDeviceRun::closeProvider(SimDevice &device)
{
    const std::shared_ptr<Provider> closing = device.provider;
    dropProvider(device);
    if (closing)
        closing->close();
}

void TwoDeviceRun::apply(SimDevice &device, const QString &key, const QByteArray &content)
{
    const int id = writeIdOf(content);
    if (!m_ledger.isWrite(id, key))
        return;
    QSet<int> &applied = device.applied[key];
    applied.insert(id);
    applied.unite(m_ledger.write(id).supersedes);
}

// What a reopened case shows its user: the files of the case folder.
void TwoDeviceRun::observeFolder(SimDevice &device)
{
    for (const QString &path : allFiles()) {
        const QString local = caseFolder(device) + u'/' + path;
        if (QFileInfo::exists(local))
            apply(device, path, readFile(local));
    }
}

void TwoDeviceRun::perform(int index)
{
    const SyncStep &step = m_steps.at(index);
    SimDevice &device = m_devices[step.device];
    static const QSet<Action> editing{Action::WriteFile, Action::DeleteFile, Action::SaveScene,
                                      Action::SetActiveScene, Action::WriteCaseInformation};
    // While the case opens there is nothing to edit.
    if (!device.provider && editing.contains(step.action)) {
        m_skipped.insert(index);
        return;
    }
    switch (step.action) {
    case Action::WriteFile:
        writeFile(device, step.target);
        break;
    case Action::DeleteFile:
        deleteFile(device, step.target);
        break;
    case Action::SaveScene:
        saveScene(device, step.target);
        break;
    case Action::SetActiveScene:
        setActiveScene(device, step.target);
        break;
    case Action::WriteCaseInformation:
        writeCaseInformation(device);
        break;
    case Action::GoOffline:
        setOnline(device, false);
        break;
    case Action::GoOnline:
        setOnline(device, true);
        break;
    // A gate holds the calls of its kind from either device; the step names who asked.
    case Action::HoldTransfers:
        for (const Gate &gate : transferGates)
            backend()->gates().hold(gate.first, gate.second);
        break;
    case Action::ReleaseTransfers:
        releaseTransfers();
        break;
    case Action::HoldRecords:
        backend()->gates().hold(recordGate.first, recordGate.second);
        break;
    case Action::ReleaseRecords:
        releaseGate(recordGate);
        break;
    case Action::Restart:
        restart(device);
        break;
    case Action::Reopen:
        reopen(device);
        break;
    case Action::Reconcile:
        reconcile(device);
        break;
    case Action::MakeLocalCase:
        makeLocalCase(device);
        break;
    case Action::OpenLocalCases:
        openLocalCases(device);
        break;
    }
    // What the step started runs as far as it can before the next step: only the held calls
    // and an offline device wait, so the run depends on its seed, not on the machine's speed.
    actAs(device);
    if (!caseprovidertest::waitQuiet(waitMs))
        m_problems.append(QStringLiteral("the work of step %1 did not come to rest").arg(index));
}

void TwoDeviceRun::releaseTransfers()
{
    // Uploads and deletions go on together, in the order they came, each as far as it can.
    while (backend()->gates().admitNext(transferService)) {
        if (!caseprovidertest::waitQuiet(waitMs))
            m_problems.append(QStringLiteral("a released transfer did not come to rest"));
    }
    for (const Gate &gate : transferGates)
        backend()->gates().release(gate.first, gate.second);
}

void TwoDeviceRun::releaseGate(const Gate &gate)
{
    // The held calls go on one at a time, in the order they came, each as far as it can.
    while (backend()->gates().admitNext(gate.first, gate.second)) {
        if (!caseprovidertest::waitQuiet(waitMs))
            m_problems.append(QStringLiteral("a call released from %1 %2 did not come to rest").arg(gate.first, gate.second));
    }
    backend()->gates().release(gate.first, gate.second);
}

void TwoDeviceRun::writeFile(SimDevice &device, int target)
{
    const QString path = filePath(device, target);
    const int id = m_ledger.record(path, false, device.index, device.applied.value(path));
    apply(device, path, fileContent(id));
    actAs(device);
    device.provider->writeBundleFile(path, fileContent(id));
}

void TwoDeviceRun::deleteFile(SimDevice &device, int target)
{
    const QString path = filePath(device, target);
    const int id = m_ledger.record(path, true, device.index, device.applied.value(path));
    device.applied[path].insert(id);
    actAs(device);
    device.provider->removeBundleFile(path);
}

// The editor reads the scene, the user edits it and saves; the edit supersedes what was read.
void TwoDeviceRun::saveScene(SimDevice &device, int scene)
{
    const QUuid sceneId = m_scenes.at(scene);
    const QString key = sceneKey(scene);
    const int generation = device.generation;
    actAs(device);
    device.provider->readSceneData(sceneId).then(&m_context, [this, &device, generation, sceneId, key](const QByteArray &read) {
        // A restart or reopen ended the editor session before the read answered.
        if (generation != device.generation)
            return;
        const ActingAs acting(device);
        apply(device, key, read);
        const int id = m_ledger.record(key, false, device.index, device.applied.value(key));
        apply(device, key, sceneContent(id));
        device.provider->writeSceneData(sceneId, sceneContent(id));
        device.provider->startListeningToScene(sceneId, [this, &device, generation, key](const QUuid &, const QByteArray &data) {
            if (generation == device.generation)
                apply(device, key, data);
        });
    });
}

void TwoDeviceRun::setActiveScene(SimDevice &device, int scene)
{
    actAs(device);
    device.provider->writeActiveSceneId(m_scenes.at(scene).toString());
}

void TwoDeviceRun::writeCaseInformation(SimDevice &device)
{
    actAs(device);
    device.provider->writeCaseMetaData(QJsonObject{
        {QStringLiteral("id"), m_caseId},
        {QStringLiteral("owner_uid"), m_userId},
        {QStringLiteral("firstName"), QStringLiteral("Ada")},
        {QStringLiteral("notes"), QStringLiteral("case write %1 on device %2").arg(++m_caseWrites).arg(device.index)},
        {QStringLiteral("isSample"), false},
        {QStringLiteral("scenes_meta"), sceneList()},
    });
}

void TwoDeviceRun::setOnline(SimDevice &device, bool online)
{
    device.device->setOnline(online);
}

// The program on the device ends wherever its work is, and starts again with the case open.
void TwoDeviceRun::restart(SimDevice &device)
{
    device.opening.reset();
    dropProvider(device);
    device.cloudGallery.reset();
    device.device->restart();
    openCloudGallery(device);
    reopen(device);
}

// The case is closed and opened again: the document controller brings its folder up to date
// first.
void TwoDeviceRun::reopen(SimDevice &device)
{
    actAs(device);
    closeProvider(device);
    // A newer opening replaces one still in flight, which then stays silent.
    device.opening = std::make_unique<CaseAssetSynchronizer>();
    CaseAssetSynchronizer *synchronizer = device.opening.get();
    synchronizer->setLocalFolder(caseFolder(device));
    synchronizer->setRemoteBasePath(QStringLiteral("gmr_cases/%1/%2").arg(m_userId, m_caseId));
    QObject::connect(synchronizer, &CaseAssetSynchronizer::syncFinished, synchronizer,
                     [this, &device, synchronizer](const QString &caseId, qint64 sequence) {
                         if (caseId == m_caseId && device.opening.get() == synchronizer)
                             CaseAssetSynchronizer::writeLastSeq(device.galleryRoot, m_caseId, sequence);
                         finishOpening(device, synchronizer);
                     });
    // The case still opens from its local files; the marker stays, so the next opening replays
    // the same changes.
    QObject::connect(synchronizer, &CaseAssetSynchronizer::syncFailed, synchronizer,
                     [this, &device, synchronizer] { finishOpening(device, synchronizer); });
    QDir().mkpath(caseFolder(device));
    if (!synchronizer->beginSync(CaseAssetSynchronizer::readLastSeq(device.galleryRoot, m_caseId)))
        finishOpening(device, synchronizer);
}

void TwoDeviceRun::finishOpening(SimDevice &device, CaseAssetSynchronizer *synchronizer)
{
    // The controller ignores the end of an opening it no longer waits for.
    if (device.opening.get() != synchronizer)
        return;
    device.opening.release()->deleteLater();
    const ActingAs acting(device);
    observeFolder(device);
    openProvider(device);
}

void TwoDeviceRun::openCloudGallery(SimDevice &device)
{
    actAs(device);
    device.listed.clear();
    device.confirmed.clear();
    device.listedFromServer = false;
    device.cloudGallery = std::make_unique<FirebaseCaseGallery>();
    QObject::connect(device.cloudGallery.get(), &FirebaseCaseGallery::casesFetched, device.cloudGallery.get(),
                     [&device](const QList<QPointer<GMCaseMetadata>> &cases, const QSet<QUuid> &confirmed, bool fromServer) {
                         device.listed.clear();
                         for (const QPointer<GMCaseMetadata> &entry : cases) {
                             if (entry)
                                 device.listed.insert(entry->id());
                             delete entry;
                         }
                         device.confirmed = confirmed;
                         device.listedFromServer = fromServer;
                     });
}

void TwoDeviceRun::addGalleryRow(SimDevice &device, const QString &caseId)
{
    const QVariantMap entry{{QStringLiteral("id"), caseId},
                            {QStringLiteral("lastOpened"), QStringLiteral("2026-03-04T05:06:07.089Z")},
                            {QStringLiteral("createdAt"), QStringLiteral("2025-01-02T03:04:05.678Z")}};
    device.model->addImportedCase(new GMCaseMetadata(entry, device.model.get()));
}

// The user closes the case, the pass runs meanwhile, and the user opens the case again.
void TwoDeviceRun::reconcile(SimDevice &device)
{
    device.opening.reset();
    if (device.provider) {
        actAs(device);
        closeProvider(device);
    }
    if (!runReconcilePass(device, QString()))
        qInfo().noquote() << QStringLiteral("seed %1: device %2's reconcile pass did not come to rest").arg(m_seed).arg(device.index);
    reopen(device);
}

bool TwoDeviceRun::runReconcilePass(SimDevice &device, const QString &editorCaseId)
{
    actAs(device);
    QSet<QString> waiting;
    for (int row = 0; row < device.model->rowCount(); ++row) {
        const QString id = device.model->caseAt(row)->id().toString();
        if (id != editorCaseId && !QFileInfo::exists(GMLocalCaseUploader::uploadMarkerPath(device.galleryRoot, id)))
            waiting.insert(id);
    }
    if (waiting.isEmpty())
        return true;
    // The pass's jobs bind their providers to the device that acts when they start; the pass
    // therefore lives only while its device acts, as a program that runs only meanwhile.
    GMLocalCaseUploader uploader;
    int running = 0;
    bool failed = false;
    QObject::connect(&uploader, &GMLocalCaseUploader::caseUploadStarted, &uploader, [&] {
        ++running;
        failed = false;
    });
    QObject::connect(&uploader, &GMLocalCaseUploader::caseUploadFinished, &uploader, [&](const QString &id, bool success) {
        --running;
        waiting.remove(id);
        failed = !success;
    });
    uploader.setGalleryModel(device.model.get());
    uploader.setEditorCase(editorCaseId);
    uploader.scheduleScan();
    // After a failed job the pass pauses until its back-off ends, which counts as rest too.
    const auto atRest = [&] { return running == 0 && (waiting.isEmpty() || failed); };
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        // The scan, and each job after it, starts from a timer.
        if (!QTest::qWaitFor([&] { return atRest() || running > 0; }, int(deadline.remainingTime())))
            return false;
        if (!caseprovidertest::waitQuiet(int(deadline.remainingTime())))
            return false;
        if (atRest())
            return true;
        // All the job started has run as far as it can: it waits for a held call or for an
        // offline device, and would wait until a time limit. The user stops the pass instead.
        if (running > 0)
            uploader.stop();
    }
}

bool TwoDeviceRun::isInCloud(const LocalCase &local) const
{
    return QFileInfo::exists(GMLocalCaseUploader::uploadMarkerPath(m_devices.at(local.origin).galleryRoot, local.id));
}

void TwoDeviceRun::makeLocalCase(SimDevice &device)
{
    LocalCase local;
    local.id = QUuid::createUuid().toString();
    local.origin = device.index;
    const int number = int(m_localCases.size());
    local.files.insert(QStringLiteral("notes/local.txt"), QByteArrayLiteral("local case ") + QByteArray::number(number));
    local.files.insert(QStringLiteral("photos/extra.jpg"), QByteArrayLiteral("photo of local case ") + QByteArray::number(number));
    local.scene = QUuid::createUuid();
    local.sceneContent = QByteArrayLiteral("local scene ") + QByteArray::number(number);

    const QString folder = device.galleryRoot + u'/' + local.id + u'/';
    QMap<QString, QByteArray> bundle = local.files;
    const QJsonObject info{{QStringLiteral("id"), local.id}, {QStringLiteral("firstName"), QStringLiteral("Local %1").arg(number)}};
    bundle.insert(QString(GMAppConstants::caseInfoFileName),
                  GMCaseInfoFrame::encode(QJsonDocument(info).toJson(), GMAppConstants::caseInfoKey()));
    bundle.insert(local.scene.toString() + QStringLiteral(".scene"), local.sceneContent);
    for (auto file = bundle.cbegin(); file != bundle.cend(); ++file) {
        QDir().mkpath(QFileInfo(folder + file.key()).absolutePath());
        QSaveFile saved(folder + file.key());
        if (!saved.open(QIODevice::WriteOnly) || saved.write(file.value()) != file.value().size() || !saved.commit())
            m_problems.append(QStringLiteral("local case %1: %2 was not written").arg(number).arg(file.key()));
    }
    addGalleryRow(device, local.id);
    m_localCases.append(local);
}

void TwoDeviceRun::openLocalCases(SimDevice &device)
{
    for (const LocalCase &local : std::as_const(m_localCases)) {
        if (local.origin != device.index && isInCloud(local))
            openLocalCase(device, local);
    }
}

bool TwoDeviceRun::openLocalCase(SimDevice &device, const LocalCase &local)
{
    actAs(device);
    const QString folder = device.galleryRoot + u'/' + local.id;
    QDir().mkpath(folder);
    CaseAssetSynchronizer synchronizer;
    synchronizer.setLocalFolder(folder);
    synchronizer.setRemoteBasePath(QStringLiteral("gmr_cases/%1/%2").arg(m_userId, local.id));
    std::optional<qint64> synced;
    bool ended = false;
    QObject::connect(&synchronizer, &CaseAssetSynchronizer::syncFinished, &synchronizer, [&](const QString &, qint64 sequence) {
        synced = sequence;
        ended = true;
    });
    QObject::connect(&synchronizer, &CaseAssetSynchronizer::syncFailed, &synchronizer, [&ended] { ended = true; });
    if (!synchronizer.beginSync(CaseAssetSynchronizer::readLastSeq(device.galleryRoot, local.id))
        || !QTest::qWaitFor([&ended] { return ended; }, waitMs) || !synced)
        return false;
    CaseAssetSynchronizer::writeLastSeq(device.galleryRoot, local.id, *synced);
    addGalleryRow(device, local.id);
    // The editor opens the case: its information, then its scene.
    auto provider = std::make_shared<Provider>(local.id);
    const bool opened = await(device, [&provider] { return provider->readCaseMetaData(); }).has_value()
                        && await(device, [&provider, &local] { return provider->readSceneData(local.scene); }).has_value();
    provider->close();
    return opened;
}

bool TwoDeviceRun::bringUpLocalCases()
{
    for (int attempt = 0; attempt < settleRounds; ++attempt) {
        for (SimDevice &device : m_devices)
            runReconcilePass(device, m_caseId);
        if (std::all_of(m_localCases.cbegin(), m_localCases.cend(), [this](const LocalCase &local) { return isInCloud(local); }))
            break;
    }
    for (const LocalCase &local : std::as_const(m_localCases)) {
        if (!isInCloud(local) || !openLocalCase(m_devices[1 - local.origin], local))
            return false;
    }
    return localcloud::Backend::waitIdle(waitMs);
}

template<typename Call>
auto TwoDeviceRun::await(const SimDevice &device, Call call) -> std::optional<typename FutureValue<decltype(call())>::Type>
{
    actAs(device);
    const auto future = call();
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }, waitMs) || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

bool TwoDeviceRun::waitForOpenings()
{
    return QTest::qWaitFor([this] { return !m_devices[0].opening && !m_devices[1].opening; }, waitMs);
}

qint64 TwoDeviceRun::changeSequence() const
{
    const std::optional<MapFieldValue> document = backend()->documents().document(casePath());
    if (!document || !document->count("change_seq") || !document->at("change_seq").is_integer())
        return 0;
    return document->at("change_seq").integer_value();
}

// Everything released and online: flush, reopen and repeat until a round changes nothing.
bool TwoDeviceRun::settle()
{
    releaseTransfers();
    releaseGate(recordGate);
    for (SimDevice &device : m_devices)
        device.device->setOnline(true);
    qint64 lastSequence = -1;
    for (int round = 0; round < settleRounds; ++round) {
        // A new provider checks its waiting scene pushes against the cloud first; a flush now
        // would push them unchecked (reported apart).
        if (!waitForOpenings() || !localcloud::Backend::waitIdle(waitMs))
            return false;
        for (SimDevice &device : m_devices) {
            actAs(device);
            const QFuture<void> flushed = device.provider->flush(waitMs);
            if (!QTest::qWaitFor([&flushed] { return flushed.isFinished(); }, waitMs))
                return false;
        }
        if (!localcloud::Backend::waitIdle(waitMs))
            return false;
        for (SimDevice &device : m_devices)
            reopen(device);
        if (!waitForOpenings() || !localcloud::Backend::waitIdle(waitMs))
            return false;
        const bool outboxesEmpty = std::all_of(m_devices.cbegin(), m_devices.cend(), [this](const SimDevice &device) {
            SyncOutbox outbox(caseFolder(device));
            outbox.load();
            return outbox.entries().isEmpty();
        });
        const qint64 sequence = changeSequence();
        if (outboxesEmpty && sequence == lastSequence)
            return true;
        lastSequence = sequence;
    }
    return false;
}

void TwoDeviceRun::checkConvergence(QStringList &problems)
{
    const std::optional<FbResult<QSet<QString>>> manifest = await(m_devices[0], [this] { return m_devices[0].provider->fetchRemoteFileManifest(); });
    if (!manifest || !manifest->ok) {
        problems.append(QStringLiteral("the change log could not be read: %1").arg(manifest ? manifest->message : QStringLiteral("no answer")));
        return;
    }
    QStringList expectedFiles;
    for (const QString &path : manifest->value) {
        if (Provider::isSyncablePath(path))
            expectedFiles.append(path);
    }
    expectedFiles.sort();
    for (const SimDevice &device : m_devices) {
        const QStringList local = device.provider->listLocalSyncableFiles();
        const bool unexpected = std::any_of(local.cbegin(), local.cend(),
                                            [&expectedFiles](const QString &path) { return !expectedFiles.contains(path); });
        const bool missing = std::any_of(expectedFiles.cbegin(), expectedFiles.cend(),
                                         [&local](const QString &path) { return !local.contains(path); });
        if (missing || unexpected) {
            problems.append(QStringLiteral("device %1 holds %2, the change log names %3")
                                .arg(device.index)
                                .arg(local.join(u", "), expectedFiles.join(u", ")));
        }
    }
    m_finalFiles.clear();
    for (const QString &path : std::as_const(expectedFiles)) {
        const QByteArray stored = readFile(backend()->files().filePath(remotePath(path)));
        m_finalFiles.insert(path, stored);
        for (const SimDevice &device : m_devices) {
            const QByteArray local = readFile(caseFolder(device) + u'/' + path);
            if (local != stored)
                problems.append(QStringLiteral("%1 on device %2 is \"%3\", in Storage \"%4\"")
                                    .arg(path)
                                    .arg(device.index)
                                    .arg(QString::fromLatin1(local), QString::fromLatin1(stored)));
        }
    }

    for (qsizetype scene = 0; scene < m_scenes.size(); ++scene) {
        const QByteArray document = blobOf(backend()->documents().document(scenePath(int(scene))), "scene_data");
        for (SimDevice &device : m_devices) {
            const std::optional<QByteArray> read = await(device, [&] { return device.provider->readSceneData(m_scenes.at(scene)); });
            if (read.value_or(QByteArrayLiteral("<no answer>")) != document)
                problems.append(QStringLiteral("scene %1 on device %2 reads \"%3\", its document holds \"%4\"")
                                    .arg(scene)
                                    .arg(device.index)
                                    .arg(QString::fromLatin1(read.value_or(QByteArrayLiteral("<no answer>"))),
                                         QString::fromLatin1(document)));
        }
    }

    const std::optional<QJsonObject> first = await(m_devices[0], [this] { return m_devices[0].provider->readCaseMetaData(); });
    const std::optional<QJsonObject> second = await(m_devices[1], [this] { return m_devices[1].provider->readCaseMetaData(); });
    if (!first || !second) {
        problems.append(QStringLiteral("the case information was not read on both devices"));
    } else if (const QStringList keys = differingCaseInformation(*first, *second); !keys.isEmpty()) {
        problems.append(QStringLiteral("the devices read different case information: %1").arg(keys.join(u", ")));
    }

    const std::optional<MapFieldValue> caseDocument = backend()->documents().document(casePath());
    QJsonArray documentList;
    QString documentActive;
    if (caseDocument && caseDocument->count("scenes_meta")) {
        for (const FieldValue &entry : caseDocument->at("scenes_meta").array_value()) {
            const MapFieldValue map = entry.map_value();
            documentList.append(QJsonObject{{QStringLiteral("scene_id"), QString::fromStdString(map.at("scene_id").string_value())},
                                            {QStringLiteral("name"), QString::fromStdString(map.at("name").string_value())},
                                            {QStringLiteral("scene_data_type"),
                                             QString::fromStdString(map.at("scene_data_type").string_value())}});
        }
    }
    if (caseDocument && caseDocument->count("active_scene_id"))
        documentActive = QString::fromStdString(caseDocument->at("active_scene_id").string_value());
    for (const SimDevice &device : m_devices) {
        if (device.variations != documentList || device.activeSceneId != documentActive)
            problems.append(QStringLiteral("device %1's variations listener ended on %2 with %3 active, the document holds %4 with %5")
                                .arg(device.index)
                                .arg(device.variations.size())
                                .arg(device.activeSceneId)
                                .arg(documentList.size())
                                .arg(documentActive));
    }
}

void TwoDeviceRun::checkNoLostWrite(QStringList &problems)
{
    // Final states: the files the change log names, with their bytes in Storage, which both
    // case folders hold once converged, and the scene documents.
    for (const QString &path : allFiles()) {
        const QList<int> writes = m_ledger.writesOf(path);
        if (m_finalFiles.contains(path)) {
            const int id = writeIdOf(m_finalFiles.value(path));
            if (!m_ledger.isWrite(id, path))
                problems.append(QStringLiteral("%1 holds content no write made").arg(path));
            else if (m_ledger.isSuperseded(id))
                problems.append(QStringLiteral("%1 ends on write %2, which a later write superseded").arg(path).arg(id));
            continue;
        }
        const bool deletionStands = std::any_of(writes.cbegin(), writes.cend(), [this](int id) {
            return m_ledger.write(id).deleted && !m_ledger.isSuperseded(id);
        });
        if (writes.isEmpty() || deletionStands)
            continue;
        problems.append(QStringLiteral("%1 is gone though no deletion stands; its change records are %2")
                            .arg(path, changeRecordsOf(path).join(u", ")));
    }

    for (qsizetype scene = 0; scene < m_scenes.size(); ++scene) {
        const QString key = sceneKey(int(scene));
        const QByteArray document = blobOf(backend()->documents().document(scenePath(int(scene))), "scene_data");
        const QList<int> writes = m_ledger.writesOf(key);
        if (!document.isEmpty()) {
            const int id = writeIdOf(document);
            if (!m_ledger.isWrite(id, key))
                problems.append(QStringLiteral("scene %1 holds content no write made").arg(scene));
            else if (m_ledger.isSuperseded(id))
                problems.append(QStringLiteral("scene %1 ends on write %2, which a later write superseded").arg(scene).arg(id));
        } else if (!writes.isEmpty()) {
            problems.append(QStringLiteral("scene %1 has no document though it was written").arg(scene));
        }
        QSet<int> history;
        {
            const QMutexLocker locker(&m_sceneHistories.at(scene)->mutex);
            history = m_sceneHistories.at(scene)->writes;
        }
        const bool anyDropped = DroppedSceneWrites::countFor(m_scenes.at(scene)) > 0;
        for (int id : writes) {
            if (!history.contains(id) && !m_ledger.isSuperseded(id) && !anyDropped && m_ledger.write(id).device >= 0)
                problems.append(QStringLiteral("scene %1's write %2 never reached its document").arg(scene).arg(id));
        }
    }
}

// A local case was written once, on its own device: the cloud and both devices hold that.
void TwoDeviceRun::checkLocalCase(QStringList &problems, const LocalCase &local)
{
    const QString name = QStringLiteral("local case %1").arg(local.id);
    const QByteArray document = blobOf(
        backend()->documents().document(QStringLiteral("gmr_cases/%1/scenes/%2").arg(local.id, local.scene.toString())), "scene_data");
    if (document != local.sceneContent)
        problems.append(QStringLiteral("%1: its scene document holds \"%2\"").arg(name, QString::fromLatin1(document)));
    const QStringList expectedFiles = local.files.keys();
    for (const QString &path : expectedFiles) {
        const QByteArray stored = readFile(backend()->files().filePath(
            localcloud::FileStore::normalize(QStringLiteral("gmr_cases/%1/%2/%3").arg(m_userId, local.id, path))));
        if (stored != local.files.value(path))
            problems.append(QStringLiteral("%1: %2 is \"%3\" in Storage").arg(name, path, QString::fromLatin1(stored)));
    }

    std::array<QJsonObject, 2> information;
    for (SimDevice &device : m_devices) {
        actAs(device);
        auto provider = std::make_shared<Provider>(local.id);
        const std::optional<FbResult<QSet<QString>>> manifest = await(device, [&provider] { return provider->fetchRemoteFileManifest(); });
        QStringList named;
        for (const QString &path : manifest ? manifest->value : QSet<QString>()) {
            if (Provider::isSyncablePath(path))
                named.append(path);
        }
        named.sort();
        if (named != expectedFiles)
            problems.append(QStringLiteral("%1: device %2 reads the change log as %3").arg(name).arg(device.index).arg(named.join(u", ")));
        if (const QStringList held = provider->listLocalSyncableFiles(); held != expectedFiles)
            problems.append(QStringLiteral("%1: device %2 holds %3").arg(name).arg(device.index).arg(held.join(u", ")));
        for (const QString &path : expectedFiles) {
            const QByteArray held = readFile(device.galleryRoot + u'/' + local.id + u'/' + path);
            if (held != local.files.value(path))
                problems.append(QStringLiteral("%1: %2 on device %3 is \"%4\"").arg(name, path).arg(device.index).arg(QString::fromLatin1(held)));
        }
        const QByteArray scene = await(device, [&provider, &local] { return provider->readSceneData(local.scene); })
                                     .value_or(QByteArrayLiteral("<no answer>"));
        if (scene != local.sceneContent)
            problems.append(QStringLiteral("%1: device %2 reads its scene as \"%3\"").arg(name).arg(device.index).arg(QString::fromLatin1(scene)));
        information[device.index] = await(device, [&provider] { return provider->readCaseMetaData(); }).value_or(QJsonObject());
        provider->close();
    }
    if (information[0].isEmpty())
        problems.append(QStringLiteral("%1: its case information was not read").arg(name));
    else if (const QStringList keys = differingCaseInformation(information[0], information[1]); !keys.isEmpty())
        problems.append(QStringLiteral("%1: the devices read different case information: %2").arg(name, keys.join(u", ")));
}

// Once all is quiet, each device's cloud gallery lists every case, confirmed by the server.
void TwoDeviceRun::checkCloudGalleries(QStringList &problems)
{
    QSet<QUuid> expected{QUuid::fromString(m_caseId)};
    for (const LocalCase &local : std::as_const(m_localCases))
        expected.insert(QUuid::fromString(local.id));
    const auto listsAll = [&expected](const SimDevice &device) {
        return device.listed == expected && device.confirmed.contains(expected) && device.listedFromServer;
    };
    if (QTest::qWaitFor([&] { return listsAll(m_devices[0]) && listsAll(m_devices[1]); }, waitMs))
        return;
    for (const SimDevice &device : m_devices) {
        if (listsAll(device))
            continue;
        QStringList listed;
        for (const QUuid &id : device.listed)
            listed.append(id.toString() + (device.confirmed.contains(id) ? QString() : QStringLiteral(" (unconfirmed)")));
        listed.sort();
        problems.append(QStringLiteral("device %1's cloud gallery lists %2 cases%3: %4")
                            .arg(device.index)
                            .arg(listed.size())
                            .arg(device.listedFromServer ? QString() : QStringLiteral(" from its cache"))
                            .arg(listed.join(u", ")));
    }
}

QStringList TwoDeviceRun::changeRecordsOf(const QString &path) const
{
    QStringList records;
    const qint64 last = changeSequence();
    for (qint64 seq = 1; seq <= last; ++seq) {
        const std::optional<MapFieldValue> record =
            backend()->documents().document(casePath() + QStringLiteral("/changes/%1").arg(seq, 5, 10, QLatin1Char('0')));
        if (!record || !record->count("path") || !record->count("operation"))
            continue;
        QString recordPath = QString::fromStdString(record->at("path").string_value());
        while (recordPath.startsWith(u'/') || recordPath.startsWith(u'\\'))
            recordPath.remove(0, 1);
        if (recordPath == path)
            records.append(QStringLiteral("%1 %2").arg(seq).arg(QString::fromStdString(record->at("operation").string_value())));
    }
    return records;
}

QStringList TwoDeviceRun::run()
{
    watchSceneHistory();
    for (SimDevice &device : m_devices) {
        actAs(device);
        cloudtest::signInAs(m_userId);
        openCloudGallery(device);
        addGalleryRow(device, m_caseId);
    }
    seedCase();
    for (SimDevice &device : m_devices)
        reopen(device);
    if (!waitForOpenings())
        m_problems.append(QStringLiteral("the case did not open on both devices"));
    for (int index = 0; index < m_steps.size(); ++index)
        perform(index);

    QStringList problems;
    if (!settle())
        problems.append(QStringLiteral("the devices did not settle"));
    else if (!bringUpLocalCases())
        problems.append(QStringLiteral("the local cases did not all come into the cloud and open on the other device"));
    else {
        checkConvergence(problems);
        checkNoLostWrite(problems);
        for (const LocalCase &local : std::as_const(m_localCases))
            checkLocalCase(problems, local);
        checkCloudGalleries(problems);
    }
    return m_problems + problems;
}

QString TwoDeviceRun::report(const QStringList &problems) const
{
    QStringList lines{QStringLiteral("seed %1 (replay with GLIMORA_SYNC_SEED=%1)").arg(m_seed), QStringLiteral("steps:")};
    for (int index = 0; index < m_steps.size(); ++index)
        lines.append(QStringLiteral("  ") + m_steps.at(index).describe()
                     + (m_skipped.contains(index) ? QStringLiteral(" (skipped: the case was opening)") : QString()));
    lines.append(QStringLiteral("writes:"));
    for (int id = 0; id < m_ledger.count(); ++id) {
        const WriteLedger::Write &write = m_ledger.write(id);
        QList<int> superseded(write.supersedes.cbegin(), write.supersedes.cend());
        std::sort(superseded.begin(), superseded.end());
        QStringList ids;
        for (int other : superseded)
            ids.append(QString::number(other));
        lines.append(QStringLiteral("  %1: device %2 %3 %4, superseding %5")
                         .arg(id)
                         .arg(write.device)
                         .arg(write.deleted ? QStringLiteral("deletes") : QStringLiteral("writes"), write.key,
                              ids.isEmpty() ? QStringLiteral("nothing") : ids.join(u", ")));
    }
    lines.append(QStringLiteral("problems:"));
    for (const QString &problem : problems)
        lines.append(QStringLiteral("  ") + problem);
    return lines.join(u'\n');
}

} // namespace

class TestTwoDeviceSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void randomRun_data();
    void randomRun();

private:
    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
};

void TestTwoDeviceSync::initTestCase()
{
    QVERIFY(m_root.isValid());
    // A replayed run keeps the backend and both case folders for a look afterwards.
    if (qEnvironmentVariableIsSet("GLIMORA_SYNC_SEED")) {
        m_root.setAutoRemove(false);
        qInfo().noquote() << "Backend and case folders kept in" << m_root.path();
    }
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
    setGmTimeScale(timeScale);
    setGmLimitScale(1.0);
    GMPlatform::instance()->setConnectedToNetwork(true);
    // A replayed run shows everything the provider logs.
    DroppedSceneWrites::install(!qEnvironmentVariableIsSet("GLIMORA_SYNC_SEED"));
}

void TestTwoDeviceSync::cleanupTestCase()
{
    QVERIFY(localcloud::Backend::waitIdle(waitMs));
    m_app.reset();
    localcloud::Backend::close();
}

void TestTwoDeviceSync::randomRun_data()
{
    QTest::addColumn<quint32>("seed");

    bool replay = false;
    const quint32 replayed = qEnvironmentVariable("GLIMORA_SYNC_SEED").toUInt(&replay);
    if (replay) {
        QTest::addRow("seed %u", replayed) << replayed;
        return;
    }
    for (const quint32 seed : fixedSeeds)
        QTest::addRow("seed %u", seed) << seed;
}

void TestTwoDeviceSync::randomRun()
{
    QFETCH(quint32, seed);
    const QString folder = m_root.filePath(QStringLiteral("run-%1").arg(seed));
    TwoDeviceRun run(seed, folder);
    const QStringList problems = run.run();
    if (!problems.isEmpty())
        QFAIL(qPrintable(run.report(problems)));
}

QTEST_MAIN(TestTwoDeviceSync)
#include "tst_twodevicesync.moc"
