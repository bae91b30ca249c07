#include "GMUiResources.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE declares the registration function where it is used.
void gmInitUiResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(glimoradesktop);
        Q_INIT_RESOURCE(uiart);
        Q_INIT_RESOURCE(fonts);
        return true;
    }();
    Q_UNUSED(registered);
}
