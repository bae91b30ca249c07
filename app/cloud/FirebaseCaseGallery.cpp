/*
 * Keeps the list of the signed-in user's cloud cases in step with a Firestore query, and deletes
 * cases, saves their documents and downloads their thumbnails. Cloud callbacks turn their results
 * into plain Qt values and post them through m_handOver; the posted step finds the gallery again
 * from its context object and changes the members there. A deleted case is hidden at once: its id
 * sits in m_deleting until the backend answers, then in m_deletedUnlisted until a server list
 * arrives without it. The m_stopped flag is shared with the callbacks, so one that outlives the
 * gallery can still see that it must drop its result.
 */
#include "FirebaseCaseGallery.h"

#include "FbBridge.h"
#include "FbDefaultApp.h"
#include "FbDownload.h"
#include "FbPermissionRetry.h"
#include "GMLogging.h"
#include "GMShuttingDown.h"
#include "controllers/GMSessionController.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"

#include "firebase/app.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

using firebase::firestore::DocumentReference;
using firebase::firestore::DocumentSnapshot;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using firebase::firestore::QuerySnapshot;

namespace {

// The listening query filters on this field and saveCaseDocument writes it, so both must use the
// same name or saved cases drop out of the list.
const char ownerField[] = "owner_uid";
const char lastOpenedField[] = "lastOpened";
const char lastModifiedField[] = "lastModifiedDate";
const char configDocument[] = "gmr_config/cloud_config";
const QLatin1StringView excludedCasesKey("cases_excluded");
const char deleteCaseFunction[] = "gmr-deleteCase";
// %1 takes the user id and %2 the case id.
const QString thumbnailPathPattern = QStringLiteral("/gmr_cases/%1/%2/thumbnails/RequiredFrontal.jpg");

// Thumbnails are small JPEG files; a larger object fails its download.
constexpr size_t thumbnailBufferSize = 1024 * 1024;

// Calls fieldValueToJson for each value, which calls back here for nested maps, so the whole depth
// is converted. QJsonObject keeps its keys sorted, so equal fields give the same compact text
// whatever order the map yields them in; contentDigest relies on that.
QJsonObject fieldMapAsJson(const MapFieldValue &fields)
{
    QJsonObject object;
    for (const auto &[name, value] : fields)
        object.insert(QString::fromStdString(name), FirebaseCaseGallery::fieldValueToJson(value));
    return object;
}

// The case document's content apart from its bookkeeping, in a form that compares: when the case
// was last opened, and when its document was last written, which every write stamps anew, are
// left out.
QByteArray contentDigest(QJsonObject fields)
{
    // The object was passed by value, so the caller's fields keep both stamps.
    fields.remove(QLatin1StringView(lastOpenedField));
    fields.remove(QLatin1StringView(lastModifiedField));
    return QCryptographicHash::hash(QJsonDocument(fields).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256);
}

} // namespace

// Listening starts before the excluded ids are asked for, so m_excludedIds may still be empty when
// the first snapshot comes. Without a default app or its Functions instance m_deleteCallable stays
// invalid, and requestDelete then sends nothing.
FirebaseCaseGallery::FirebaseCaseGallery(QObject *parent)
    : QObject(parent)
    , m_handOver(this)
{
    startListening();
    fetchExcludedCaseIdList();
    firebase::App *app = firebase::App::GetInstance();
    if (firebase::functions::Functions *functions = app ? firebase::functions::Functions::GetInstance(app) : nullptr)
        m_deleteCallable = functions->GetHttpsCallable(deleteCaseFunction);
}

FirebaseCaseGallery::~FirebaseCaseGallery()
{
    // The flag goes up before the listener and the downloads are ended, so that callbacks which
    // these steps set off, or which run meanwhile, find it set and post nothing.
    m_stopped->store(true);
    m_registration.Remove();
    cancelThumbnailDownloads();
}

// Takes the shared flag rather than the gallery, because callbacks ask this on the cloud's thread,
// where the gallery may already be gone. Posted steps ask again through isActive, since the state
// can change between the posting and the running.
bool FirebaseCaseGallery::mayDeliver(const std::shared_ptr<std::atomic<bool>> &stopped)
{
    return !stopped->load() && !gmShuttingDown().load();
}

