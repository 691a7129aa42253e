#pragma once
// The accessibility pane: hosts the platform's accessibility onboarding view
// (a component made once per process, with the first pane that asks as its
// host) and listens to it for the appearance choice, which the per-user
// record keeps for the appearance step later.
//
// Main thread, except onboardingHasNewTemplate(), which moves its work there.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "platform/accessibility/AccessibilityOnboardingHost.h"

#include <memory>

namespace platform::accessibility {
class AccessibilityOnboardingManager;
}
class HXPerUserState;

class AccessibilitySetupViewController : public HXSecondPartyHostViewController,
                                         public platform::accessibility::AccessibilityOnboardingHost,
                                         public platform::accessibility::AccessibilityOnboardingDelegate {
public:
    static constexpr const char* kIdentifier = "AccessibilitySetup";
    static constexpr const char* kLogicalSection = "Accessibility";
    static constexpr const char* kInterfaceName = "SecondPartyHostView";

    explicit AccessibilitySetupViewController(HXPerUserState& perUserState);
    static std::shared_ptr<AccessibilitySetupViewController> make(HXPerUserState& perUserState);

    // The process's onboarding manager, made by the first request with this
    // pane as host; this pane becomes its view's delegate on every request.
    std::shared_ptr<platform::accessibility::AccessibilityOnboardingManager> accessibilityOnboardingManager();

    // The component's template when it offers one, else ours; built on first
    // use and again after each new template.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;

    void secondPartyHasNewTemplate() override;
    void onboardingHasNewTemplate() override { secondPartyHasNewTemplate(); }
    void didSeeAppearance() override;

    // Test only: the next request makes a new manager.
    static void resetOnboardingManagerForTesting();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::shared_ptr<platform::ui::OnboardingTemplateView> buildTemplate();

    HXPerUserState& perUserState_;
    std::shared_ptr<platform::accessibility::AccessibilityOnboardingManager> accessibilityOnboardingManager_;
};
