#pragma once

#include <QSortFilterProxyModel>

class CaseGalleryModel;

// The gallery grid's view of the case gallery: the cases whose full name contains the typed
// text, newest opened first or by last name.
class CaseGalleryProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString nameFilter READ nameFilter WRITE setNameFilter NOTIFY nameFilterChanged)

public:
    enum GallerySorting {
        GallerySortingLastOpened = 0,
        GallerySortingName = 1,
    };
    Q_ENUM(GallerySorting)

    explicit CaseGalleryProxyModel(CaseGalleryModel *sourceModel);

    // Trimmed and in lower case.
    QString nameFilter() const { return m_nameFilter; }

    // The gallery row of the proxy's row; -1 for a row the proxy does not show.
    Q_INVOKABLE int sourceRow(int row) const;

public slots:
    // The text matches anywhere in the full name, ignoring case; no character is special.
    void setNameFilter(const QString &nameFilter);
    void setSorting(CaseGalleryProxyModel::GallerySorting sorting);

signals:
    void nameFilterChanged();

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void reinitialize();

    QString m_nameFilter;
};
