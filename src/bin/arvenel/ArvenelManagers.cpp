#include "ArvenelManagers.h"

#include "app/system/LaunchPreferencesHandler.h"
#include "app/system/PowerManagementManager.h"
#include "daemons/HXAnalyticsManager.h"
#include "daemons/HXSAConnection.h"
#include "daemons/HXUTConnection.h"
#include "flow/prelogin/PreloginTasksManager.h"

SetupStateManagerFactories ArvenelManagers::factories() {
    SetupStateManagerFactories factories;
    factories.systemAdministration = [] { return HXSAConnection::sharedConnection(); };
    factories.userAgent = [](std::uint32_t uid) { return HXUTConnection::initWithUID(uid); };
    factories.launchPreferencesHandler = [] { return std::make_shared<LaunchPreferencesHandler>(); };
    factories.powerManagementManager = [] { return std::make_shared<PowerManagementManager>(); };
    factories.preloginTasksManager = [] { return std::make_shared<PreloginTasksManager>(); };
    factories.analyticsManager = [] { return HXAnalyticsManager::sharedManager(); };
    return factories;
}
