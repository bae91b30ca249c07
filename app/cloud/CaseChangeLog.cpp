#include "CaseChangeLog.h"

#include "FbDefaultApp.h"
#include "firebase/firestore.h"

#include <QDateTime>

using firebase::firestore::DocumentReference;
using firebase::firestore::DocumentSnapshot;
using firebase::firestore::FieldValue;

namespace {

const char changeSeqField[] = "change_seq";

firebase::Timestamp localNow()
{
    const qint64 milliseconds = QDateTime::currentMSecsSinceEpoch();
    return firebase::Timestamp(milliseconds / 1000, int32_t(milliseconds % 1000) * 1'000'000);
}

} // namespace

firebase::Future<void> CaseChangeLog::append(firebase::firestore::Firestore &firestore, const QString &caseId,
                                             const QString &operation, const QString &path)
{
    const DocumentReference caseDocument = firestore.Collection(FbDefaultApp::casesCollection)
        .Document(caseId.toStdString());
    const auto changes = caseDocument.Collection("changes");
    const std::string operationText = operation.toStdString();
    const std::string pathText = path.toStdString();
    return firestore.RunTransaction([caseDocument, changes, operationText,
                                     pathText](firebase::firestore::Transaction &transaction, std::string &message) {
        firebase::firestore::Error error = firebase::firestore::kErrorOk;
        const DocumentSnapshot current = transaction.Get(caseDocument, &error, &message);
        if (error != firebase::firestore::kErrorOk && error != firebase::firestore::kErrorNotFound)
            return error;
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
