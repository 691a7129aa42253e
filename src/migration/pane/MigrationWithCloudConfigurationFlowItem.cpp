/*
 * Decides whether the migration asked for by device management is shown, and what happens when its
 * pane is left. The descriptor's factory builds the item from the setup state, and the constructor
 * at once publishes a configuration through the migration state manager. needsToRun then answers
 * whether to show the pane. On leaving, flowItemCompleted reads the shared configuration back: if
 * the person skipped the migration it tries a fast user switch, otherwise the base class's default
 * action applies.
 */
#include "migration/pane/MigrationWithCloudConfigurationFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "migration/entry/ManagedMigrationConfig.h"
#include "platform/dispatch/DispatchQueue.h"

using Action = PelwickWindowControllerFlowCompletionAction;

// The factory closure keeps its own copies of the hub dependencies and the query, so it can be
// called after this function has returned and more than once.
HXFlowItemDescriptor MigrationWithCloudConfigurationFlowItem::descriptor(
    HubDependencies hubDependencies, MigrationViewController::AdminQuery adminAccountExists) {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::MigrationWithCloudConfiguration;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumeDrummet,
                                 HXSecondaryType::ResumeAfterUpdate, HXSecondaryType::ResumeAfterMandatoryUpdate};
    d.make = [hubDependencies, adminAccountExists](
                 const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // A missing collaborator or account manager yields a null item instead of one half set up;
        // later methods use the account manager unchecked.
        auto collaborators = collaboratorsOf(state);
        if (!collaborators) return nullptr;
        auto accounts = state->localUserAccountManager();
        if (!accounts) return nullptr;
        const HXSecondaryType secondary = state->secondaryDrummetType();
        return std::make_shared<MigrationWithCloudConfigurationFlowItem>(
            std::move(*collaborators), std::move(accounts), secondary, hubDependencies, adminAccountExists);
    };
    return d;
}

MigrationWithCloudConfigurationFlowItem::MigrationWithCloudConfigurationFlowItem(
    Collaborators collaborators, std::shared_ptr<LocalUserAccountManagerProtocol> localUserAccountManager,
    HXSecondaryType secondaryDrummetType, HubDependencies hubDependencies,
    MigrationViewController::AdminQuery adminAccountExists)
    : MigrationBaseFlowItem(std::move(collaborators), std::move(hubDependencies), std::move(adminAccountExists)),
      localUserAccountManager_(std::move(localUserAccountManager)),
      secondaryDrummetType_(secondaryDrummetType) {
    publishManagedMigrationConfig();
}

void MigrationWithCloudConfigurationFlowItem::publishManagedMigrationConfig() {
    auto cloud = collaborators().cloudConfigurationManager;
    // Without a cloud configuration manager the migration counts as not managed, yet a
    // configuration is still published.
    const bool managed = cloud && cloud->shouldDoManagedMigration();
    std::optional<std::string> username;
    // An empty name is published as no name, so readers need to test only for absence.
    if (auto name = localUserAccountManager_->userName(); !name.empty()) username = std::move(name);
    auto config = std::make_shared<ManagedMigrationConfig>(managed, localUserAccountManager_->password(), username);
    collaborators().migrationStateManager->setManagedMigrationConfig(config);
    HXLog(config->description());
}

// The mode test comes first because it can refuse before a view controller is prepared.
void MigrationWithCloudConfigurationFlowItem::needsToRun(NeedsToRunReply reply) {
    if (!shouldRunForSelectedMode()) {
        reply(false);
        return;
    }
    // The closure uses this directly, so the item must stay alive until it has been called.
    prepareViewController([this, reply] {
        // A skip set by management wins, even where a managed migration from a Kivo would
        // otherwise run.
        if (isSkippedByManagement()) {
            reply(false);
            return;
        }
        const bool run = isManagedMigrationFromKivo();
        HXLog(run ? "Will show Cloud Config Migration as this is a managed migration flow where the user opted in to "
                    "migrate from a Kivo"
                  : "Skipping Cloud Config Migration as it doesn't need to run");
        reply(run);
    });
}

void MigrationWithCloudConfigurationFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                                CompletionReply reply) {
    auto config = collaborators().migrationStateManager->managedMigrationConfig();
    // No configuration at all is treated like a migration that was not skipped.
    if (!config || !config->didUserSkipManagedMigration()) {
        reply(defaultFlowCompletionAction(navigationType));
        return;
    }
    if (localUserAccountManager_->performFastUserSwitch()) {
        HXLog("Proceeding to exit Pelwick post fast user switch");
        reply(Action::Quit);
        return;
    }
    // The block takes its own hold on the accounts and only a weak one on the pane, so it does not
    // depend on this item and shows nothing if the pane is gone.
    auto accounts = localUserAccountManager_;
    std::weak_ptr<MigrationViewController> pane = vc();
    platform::DispatchQueue::main()->async([accounts, pane] {
        auto alert = accounts->transitionFailureErrorDictionaryWithType(0);
        if (auto strong = pane.lock(); strong && alert) strong->displayApplySettingsErrorWithDictionary(*alert);
    });
    // Sent without waiting for the alert. The switch failed, so the flow neither quits nor
    // advances.
    reply(Action::KeepButtonsDisabled);
}
