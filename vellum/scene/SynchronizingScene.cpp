/*
 * Makes SynchronizingScene known to Qt's meta-type system by its qualified name, and by its
 * reference spelling as an alias.
 */
#include "scene/SynchronizingScene.h"

namespace LibVellum {

void SynchronizingScene::registerMetaType()
{
    const QMetaType type = QMetaType::fromType<SynchronizingScene>();
    qRegisterMetaType<SynchronizingScene>("LibVellum::SynchronizingScene");
    QMetaType::registerNormalizedTypedef("LibVellum::SynchronizingScene&", type);
}

} // namespace LibVellum
