#include "CaseChangeLog.h"

#include "FbDefaultApp.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"

#include <QDateTime>

#include <future>
#include <memory>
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
    return firestore.RunTransaction([caseDocument, changes, operationText, pathText,
                                     object](firebase::firestore::Transaction &transaction, std::string &message) {
        firebase::firestore::Error error = firebase::firestore::kErrorOk;
        const DocumentSnapshot current = transaction.Get(caseDocument, &error, &message);
        if (error != firebase::firestore::kErrorOk && error != firebase::firestore::kErrorNotFound)
            return error;
        // Looked at after the counter was read: a record of another transfer that lands in
        // between makes the transaction run again, and look again.
        if (object.is_valid()) {
            bool present = false;
            const firebase::firestore::Error lookUp = lookUpObject(object, present, message);
            if (lookUp != firebase::firestore::kErrorOk)
                return lookUp;
            if (present != (operationText == uploadRecordOperation)) {
                message.clear();
                return firebase::firestore::kErrorOk;
            }
        }
        const FieldValue counter = current.exists() ? current.Get(changeSeqField) : FieldValue();
        const int64_t seq = (counter.is_integer() ? counter.integer_value() : 0) + 1;
        transaction.Set(caseDocument, {{changeSeqField, FieldValue::Integer(seq)}},
                        firebase::firestore::SetOptions::Merge());
        transaction.Set(changes.Document(QString::asprintf("%05lld", static_cast<long long>(seq)).toStdString()),
                        {{"operation", FieldValue::String(operationText)},
                         {"path", FieldValue::String(pathText)},
                         {"timestamp", FieldValue::Timestamp(localNow())},
                         {"seq", FieldValue::Integer(seq)}});
        message.clear();
        return firebase::firestore::kErrorOk;
    });
}
