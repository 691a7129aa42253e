#pragma once
// The flow item of kind PlatformSSOUserRegistration (per-user run, also after
// a change of user session): registers the user with the organisation's
// identity provider, starting from the context the configuration manager
// holds. Once the registration has completed the item is skipped, leaves the
// back history and offers no way Back.

#include "flow/engine/HXFlowItemDescriptor.h"
#include "management/sso/PlatformSSOFlowItem.h"

namespace platform::sso {
class UserRegistrationManager;
}

class PlatformSSOUserRegistrationFlowItem final : public PlatformSSOFlowItem {
public:
    static HXFlowItemDescriptor descriptor();
    static std::shared_ptr<HXFlowItem> make(const std::shared_ptr<SetupStateManager>& state);

    PlatformSSOUserRegistrationFlowItem(std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager,
                                        std::shared_ptr<platform::sso::SingleSignOnService> service,
                                        bool afterUserSessionChange);

    bool allowsNavigatingBack() const override;
    bool excludedFromBackHistory() const override;
    void needsToRun(NeedsToRunReply reply) override;

    const std::shared_ptr<platform::sso::UserRegistrationManager>& userRegistrationManager() const {
        return userRegistrationManager_;
    }

protected:
    std::shared_ptr<PlatformSSORegistrationViewController> makePane() override;

private:
    std::shared_ptr<platform::sso::UserRegistrationManager> userRegistrationManager_;
};
