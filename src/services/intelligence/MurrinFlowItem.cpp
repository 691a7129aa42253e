/*
 * Works out which offers apply, builds one pane for them, and records the result when the pane is
 * left. decide() runs intelligenceOffer() and then murrinOffer(), which leave their answers in
 * atomic flags and in the summarization view model; pane() hands these to the controller it
 * builds, so the decision has to come first. Leaving forward reads the choice on the main queue
 * and does the recording on a background one. The mutex covers the view model and the pane
 * pointer.
 */
#include "services/intelligence/MurrinFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/eligibility/HXRuleSupport.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "services/intelligence/EnableMurrinController.h"

#include <fmt/format.h>
#include <future>

namespace {

using Navigation = PelwickWindowControllerNavigationType;

// The manager bounds its own waits on the agent; this one only guards
// against a manager that never calls back.
constexpr auto kManagerWait = kHXReplyWait + kHXReplyGrace;

// Takes a plain bool, so an atomic flag passed in is loaded and reaches fmt as a string.
const char* text(bool flag) { return flag ? "true" : "false"; }

}  // namespace

HXFlowItemDescriptor MurrinFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::Murrin;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO,
                                 HXSecondaryType::ResumePostUserSessionChange};
    // intelligenceOffer() calls through the intelligence manager with no null test, so this check
    // has to stay ahead of construction. The analytics and express managers may be null and are
    // tested where they are used.
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state || !state->hxuseragent() || !state->intelligenceManager()) return nullptr;
        return std::make_shared<MurrinFlowItem>(state);
    };
    return d;
}

MurrinFlowItem::MurrinFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : setupStateManager_(setupStateManager),
      analyticsManager_(setupStateManager->analyticsManager()),
      intelligenceManager_(setupStateManager->intelligenceManager()),
      useragent_(setupStateManager->hxuseragent()),
      mdmSkipKeyManager_(setupStateManager->mdmSkipKeyManager()),
      expressSetupManager_(setupStateManager->expressSetupManager()) {}

std::shared_ptr<EnableMurrinController> MurrinFlowItem::pane() {
    // Held across both the test and the build, so two first callers get the same pane. The mutex
    // is not recursive: nothing called in here may come back to pane().
    std::lock_guard lock(mutex_);
    if (!murrinViewController_) {
        murrinViewController_ =
            std::make_shared<EnableMurrinController>(intelligenceNeeded_, summarizationNeeded_, murrinNeeded_);
        murrinViewController_->setSetupStateManager(setupStateManager_);
        murrinViewController_->setIntelligenceManager(intelligenceManager_);
        murrinViewController_->setSummarizationViewModel(summarizationViewModel_);
        murrinViewController_->setBackgroundShouldDimDuringTraining(backgroundShouldDimDuringTraining_);
    }
    return murrinViewController_;
}

std::shared_ptr<PelwickViewController> MurrinFlowItem::viewController() { return pane(); }

bool MurrinFlowItem::intelligenceOffer() {
    // The debug key is looked at first and bypasses the management key, the eligibility query and
    // the opt-in query, so backgroundShouldDimDuringTraining_ keeps its earlier value.
    if (HXDebugInitializationDictValueForKey("ForceIntelligence")) {
        HXLog("Debug key set, forcing Intelligence upsell");
        intelligenceNeeded_ = true;
        summarizationNeeded_ = true;
        auto model = intelligenceManager_->fetchSummarizationViewModel();
        std::lock_guard lock(mutex_);
        summarizationViewModel_ = std::move(model);
        return true;
    }
    if (HXManagementSkips(mdmSkipKeyManager_, PelwickSkipKey::Intelligence)) {
        HXLog("Skipping intelligence as specified by MDM");
        return false;
    }
    // Turns the callback into a blocking call. No answer within kManagerWait counts as not
    // eligible, so a silent manager means no offer rather than a hang.
    const bool eligible = HXWaitForAnswer<bool>(kManagerWait, [&](auto deliver) {
                              intelligenceManager_->getEligibilityWithCompletionHandler(std::move(deliver));
                          }).value_or(false);
    if (!eligible) {
        HXLog("Not eligible for intelligence features or it has already been set");
        intelligenceNeeded_ = false;
        return false;
    }
    auto model = intelligenceManager_->fetchSummarizationViewModel();
    // The presence of a model is what makes summaries an offer; it must be tested before the move
    // below takes it away.
    summarizationNeeded_ = model != nullptr;
    {
        std::lock_guard lock(mutex_);
        summarizationViewModel_ = std::move(model);
    }
    // Here a missing answer counts as not opted in, so silence leads to the offer, the opposite of
    // the eligibility query.
    const bool optedIn = HXWaitForAnswer<bool>(kManagerWait, [&](auto deliver) {
                             intelligenceManager_->getIntelligenceOptInStatusWithCompletionHandler(std::move(deliver));
                         }).value_or(false);
    backgroundShouldDimDuringTraining_ = optedIn;
    intelligenceNeeded_ = !optedIn;
    // With a model the item runs even for a user who has opted in: optedIn true gives
    // intelligenceNeeded_ false and summarizationNeeded_ true, and the result is true. Without
    // one, the opt-in status alone decides.
    if (!summarizationNeeded_) {
        HXLog(fmt::format("Intelligence enablement status is {}, summarization is not needed", text(optedIn)));
        return !optedIn;
    }
    HXLog("Showing intelligence for summarization features");
    return true;
}

