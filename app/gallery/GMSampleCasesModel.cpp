/*
 * Downloads a JSON manifest from Firebase storage into memory and shows its entries as list rows.
 * The constructor gets the storage reference and starts loadData(), whose completion callback
 * checks the outcome and posts either the text or an error back to the model's thread. There
 * loadManifestFinished() or loadManifestError() ends the loading state and updates the rows or
 * signals the error. The loading flag guards the shared buffer, so it must stay set until one of
 * these two slots runs.
 */
#include "GMSampleCasesModel.h"

#include "GMLogging.h"
#include "cloud/FbDownload.h"
#include "cloud/FbHandOver.h"

#include "firebase/app.h"
#include "firebase/storage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <functional>

namespace {

// Upper limit for the manifest, 1,048,576 bytes; GetBytes() writes into a buffer of this fixed
// size.
constexpr qsizetype manifestBufferSize = 1024 * 1024;
const char *const manifestPath = "/gmr_sample_cases/samplesManifest.json";

// Calls the model's slot by name on the model's thread, and only while the model still exists:
// the popover, and with it the model, may be gone before the store answers.
void postToModel(const FbHandOver &handOver, std::function<void(QObject *model)> call)
{
    handOver.post([call = std::move(call)](QObject *model) {
        // The model is null here once it has been deleted, and the call is then dropped.
        if (model)
            call(model);
    });
}

void postError(const FbHandOver &handOver, int errorCode, const QString &errorMessage)
{
    postToModel(handOver, [errorCode, errorMessage](QObject *model) {
        // The slot is found by its name and argument types at run time, so renaming it or changing
        // its parameters still compiles but breaks the call. The direct connection is enough
        // because this already runs on the model's thread.
        QMetaObject::invokeMethod(model, "loadManifestError", Qt::DirectConnection, Q_ARG(int, errorCode),
                                  Q_ARG(QString, errorMessage));
    });
}

void postManifest(const FbHandOver &handOver, const QString &manifest)
{
    postToModel(handOver, [manifest](QObject *model) {
        QMetaObject::invokeMethod(model, "loadManifestFinished", Qt::DirectConnection, Q_ARG(QString, manifest));
    });
}

} // namespace

GMSampleCasesModel::GMSampleCasesModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_buffer(std::make_shared<QByteArray>())
{
    m_roleNames.insert(ToolTipRole, QByteArrayLiteral("toolTip"));
    m_roleNames.insert(IdRole, QByteArrayLiteral("id"));
    m_roleNames.insert(NameRole, QByteArrayLiteral("name"));
    m_roleNames.insert(PreviewRole, QByteArrayLiteral("preview"));
    m_roleNames.insert(UrlRole, QByteArrayLiteral("url"));
    m_roleNames.insert(SampleIdRole, QByteArrayLiteral("sampleId"));

    // Without an app or storage the reference stays invalid, and loadData() reports that as an
    // error.
    if (firebase::App *app = firebase::App::GetInstance()) {
        if (firebase::storage::Storage *storage = firebase::storage::Storage::GetInstance(app))
            m_storageReference = storage->GetReference(manifestPath);
    }
    loadData();
}

GMSampleCasesModel::~GMSampleCasesModel() = default;

bool GMSampleCasesModel::loading() const
{
    return m_loading;
}

void GMSampleCasesModel::setLoading(bool loading)
{
    m_loading = loading;
    emit loadingChanged();
}

void GMSampleCasesModel::loadData()
{
    if (m_loading)
        return;
    // Set before the first early exit, because each outcome, including the errors below, ends in a
    // slot that clears it.
    setLoading(true);

    // The error arrives queued like a download's, so that whoever made the model can hear it.
    const FbHandOver handOver(this);
    if (!m_storageReference.is_valid()) {
        postError(handOver, -1, QStringLiteral("No cloud app is available"));
        return;
    }

    // Restores the full size, since an earlier download shrank the buffer to the length of its
    // manifest.
    m_buffer->resize(manifestBufferSize);
    // GetBytes() ties this controller to the transfer; the completion takes a copy for checking
    // the outcome.
    firebase::storage::Controller transfer;
    const firebase::Future<size_t> download =
        m_storageReference.GetBytes(m_buffer->data(), size_t(m_buffer->size()), nullptr, &transfer);
    // A future without an operation never calls back.
    if (download.status() == firebase::kFutureStatusInvalid) {
        postError(handOver, -1, QString());
        return;
    }
    // Captures the buffer and the hand-over but not the model, since the callback can run on
    // another thread and after the model is gone.
    download.OnCompletion([buffer = m_buffer, handOver, transfer](const firebase::Future<size_t> &done) {
        // The store may fill the buffer with the start of a larger manifest without an error.
        const FbResult<void> outcome = FbDownload::outcome(done, transfer);
        if (!outcome.ok) {
            postError(handOver, outcome.error, outcome.message);
            return;
        }
        // Cuts the buffer to the bytes received: a manifest of 2,300 bytes leaves 2,300 of the
        // 1,048,576. The minimum keeps a larger count from growing the buffer.
        buffer->resize(qsizetype(std::min(*done.result(), size_t(buffer->size()))));
        if (buffer->isEmpty()) {
            postError(handOver, 1, QCoreApplication::translate("GMSampleCasesModel", "Unknown Error"));
            return;
        }
        // The text is copied out of the buffer before it is posted. The loading flag clears only
        // after that, so a new loadData() cannot resize the buffer while it is still being read
        // here.
        postManifest(handOver, QString::fromUtf8(*buffer));
    });
}

void GMSampleCasesModel::loadManifestError(int errorCode, const QString &errorMessage)
{
    Q_UNUSED(errorCode);
    // Cleared before the signal, so that a handler of errorLoading() can call loadData() again at
    // once. The rows of an earlier load stay.
    setLoading(false);
    qCWarning(lcGmr).noquote() << QStringLiteral("Error loading manifest: %1").arg(errorMessage);
    emit errorLoading();
}

void GMSampleCasesModel::loadManifestFinished(const QString &data)
{
    setLoading(false);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
    // Checked before the reset, so that a manifest that does not parse leaves the present rows in
    // place.
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcGmr).noquote() << QStringLiteral("Error parsing JSON: %1").arg(error.errorString());
        emit errorLoading();
        return;
    }

    beginResetModel();
    m_rows.clear();
    // A document whose root is not an array gives an empty array and so an empty list, without an
    // error.
    const QJsonArray entries = document.array();
    for (const QJsonValue &entry : entries)
        m_rows.append(entry.toObject().toVariantMap());
    endResetModel();
}

int GMSampleCasesModel::rowCount(const QModelIndex &parent) const
{
    // The rows of a flat list have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GMSampleCasesModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return {};
    if (index.row() >= m_rows.size()) {
        qCWarning(lcGmr) << "GMSampleCasesModel: no row" << index.row();
        return {};
    }
    const QVariantMap entry = m_rows.at(index.row()).toMap();
    switch (role) {
    case ToolTipRole:
        return QString();
    case IdRole:
        return 0;
    case NameRole:
        // A key missing from the manifest entry gives an invalid value, which is not reported.
        return entry.value(QStringLiteral("name"));
    case PreviewRole:
        return entry.value(QStringLiteral("preview"));
    case UrlRole:
        return entry.value(QStringLiteral("downloadURL"));
    case SampleIdRole:
        return entry.value(QStringLiteral("sampleId"));
    default:
        return {};
    }
}

QHash<int, QByteArray> GMSampleCasesModel::roleNames() const
{
    return m_roleNames;
}
