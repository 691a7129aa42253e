/*
 * Offers the cloud analytics pane and, when the person moves forward, carries the answer to two
 * places: the analytics manager and the per-user agent. The pane is created once on first request
 * and kept, so the answer is read from the same object that was shown. Completion reads the choice
 * on the main thread, applies it on the calling thread, and only then replies, so the flow waits
 * for the agent's answer or its timeout. Navigation other than Next records nothing.
 */
#include "services/consent/CirrantDiagnosticsFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/ServicesManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "services/consent/AnalyticsViewController.h"

#include <fmt/format.h>

#include <future>

namespace {

using Navigation = PelwickWindowControllerNavigationType;

const char* truth(bool value) { return value ? "true" : "false"; }

}  // namespace

HXFlowItemDescriptor CirrantDiagnosticsFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::CirrantDiagnostics;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::CirrantDiagnostics;
    d.expressFeatures = {ExpressSetupFeature::CirrantAnalytics};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // applyChoice calls the agent without a null check, so an item must not be made without
        // one.
        if (!state->hxuseragent()) return nullptr;
        return std::make_shared<CirrantDiagnosticsFlowItem>(state);
    };
    return d;
}

CirrantDiagnosticsFlowItem::CirrantDiagnosticsFlowItem(const std::shared_ptr<SetupStateManager>& state)
    : state_(state),
      useragent_(state->hxuseragent()),
      perUserState_(HXPerUserState::currentPerUserState()),
      analyticsManager_(state->analyticsManager()),
      cirrantUtilities_(state->cirrantUtilities()),
      servicesManager_(state->servicesManager()) {}

// Created under the lock, so callers on different threads get the same pane. The mutex is not
// recursive and must not be held when calling this.
std::shared_ptr<AnalyticsViewController> CirrantDiagnosticsFlowItem::cirrantAnalyticsViewController() {
    std::lock_guard lock(mutex_);
    if (!cirrantAnalyticsViewController_)
        cirrantAnalyticsViewController_ =
            std::make_shared<AnalyticsViewController>(AnalyticsViewControllerMode::cirrant, false, false);
    return cirrantAnalyticsViewController_;
}

std::shared_ptr<PelwickViewController> CirrantDiagnosticsFlowItem::viewController() {
    return cirrantAnalyticsViewController();
}

void CirrantDiagnosticsFlowItem::needsToRun(NeedsToRunReply reply) {
    auto state = state_.lock();
    // The state is held weakly; once it is gone the step is answered with no.
    if (!state) return reply(false);
    reply(HXTargetUserGetsCirrantDiagnosticsUpsellExtended(*state, useragent_, perUserState_,
                                                           state->mdmSkipKeyManager()));
}

bool CirrantDiagnosticsFlowItem::readChoice() {
    std::optional<bool> choice;
    auto read = [this, &choice] { choice = cirrantAnalyticsViewController()->cirrantAnalyticsEnabled(); };
    // A sync onto the main queue from the main thread would deadlock, so there the read runs
    // directly. Elsewhere sync returns only after the read has finished, which is what allows the
    // lambda to write to the local variable by reference. Do not hold mutex_ across this call,
    // since the read takes it.
    if (platform::RunLoop::isMainThread())
        read();
    else
        platform::DispatchQueue::main()->sync(read);
    if (!choice) {
        HXLogFault("CirrantAnalyticsViewController enablement state is somehow nil");
        return false;
    }
    return *choice;
}

void CirrantDiagnosticsFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                   CompletionReply reply) {
    if (navigationType == Navigation::Next) applyChoice(readChoice());
    reply(defaultFlowCompletionAction(navigationType));
}

void CirrantDiagnosticsFlowItem::applyChoice(bool enabled) {
    // The opt-in is recorded before the sign-in check, so it is noted even when the agent is not
    // asked to write anything. A missing services manager counts as a build that is not a seed
    // build.
    if (!(servicesManager_ && servicesManager_->isSeedBuild()) && analyticsManager_)
        analyticsManager_->optedInToFeature(enabled, "cirrant_diagnostics_data_submit");
    if (!cirrantUtilities_ || !cirrantUtilities_->targetUserSignedIntoCirrant(useragent_)) return;
    // Within the agent's operation bound; no answer counts as a failure.
    const auto succeeded = HXWaitForAnswer<bool>(kHXReplyWait, [&](auto deliver) {
        useragent_->setCirrantAnalyticsEnabled(enabled, std::move(deliver));
    });
    if (!succeeded) HXLog("Timed out setting CirrantDiagnosticsEnabled");
    // An empty result is reported as a failure too, so a timeout leaves two lines in the log: the
    // timeout and then "Failed to set". An agent that answers false leaves just the second.
    HXLog(fmt::format("{} CirrantDiagnosticsEnabled to {}", succeeded.value_or(false) ? "Successfully set" : "Failed to set",
                      truth(enabled)));
}
