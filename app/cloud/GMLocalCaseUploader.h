#pragma once

#include "documents/FirebaseFeatureDetector.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class CaseGalleryModel;
class FaceData;
class FirebaseCaseDataProvider;
class GMCaseFile;

// Brings the cases that are complete on this computer fully into the signed-in user's cloud, in
// the background and one case at a time: the case document (with the frontal photo's face
// landmarks when the case has none yet), every syncable bundle file, every scene document, then
// a local marker that later scans honour. A case that fails is retried with back-off and given
// up after five failures; an unreachable cloud pauses all work. The case the editor has open is
// left to the editor. GUI thread only.
class GMLocalCaseUploader : public QObject
{
    Q_OBJECT

public:
    explicit GMLocalCaseUploader(QObject *parent = nullptr);
    ~GMLocalCaseUploader() override;

    // A new model (null between sign-ins) stops all work and forgets every failure.
    void setGalleryModel(CaseGalleryModel *model);
    void setEditorCase(const QString &caseId);

    // Where the marker of a fully uploaded case lives below the gallery root.
    static QString uploadMarkerPath(const QString &root, const QString &caseId);
    // The back-off after n earlier failures, in nominal milliseconds.
    static int retryDelay(int n);

public slots:
    void scheduleScan();
    void caseOpening(const QString &caseId);
    void caseClosed(const QString &caseId);
    void caseRemoved(const QString &caseId);
    void stop();

signals:
    void caseUploadStarted(const QString &caseId);
    void caseUploadFinished(const QString &caseId, bool success);
    void busyChanged();

private slots:
    void onLandmarksReady(int photoTag, bool hasFace, const FaceData &faceData);
    void onLandmarksFailed(int photoTag, const QString &message);
    void onConnectivityChanged(bool online);
    void onTransferActivity();
    void onStepTimeout();

private:
    enum class JobOutcome { Succeeded = 0, CaseFailed = 1, CloudUnreachable = 2 };

    struct Job
    {
        QString caseId;
        qint64 token = 0;
        int stage = 0;
        std::shared_ptr<FirebaseCaseDataProvider> provider;
        std::shared_ptr<GMCaseFile> caseFile;
        bool metadataDirty = false;
        bool landmarksPending = false;
        bool preparationOk = true;
    };

    bool canRun() const;
    void scan();
    void startNextJob();
    void finishJob(JobOutcome outcome);
    void abortJob();
    // Takes the job out and closes its provider; returns its case id.
    QString releaseJob();
    void scheduleNextJob();
    // Starts the retry timer with wait unless it already fires no later.
    void startRetryTimer(int wait);
    // Whether a continuation that captured token still belongs to the running job.
    bool jobGuard(qint64 token) const;

    void loadCase();
    void onCaseLoaded(int result);
    void detectLandmarks(const QString &path);
    void afterLandmarks();
    void reconcileFiles();
    void enqueueMissing(const QSet<QString> &manifest, const QSet<QString> &deletedElsewhere);
    void waitForUploads(bool preparationOk);
    void awaitAcknowledgement();
    void checkCompletion(bool acknowledged);
    static void writeUploadMarker(const QString &root, const Job &job);

    QPointer<CaseGalleryModel> m_galleryModel;
    QString m_editorCaseId;
    QStringList m_queue;
    QSet<QString> m_deferredCases;
    std::unique_ptr<Job> m_job;
    qint64 m_jobCounter = 0;
    qint64 m_landmarkToken = 0;
    QTimer m_scanTimer;
    QTimer m_retryTimer;
    QTimer m_stepTimer;
    int m_unreachableCount = 0;
    QHash<QString, int> m_failureCounts;
    QHash<QString, QDateTime> m_retryTimes;
    FirebaseFeatureDetector m_landmarkDetector;
};