bool FirebaseCaseGallery::isActive() const
{
    return mayDeliver(m_stopped);
}

// Does nothing while a registration is valid, so repeated calls do not add a second listener.
// Without a signed-in user or Firestore it returns with nothing registered, and it has to be
// called again after sign-in.
void FirebaseCaseGallery::startListening()
{
    if (!isActive() || m_registration.is_valid())
        return;
    const QString userId = FbDefaultApp::signedInUserId();
    firebase::firestore::Firestore *firestore = FbDefaultApp::firestore();
    if (userId.isEmpty() || !firestore)
        return;

    const firebase::firestore::Query query = firestore->Collection(FbDefaultApp::casesCollection)
        .WhereEqualTo(ownerField, FieldValue::String(userId.toStdString()));
    // Metadata changes are included because a write being confirmed, or a cached list proving
    // current, may change no field at all. Without them confirmedIds and fromServer would not be
    // brought up to date in such cases.
    m_registration = query.AddSnapshotListener(
        firebase::firestore::MetadataChanges::kInclude,
        [stopped = m_stopped, handOver = m_handOver](const QuerySnapshot &snapshot, firebase::firestore::Error error,
                                                     const std::string &message) {
            if (!mayDeliver(stopped))
                return;
            if (error != firebase::firestore::kErrorOk) {
                qCDebug(lcGmr) << "Error fetching cases: " << QString::fromStdString(message);
                return;
            }
            QStringList documents;
            QSet<QUuid> confirmedIds;
            QHash<QUuid, QByteArray> contents;
            for (const DocumentSnapshot &document : snapshot.documents()) {
                const QJsonObject fields = fieldMapAsJson(document.GetData());
                documents.append(QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)));
                const QUuid caseId = QUuid::fromString(QString::fromStdString(document.id()));
                contents.insert(caseId, contentDigest(fields));
                // A document without pending writes shows what the server confirmed. The others
                // get a second chance in onCasesSnapshot, by their digest.
                if (!document.metadata().has_pending_writes())
                    confirmedIds.insert(caseId);
            }
            const bool fromServer = !snapshot.metadata().is_from_cache();
            handOver.post([documents, confirmedIds, contents, fromServer](QObject *context) {
                if (auto *gallery = qobject_cast<FirebaseCaseGallery *>(context))
                    gallery->onCasesSnapshot(documents, confirmedIds, contents, fromServer);
            });
        });
}

