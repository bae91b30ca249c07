/*
 * Plays a case's data provider for tests, without storage behind it. An asynchronous method hands
 * its name and arguments to reply(), which records the call and returns a future settled by the
 * rule for that name: completed at once, failed at once, or held until the test settles it by the
 * call's index. Methods without a future only record the call, and the listening ones also keep or
 * drop a callback that the test can fire. One mutex guards this shared state; answers, futures and
 * callbacks run outside it, so they may call back into the provider.
 */
#include "RecordingCaseDataProvider.h"

#include "storage/GMCaseCalibrationInfo.h"

#include <QPromise>
#include <QUnhandledException>

#include <exception>
#include <type_traits>

// Hides the result type, so that held replies of different types can sit in one container and be
// settled through a QVariant.
class RecordingCaseDataProvider::Reply
{
public:
    virtual ~Reply() = default;
    virtual void complete(const QVariant &value) = 0;
    virtual void fail(const QString &message) = 0;
};

template<typename T>
class RecordingCaseDataProvider::TypedReply final : public RecordingCaseDataProvider::Reply
{
public:
    // Started before its future is handed out, so a held call looks like running work.
    TypedReply() { m_promise.start(); }

    QFuture<T> future() { return m_promise.future(); }

    void complete(const QVariant &value) override
    {
        // A void promise takes no result, so the value is ignored there. Otherwise a value that is
        // invalid or does not convert becomes a default T: false for bool, a null image for
        // QImage.
        if constexpr (!std::is_void_v<T>)
            m_promise.addResult(value.value<T>());
        m_promise.finish();
    }

    void fail(const QString &message) override
    {
        // The message travels as a QString inside a QUnhandledException. Whoever waits for the
        // result catches that exception and gets the text by rethrowing what its exception()
        // returns.
        m_promise.setException(
            std::make_exception_ptr(QUnhandledException(std::make_exception_ptr(message))));
        m_promise.finish();
    }

private:
    QPromise<T> m_promise;
};

namespace {

// Records the bare pointer, which does not keep the calibration alive; a test can compare it by
// identity while it holds the object itself.
QVariant calibrationArgument(const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    return QVariant::fromValue(static_cast<QObject *>(calibration.get()));
}

} // namespace

RecordingCaseDataProvider::RecordingCaseDataProvider(const QString &bundlePath)
    : m_bundlePath(bundlePath)
{
}

// Defined here, where Reply is a complete type. Replies still held are destroyed with the
// provider, and QPromise then cancels and finishes their futures, so nobody waits on them forever.
RecordingCaseDataProvider::~RecordingCaseDataProvider() = default;

void RecordingCaseDataProvider::completeCalls(const QString &operation, const QVariant &answer)
{
    // A fixed answer is wrapped as a function that ignores the arguments, so the rules know one
    // form only.
    completeCalls(operation, [answer](const QVariantList &) { return answer; });
}

void RecordingCaseDataProvider::completeCalls(const QString &operation, Answer answer)
{
    const QMutexLocker locker(&m_mutex);
    // Creates the rule when there is none yet. Calls already held stay held, but a later
    // complete() without a value uses the answer set here.
    Rule &rule = m_rules[operation];
    rule.mode = Mode::Complete;
    rule.answer = std::move(answer);
}

void RecordingCaseDataProvider::holdCalls(const QString &operation)
{
    const QMutexLocker locker(&m_mutex);
    // Only the mode changes: an answer given earlier by completeCalls() stays in the rule and
    // serves complete() when that gets no value.
    m_rules[operation].mode = Mode::Hold;
}

void RecordingCaseDataProvider::failCalls(const QString &operation, const QString &message)
{
    const QMutexLocker locker(&m_mutex);
    Rule &rule = m_rules[operation];
    rule.mode = Mode::Fail;
    rule.failure = message;
}

