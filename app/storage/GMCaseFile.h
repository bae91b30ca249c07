#pragma once

#include "GMAbstractCaseDataProvider.h"
#include "RequiredImageType.h"
#include "documents/FaceData.h"
#include "firebase/firestore/field_value.h"
#include "render/LibraryGlobals.h"
#include "scene/SynchronizingScene.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>

class CasePhotosModel;
class GMCaseCalibrationInfo;

// The open case in memory: its case information, calibration record, frontal face data, photo
// slots and variation list. Everything it reads or writes goes through one data provider, so a
// local bundle and a cloud case look the same to it. Used on the GUI thread; asynchronous steps
// hold a guard, never the case itself, and give an empty or false result once it is gone.
class GMCaseFile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ idText NOTIFY idChanged)
    Q_PROPERTY(QString fname READ firstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lname READ lastName WRITE setLastName NOTIFY lastNameChanged)
    Q_PROPERTY(QString concerns READ primaryConcerns WRITE setPrimaryConcerns NOTIFY concernsChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(bool scaleCalibrationSet READ isScaleCalibrationSet WRITE setScaleCalibrationSet NOTIFY scaleCalibrationChanged)
    Q_PROPERTY(bool isSampleCase READ isSampleCase NOTIFY isSampleCaseChanged)
    Q_PROPERTY(QString sampleId READ sampleId NOTIFY sampleIdChanged)
    Q_PROPERTY(QVariant photosModel READ photosModelVariant NOTIFY photosModelChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(bool readOnly READ isReadOnly NOTIFY isReadOnlyChanged)
    Q_PROPERTY(QDateTime lastModified READ lastModified NOTIFY lastModifiedChanged)
    Q_PROPERTY(int currentVariationIndex READ currentVariationIndex WRITE setCurrentVariationIndex NOTIFY currentVariationIndexChanged)

public:
    // One design variation: the archive kind of its scene file, its scene id with braces and
    // its display name.
    struct SceneMeta
    {
        QString sceneDataType;
        QString sceneId;
        QString name;

        bool operator==(const SceneMeta &other) const = default;
    };

    // What reading a scene's bytes gave: the scene, or the archive's error text.
    struct DeserializeResult
    {
        LibVellum::SynchronizingScene scene;
        QString error;
        // The case information should name the scene's kind anew: it was stored as text.
        bool convertedFromOtherFormat = false;
    };

    // One scene of a save: its portable-binary bytes and the undo index they were taken at.
    struct SceneWrite
    {
        QString sceneId;
        QByteArray bytes;
        LibVellum::SynchronizingScene scene;
        int undoIndex = 0;
    };

    enum DirtyFlag : quint32 {
        CaseMetaDirty = 1u << 0,
        ScenesMetaDirty = 1u << 1,
    };

    explicit GMCaseFile(const QUuid &id);
    explicit GMCaseFile(QObject *parent = nullptr);
    // For the meta-type system: the identity, names, sample flags and a copy of the calibration
    // record; everything else starts fresh.
    GMCaseFile(const GMCaseFile &other);
    ~GMCaseFile() override;

    QUuid id() const;
    QString idText() const;
    QString ownerUid() const;
    void setOwnerUid(const QString &ownerUid);
    QString firstName() const;
    QString lastName() const;
    QString primaryConcerns() const;
    QString notes() const;
    bool isSampleCase() const;
    void setIsSampleCase(bool sample);
    QString sampleId() const;
    void setSampleId(const QString &sampleId);
    bool isCloudLinked() const;
    bool isSyncing() const;
    bool isReadOnly() const;
    // A read-only case stores nothing: new saves are refused, and a running save stops before
    // its next write.
    void setReadOnly(bool readOnly);
    // In local time.
    QDateTime lastModified() const;
    quint32 dirtyFlags() const;

    bool isScaleCalibrationSet() const;
    // Compares nothing: the record may have changed behind the flag.
    void setScaleCalibrationSet(bool set);

    std::shared_ptr<CasePhotosModel> photosModel() const;
    QVariant photosModelVariant() const;
    std::shared_ptr<GMCaseCalibrationInfo> calibrationInfo() const;
    // Callers change the record through calibrationInfo() and then report it here.
    void setCalibrationDirty();
    const FaceData &frontalFaceData() const;
    void setFrontalFaceData(const FaceData &faceData);

    // The folder of a variation's teeth textures; blocks until the provider answers, "" when it
    // fails.
    QString teethTextureLocalPath(const QString &sceneId) const;

    const QList<SceneMeta> &scenesMeta() const;
    QStringList sceneIds() const;
    QStringList sceneNames() const;
    // The variation whose scene id is sceneId in any letter case; -1 when there is none.
    int indexOfScene(const QString &sceneId) const;
    QJsonArray scenesMetaJson() const;

    // Appends a variation of a new id and schedules its scene for the next save; returns the id.
    QString addScene(const LibVellum::SynchronizingScene &scene, const QString &name);
    // Appends a variation holding the source's stored state after a save; "" when the source
    // cannot be read.
    QFuture<QString> duplicateScene(const QString &sourceSceneId, const QString &name);
    // Renames the first variation of exactly this id.
    void renameScene(const QString &sceneId, const QString &name);

    // The variation's scene read through the provider and prepared for the editor; an empty
    // handle when it cannot be read.
    QFuture<LibVellum::SynchronizingScene> getScene(const QString &sceneId);
    void getSceneWithCallback(const QString &sceneId,
                              const std::function<void(LibVellum::SynchronizingScene)> &callback);
    // The archive's error text of the latest getScene, if that is how it failed.
    QString lastSceneLoadError() const;
    // Whether the latest getScene read bytes from the provider, whether or not they made a scene.
    bool lastSceneLoadFoundData() const;

    // Schedules the scene for the next save with a snapshot of its state now; false, keeping the
    // earlier entry, for an unknown id or a scene that is gone, empty or serializes to nothing.
    bool setScene(const LibVellum::SynchronizingScene &scene, const QString &sceneId);
    // Writes the scheduled scenes that changed, or all when forced, then the case information
    // when that changed; false when nothing was to be saved, the case is read-only or a write
    // failed. A save asked for while another runs starts after it, in the order asked.
    QFuture<bool> save(bool force);
    QFuture<void> flush(int timeoutMs);
    // Removes every variation of exactly this id, its scene file and its pending write, then
    // saves. The file is deleted after a running save, which may be writing the scene.
    void deleteScene(const QString &sceneId);
    // Removes every variation of exactly this id and its pending write, then saves; its scene
    // file stays where it is, so that bytes this program cannot read are not lost.
    void forgetScene(const QString &sceneId);

    // Takes the scene's lock; empty for an unknown data type or a scene the writer refuses.
    // Photo paths are stored relative to the case folder of folders.
    static QByteArray serializeScene(const QString &dataType,
                                     const std::shared_ptr<LibVellum::Scene> &scene,
                                     const LibVellum::CaseFolders &folders = LibVellum::caseFolders());
    // Bytes tagged "c_json" or "c_pbin" are read by what they hold: a save stopped between
    // writing a converted scene and the case information leaves binary bytes under "c_json".
    // Stored photo paths resolve against the case folder of folders.
    static DeserializeResult deserializeScene(const QString &dataType, const QByteArray &bytes,
                                              const LibVellum::CaseFolders &folders = LibVellum::caseFolders());
    QString activeSceneId() const;
    // Also tells the provider, unless the case is read-only or a sample case.
    void setActiveSceneId(const QString &sceneId);
    int currentVariationIndex() const;
    void setCurrentVariationIndex(int index);

    std::shared_ptr<GMAbstractCaseDataProvider> dataProvider() const;
    // Stops the listeners of the provider in use before taking the new one.
    void setDataProvider(const std::shared_ptr<GMAbstractCaseDataProvider> &provider);
    void closeProvider();

    // Changes made on another device reach remoteSceneUpdated and applyRemoteVariations.
    void startWatchingScene(const QString &sceneId);
    void stopWatchingScene();
    void startWatchingVariations();
    void stopWatchingVariations();
    // Takes over the remote list unless the local one has unsaved changes, and the remote
    // active variation; emits remoteVariationsChanged at most once.
    void applyRemoteVariations(const GMAbstractCaseDataProvider::VariationsSnapshot &snapshot);
    // Takes the provider and reads the case information; true once it is in place. A case that
    // could not be read becomes read-only, so that no save writes an empty case information over
    // the stored one.
    QFuture<bool> loadCase(const std::shared_ptr<GMAbstractCaseDataProvider> &provider);
    // The four required slots, only into an empty photo list; does not mark the case dirty.
    void createDefaultPhotos();

    void writeToJson(QJsonObject &json) const;
    void readFromJson(const QJsonObject &json);
    void readScenesMeta(const QJsonArray &scenesMeta);
    // The cloud document carries no last user tag and no active variation, and its time of the
    // last change is the server's time of the write.
    firebase::firestore::MapFieldValue writeToFirestore() const;
    void readFromFirestore(const firebase::firestore::MapFieldValue &fields);

    Q_INVOKABLE QFuture<QImage> thumbnailForRequiredImage(RequiredImageType imageType,
                                                          QSize requestedSize);
    Q_INVOKABLE QFuture<QImage> thumbnailForRequiredImage(RequiredImageType imageType);
    // One shared future per file name, of the size asked first.
    Q_INVOKABLE QFuture<QImage> thumbnailForPhoto(const QString &filename, QSize requestedSize);
    Q_INVOKABLE QFuture<QImage> thumbnailForPhoto(const QString &filename);
    Q_INVOKABLE QFuture<void> setCasePhoto(const QImage &image, const QByteArray &exifData,
                                           RequiredImageType imageType);
    Q_INVOKABLE QFuture<void> removeCasePhoto(RequiredImageType imageType);
    Q_INVOKABLE QString localCasePhotoPath(RequiredImageType imageType) const;
    Q_INVOKABLE bool isSavingInProgress() const;
    Q_INVOKABLE bool isClean() const;
    Q_INVOKABLE bool hasUnsavedSceneChanges() const;

    // Rebuilds the slot's thumbnail from its photo, turned by the photo's base orientation,
    // stores it through the provider, and refreshes the cache and the slot's row.
    QFuture<QImage> updateThumbnailForRequiredImage(RequiredImageType imageType,
                                                    QSize requestedSize);
    // Both reach the slot's row also while the model hides it.
    void updatePhotoPresence(int tag);
    void setPhotoDescription(int tag, const QString &description);
    // Copies every slot's photo into the folder; a file already there is kept.
    QFuture<void> exportPhotos(const QString &folder) const;

public slots:
    void setCaseMetaDirty();
    void setFirstName(const QString &fname);
    void setLastName(const QString &lname);
    void setPrimaryConcerns(const QString &concerns);
    void setNotes(const QString &notes);

signals:
    void idChanged();
    void firstNameChanged();
    void lastNameChanged();
    void concernsChanged();
    void notesChanged();
    void thumbnailChanged(int tag);
    void scaleCalibrationChanged();
    void isSampleCaseChanged();
    void sampleIdChanged();
    void photosModelChanged();
    void isSyncingChanged();
    void isCloudLinkedChanged();
    void sceneChanged();
    void remoteSceneUpdated(const QString &sceneId);
    void remoteVariationsChanged();
    void isReadOnlyChanged();
    void lastModifiedChanged();
    void currentVariationIndexChanged();
    void caseSavedSuccessfully();
    // A save that could not write the case's files; what it held stays unsaved for the next save.
    // reason is the system's reason for the failure, empty when it gave none.
    void caseSaveFailed(const QString &reason);

private slots:
    void saveToFirestore();

private:
    void setUp();
    // Stores the value and reports the change; false when it was already stored.
    template<typename T>
    bool assignChanged(T &field, const T &value);
    void touch();
    void stopListening();
    // Whether a provider is set; without one the operation is refused with a warning.
    bool hasProvider(const char *operation) const;
    // The folders this case's scenes are written and read against: its own folder below the data
    // root, whichever case the library takes as the current one meanwhile.
    LibVellum::CaseFolders sceneFolders() const;
    // Appends a variation of a new id whose scene the next save serializes and writes.
    QString appendVariation(const LibVellum::SynchronizingScene &scene, const QString &name);
    // Marks the case dirty also when the row is hidden and the model reports no data change.
    void writePhotoRole(int tag, const QVariant &value, int role);
    LibVellum::SynchronizingScene prepareLoadedScene(const DeserializeResult &result);
    // Removes the variation from the list and its pending writes.
    void dropVariation(const QString &sceneId);
    bool needsSave(bool force) const;
    // The scheduled scene's stored file holds its current state.
    bool isWritten(const QString &sceneId, const LibVellum::SynchronizingScene &scene) const;
    QFuture<bool> internalSave(bool force);
    // A future takes a single continuation, so each caller gets a future of its own and the end
    // of the chain of saves stays free for the next save.
    QFuture<bool> handOut(QFuture<bool> save);
    // One save goes to the provider that was set when it started.
    QFuture<bool> writeScenes(const std::shared_ptr<GMAbstractCaseDataProvider> &provider,
                              const QList<SceneWrite> &writes,
                              const QMap<QString, QByteArray> &bytesAtStart);
    // After the scene writes: marks them saved, then writes the case information if no write failed.
    QFuture<bool> finishSceneWrites(const std::shared_ptr<GMAbstractCaseDataProvider> &provider,
                                    const QList<SceneWrite> &issued, const QList<QFuture<void>> &outcomes,
                                    const QMap<QString, QByteArray> &bytesAtStart);
    // How a save ended: stored, stopped by a write that failed, or refused to a read-only case.
    enum class SaveEnd { Stored, WriteFailed, Refused };
    // Drops the scenes whose snapshot did not change during the save and reports how it ended;
    // true when it stored everything.
    bool finishSave(const QMap<QString, QByteArray> &bytesAtStart, SaveEnd end, const QString &reason = {});

    QUuid m_id;
    QString m_ownerUid;
    bool m_isSampleCase = false;
    QString m_sampleId;
    bool m_readOnly = false;
    QString m_fname;
    QString m_lname;
    QString m_concerns;
    QString m_notes;
    QDateTime m_lastModified;
    std::shared_ptr<GMCaseCalibrationInfo> m_calibrationInfo;
    FaceData m_frontalFaceData;
    QMap<QString, QFuture<QImage>> m_thumbnailCache;
    std::shared_ptr<CasePhotosModel> m_photosModel;
    std::shared_ptr<GMAbstractCaseDataProvider> m_dataProvider;
    QList<SceneMeta> m_scenesMeta;
    int m_currentVariationIndex = 0;
    QString m_activeSceneId;
    quint32 m_dirtyFlags = 0;
    // Saves whose case information, with the variation list, is still on its way to the
    // provider: until it is stored, a remote list is an older one.
    int m_scenesMetaWritesInFlight = 0;
    QString m_lastSceneLoadError;
    bool m_lastSceneLoadFoundData = false;
    QMap<QString, LibVellum::SynchronizingScene> m_scheduledScenes;
    // Bytes of the scene handed in and the undo index they were taken at.
    QMap<QString, std::pair<QByteArray, int>> m_sceneSnapshots;
    // Scenes whose latest write failed: saved by the next save whatever their undo history says.
    QSet<QString> m_failedSceneWrites;
    QFuture<bool> m_saveFuture;
};

using GMCaseFileRef = std::shared_ptr<GMCaseFile>;