void FirebaseCaseGallery::onCasesSnapshot(const QStringList &documents, QSet<QUuid> confirmedIds,
                                          const QHash<QUuid, QByteArray> &contents, bool fromServer)
{
    if (!isActive())
        return;
    qCDebug(lcGmr) << "Fetched " << documents.size() << " cases";
    // Writes waiting for the server that leave a confirmed document's content as the server
    // confirmed it only keep the books: the server holds the case all the same.
    QHash<QUuid, QByteArray> confirmedContents;
    // Example: a case was confirmed with digest d1, then updateLastOpened queues a write. The
    // document now has pending writes, but its digest is still d1, because that stamp is left out,
    // so the case counts as confirmed. A queued change of another field gives d2, and the case
    // stays unconfirmed until the server answers.
    for (auto content = contents.cbegin(); content != contents.cend(); ++content) {
        const QUuid &caseId = content.key();
        if (confirmedIds.contains(caseId)) {
            confirmedContents.insert(caseId, content.value());
            continue;
        }
        const auto confirmed = m_confirmedContents.constFind(caseId);
        if (confirmed == m_confirmedContents.cend())
            continue;
        // The last confirmed digest is carried over even when the content differs, so that later
        // snapshots still have something to compare with. A case with no confirmed digest yet,
        // such as one just made offline, stays unconfirmed.
        confirmedContents.insert(caseId, confirmed.value());
        if (confirmed.value() == content.value())
            confirmedIds.insert(caseId);
    }
    // Replaced as a whole, which also forgets the digests of cases that are no longer in the
    // snapshot.
    m_confirmedContents = confirmedContents;
    m_cases.clear();
    QSet<QString> listed;
    for (const QString &document : documents) {
        auto *meta = new GMCaseMetadata(document, this);
        meta->setStorageType(GMCaseMetadata::CloudStorage);
        // A case on its way out is not listed again by the writes that still wait for it, nor,
        // once deleted, by a list the server took before it deleted the case.
        const QString caseId = meta->id().toString(QUuid::WithBraces);
        // Noted before the filter below, so that hidden cases count as listed too; the
        // intersection with m_deletedUnlisted depends on it.
        listed.insert(caseId);
        if (m_excludedIds.contains(caseId) || m_deleting.contains(caseId) || m_deletedUnlisted.contains(caseId))
            delete meta;
        else
            m_cases.append(meta);
    }
    // Only a server list can show that a deletion has arrived. With A and B in m_deletedUnlisted
    // and a server list that still has A, A stays hidden and B is forgotten. A cached list may
    // simply be old, so it changes nothing here.
    if (fromServer)
        m_deletedUnlisted.intersect(listed);
    m_caseCount = int(m_cases.size());
    // The server is heard from: deletions it was out of reach for are asked again.
    if (fromServer) {
        // requestDelete skips cases whose request is still under way, so frequent snapshots do not
        // send a deletion twice. It adds to m_deleteRequests and leaves m_deleting, the set being
        // walked, alone.
        for (const QString &caseId : std::as_const(m_deleting))
            requestDelete(caseId);
    }
    emit casesFetched(m_cases, confirmedIds, fromServer);
}

// Leaves m_stopped unset, so the gallery stays active: deletions and saves still work and their
// answers are still delivered.
void FirebaseCaseGallery::stopListening()
{
    m_registration.Remove();
    cancelThumbnailDownloads();
}

// The entries stay in m_downloads. Each cancelled download still completes, and
// onThumbnailDownloaded then removes its entry; once the gallery is stopped, that answer is
// dropped instead.
void FirebaseCaseGallery::cancelThumbnailDownloads()
{
    for (const std::shared_ptr<ThumbnailDownload> &download : std::as_const(m_downloads)) {
        if (download->controller.is_valid())
            download->controller.Cancel();
    }
}

// Reads the list once, without a listener. When the read fails, m_excludedIds keeps its former
// content.
void FirebaseCaseGallery::fetchExcludedCaseIdList()
{
    firebase::firestore::Firestore *firestore = FbDefaultApp::firestore();
    if (!isActive() || !firestore)
        return;
    firestore->Document(configDocument).Get().OnCompletion(
        [stopped = m_stopped, handOver = m_handOver](const firebase::Future<DocumentSnapshot> &done) {
            if (!mayDeliver(stopped))
                return;
            if (done.error() != 0 || !done.result()) {
                qCDebug(lcGmr) << "Error fetching excluded case id list: " << done.error();
                return;
            }
            QStringList excludedIds;
            // A missing document or key gives an empty list, which excludes nothing. The ids must
            // be written with braces, as onCasesSnapshot compares them with the braced form.
            const QJsonObject config = fieldMapAsJson(done.result()->GetData());
            for (const QJsonValue &element : config.value(excludedCasesKey).toArray())
                excludedIds.append(element.toString());
            handOver.post([excludedIds](QObject *context) {
                auto *gallery = qobject_cast<FirebaseCaseGallery *>(context);
                // Cases already listed are not filtered here; the new ids take effect with the
                // next snapshot.
                if (gallery && gallery->isActive())
                    gallery->m_excludedIds = excludedIds;
            });
        });
}

