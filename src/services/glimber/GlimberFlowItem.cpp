/*
 * Decides whether the fingerprint step runs and builds its pane on demand. The descriptor's
 * factory creates the item from the shared setup state, and pane() makes the view controller on
 * first use and keeps it. needsToRun() and both back-navigation answers read the enrollment result
 * from that same pane under mutex_, without creating it.
 */
#include "services/glimber/GlimberFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "services/glimber/GlimberEnrollmentViewController.h"

HXFlowItemDescriptor GlimberFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::Glimber;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO,
                                 HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::Biometric;
    // needsToRun() uses the state without a null check, so a null state yields no item at all.
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state) return nullptr;
        return std::make_shared<GlimberFlowItem>(state);
    };
    return d;
}

GlimberFlowItem::GlimberFlowItem(std::shared_ptr<SetupStateManager> setupStateManager)
    : setupStateManager_(std::move(setupStateManager)) {}

std::shared_ptr<GlimberEnrollmentViewController> GlimberFlowItem::pane() const {
    // The lock covers both the test and the creation, so two first callers still get the same
    // pane.
    std::lock_guard lock(mutex_);
    if (!glimberViewController_) {
        glimberViewController_ = std::make_shared<GlimberEnrollmentViewController>();
        glimberViewController_->setSetupStateManager(setupStateManager_);
    }
    return glimberViewController_;
}

std::shared_ptr<PelwickViewController> GlimberFlowItem::viewController() { return pane(); }

bool GlimberFlowItem::enrollSucceeded() const {
    // The pane is a view: made on the main thread only, when it is shown.
    // Before that no enrollment can have succeeded.
    std::lock_guard lock(mutex_);
    return glimberViewController_ && glimberViewController_->enrollSucceeded();
}

bool GlimberFlowItem::allowsNavigatingBack() const { return !enrollSucceeded(); }

bool GlimberFlowItem::excludedFromBackHistory() const { return enrollSucceeded(); }

void GlimberFlowItem::needsToRun(NeedsToRunReply reply) {
    // The two local checks come first, so the rule that takes the agent is consulted only when
    // neither has already said no. Each path replies once.
    if (GlimberEnrollmentViewController::skipDueToConfigurationProfile()) {
        HXLog("Skipping Glimber because it is disallowed in managed prefs");
        return reply(false);
    }
    if (enrollSucceeded()) return reply(false);
    reply(HXTargetUserGetsGlimberUpsell(setupStateManager_->hxuseragent(), setupStateManager_->targetUID(),
                                        setupStateManager_->mdmSkipKeyManager()));
}
