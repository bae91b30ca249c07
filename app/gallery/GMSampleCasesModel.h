#pragma once

#include "firebase/storage/storage_reference.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariantList>

#include <memory>

// The downloadable sample cases of the "Download Sample" popover: one row per entry of the
// sample manifest, downloaded from the cloud file store when the model is made. The list is
// shown as downloaded; the signature is checked where a sample is imported.
class GMSampleCasesModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        IdRole = Qt::UserRole + 1,
        NameRole,
        PreviewRole,
        UrlRole,
        SampleIdRole,
    };

    explicit GMSampleCasesModel(QObject *parent = nullptr);
    ~GMSampleCasesModel() override;

    bool loading() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Downloads the manifest again; does nothing while a download runs, since the download
    // writes into the model's one buffer.
    void loadData();

signals:
    void loadingChanged();
    void errorLoading();

private slots:
    void loadManifestFinished(const QString &data);
    void loadManifestError(int errorCode, const QString &errorMessage);

private:
    void setLoading(bool loading);

    QHash<int, QByteArray> m_roleNames;
    firebase::storage::StorageReference m_storageReference;
    // Shared with the running download's completion, which may outlive the model.
    std::shared_ptr<QByteArray> m_buffer;
    QVariantList m_rows;
    bool m_loading = false;
};
