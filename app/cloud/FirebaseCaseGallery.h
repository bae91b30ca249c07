#pragma once

#include "FbHandOver.h"
#include "storage/GMCaseMetadata.h"

#include "firebase/firestore.h"
#include "firebase/functions.h"
#include "firebase/storage.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>
#include <vector>

class GMCaseFile;

// The cloud side of the case gallery: a live list of the signed-in user's case documents as
// gallery entries, their thumbnails, case document writes and case deletion. Used on the GUI
// thread; the cloud's handlers run on its threads, never touch this object and reach it only
// through the hand-over, so nothing is delivered once destruction or shutdown has begun.
class FirebaseCaseGallery : public QObject
{
    Q_OBJECT

public:
    // Starts listening for the signed-in user's cases and reads the excluded case ids.
    explicit FirebaseCaseGallery(QObject *parent = nullptr);
    ~FirebaseCaseGallery() override;

    void startListening();
    // Removes the live query and cancels the running thumbnail downloads.
    void stopListening();
    void cancelThumbnailDownloads();

    // Asks the backend to delete the case once this computer's own writes have reached it; the
    // entry is forgotten and caseDeleted emitted at once, and the case is left out of every list
    // until the backend has deleted it. A backend out of reach is asked again with the next list
    // from the server. caseDeleteConfirmed follows when nothing of the case is left there (a
    // case the backend does not know never reached it), caseDeleteFailed when it refuses.
    void deleteCase(const QString &caseId);
    // Merges the case's fields, with the signed-in owner, into its case document. Sample cases
    // stay local. A write made during shutdown still goes out: the shutdown waits for writes.
    void saveCaseDocument(const std::shared_ptr<GMCaseFile> &caseFile);
    // Stamps the case document's last-opened time with the server's time.
    void updateLastOpened(const QString &caseId);
    // Downloads the case's gallery thumbnail, one download per case at a time.
    void requestCaseThumbnailAsync(const QString &caseId);

    // The case ids the cloud configuration hides, as last read.
    QStringList excludedCaseIds() const { return m_excludedIds; }
    // The number of entries in the latest delivered list.
    int caseCount() const { return m_caseCount; }

    // A document database value as JSON: timestamps in whole milliseconds since the epoch,
    // values JSON has no form for as null.
    static QJsonValue fieldValueToJson(const firebase::firestore::FieldValue &value);

signals:
    // The entries are children of this object until the receiver adopts or deletes them. The
    // confirmed ids are those of the documents whose content the server holds: no write of this
    // computer waits for the server, or those that wait change only when the case was opened or
    // its document written.
    void casesFetched(const QList<QPointer<GMCaseMetadata>> &cases, const QSet<QUuid> &confirmedIds,
                      bool fromServer);
    void caseThumbnailFetched(const QString &caseId, const QImage &thumbnail);
    void caseThumbnailFetchFailed(const QString &caseId, const QString &errorMessage);
    void caseDeleted(const QString &caseId);
    // The cloud holds nothing of the case asked to be deleted.
    void caseDeleteConfirmed(const QString &caseId);
    // The backend refused to delete the case, which is still in the cloud.
    void caseDeleteFailed(const QString &caseId, const QString &errorMessage);

private:
    using Buffer = std::shared_ptr<std::vector<char>>;

    struct ThumbnailDownload
    {
        // Shared with the running download, which writes into it until it completes.
        Buffer buffer;
        firebase::storage::StorageReference reference;
        firebase::storage::Controller controller;
    };

    enum class DeleteOutcome { Deleted, Unreached, Refused };

    struct ThumbnailOutcome
    {
        int error = 0;
        QString message;
        QImage image;
    };

    // Whether a cloud handler may still deliver; safe on any thread.
    static bool mayDeliver(const std::shared_ptr<std::atomic<bool>> &stopped);
    bool isActive() const;

    void fetchExcludedCaseIdList();
    // The contents are digests of the documents' content apart from their bookkeeping, by case.
    void onCasesSnapshot(const QStringList &documents, QSet<QUuid> confirmedIds,
                         const QHash<QUuid, QByteArray> &contents, bool fromServer);
    // Asks the backend to delete the case, unless a request for it is on its way already.
    void requestDelete(const QString &caseId);
    void onDeleteAnswered(const QString &caseId, DeleteOutcome outcome, const QString &message);
    void onThumbnailDownloaded(const QString &caseId, const Buffer &buffer, const ThumbnailOutcome &outcome);
    void removeDownload(const QString &caseId, const Buffer &buffer);

    // Set when destruction begins; shared with the handlers still running on cloud threads.
    const std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
    const FbHandOver m_handOver;
    QList<QPointer<GMCaseMetadata>> m_cases;
    int m_caseCount = 0;
    // The content digest of each listed document as the server last confirmed it.
    QHash<QUuid, QByteArray> m_confirmedContents;
    firebase::firestore::ListenerRegistration m_registration;
    firebase::functions::HttpsCallableReference m_deleteCallable;
    QStringList m_excludedIds;
    // By case id with braces: the cases asked to be deleted that the backend has not deleted yet,
    // and those of them whose request is on its way.
    QSet<QString> m_deleting;
    QSet<QString> m_deleteRequests;
    // Cases the backend deleted that a list from the server may still hold: one taken before the
    // deletion can arrive after its answer.
    QSet<QString> m_deletedUnlisted;
    QMap<QString, std::shared_ptr<ThumbnailDownload>> m_downloads;
};