QList<RecordingCaseDataProvider::Call> RecordingCaseDataProvider::calls() const
{
    // Returns a copy, so a test can look through it while other threads add calls.
    const QMutexLocker locker(&m_mutex);
    return m_calls;
}

QList<RecordingCaseDataProvider::Call> RecordingCaseDataProvider::callsOf(
    const QString &operation) const
{
    QList<Call> found;
    for (const Call &call : calls()) {
        if (call.name == operation)
            found.append(call);
    }
    return found;
}

QStringList RecordingCaseDataProvider::callNames() const
{
    QStringList names;
    for (const Call &call : calls())
        names.append(call.name);
    return names;
}

// Returns positions in the list that calls() gives, to be passed to complete() or fail(). An empty
// name selects the held calls of every operation.
QList<qsizetype> RecordingCaseDataProvider::heldCalls(const QString &operation) const
{
    const QMutexLocker locker(&m_mutex);
    QList<qsizetype> indexes;
    for (const auto &[index, reply] : m_held) {
        if (operation.isEmpty() || m_calls.at(index).name == operation)
            indexes.append(index);
    }
    return indexes;
}

std::unique_ptr<RecordingCaseDataProvider::Reply> RecordingCaseDataProvider::takeHeld(
    qsizetype callIndex, Answer *answer, QVariantList *arguments)
{
    // Finding and removing happen under one lock, so a reply can be taken once only; a second
    // attempt with the same index gets null. The answer and the arguments are copied out too,
    // because the list of calls may grow as soon as the lock is gone.
    const QMutexLocker locker(&m_mutex);
    const auto found = m_held.find(callIndex);
    if (found == m_held.end())
        return nullptr;
    std::unique_ptr<Reply> held = std::move(found->second);
    m_held.erase(found);
    const Call &call = m_calls.at(callIndex);
    if (const auto rule = m_rules.find(call.name); rule != m_rules.end())
        *answer = rule->second.answer;
    *arguments = call.arguments;
    return held;
}

bool RecordingCaseDataProvider::complete(qsizetype callIndex, const QVariant &value)
{
    Answer answer;
    QVariantList arguments;
    const std::unique_ptr<Reply> held = takeHeld(callIndex, &answer, &arguments);
    if (!held)
        return false;
    // A valid value wins, then the rule's answer, then the invalid value, which gives a default
    // result. After completeCalls() with true and then holdCalls(), completing with an invalid
    // QVariant therefore yields true.
    held->complete(value.isValid() || !answer ? value : answer(arguments));
    return true;
}

bool RecordingCaseDataProvider::fail(qsizetype callIndex, const QString &message)
{
    Answer answer;
    QVariantList arguments;
    const std::unique_ptr<Reply> held = takeHeld(callIndex, &answer, &arguments);
    if (!held)
        return false;
    held->fail(message);
    return true;
}

bool RecordingCaseDataProvider::reportScene(const QByteArray &sceneData)
{
    SceneListener listener;
    QUuid sceneId;
    {
        // The listener is copied and then called without the lock, since the mutex is not
        // recursive and the listener may stop listening or make other calls. If another thread
        // stops listening after the copy, the listener still runs this once.
        const QMutexLocker locker(&m_mutex);
        listener = m_sceneListener;
        sceneId = m_listenedSceneId;
    }
    if (!listener)
        return false;
    listener(sceneId, sceneData);
    return true;
}

bool RecordingCaseDataProvider::reportVariations(const VariationsSnapshot &snapshot)
{
    VariationsListener listener;
    {
        const QMutexLocker locker(&m_mutex);
        listener = m_variationsListener;
    }
    // False tells the test that nobody was listening.
    if (!listener)
        return false;
    listener(snapshot);
    return true;
}

