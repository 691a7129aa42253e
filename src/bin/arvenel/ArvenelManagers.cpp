#include "ArvenelManagers.h"

#include "app/AppRegistration.h"
#include "daemons/DaemonsRegistration.h"
#include "flow/FlowRegistration.h"

SetupStateManagerFactories ArvenelManagers::factories() {
    SetupStateManagerFactories factories;
    // One line per subsystem; each fills the factories of the managers it implements.
    AppRegistration::addManagers(factories);
    FlowRegistration::addManagers(factories);
    DaemonsRegistration::addManagers(factories);
    return factories;
}
