#pragma once

#include "firebase/firestore/field_value.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class GMCasePhoto;

// The photo slots of one case for QML: the fixed slots first, user photos behind them. While
// skipUnsetPhotos is true only the photos that are set are rows of the view. Rows are counted
// in visible rows, while the editing operations (setDataAt, removeRows, refreshPhoto and the
// tag lookups) take positions in the full list, as the case that owns the model knows them.
class CasePhotosModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool isMainPhotoSet READ isMainPhotoSet NOTIFY mainPhotoSetChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY rowCountChanged)
    Q_PROPERTY(bool skipUnsetPhotos READ skipUnsetPhotos WRITE setSkipUnsetPhotos NOTIFY skipUnsetPhotosChanged)

public:
    enum Role {
        NameRole = Qt::DisplayRole,
        ToolTipRole = Qt::ToolTipRole,
        IdRole = Qt::UserRole + 1,
        TagRole,
        PreviewSourceRole,
        IsPhotoSetRole,
        // Accepted by setData only.
        DescriptionRole,
    };

    using PhotoList = QList<std::shared_ptr<GMCasePhoto>>;

    // Preview addresses of set photos start with thumbnailBase.
    explicit CasePhotosModel(const QString &thumbnailBase, QObject *parent = nullptr);
    ~CasePhotosModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The index's row is a full-list position.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    // Full-list positions row to row + count - 1.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

    // setData at a full-list position, also one that is no visible row.
    bool setDataAt(int position, const QVariant &value, int role);

    bool isMainPhotoSet() const;
    bool skipUnsetPhotos() const;
    // Always resets the model, also when the value stays.
    void setSkipUnsetPhotos(bool skip);

    // Creates a set user photo under the next user tag and returns that tag.
    Q_INVOKABLE int addPhoto();

    void appendPhoto(const std::shared_ptr<GMCasePhoto> &photo);
    // Appends the stored photos behind the existing rows.
    void setPhotosFromJson(const QJsonArray &photos);
    void writeJson(QJsonArray &photos) const;
    // Replaces the rows with the photos of a cloud array; elements that are no maps are skipped.
    void setPhotosFromFirestore(const firebase::firestore::FieldValue &photos);
    // An array holding one map per photo, in list order.
    firebase::firestore::FieldValue writeFirestore() const;
    int lastUserTag() const;
    void setLastUserTag(int tag);
    const PhotoList &photos() const;

public slots:
    // The tag at a full-list position, or with skipUnset of the (row + 1)-th set photo; 0 when
    // there is none.
    int tagAtRow(int row, bool skipUnset) const;
    int tagAtRow(int row) const;
    // The full-list position of the first photo with tag; -1 when none.
    int rowOfTag(int tag) const;
    // The full-list position of the visualIndex-th set photo; -1 when none.
    int rowOfVisualRow(int visualIndex) const;
    void refreshPhoto(int tag);
    QVariantMap get(int row) const;

signals:
    void mainPhotoSetChanged();
    void rowCountChanged();
    void skipUnsetPhotosChanged();

private:
    bool isShown(const GMCasePhoto &photo) const;
    // The number of shown photos before a full-list position: the visible row of that
    // position when its photo is shown.
    int shownBefore(int position) const;
    QVariant photoData(const GMCasePhoto &photo, int role) const;
    QString slotName(int tag) const;
    QString previewSource(const GMCasePhoto &photo) const;
    void recomputeLastUserTag();

    QHash<int, QByteArray> m_roleNames;
    PhotoList m_photos;
    QString m_thumbnailBase;
    int m_lastUserTag = 100;
    bool m_skipUnsetPhotos = true;
};
