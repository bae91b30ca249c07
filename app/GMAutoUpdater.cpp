/*
 * Picks the updater implementation in one place, so callers depend only on the base class.
 */
#include "GMAutoUpdater.h"

#include "GMAutoUpdaterVelopack.h"

GMAutoUpdater *GMAutoUpdater::create(QObject *parent)
{
    return new GMAutoUpdaterVelopack(parent);
}

GMAutoUpdater::GMAutoUpdater(QObject *parent)
    : QObject(parent)
{
}
