/*
 * Embeds the platform's accessibility onboarding view in a setup pane and gives it a template.
 * Both the view and the template come from one shared manager, which the pane fetches through
 * accessibilityOnboardingManager(); that call also points the component's delegate at this pane.
 * make() builds the first template, and a new template from the component sends the pane through
 * buildTemplate() again. The pane must be owned by a shared pointer before any of this runs.
 */
#include "intl/accessibility/AccessibilitySetupViewController.h"

#include "app/window/PelwickWindowController.h"
#include "app/panes/HXUIUtilities.h"
#include "app/panes/PelwickStrings.h"
#include "flow/state/HXPerUserState.h"
#include "platform/accessibility/AccessibilityOnboardingManager.h"
#include "platform/accessibility/AccessibilityOnboardingViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <mutex>

namespace {

using platform::accessibility::AccessibilityOnboardingManager;

// One manager per process, whichever pane asks first.
struct OnboardingManagerOnce {
    // Guards the manager pointer when it is made, read or reset.
    std::mutex mutex;
    std::shared_ptr<AccessibilityOnboardingManager> manager;
};

OnboardingManagerOnce& onboardingOnce() {
    static OnboardingManagerOnce once;
    return once;
}

}  // namespace

AccessibilitySetupViewController::AccessibilitySetupViewController(HXPerUserState& perUserState)
    : HXSecondPartyHostViewController(kInterfaceName), perUserState_(perUserState) {
    setIdentifier(kIdentifier);
    setLogicalSection(kLogicalSection);
}

// Made in two steps because buildTemplate() reaches shared_from_this(), which has no owner to
// share while the constructor is still running. Making the pane directly leaves it without the
// template set here.
std::shared_ptr<AccessibilitySetupViewController> AccessibilitySetupViewController::make(HXPerUserState& perUserState) {
    auto pane = std::make_shared<AccessibilitySetupViewController>(perUserState);
    pane->setTemplateView(pane->buildTemplate());
    return pane;
}

std::shared_ptr<AccessibilityOnboardingManager> AccessibilitySetupViewController::accessibilityOnboardingManager() {
    // The component gets this pane only as weak pointers, as host and as delegate. The manager
    // lives as long as the process keeps it, and strong pointers would keep panes alive with it.
    auto self = std::static_pointer_cast<AccessibilitySetupViewController>(shared_from_this());
    {
        auto& once = onboardingOnce();
        std::lock_guard lock(once.mutex);
        if (!once.manager)
            once.manager = std::make_shared<AccessibilityOnboardingManager>(
                std::weak_ptr<platform::accessibility::AccessibilityOnboardingHost>(self), platform::Value());
        // Copied under the lock, so the pane holds its own reference and the calls below need no
        // lock.
        accessibilityOnboardingManager_ = once.manager;
    }
    accessibilityOnboardingManager_->mainViewController()->setDelegate(
        std::weak_ptr<platform::accessibility::AccessibilityOnboardingDelegate>(self));
    return accessibilityOnboardingManager_;
}

// Drops only the process's reference. A pane that already fetched the manager keeps the old one
// until its next request.
void AccessibilitySetupViewController::resetOnboardingManagerForTesting() {
    auto& once = onboardingOnce();
    std::lock_guard lock(once.mutex);
    once.manager.reset();
}

std::shared_ptr<platform::ui::View> AccessibilitySetupViewController::loadView() {
    auto view = std::make_shared<platform::ui::View>();
    HXUIUtilities::completelyFillWithView(*view, accessibilityOnboardingManager()->mainViewController()->sharedView());
    return view;
}

std::shared_ptr<platform::ui::OnboardingTemplateView> AccessibilitySetupViewController::templateView() const {
    return PelwickViewController::templateView();
}

std::shared_ptr<platform::ui::OnboardingTemplateView> AccessibilitySetupViewController::buildTemplate() {
    auto layout = accessibilityOnboardingManager()->templateView();
    // The component may have no template to offer; the fallback then supplies the title, the icon
    // and the layout style itself.
    if (!layout) {
        layout = std::make_shared<platform::ui::OnboardingTemplateView>(PelwickStrings::localized("ACCESSIBILITY"), "");
        layout->setIconSymbol("accessibility");
        layout->contentLayoutStyle.set(1);
    }
    // Applied after the branch, so the component's template and the fallback both get the wide
    // layout and this pane's content.
    layout->extraWideContent.set(true);
    layout->setContentView(sharedView());
    return layout;
}

// Hands over a builder rather than a finished template, so buildTemplate() runs when
// showNewTemplate() calls for it. The accent tint is added here only; the first template, set by
// make(), does not get it from this class.
void AccessibilitySetupViewController::secondPartyHasNewTemplate() {
    showNewTemplate([this] {
        auto layout = buildTemplate();
        layout->topImageTint.set(platform::ui::Color::system(platform::ui::SystemColor::ControlAccent));
        return layout;
    });
}

void AccessibilitySetupViewController::didSeeAppearance() { perUserState_.setDidSeeAppearance(true); }