// Every method that returns a future passes through here. The rule is copied as it stands at the
// time of the call, so changing it later does not alter a future that was settled at once.
template<typename T>
QFuture<T> RecordingCaseDataProvider::reply(const QString &operation,
                                            const QVariantList &arguments)
{
    auto reply = std::make_unique<TypedReply<T>>();
    // Taken now, because a held reply is moved away below.
    QFuture<T> future = reply->future();
    Rule rule;
    {
        const QMutexLocker locker(&m_mutex);
        // The size before the append is the new call's index, and the key under which it is held.
        const qsizetype index = m_calls.size();
        m_calls.append({operation, arguments});
        // Looks up without inserting; an operation without a rule is handled by a default Rule.
        const auto found = m_rules.find(operation);
        if (found != m_rules.end())
            rule = found->second;
        // Stored under the same lock as the record, so a test that sees the call in calls() also
        // finds it among the held ones.
        if (rule.mode == Mode::Hold) {
            m_held.emplace(index, std::move(reply));
            return future;
        }
    }
    // Settled on the calling thread before returning, so the caller gets a finished future and the
    // answer function has already run.
    if (rule.mode == Mode::Fail)
        reply->fail(rule.failure);
    else
        reply->complete(rule.answer ? rule.answer(arguments) : QVariant());
    return future;
}

// Const, so that the const path getters can record themselves as well.
void RecordingCaseDataProvider::note(const QString &operation, const QVariantList &arguments) const
{
    const QMutexLocker locker(&m_mutex);
    m_calls.append({operation, arguments});
}

QString RecordingCaseDataProvider::bundlePath() const
{
    // Even reading the path is recorded, so it appears in callNames() between the other
    // operations.
    note(QStringLiteral("bundlePath"), {});
    return m_bundlePath;
}

QFuture<QJsonObject> RecordingCaseDataProvider::readCaseMetaData()
{
    return reply<QJsonObject>(QStringLiteral("readCaseMetaData"), {});
}

QFuture<QJsonArray> RecordingCaseDataProvider::readSceneMetaData()
{
    return reply<QJsonArray>(QStringLiteral("readSceneMetaData"), {});
}

QFuture<QByteArray> RecordingCaseDataProvider::readSceneData(const QUuid &sceneId)
{
    return reply<QByteArray>(QStringLiteral("readSceneData"), {sceneId});
}

QFuture<QByteArray> RecordingCaseDataProvider::readSceneDataJson(const QUuid &sceneId)
{
    return reply<QByteArray>(QStringLiteral("readSceneDataJson"), {sceneId});
}

QFuture<bool> RecordingCaseDataProvider::hasSceneFile()
{
    return reply<bool>(QStringLiteral("hasSceneFile"), {});
}

QFuture<void> RecordingCaseDataProvider::setCasePhoto(const QString &sourcePath,
                                                      RequiredImageType type)
{
    // Both overloads share one name and thus one rule. Records differ in their arguments: a path
    // and a type here, an image, its EXIF bytes and a type in the other. The type is recorded as
    // an int.
    return reply<void>(QStringLiteral("setCasePhoto"), {sourcePath, int(type)});
}

QFuture<void> RecordingCaseDataProvider::setCasePhoto(const QImage &image, const QByteArray &exif,
                                                      RequiredImageType type)
{
    return reply<void>(QStringLiteral("setCasePhoto"), {image, exif, int(type)});
}

QFuture<void> RecordingCaseDataProvider::removeCasePhoto(RequiredImageType type)
{
    return reply<void>(QStringLiteral("removeCasePhoto"), {int(type)});
}

QFuture<QImage> RecordingCaseDataProvider::casePhoto(RequiredImageType type)
{
    return reply<QImage>(QStringLiteral("casePhoto"), {int(type)});
}

QString RecordingCaseDataProvider::casePhotoPath(RequiredImageType type) const
{
    note(QStringLiteral("casePhotoPath"), {int(type)});
    // Plain joining, so the bundle path must end in a slash: "/tmp/a/" leads to
    // "/tmp/a/requiredImages/" and the file name. Whether the file exists is not checked. The
    // member is read directly, which keeps bundlePath() out of the record.
    return m_bundlePath + QStringLiteral("requiredImages/") + photoFileName(type);
}