// Removes the case from the list and reports caseDeleted before the backend has answered;
// caseDeleteConfirmed or caseDeleteFailed follows later. caseId must be the text with braces, or
// neither the removal here nor the filter in onCasesSnapshot matches it.
void FirebaseCaseGallery::deleteCase(const QString &caseId)
{
    if (!isActive() || !firebase::App::GetInstance())
        return;
    // Entered before the request is made. If requestDelete cannot send anything yet, the id waits
    // here and the next server snapshot tries again.
    m_deleting.insert(caseId);
    requestDelete(caseId);
    m_cases.removeIf([&caseId](const QPointer<GMCaseMetadata> &meta) {
        return !meta || meta->id().toString(QUuid::WithBraces) == caseId;
    });
    emit caseDeleted(caseId);
}

void FirebaseCaseGallery::requestDelete(const QString &caseId)
{
    firebase::firestore::Firestore *firestore = FbDefaultApp::firestore();
    if (!firestore || !m_deleteCallable.is_valid() || m_deleteRequests.contains(caseId))
        return;
    // Holds the case's place until onDeleteAnswered clears it. Offline, the wait for pending
    // writes can last long, and this mark keeps further calls from queueing more requests behind
    // it.
    m_deleteRequests.insert(caseId);
    const firebase::Variant data(std::map<firebase::Variant, firebase::Variant>{
        {firebase::Variant("caseId"), firebase::Variant(caseId.toStdString())},
        {firebase::Variant("client"), GMSessionController::clientInfoVariant()},
    });
    // Shared by both callbacks below, which run outside the gallery's thread: it carries the
    // outcome over as values, and the members are touched in onDeleteAnswered.
    const auto answer = [handOver = m_handOver, caseId](DeleteOutcome outcome, const QString &message) {
        handOver.post([caseId, outcome, message](QObject *context) {
            auto *gallery = qobject_cast<FirebaseCaseGallery *>(context);
            if (gallery && gallery->isActive())
                gallery->onDeleteAnswered(caseId, outcome, message);
        });
    };
    // The backend is asked only once this computer's own writes have reached it: a write of the
    // case still queued here, the case document of a case made offline for one, would otherwise
    // arrive after the deletion and make the case anew, and the backend, asked before it
    // arrived, would answer that it knows no such case.
    firestore->WaitForPendingWrites().OnCompletion(
        [stopped = m_stopped, callable = m_deleteCallable, data, answer](const firebase::Future<void> &written) mutable {
            if (!mayDeliver(stopped))
                return;
            // The backend was not asked in this case, so the deletion counts as unreached and
            // stays due.
            if (written.error() != 0) {
                answer(DeleteOutcome::Unreached, FbBridge::messageOf(written));
                return;
            }
            callable.Call(data).OnCompletion(
                [stopped, answer](const firebase::Future<firebase::functions::HttpsCallableResult> &done) {
                    if (!mayDeliver(stopped))
                        return;
                    if (done.error() == 0) {
                        qCDebug(lcGmr) << "Case deleted from firebase successfully";
                        answer(DeleteOutcome::Deleted, QString());
                        return;
                    }
                    const QString message = FbBridge::messageOf(done);
                    qCDebug(lcGmr) << "Error deleting case: " << done.error() << " message: " << message;
                    switch (done.error()) {
                    // With this computer's writes in, a case the backend does not know never
                    // reached the cloud: nothing is left there.
                    case firebase::functions::kErrorNotFound:
                        answer(DeleteOutcome::Deleted, message);
                        return;
                    // Here it is open whether the backend carried out the deletion. Asking again
                    // is harmless: if the first call did succeed, the second is answered with not
                    // found, which counts as deleted.
                    case firebase::functions::kErrorUnavailable:
                    case firebase::functions::kErrorDeadlineExceeded:
                        answer(DeleteOutcome::Unreached, message);
                        return;
                    default:
                        answer(DeleteOutcome::Refused, message);
                    }
                });
        });
}

