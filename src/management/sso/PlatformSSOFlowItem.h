#pragma once
// What the four single-sign-on flow items share: the configuration manager
// that carries the registration context, the pane made on first use and
// kept, no way Back, and the bounded question to the registration service.
//
// needsToRun() runs on the flow controller's task and blocks it until the
// service answers, at most kServiceWait: a needs-to-run answer that does not
// come means the item does not run (one log line).

#include "flow/engine/HXFlowItem.h"
#include "platform/dispatch/Clock.h"

#include <chrono>
#include <memory>
#include <mutex>

class CloudConfigurationManagerProtocol;
class PlatformSSORegistrationViewController;
namespace platform::sso {
class RegistrationManager;
class SingleSignOnService;
}  // namespace platform::sso

class PlatformSSOFlowItem : public HXFlowItem {
public:
    static constexpr platform::Duration kServiceWait = std::chrono::minutes(2);

    explicit PlatformSSOFlowItem(std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return false; }

    // The process's registration service.
    static std::shared_ptr<platform::sso::SingleSignOnService> sharedService();

protected:
    virtual std::shared_ptr<PlatformSSORegistrationViewController> makePane() = 0;
    // The registration object's answer, or false when none came in time.
    static bool askNeedsToRun(platform::sso::RegistrationManager& object);

    const std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager_;

private:
    std::mutex mutex_;
    std::shared_ptr<PlatformSSORegistrationViewController> pane_;
};
