#include "render/VellumMetaTypes.h"

#include "render/RenderTask.h"
#include "scene/ElementId.h"
#include "scene/RulerDimension.h"
#include "scene/SimulationComponent.h"
#include "scene/SynchronizingScene.h"
#include "tools/RenderPanel.h"

#include <QMetaType>

namespace LibVellum {

namespace {

void registerOnce()
{
    qRegisterMetaType<ElementId>("LibVellum::ElementId");
    qRegisterMetaType<RenderPanel *>("LibVellum::RenderPanel*");
    qRegisterMetaType<SimulationComponent *>("LibVellum::SimulationComponent*");
    qRegisterMetaType<RulerDimension *>("LibVellum::RulerDimension*");
    // The canvas's renderTaskDone signal spells the class without its namespace.
    qRegisterMetaType<RenderTask>("RenderTask");

    // The alias names the registered type by its id: another library may hold its own copy of the
    // type's description, which only the first registration gives an id.
    const QMetaType scene(qRegisterMetaType<SynchronizingScene>("LibVellum::SynchronizingScene"));
    QMetaType::registerNormalizedTypedef("LibVellum::SynchronizingScene&", scene);
}

} // namespace

void registerMetaTypes()
{
    // A function-local static runs its initializer exactly once, whichever thread comes first.
    static const bool registered = (registerOnce(), true);
    Q_UNUSED(registered)
}

} // namespace LibVellum