void FirebaseCaseGallery::onDeleteAnswered(const QString &caseId, DeleteOutcome outcome, const QString &message)
{
    // Cleared for every outcome, since requestDelete refuses a case that is still marked.
    m_deleteRequests.remove(caseId);
    switch (outcome) {
    case DeleteOutcome::Deleted:
        m_deleting.remove(caseId);
        // A snapshot taken before the deletion may still arrive, so the case moves from one hiding
        // set to the other without a gap.
        m_deletedUnlisted.insert(caseId);
        emit caseDeleteConfirmed(caseId);
        return;
    case DeleteOutcome::Unreached:
        // Not a failure: the deletion is asked again once the server is heard from.
        return;
    case DeleteOutcome::Refused:
        // The case is no longer hidden, but m_cases is not refilled here: it comes back with the
        // next snapshot.
        m_deleting.remove(caseId);
        emit caseDeleteFailed(caseId, message);
        return;
    }
}

// Tests m_stopped rather than isActive, so a save can still be started while the application is
// shutting down. A failure is logged and not reported to the caller.
void FirebaseCaseGallery::saveCaseDocument(const std::shared_ptr<GMCaseFile> &caseFile)
{
    firebase::firestore::Firestore *firestore = FbDefaultApp::firestore();
    if (m_stopped->load() || !caseFile || !caseFile->isCloudLinked() || !firestore)
        return;
    const DocumentReference document = firestore->Collection(FbDefaultApp::casesCollection)
        .Document(caseFile->id().toString(QUuid::WithBraces).toStdString());
    if (!document.is_valid())
        return;

    MapFieldValue fields = caseFile->writeToFirestore();
    const QString userId = FbDefaultApp::signedInUserId();
    // Without a signed-in user the field is left out, and the merge then keeps the owner already
    // in the document.
    if (!userId.isEmpty())
        fields[ownerField] = FieldValue::String(userId.toStdString());
    // The step holds its own copies of the reference and the fields, so it does not depend on this
    // function's locals when it is run later or again.
    FbPermissionRetry::run(
        [document, fields, this] {
            return FbBridge::convertVoid(document.Set(fields, firebase::firestore::SetOptions::Merge()), this);
        },
        this)
        .then(QtFuture::Launch::Sync, [](const FbResult<void> &outcome) {
            if (!outcome.ok)
                qCDebug(lcGmr) << "Error updating case documents:" << outcome.message;
        });
}

void FirebaseCaseGallery::updateLastOpened(const QString &caseId)
{
    firebase::firestore::Firestore *firestore = FbDefaultApp::firestore();
    if (m_stopped->load() || caseId.isEmpty() || !firestore)
        return;
    // Update fails on a document that does not exist, where a merging Set would create it, so
    // opening a case cannot bring back one that was deleted. The completion captures nothing of
    // the gallery and may run after it is gone.
    firestore->Collection(FbDefaultApp::casesCollection)
        .Document(caseId.toStdString())
        .Update({{lastOpenedField, FieldValue::ServerTimestamp()}})
        .OnCompletion([](const firebase::Future<void> &done) {
            if (done.error() != 0)
                qCDebug(lcGmr) << "Error updating lastOpened:" << done.error();
        });
}

// Runs at most one download per case; a second request while one is under way is ignored, and the
// first one's signal serves both.
void FirebaseCaseGallery::requestCaseThumbnailAsync(const QString &caseId)
{
    if (!isActive() || m_downloads.contains(caseId))
        return;
    const QString userId = FbDefaultApp::signedInUserId();
    firebase::App *app = firebase::App::GetInstance();
    firebase::storage::Storage *storage = app ? firebase::storage::Storage::GetInstance(app) : nullptr;
    if (userId.isEmpty() || !storage)
        return;

    auto download = std::make_shared<ThumbnailDownload>();
    // The transfer writes straight into this memory. The completion callback holds a share of it
    // as well, so it stays valid even when the entry in m_downloads goes first.
    download->buffer = std::make_shared<std::vector<char>>(thumbnailBufferSize, '\0');
    download->reference = storage->GetReference(thumbnailPathPattern.arg(userId, caseId).toStdString());
    const firebase::Future<size_t> bytes = download->reference.GetBytes(
        download->buffer->data(), download->buffer->size(), nullptr, &download->controller);
    m_downloads.insert(caseId, download);

    bytes.OnCompletion([stopped = m_stopped, handOver = m_handOver, caseId, buffer = download->buffer,
                        transfer = download->controller](const firebase::Future<size_t> &done) {
        if (!mayDeliver(stopped))
            return;
        // The start of a larger picture may fill the buffer without an error.
        const FbResult<void> downloaded = FbDownload::outcome(done, transfer);
        ThumbnailOutcome outcome;
        outcome.error = downloaded.error;
        outcome.message = downloaded.message;
        if (downloaded.ok) {
            const size_t size = *done.result();
            // An empty object leaves the image null, which onThumbnailDownloaded reports as a
            // decoding failure. The size is capped at the buffer's, so that decoding does not read
            // past its end.
            if (size > 0)
                outcome.image = QImage::fromData(reinterpret_cast<const uchar *>(buffer->data()),
                                                 int(std::min(size, buffer->size())), "JPG");
        }
        // The buffer travels along to tell which download this answer belongs to; removeDownload
        // compares it.
        handOver.post([caseId, buffer, outcome](QObject *context) {
            if (auto *gallery = qobject_cast<FirebaseCaseGallery *>(context))
                gallery->onThumbnailDownloaded(caseId, buffer, outcome);
        });
    });
}

