#pragma once
// The platform's nearby-device enrollment manager as the program sees it
// (ProximityZeltEnrollmentManagerProtocol): it forwards every request to the
// platform's manager and hands the platform's callbacks on to the program's
// delegates and host, each held weakly. Made once per run before any user
// exists, with the platform's manager on the machine's script and the
// power-off primitives on the daemon client.

#include "flow/neighbours/ProximityZeltEnrollmentManagerProtocol.h"
#include "platform/proximityenrollment/ProximityEnrollmentDelegates.h"

#include <memory>
#include <mutex>

class HXSAConnectionProtocol;
namespace platform::proximityenrollment {
class ProximityEnrollmentManager;
}

class ProximityZeltEnrollmentManager final
    : public ProximityZeltEnrollmentManagerProtocol,
      public platform::proximityenrollment::ProximityEnrollmentHost,
      public platform::proximityenrollment::ProximityEnrollmentPresentationDelegate,
      public platform::proximityenrollment::ProximityEnrollmentTransitionDelegate,
      public std::enable_shared_from_this<ProximityZeltEnrollmentManager> {
    struct Token {};

public:
    using PlatformManager = platform::proximityenrollment::ProximityEnrollmentManager;

    static std::shared_ptr<ProximityZeltEnrollmentManager> make(std::shared_ptr<PlatformManager> manager);
    // The machine's: the platform's manager on the machine's script, lent
    // power-off primitives on `setupAdministrator`.
    static std::shared_ptr<ProximityZeltEnrollmentManager> makeForMachine(
        std::shared_ptr<HXSAConnectionProtocol> setupAdministrator);

    ProximityZeltEnrollmentManager(Token, std::shared_ptr<PlatformManager> manager);

    const std::shared_ptr<PlatformManager>& platformManager() const { return manager_; }

    // ProximityZeltEnrollmentManagerProtocol.
    void setTransitionDelegate(std::weak_ptr<ProximityZeltEnrollmentTransitionDelegate> delegate) override;
    void startBroadcasting() override;
    bool shouldTransitionToProximityEnrollment() const override;
    void whenTransitionIsKnown(std::function<void()> known) override;
    void setSecondPartyHost(std::weak_ptr<HXSecondPartyHost> host) override;
    void setViewControllerPresentationDelegate(
        std::weak_ptr<ProximityZeltEnrollmentPresentationDelegate> delegate) override;
    void startTemplateViewIfNeeded() override;
    void stopTemplateViewIfNeeded() override;
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() override;
    void userCancelled() override;
    const platform::ui::Property<bool>& isForwardNavigateItemHidden() const override;
    const platform::ui::Property<bool>& isBackwardNavigateItemHidden() const override;
    const platform::ui::Property<bool>& isLinkNavigateItemHidden() const override;
    const platform::ui::Property<std::optional<std::string>>& statusMessage() const override;
    const platform::ui::Property<std::optional<platform::ui::Color>>& billboardBackgroundColor() const override;

    // The platform manager's callbacks.
    void secondPartyHasNewTemplate() override;
    void proximityEnrollmentManagerNeedsToDisplayViewController(
        std::shared_ptr<platform::ui::ViewController> viewController) override;
    void proximityEnrollmentManagerRequestsTransition() override;

private:
    const std::shared_ptr<PlatformManager> manager_;
    mutable std::mutex mutex_;
    std::weak_ptr<ProximityZeltEnrollmentTransitionDelegate> transitionDelegate_;
    std::weak_ptr<ProximityZeltEnrollmentPresentationDelegate> presentationDelegate_;
    std::weak_ptr<HXSecondPartyHost> host_;
};
