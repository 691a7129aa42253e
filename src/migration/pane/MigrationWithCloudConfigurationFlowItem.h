#pragma once
// The flow item of kind MigrationWithCloudConfiguration: the migration that
// device management asks for, after the account has been made. Built when
// the flow first reaches the kind, it publishes the managed-migration
// configuration with the new account's name and password; when the person
// skipped that migration, leaving the pane switches to the new user's session.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXSecondaryType.h"
#include "migration/pane/MigrationBaseFlowItem.h"

class LocalUserAccountManagerProtocol;

class MigrationWithCloudConfigurationFlowItem final : public HXFlowItem, public MigrationBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor(HubDependencies hubDependencies,
                                           MigrationViewController::AdminQuery adminAccountExists);

    MigrationWithCloudConfigurationFlowItem(Collaborators collaborators,
                                            std::shared_ptr<LocalUserAccountManagerProtocol> localUserAccountManager,
                                            HXSecondaryType secondaryDrummetType, HubDependencies hubDependencies,
                                            MigrationViewController::AdminQuery adminAccountExists);

    std::shared_ptr<PelwickViewController> viewController() override { return migrationViewController(); }
    bool allowsNavigatingBack() const override { return false; }
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    void publishManagedMigrationConfig();

    std::shared_ptr<LocalUserAccountManagerProtocol> localUserAccountManager_;
    HXSecondaryType secondaryDrummetType_;
};
