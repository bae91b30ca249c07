#include "CaseChangeLog.h"

#include "FbDefaultApp.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"

#include <QDateTime>

#include <future>
#include <memory>
#include <optional>
#include <utility>

using firebase::firestore::DocumentReference;
using firebase::firestore::DocumentSnapshot;
using firebase::firestore::FieldValue;

namespace {

const char changeSeqField[] = "change_seq";
const char uploadRecordOperation[] = "upload";

firebase::Timestamp localNow()
{
    const qint64 milliseconds = QDateTime::currentMSecsSinceEpoch();
    return firebase::Timestamp(milliseconds / 1000, int32_t(milliseconds % 1000) * 1'000'000);
}

// Asks Storage whether the object is there and waits for the answer on the transaction's
// thread. Gives the error to fail the transaction with, and Storage's message for it.
firebase::firestore::Error lookUpObject(firebase::storage::StorageReference object, bool &present,
                                        std::string &message)
{
    const firebase::Future<firebase::storage::Metadata> metadata = object.GetMetadata();
    if (metadata.status() == firebase::kFutureStatusInvalid) {
        message = "Storage gave no answer for " + object.full_path();
        return firebase::firestore::kErrorUnavailable;
    }
    auto answer = std::make_shared<std::promise<std::pair<int, std::string>>>();
    std::future<std::pair<int, std::string>> answered = answer->get_future();
    metadata.OnCompletion([answer](const firebase::Future<firebase::storage::Metadata> &done) {
        const char *text = done.error_message();
        answer->set_value({done.error(), text ? std::string(text) : std::string()});
    });
    const auto [error, text] = answered.get();
    present = error == firebase::storage::kErrorNone;
    if (present || error == firebase::storage::kErrorObjectNotFound)
        return firebase::firestore::kErrorOk;
    message = text;
    return firebase::firestore::kErrorUnavailable;
}

// Storage's answer for the object, and the counter read just before it was asked.
struct LookedUp
{
    std::optional<int64_t> asked;
    bool present = false;
};

int64_t counterOf(const DocumentSnapshot &caseDocument)
{
    const FieldValue counter = caseDocument.exists() ? caseDocument.Get(changeSeqField) : FieldValue();
    return counter.is_integer() ? counter.integer_value() : 0;
}

QString recordId(int64_t seq)
{
    return QString::asprintf("%05lld", static_cast<long long>(seq));
}

// Whether a record numbered after since and up to until may name the path: one does, or one
// cannot be read. A long run of records is taken as one that may.
bool recordsMayNamePath(firebase::firestore::Transaction &transaction,
                        const firebase::firestore::CollectionReference &changes, int64_t since, int64_t until,
                        const std::string &path)
{
    constexpr int64_t longestRunRead = 64;
    if (until < since || until - since > longestRunRead)
        return true;
    for (int64_t seq = since + 1; seq <= until; ++seq) {
        firebase::firestore::Error error = firebase::firestore::kErrorOk;
        std::string message;
        const DocumentSnapshot record = transaction.Get(changes.Document(recordId(seq).toStdString()), &error, &message);
        if (error != firebase::firestore::kErrorOk || !record.exists())
            return true;
        const FieldValue recordPath = record.Get("path");
        if (!recordPath.is_string() || recordPath.string_value() == path)
            return true;
    }
    return false;
}

} // namespace

firebase::Future<void> CaseChangeLog::append(firebase::firestore::Firestore &firestore, const QString &caseId,
                                             const QString &operation, const QString &path,
                                             const firebase::storage::StorageReference &object)
{
    const DocumentReference caseDocument = firestore.Collection(FbDefaultApp::casesCollection)
        .Document(caseId.toStdString());
    const auto changes = caseDocument.Collection("changes");
    const std::string operationText = operation.toStdString();
    const std::string pathText = path.toStdString();
    // Storage is asked after the counter was read: a record of another transfer that lands in
    // between makes the transaction run again. Asking takes long, so that is likely when several
    // records are written at once; a run again then asks again only when a record of the same
    // path has landed since the counter that the last asking followed, and is short otherwise.
    auto looked = std::make_shared<LookedUp>();
    return firestore.RunTransaction([caseDocument, changes, operationText, pathText, object,
                                     looked](firebase::firestore::Transaction &transaction, std::string &message) {
        firebase::firestore::Error error = firebase::firestore::kErrorOk;
        const DocumentSnapshot current = transaction.Get(caseDocument, &error, &message);
        if (error != firebase::firestore::kErrorOk && error != firebase::firestore::kErrorNotFound)
            return error;
        const int64_t last = counterOf(current);
        if (object.is_valid()) {
            if (!looked->asked || recordsMayNamePath(transaction, changes, *looked->asked, last, pathText)) {
                const firebase::firestore::Error lookUp = lookUpObject(object, looked->present, message);
                if (lookUp != firebase::firestore::kErrorOk)
                    return lookUp;
                looked->asked = last;
            }
            // A later transfer of the path has landed: its record is the last word.
            if (looked->present != (operationText == uploadRecordOperation)) {
                message.clear();
                return firebase::firestore::kErrorOk;
            }
        }
        const int64_t seq = last + 1;
        transaction.Set(caseDocument, {{changeSeqField, FieldValue::Integer(seq)}},
                        firebase::firestore::SetOptions::Merge());
        transaction.Set(changes.Document(recordId(seq).toStdString()),
                        {{"operation", FieldValue::String(operationText)},
                         {"path", FieldValue::String(pathText)},
                         {"timestamp", FieldValue::Timestamp(localNow())},
                         {"seq", FieldValue::Integer(seq)}});
        message.clear();
        return firebase::firestore::kErrorOk;
    });
}