bool MurrinFlowItem::murrinOffer() {
    if (HXManagementSkips(mdmSkipKeyManager_, PelwickSkipKey::Murrin)) {
        HXLog("Skipping Murrin as specified by MDM");
        return false;
    }
    // Either feature taken from the express values is enough: with only MurrinDataSharing express,
    // the offer is still dropped. A null manager reads as no express setup.
    if (expressSetupManager_ && expressSetupManager_->usingExpressSetupValues() &&
        (expressSetupManager_->usingExpressValueForFeature(ExpressSetupFeature::Murrin) ||
         expressSetupManager_->usingExpressValueForFeature(ExpressSetupFeature::MurrinDataSharing))) {
        HXLog("Skipping murrin because it was seen in express");
        return false;
    }
    return HXTargetUserGetsMurrinUpsell(setupStateManager_.get(), useragent_,
                                        setupStateManager_->primaryDrummetType() == HXPrimaryType::MiniDrummet,
                                        setupStateManager_->mdmSkipKeyManager());
}

bool MurrinFlowItem::decide() {
    // Both offers are worked out before they are combined. Writing the calls straight into the ||
    // would skip murrinOffer() whenever intelligence is offered, and the pane would get a stale
    // murrinNeeded_.
    const bool intelligence = intelligenceOffer();
    murrinNeeded_ = murrinOffer();
    HXLog(fmt::format("Murrin flow item state - intelligence: {}, summarization: {}, murrin: {}", text(intelligence),
                      text(summarizationNeeded_), text(murrinNeeded_)));
    return intelligence || murrinNeeded_;
}

void MurrinFlowItem::needsToRun(NeedsToRunReply reply) { reply(decide()); }

void MurrinFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    // Back replies at once on the calling thread and does not build the pane; every other
    // navigation type takes the recording path below.
    if (navigationType == Navigation::Back) {
        if (intelligenceNeeded_) {
            HXLog("Resetting intelligence seen state");
            HXPerUserState::currentPerUserState().setLastSeenIntelligenceProductVersion(std::nullopt);
        }
        return reply(defaultFlowCompletionAction(navigationType));
    }
    auto controller = pane();
    platform::DispatchQueue::main()->async([this, controller, navigationType, reply = std::move(reply)]() mutable {
        const bool enabled = controller->enableMurrin();
        platform::DispatchQueue::global(platform::QoS::UserInitiated)
            ->async([this, enabled, navigationType, reply = std::move(reply)] {
                if (analyticsManager_) analyticsManager_->optedInToFeature(enabled, "Murrin");
                noteExpressSettingDifference(ExpressSetupFeature::Murrin, enabled, expressSetupManager_.get());
                // When intelligence was not offered, the stored version is left alone, here as on
                // Back.
                if (intelligenceNeeded_) {
                    HXLog("Noting that intelligence was seen");
                    HXPerUserState::currentPerUserState().setLastSeenIntelligenceProductVersion(
                        HXPerUserState::currentSystemProductVersion());
                }
                reply(defaultFlowCompletionAction(navigationType));
            });
    });
}
