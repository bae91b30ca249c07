#include "render/VellumResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource's registration function in the scope where it is used,
// and that function lives in the global namespace: so the macro must be expanded out here.
static void initVellumShaderResources()
{
    Q_INIT_RESOURCE(shaders);
    Q_INIT_RESOURCE(brushtextures);
    Q_INIT_RESOURCE(guides);
    Q_INIT_RESOURCE(magnifierloupe);
    Q_INIT_RESOURCE(manip);
    Q_INIT_RESOURCE(measuretool);
    Q_INIT_RESOURCE(render);
    Q_INIT_RESOURCE(simulationtool);
    Q_INIT_RESOURCE(sprites);
    Q_INIT_RESOURCE(simulationmaterials);
    Q_INIT_RESOURCE(viriztemplates);
}

namespace LibVellum {

void initResources()
{
    initVellumShaderResources();
}

} // namespace LibVellum
