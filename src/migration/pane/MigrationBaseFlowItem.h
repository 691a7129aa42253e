#pragma once
// What the two migration flow items share: the collaborators, the migration
// pane they build and the skip rules. The ordinary item (kind Migration)
// and the one for a migration device management asks for after the account
// exists (kind MigrationWithCloudConfiguration) derive from it.
//
// needsToRun() runs on the flow controller's threads; the pane is built on
// the main thread, a fresh one on every forward pass that gets that far.

#include "flow/engine/HXPrimaryType.h"
#include "migration/pane/MigrationViewController.h"

#include <functional>
#include <memory>
#include <optional>

class CloudConfigurationManagerProtocol;
class HXAnalyticsManagerProtocol;
class MDMSkipKeyManagerProtocol;
class MigrationStateManagerProtocol;
class SetupStateManager;

class MigrationBaseFlowItem {
public:
    // What the hub is made with in this run (its panes, the framework's clients).
    using HubDependencies = std::function<WelcomeControllerDependencies(const std::shared_ptr<SetupStateManager>&)>;

    struct Collaborators {
        std::shared_ptr<SetupStateManager> setupStateManager;
        HXPrimaryType primaryType;
        std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager;
        std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager;
        std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager;
        std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager;
    };

    // init(setupStateManager:): nothing without a migration state.
    static std::optional<Collaborators> collaboratorsOf(const std::shared_ptr<SetupStateManager>& state);

    MigrationBaseFlowItem(Collaborators collaborators, HubDependencies hubDependencies,
                          MigrationViewController::AdminQuery adminAccountExists);
    virtual ~MigrationBaseFlowItem() = default;

    const std::shared_ptr<MigrationViewController>& vc() const { return vc_; }
    // The pane, built on first demand, given the setup state on every request.
    std::shared_ptr<MigrationViewController> migrationViewController();

    // False when the person declined migration (1) or set up from a nearby device (5).
    bool shouldRunForSelectedMode() const;
    // Builds a new pane on the main thread, replacing any earlier one, then `done` (any thread).
    void prepareViewController(std::function<void()> done);
    bool isShiftwellFlow() const;
    // Management skips "Restore"; then migration is noted as declined.
    bool isSkippedByManagement() const;
    bool isManagedMigrationFromKivo() const;

protected:
    const Collaborators& collaborators() const { return collaborators_; }

private:
    std::shared_ptr<MigrationViewController> makePane() const;

    Collaborators collaborators_;
    HubDependencies hubDependencies_;
    MigrationViewController::AdminQuery adminAccountExists_;
    std::shared_ptr<MigrationViewController> vc_;
};
