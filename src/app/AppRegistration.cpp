/*
 * Fills in two entries of the factories struct and leaves the others as they were; each call of a
 * stored factory makes a fresh manager, not a shared one.
 */
#include "app/AppRegistration.h"

#include "app/system/LaunchPreferencesHandler.h"
#include "app/system/PowerManagementManager.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"

void AppRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void AppRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.launchPreferencesHandler = [] { return std::make_shared<LaunchPreferencesHandler>(); };
    factories.powerManagementManager = [] { return std::make_shared<PowerManagementManager>(); };
}
