/*
 * Declares a list model whose count property is tied to countChanged, so QML bindings on it follow
 * that signal. The items, the role names and the last reported count live in a private class that
 * is only forward-declared here, so a change to it does not touch the users of this header.
 */
#pragma once

#include <QAbstractListModel>
#include <QVariant>

class QQmlVariantListModelPrivate;

// A list of plain values for QML views: every item is shown under the one role "qtVariant", and
// QML edits the list through the slots.
class QQmlVariantListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Qt::UserRole is the first role number that Qt leaves to applications.
    static constexpr int VariantRole = Qt::UserRole;

    explicit QQmlVariantListModel(QObject *parent = nullptr);
    ~QQmlVariantListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void clear();
    int count() const;
    bool isEmpty() const;
    void append(const QVariant &item);
    void prepend(const QVariant &item);
    void insert(int idx, const QVariant &item);
    void appendList(const QVariantList &itemList);
    void prependList(const QVariantList &itemList);
    void replace(int pos, const QVariant &item);
    void insertList(int idx, const QVariantList &itemList);
    void move(int idx, int pos);
    void remove(int idx);
    QVariant get(int idx) const;
    QVariantList list() const;

signals:
    void countChanged(int count);

private:
    // Its constructor takes the model as QObject parent, so it cannot outlive the model.
    QQmlVariantListModelPrivate *d;
};
