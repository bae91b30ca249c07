/*
 * Holds item pointers under a name and hands them out singly or wrapped as variants for QML.
 */
#include "controllers/PanelLayout.h"

#include "GMLogging.h"
#include "controllers/PanelLayoutItem.h"

PanelLayout::PanelLayout(QObject *parent)
    : QObject(parent)
{
}

PanelLayout::PanelLayout(const QString &name, const QList<PanelLayoutItem *> &items)
    : m_items(items)
    , m_name(name)
{
}

void PanelLayout::assign(const PanelLayout &other)
{
    // QObject cannot be copied, so only these members are taken over; the parent and connections
    // stay.
    m_items = other.m_items;
    m_name = other.m_name;
}

QVariantList PanelLayout::layoutItems() const
{
    QVariantList items;
    for (PanelLayoutItem *item : m_items)
        items.append(QVariant::fromValue(item));
    return items;
}

PanelLayoutItem *PanelLayout::itemAtIndex(uint index) const
{
    // With 2 items, index 2 is refused; so is -1 converted to uint, 4294967295.
    if (index >= uint(m_items.size())) {
        qCWarning(lcGmr) << "Panel layout" << m_name << "has no item" << index << "of" << m_items.size();
        return nullptr;
    }
    return m_items.at(index);
}
