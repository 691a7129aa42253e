/*
 * Plugs the migration flow items, panes and managers into the registries and factories it is
 * given, and does no migration work itself. Flow items go in as descriptors, panes as factories
 * under a pane key, and managers as lambdas, so the objects behind them are built later, when
 * those are called. The pane registry links two of the steps: registerMigrationPanes() adds to
 * such a registry, and registerFlowItems() hands one on to the hub.
 */
#include "migration/entry/MigrationEntryRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "migration/entry/CreateQNUser.h"
#include "migration/entry/InstallerPasswordPrompt.h"
#include "migration/entry/MigrationEntryFlowItem.h"
#include "migration/entry/MigrationStateManager.h"
#include "migration/proximity/ProximitySetupFlowItem.h"
#include "migration/proximity/ProximitySetupManager.h"
#include "migration/hub/MigrationFrameworkProgressClient.h"
#include "migration/hub/WelcomeController.h"
#include "migration/progress/ProgressController.h"
#include "migration/source/SourceSelectionRegistration.h"
#include "migration/pane/MigrationFlowItem.h"
#include "migration/pane/MigrationHubDependencies.h"
#include "migration/pane/MigrationWithCloudConfigurationFlowItem.h"
#include "migration/pane/RestartController.h"
#include "migration/pairing/PairingController.h"
#include "migration/pairing/ToAnotherKivoController.h"
#include "platform/migration/MigrationServiceClient.h"

void MigrationEntryRegistration::registerFlowItems(HXFlowItemRegistry& registry,
                                                   std::shared_ptr<const MigrationPaneRegistry> panes) {
    registry.registerDescriptor(MigrationEntryFlowItem::descriptor());
    registry.registerDescriptor(ProximitySetupFlowItem::descriptor());
    // The migration pane's items make the hub, which makes its panes from `panes`.
    auto hub = [panes](const std::shared_ptr<SetupStateManager>& state) {
        // The captured pointer keeps the registry alive for as long as a copy of this lambda
        // exists. It shares the registry rather than copying it, so a pane registered later is
        // still found if it is there when the hub needs it.
        return MigrationHubDependencies::make(panes, state);
    };
    // Both migration items get the same hub maker and the same account check, so a change to
    // either affects both.
    registry.registerDescriptor(MigrationFlowItem::descriptor(hub, &MigrationHubDependencies::adminAccountExists));
    registry.registerDescriptor(
        MigrationWithCloudConfigurationFlowItem::descriptor(hub, &MigrationHubDependencies::adminAccountExists));
}

// The entry pane is the flow's own; the hub's choose-source pane has its picker and sheets.
void MigrationEntryRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) {
    SourceSelectionRegistration::registerInterfaces(registry);
}

void MigrationEntryRegistration::registerMigrationPanes(MigrationPaneRegistry& registry) {
    SourceSelectionRegistration::registerMigrationPanes(registry);
    // The transfer's progress, over the framework's progress client on the system bus.
    registry.registerFactory(MigrationPaneProgress, [](const MigrationPaneCreation& creation) {
        // The environment is made inside the lambda, so standard() is called for each progress
        // pane and not at registration.
        return ProgressController::make(creation, MigrationProgressEnvironment::standard());
    });
    registry.registerFactory(MigrationPaneRestart, &RestartController::make);
    // Pairing with a PC, and serving this computer to another, over the framework on the system bus.
    registry.registerFactory(MigrationPanePairing, PairingController::factory());
    // The two pairing panes call factory() now and register what it returns, whereas the restart
    // pane registers its make function itself.
    registry.registerFactory(MigrationPaneToAnotherKivo, ToAnotherKivoController::factory());
}

void MigrationEntryRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.migrationStateManager = [](HXPrimaryType primary, HXSecondaryType secondary,
                                         std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys,
                                         std::shared_ptr<HXSAConnectionProtocol> daemon) {
        // The framework's progress state, asked at launch of the process's client.
        auto fetch = [](std::function<void(platform::Value)> done) {
            // The state reaches the caller through `done`, not as a return value. The hub's
            // prefetch below hangs on this lambda, so it starts only when the migration state
            // manager runs the fetch, after this request has been issued.
            platform::migration::MigrationServiceClient::shared()->progressState(std::move(done));
            // The migration hub's once-per-process read of the same state.
            WelcomeController::prefetchPrimaryProgressClientValues(
                std::make_shared<MigrationFrameworkProgressClient>(platform::migration::MigrationServiceClient::shared()));
        };
        // The values follow the field order of Dependencies. The last two, installerAccountExists
        // and installerRecordExists, are passed as empty functions, which can be tested but throw
        // std::bad_function_call when called. The maker then moves into the state manager, giving
        // each manager its own.
        auto qnUser = std::make_shared<CreateQNUser>(
            CreateQNUser::Dependencies{std::move(daemon), installerPasswordPrompt(), nullptr, nullptr});
        return std::make_shared<MigrationStateManager>(primary, secondary, std::move(qnUser), std::move(skipKeys),
                                                       fetch);
    };
    // Like the factory above, this one captures nothing, so it stays callable after addManagers()
    // has returned.
    factories.proximitySetupManager = [](std::shared_ptr<HXSAConnectionProtocol> daemon,
                                         std::shared_ptr<HXAnalyticsManagerProtocol> analytics) {
        return ProximitySetupManager::make(std::move(daemon), std::move(analytics));
    };
}
