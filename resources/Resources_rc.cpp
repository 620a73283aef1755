#include "Resources_rc.h"

#include <QtGlobal>

void load_resources_rc()
{
    // Q_INIT_RESOURCE must be used outside any namespace.
    Q_INIT_RESOURCE(Resources);
}