void FirebaseCaseGallery::onThumbnailDownloaded(const QString &caseId, const Buffer &buffer,
                                                const ThumbnailOutcome &outcome)
{
    if (!isActive())
        return;
    // Done before any signal is emitted, so that a slot reacting to a failure can request the same
    // thumbnail again at once.
    removeDownload(caseId, buffer);
    switch (outcome.error) {
    case firebase::storage::kErrorNone:
        if (outcome.image.isNull())
            emit caseThumbnailFetchFailed(caseId, QStringLiteral("Failed to decode image data"));
        else
            emit caseThumbnailFetched(caseId, outcome.image);
        return;
    case firebase::storage::kErrorUnauthorized:
        qCDebug(lcGmr) << "Permission Denied fetching thumbnail";
        return;
    // A cancelled download and a case without a thumbnail are ordinary outcomes and end without a
    // signal. A denied one is logged but not signalled either, so callers must not wait for an
    // answer to each request.
    case firebase::storage::kErrorCancelled:
    case firebase::storage::kErrorObjectNotFound:
        return;
    default:
        qCDebug(lcGmr) << "Error fetching thumbnail: " << outcome.error << " message: " << outcome.message;
        emit caseThumbnailFetchFailed(caseId, outcome.message);
    }
}

// Compares the buffer as well as the case, so that a late answer from an earlier download does not
// remove the entry of a newer one for the same case.
void FirebaseCaseGallery::removeDownload(const QString &caseId, const Buffer &buffer)
{
    const auto found = m_downloads.constFind(caseId);
    if (found != m_downloads.cend() && found.value()->buffer == buffer)
        m_downloads.erase(found);
}

QJsonValue FirebaseCaseGallery::fieldValueToJson(const FieldValue &value)
{
    switch (value.type()) {
    case FieldValue::Type::kBoolean:
        return value.boolean_value();
    case FieldValue::Type::kInteger:
        return qint64(value.integer_value());
    case FieldValue::Type::kDouble:
        return value.double_value();
    // Timestamps become whole milliseconds since the epoch, with the rest cut off: 2 seconds and
    // 345,678,901 nanoseconds give 2000 + 345 = 2345. The widening to qint64 comes before the
    // multiplication, so it is done in 64 bits.
    case FieldValue::Type::kTimestamp: {
        const firebase::Timestamp time = value.timestamp_value();
        return qint64(time.seconds()) * 1000 + time.nanoseconds() / 1'000'000;
    }
    case FieldValue::Type::kString:
        return QString::fromStdString(value.string_value());
    case FieldValue::Type::kArray: {
        QJsonArray array;
        for (const FieldValue &element : value.array_value())
            array.append(fieldValueToJson(element));
        return array;
    }
    case FieldValue::Type::kMap:
        return fieldMapAsJson(value.map_value());
    // Null and the types not handled above become JSON null, so the field's name stays in the
    // object. A server timestamp still waiting for the server also reads as null by default.
    default:
        return QJsonValue::Null;
    }
}
