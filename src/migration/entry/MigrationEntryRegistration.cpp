#include "migration/entry/MigrationEntryRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "migration/entry/MigrationEntryFlowItem.h"
#include "migration/entry/MigrationStateManager.h"
#include "platform/migration/MigrationServiceClient.h"

void MigrationEntryRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(MigrationEntryFlowItem::descriptor());
}

void MigrationEntryRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.migrationStateManager = [](HXPrimaryType primary, HXSecondaryType secondary,
                                         std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys) {
        // The framework's progress state, asked at launch of the process's client.
        auto fetch = [](std::function<void(platform::Value)> done) {
            platform::migration::MigrationServiceClient::shared()->progressState(std::move(done));
        };
        return std::make_shared<MigrationStateManager>(primary, secondary, nullptr, std::move(skipKeys), fetch);
    };
}