QString RecordingCaseDataProvider::thumbnailPath(const QString &fileName) const
{
    note(QStringLiteral("thumbnailPath"), {fileName});
    return m_bundlePath + QStringLiteral("thumbnails/") + fileName;
}

QFuture<QImage> RecordingCaseDataProvider::thumbnailForScene(const QUuid &sceneId,
                                                             const QSize &box)
{
    return reply<QImage>(QStringLiteral("thumbnailForScene"), {sceneId, box});
}

QFuture<QImage> RecordingCaseDataProvider::thumbnailForCasePhoto(
    const QString &photoFileName, const std::shared_ptr<GMCaseCalibrationInfo> &calibration,
    const QSize &box)
{
    // Three overloads record under this name: three arguments mean a file name with a calibration,
    // two mean a file name or an int type followed by the box. An answer function has to tell them
    // apart by that.
    return reply<QImage>(QStringLiteral("thumbnailForCasePhoto"),
                         {photoFileName, calibrationArgument(calibration), box});
}

QFuture<QImage> RecordingCaseDataProvider::thumbnailForCasePhoto(const QString &photoFileName,
                                                                 const QSize &box)
{
    return reply<QImage>(QStringLiteral("thumbnailForCasePhoto"), {photoFileName, box});
}

QFuture<QImage> RecordingCaseDataProvider::thumbnailForCasePhoto(RequiredImageType type,
                                                                 const QSize &box)
{
    return reply<QImage>(QStringLiteral("thumbnailForCasePhoto"), {int(type), box});
}

QFuture<void> RecordingCaseDataProvider::setThumbnailForScene(const QImage &image,
                                                              const QUuid &sceneId)
{
    return reply<void>(QStringLiteral("setThumbnailForScene"), {image, sceneId});
}

QFuture<void> RecordingCaseDataProvider::setThumbnailForCasePhoto(const QImage &image,
                                                                  RequiredImageType type)
{
    return reply<void>(QStringLiteral("setThumbnailForCasePhoto"), {image, int(type)});
}

QFuture<void> RecordingCaseDataProvider::deleteThumbnailForScene(const QUuid &sceneId)
{
    return reply<void>(QStringLiteral("deleteThumbnailForScene"), {sceneId});
}

QFuture<QImage> RecordingCaseDataProvider::generateCVProcessingImage(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    return reply<QImage>(QStringLiteral("generateCVProcessingImage"),
                         {int(type), calibrationArgument(calibration)});
}

QFuture<QString> RecordingCaseDataProvider::getCVProcessingImagePath(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    return reply<QString>(QStringLiteral("getCVProcessingImagePath"),
                          {int(type), calibrationArgument(calibration)});
}

QFuture<QImage> RecordingCaseDataProvider::getCVProcessingImage(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    return reply<QImage>(QStringLiteral("getCVProcessingImage"),
                         {int(type), calibrationArgument(calibration)});
}

QFuture<QImage> RecordingCaseDataProvider::setCVProcessingImage(const QImage &image,
                                                                RequiredImageType type)
{
    // The image passed in is not handed back by itself; an answer function can return the first
    // argument to do so.
    return reply<QImage>(QStringLiteral("setCVProcessingImage"), {image, int(type)});
}

QFuture<void> RecordingCaseDataProvider::deleteCVProcessingImage(RequiredImageType type)
{
    return reply<void>(QStringLiteral("deleteCVProcessingImage"), {int(type)});
}

QFuture<QString> RecordingCaseDataProvider::teethTextureLocalPath(const QUuid &sceneId,
                                                                  int number,
                                                                  const QString &textureName)
{
    // Shares its name and rule with the overload that takes only the scene's id; the number of
    // arguments, three or one, tells them apart.
    return reply<QString>(QStringLiteral("teethTextureLocalPath"),
                          {sceneId, number, textureName});
}

