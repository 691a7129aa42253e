#pragma once
// The flow item of kind PlatformSSONewUser (first boot): the person signs in
// with the organisation account, and the account it names becomes the
// create-account pane's preset, locked values (name, full name, password),
// carried through the configuration manager.

#include "flow/engine/HXFlowItemDescriptor.h"
#include "management/sso/PlatformSSOFlowItem.h"

namespace platform::sso {
class CreateUserManager;
}

class PlatformSSONewUserFlowItem final : public PlatformSSOFlowItem {
public:
    static HXFlowItemDescriptor descriptor();
    static std::shared_ptr<HXFlowItem> make(const std::shared_ptr<SetupStateManager>& state);

    PlatformSSONewUserFlowItem(std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager,
                               std::shared_ptr<platform::sso::SingleSignOnService> service);

    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    const std::shared_ptr<platform::sso::CreateUserManager>& createUserManager() const { return createUserManager_; }

protected:
    std::shared_ptr<PlatformSSORegistrationViewController> makePane() override;

private:
    // A context that asks for a single-sign-on user becomes the manager's
    // locked account values; any other leaves them as they are.
    void carryAccountValues();

    std::shared_ptr<platform::sso::CreateUserManager> createUserManager_;
};
