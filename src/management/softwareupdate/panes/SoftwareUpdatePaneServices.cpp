#include "management/softwareupdate/panes/SoftwareUpdatePaneServices.h"

#include "flow/state/SetupStateManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"

SoftwareUpdateViewController::Services softwareUpdatePaneServicesOf(const std::shared_ptr<SetupStateManager>& state) {
    SoftwareUpdateViewController::Services services;
    if (!state) return services;
    if (auto configuration = cloudConfigurationManagerOf(state)) services.enrollmentClient = configuration->enrollmentClient();
    services.systemAdministration = state->systemAdministration();
    services.analytics = state->analyticsManager();
    services.networking = state->networkingManager();
    return services;
}

std::shared_ptr<SoftwareUpdateManager> softwareUpdateManagerOf(const std::shared_ptr<SetupStateManager>& state) {
    return state ? std::dynamic_pointer_cast<SoftwareUpdateManager>(state->softwareUpdateManager()) : nullptr;
}

std::shared_ptr<CloudConfigurationManager> cloudConfigurationManagerOf(const std::shared_ptr<SetupStateManager>& state) {
    return state ? std::dynamic_pointer_cast<CloudConfigurationManager>(state->cloudConfigurationManager()) : nullptr;
}
