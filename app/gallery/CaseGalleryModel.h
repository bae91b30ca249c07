#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>

class GMCaseMetadata;

// The gallery of the signed-in user's cases: one row per case, each a gallery entry. Its root
// folder is process-wide: the shell sets it at each session start, and case bundles, the gallery
// file and the per-case markers all live below it.
class CaseGalleryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        FirstNameRole = Qt::UserRole + 3,
        LastNameRole = Qt::UserRole + 4,
        FullNameRole = Qt::UserRole + 5,
        LastOpenedRole = Qt::UserRole + 7,
        StorageTypeRole = Qt::UserRole + 9,
        IsAvailableLocallyRole = Qt::UserRole + 10,
    };
    Q_ENUM(Role)

    explicit CaseGalleryModel(QObject *parent = nullptr);

    // Empty until the first session starts. Safe to call from any thread.
    static QString rootPath();
    static void setRootPath(const QString &rootPath);
    // Whether a file or folder of that name exists below the gallery root.
    static bool bundleExists(const QString &caseIdText);

    // The first entry of that case; null when the gallery has none.
    QPointer<GMCaseMetadata> caseMetadata(const QUuid &caseId) const;
    // Null for a row outside the list, or when the row's entry was deleted.
    QPointer<GMCaseMetadata> caseAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Refreshes the row of a case already listed, keeping its storage type; otherwise lists the
    // entry itself, leaving its parent as it is. Either way the case is marked locally available.
    void addImportedCase(GMCaseMetadata *meta);
    // Turns a local entry into a cloud entry once the whole case is in the cloud. Sample cases
    // are never stored in the cloud.
    void markCaseStoredInCloud(const QString &caseId);
    void setCaseLocallyDownloaded(const QString &caseId, bool availableLocally);
    void setCaseLocallyDownloaded(const QString &caseId);

signals:
    void cloudCasesFetched();
    void caseDeleted(const QString &caseId);

private:
    int rowOf(const QUuid &caseId) const;

    // Entries the model does not own may be deleted by their owner; their rows then read empty.
    QList<QPointer<GMCaseMetadata>> m_rows;
    QHash<QUuid, bool> m_availableLocally;
};
