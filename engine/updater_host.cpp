/*
 * Casts the application object at run time; null if it is no IUpdaterHost.
 */
#include "engine/updater_host.h"

#include "platform/app.h"

IUpdaterHost* CurrentUpdaterHost() {
    return dynamic_cast<IUpdaterHost*>(AfxGetApp());
}
