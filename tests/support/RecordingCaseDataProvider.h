#pragma once

#include "storage/GMAbstractCaseDataProvider.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

// A case data provider for tests that stores nothing. Every operation is recorded with its name
// (the method's name, shared by overloads) and its arguments, and its future is completed at
// once, failed at once or held until the test completes or fails it, as the rule for that name
// says; without a rule a call completes at once with an empty value. The listeners a case
// registers are called when the test reports a remote change.
//
// Arguments are recorded as QVariants: photo types as int, a calibration record as its QObject
// pointer. Failures end a future the way a failed pool task does: with a QUnhandledException
// around the QString message. Completing or failing a call runs its direct continuations in the
// calling thread, with no lock of the provider held, so they may call the provider again.
class RecordingCaseDataProvider : public GMAbstractCaseDataProvider
{
public:
    struct Call
    {
        QString name;
        QVariantList arguments;
    };

    // The value a call completes with, from its arguments. A future of void ignores it; other
    // futures take QVariant::value of their type, so an invalid value gives an empty result.
    using Answer = std::function<QVariant(const QVariantList &arguments)>;

    // Paths answered are those of a bundle at this path, which should end with a separator.
    explicit RecordingCaseDataProvider(const QString &bundlePath = QString());
    ~RecordingCaseDataProvider() override;

    // Rules for the later calls of an operation.
    void completeCalls(const QString &operation, const QVariant &answer = QVariant());
    void completeCalls(const QString &operation, Answer answer);
    // Held calls complete with the operation's answer unless complete() is given a value.
    void holdCalls(const QString &operation);
    void failCalls(const QString &operation, const QString &message);

    QList<Call> calls() const;
    QList<Call> callsOf(const QString &operation) const;
    QStringList callNames() const;
    // The indexes in calls() of the calls still held.
    QList<qsizetype> heldCalls(const QString &operation = QString()) const;

    // End a held call; false when the call at that index is not held. An invalid value takes the
    // operation's answer.
    bool complete(qsizetype callIndex, const QVariant &value = QVariant());
    bool fail(qsizetype callIndex, const QString &message);

    // Call the registered listener as a remote change would; false when none is registered.
    bool reportScene(const QByteArray &sceneData);
    bool reportVariations(const VariationsSnapshot &snapshot);

    QString bundlePath() const override;
    QFuture<QJsonObject> readCaseMetaData() override;
    QFuture<QJsonArray> readSceneMetaData() override;
    QFuture<QByteArray> readSceneData(const QUuid &sceneId) override;
    QFuture<QByteArray> readSceneDataJson(const QUuid &sceneId) override;
    QFuture<bool> hasSceneFile() override;

    QFuture<void> setCasePhoto(const QString &sourcePath, RequiredImageType type) override;
    QFuture<void> setCasePhoto(const QImage &image, const QByteArray &exif,
                               RequiredImageType type) override;
    QFuture<void> removeCasePhoto(RequiredImageType type) override;
    QFuture<QImage> casePhoto(RequiredImageType type) override;
    // The photo's path in the bundle's "requiredImages" folder.
    QString casePhotoPath(RequiredImageType type) const override;

    // The path in the bundle's "thumbnails" folder.
    QString thumbnailPath(const QString &fileName) const override;
    QFuture<QImage> thumbnailForScene(const QUuid &sceneId, const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(
        const QString &photoFileName, const std::shared_ptr<GMCaseCalibrationInfo> &calibration,
        const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(const QString &photoFileName, const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(RequiredImageType type, const QSize &box) override;
    QFuture<void> setThumbnailForScene(const QImage &image, const QUuid &sceneId) override;
    QFuture<void> setThumbnailForCasePhoto(const QImage &image, RequiredImageType type) override;
    QFuture<void> deleteThumbnailForScene(const QUuid &sceneId) override;

    QFuture<QImage> generateCVProcessingImage(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QString> getCVProcessingImagePath(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QImage> getCVProcessingImage(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QImage> setCVProcessingImage(const QImage &image, RequiredImageType type) override;
    QFuture<void> deleteCVProcessingImage(RequiredImageType type) override;

    QFuture<QString> teethTextureLocalPath(const QUuid &sceneId, int number,
                                           const QString &textureName) override;
    QFuture<QString> teethTextureLocalPath(const QUuid &sceneId) override;

    QFuture<void> writeCaseMetaData(const QJsonObject &caseInfo) override;
    QFuture<void> writeScenesMetaData(const QJsonArray &scenesMeta) override;
    QFuture<void> writeSceneData(const QUuid &sceneId, const QByteArray &sceneData) override;
    QFuture<void> writeSceneDataJson(const QUuid &sceneId, const QByteArray &json) override;
    QFuture<bool> deleteSceneData(const QUuid &sceneId) override;

    void close() override;
    QFuture<void> flush(int timeoutMs) override;
    void startListeningToScene(const QUuid &sceneId, SceneListener listener) override;
    void stopListeningToScene() override;
    void startListeningToVariations(const QJsonArray &scenesMeta, const QString &activeSceneId,
                                    VariationsListener listener) override;
    void stopListeningToVariations() override;
    QFuture<void> writeActiveSceneId(const QString &sceneId) override;
    void purgeSceneAssets(const QUuid &sceneId) override;

private:
    class Reply;
    template<typename T>
    class TypedReply;

    enum class Mode { Complete, Hold, Fail };

    struct Rule
    {
        Mode mode = Mode::Complete;
        Answer answer;
        QString failure;
    };

    template<typename T>
    QFuture<T> reply(const QString &operation, const QVariantList &arguments);
    // Removes a held call's reply and gives the answer and arguments to complete it with; null
    // when the call is not held.
    std::unique_ptr<Reply> takeHeld(qsizetype callIndex, Answer *answer,
                                    QVariantList *arguments);
    // Records a call that returns no future.
    void note(const QString &operation, const QVariantList &arguments) const;

    const QString m_bundlePath;
    mutable QMutex m_mutex;
    mutable QList<Call> m_calls;
    std::map<QString, Rule> m_rules;
    std::map<qsizetype, std::unique_ptr<Reply>> m_held;
    QUuid m_listenedSceneId;
    SceneListener m_sceneListener;
    VariationsListener m_variationsListener;
};
