#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

class PanelLayoutItem;

// A named arrangement of render panels: item i is the place of panel i. Layouts share their
// items, which belong to whoever made them; assigning one layout to another copies the name and
// the item list, not the items.
class PanelLayout : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList layoutItems READ layoutItems CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    explicit PanelLayout(QObject *parent = nullptr);
    PanelLayout(const QString &name, const QList<PanelLayoutItem *> &items);

    void assign(const PanelLayout &other);

    QVariantList layoutItems() const;
    QString name() const { return m_name; }
    qsizetype itemCount() const { return m_items.size(); }
    // Null, and logged, for an index past the items.
    Q_INVOKABLE PanelLayoutItem *itemAtIndex(uint index) const;

private:
    QList<PanelLayoutItem *> m_items;
    QString m_name;
};
