/*
 * Registers the accessibility step with the flow and ties its seen mark to the per-user record.
 * The descriptor's make function builds the item from the current per-user record and the state
 * object's proximity manager. needsToRun tries the settings restore and then answers from the
 * mark, and flowItemCompleted writes the mark that the next needsToRun reads.
 */
#include "intl/accessibility/AccessibilityFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "intl/accessibility/AccessibilitySetupViewController.h"
#include "platform/accessibility/AccessibilitySettingsRestore.h"

AccessibilityFlowItem::AccessibilityFlowItem(HXPerUserState& perUserState,
                                             std::shared_ptr<ProximitySetupManagerProtocol> proximityManager)
    : perUserState_(perUserState), proximityManager_(std::move(proximityManager)) {}

HXFlowItemDescriptor AccessibilityFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::Accessibility;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    descriptor.skipKey = PelwickSkipKey::Accessibility;
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<AccessibilityFlowItem>(HXPerUserState::currentPerUserState(),
                                                       state->proximitySetupManager());
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> AccessibilityFlowItem::viewController() {
    // The lock covers both the check and the making, so two callers at once still get the same
    // pane; later calls return the one kept here.
    std::lock_guard lock(mutex_);
    if (!viewController_) viewController_ = AccessibilitySetupViewController::make(perUserState_);
    return viewController_;
}

void AccessibilityFlowItem::needsToRun(NeedsToRunReply reply) {
    // Tried before the reply, so the settings are already handled when the flow acts on the
    // answer, and tried even when the pane was seen and the answer is no.
    restoreProximitySettingsOnce();
    reply(!perUserState_.didSeeAccessibility());
}

void AccessibilityFlowItem::restoreProximitySettingsOnce() {
    if (!proximityManager_ || restored_.load()) return;
    auto blob = proximityManager_->accessibilitySettings();
    // Without settings the flag stays clear, so a later needsToRun asks the manager again.
    if (!blob) return;
    // Set before the outcome is known: settings that are refused get logged once and are not tried
    // again.
    restored_ = true;
    const auto result = platform::accessibility::AccessibilitySettingsRestore::restoreForSetup(*blob);
    if (!result.accepted) HXLog("Accessibility settings from the proximity session were not restored");
}

void AccessibilityFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                              CompletionReply reply) {
    using Navigation = PelwickWindowControllerNavigationType;
    // Written before the reply, so whatever the reply sets off reads the new mark. Next followed
    // by a later Back gives true, then false, and needsToRun answers yes again.
    if (navigationType == Navigation::Next) perUserState_.setDidSeeAccessibility(true);
    if (navigationType == Navigation::Back) perUserState_.setDidSeeAccessibility(false);
    reply(defaultFlowCompletionAction(navigationType));
}
