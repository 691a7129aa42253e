/*
 * Collects what an update pane needs from the shared state object, so that the pane itself need
 * not know that object. The service functions accept a null state and then give empty results, and
 * the two manager functions narrow the state's general managers to this subsystem's classes.
 */
#include "management/softwareupdate/panes/SoftwareUpdatePaneServices.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/SetupStateManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "platform/migration/TemplateMigrationClient.h"

#include <mutex>

namespace {

// Asks the migration framework to move the staged update into place after
// the template migration. The client is made on first use and kept, so its
// connection outlives the call; the answer is only logged.
std::function<void()> templateMigrationPreparation() {
    // Copies of the returned function share this block through the captured pointer, so they use
    // one flag and one client.
    struct Lazy {
        std::once_flag once;
        std::shared_ptr<platform::migration::TemplateMigrationClient> client;
    };
    auto lazy = std::make_shared<Lazy>();
    return [lazy] {
        std::call_once(lazy->once,
                       [&] { lazy->client = std::make_shared<platform::migration::TemplateMigrationClient>(); });
        lazy->client->prepareShoveAndTemplateMigration([](bool prepared) {
            HXLOGF_AT("-[SoftwareUpdateViewController beginDeferredMandatoryUpdate]_block_invoke",
                      "Prepare to shove and run template migration: {}", prepared ? "SUCCESS" : "FAILURE");
        });
    };
}

}  // namespace

SoftwareUpdateViewController::Services softwareUpdatePaneServicesOf(const std::shared_ptr<SetupStateManager>& state) {
    SoftwareUpdateViewController::Services services;
    // With no state the members keep their defaults; the pane tests its service pointers and the
    // migration function before use.
    if (!state) return services;
    if (auto configuration = cloudConfigurationManagerOf(state)) services.enrollmentClient = configuration->enrollmentClient();
    services.systemAdministration = state->systemAdministration();
    services.analytics = state->analyticsManager();
    services.networking = state->networkingManager();
    services.prepareShoveAndTemplateMigration = templateMigrationPreparation();
    return services;
}

std::shared_ptr<SoftwareUpdateManager> softwareUpdateManagerOf(const std::shared_ptr<SetupStateManager>& state) {
    // The cast gives null when the state holds another kind of manager, so callers have to expect
    // null here as well.
    return state ? std::dynamic_pointer_cast<SoftwareUpdateManager>(state->softwareUpdateManager()) : nullptr;
}

std::shared_ptr<CloudConfigurationManager> cloudConfigurationManagerOf(const std::shared_ptr<SetupStateManager>& state) {
    return state ? std::dynamic_pointer_cast<CloudConfigurationManager>(state->cloudConfigurationManager()) : nullptr;
}