QFuture<QString> RecordingCaseDataProvider::teethTextureLocalPath(const QUuid &sceneId)
{
    return reply<QString>(QStringLiteral("teethTextureLocalPath"), {sceneId});
}

QFuture<void> RecordingCaseDataProvider::writeCaseMetaData(const QJsonObject &caseInfo)
{
    return reply<void>(QStringLiteral("writeCaseMetaData"), {caseInfo});
}

QFuture<void> RecordingCaseDataProvider::writeScenesMetaData(const QJsonArray &scenesMeta)
{
    return reply<void>(QStringLiteral("writeScenesMetaData"), {scenesMeta});
}

QFuture<void> RecordingCaseDataProvider::writeSceneData(const QUuid &sceneId,
                                                        const QByteArray &sceneData)
{
    return reply<void>(QStringLiteral("writeSceneData"), {sceneId, sceneData});
}

QFuture<void> RecordingCaseDataProvider::writeSceneDataJson(const QUuid &sceneId,
                                                            const QByteArray &json)
{
    return reply<void>(QStringLiteral("writeSceneDataJson"), {sceneId, json});
}

QFuture<bool> RecordingCaseDataProvider::deleteSceneData(const QUuid &sceneId)
{
    // Completing without an answer yields false, so a test that needs a successful deletion has to
    // set true.
    return reply<bool>(QStringLiteral("deleteSceneData"), {sceneId});
}

void RecordingCaseDataProvider::close()
{
    // Only recorded: held replies stay held, listeners stay set and later calls are still
    // answered.
    note(QStringLiteral("close"), {});
}

QFuture<void> RecordingCaseDataProvider::flush(int timeoutMs)
{
    // The timeout is recorded but not waited for, and held calls are not settled by this.
    return reply<void>(QStringLiteral("flush"), {timeoutMs});
}

void RecordingCaseDataProvider::startListeningToScene(const QUuid &sceneId,
                                                      SceneListener listener)
{
    // Record and listener change under one lock. That is why note() is not used here: it would
    // lock the same mutex again.
    const QMutexLocker locker(&m_mutex);
    m_calls.append({QStringLiteral("startListeningToScene"), {sceneId}});
    m_listenedSceneId = sceneId;
    // Replaces an earlier listener. The callback is not among the recorded arguments.
    m_sceneListener = std::move(listener);
}

void RecordingCaseDataProvider::stopListeningToScene()
{
    const QMutexLocker locker(&m_mutex);
    m_calls.append({QStringLiteral("stopListeningToScene"), {}});
    m_listenedSceneId = QUuid();
    m_sceneListener = nullptr;
}

void RecordingCaseDataProvider::startListeningToVariations(const QJsonArray &scenesMeta,
                                                           const QString &activeSceneId,
                                                           VariationsListener listener)
{
    const QMutexLocker locker(&m_mutex);
    // The scenes and the active id are only recorded; they do not filter what reportVariations()
    // passes on.
    m_calls.append({QStringLiteral("startListeningToVariations"), {scenesMeta, activeSceneId}});
    m_variationsListener = std::move(listener);
}

void RecordingCaseDataProvider::stopListeningToVariations()
{
    const QMutexLocker locker(&m_mutex);
    m_calls.append({QStringLiteral("stopListeningToVariations"), {}});
    // From here on reportVariations() returns false, until a new listener is set.
    m_variationsListener = nullptr;
}

QFuture<void> RecordingCaseDataProvider::writeActiveSceneId(const QString &sceneId)
{
    return reply<void>(QStringLiteral("writeActiveSceneId"), {sceneId});
}

void RecordingCaseDataProvider::purgeSceneAssets(const QUuid &sceneId)
{
    // Leaves a trace in the record and removes nothing.
    note(QStringLiteral("purgeSceneAssets"), {sceneId});
}
