/*
 * Decides whether the disk-encryption offer is shown and turns the way the person leaves it into
 * settings of the cloud-account state. needsToRun first waits for the escrow answer, then goes
 * through the reasons to pass the offer over, and replies once. The pane is built on first use and
 * gets the escrow values at that moment, so the answer has to be stored before then.
 * flowItemCompleted reads the choices back from the same pane. mutex_ guards the redirect values
 * and the building of the pane, which the flow's thread and the main thread both reach; it must
 * not be held across a synchronous hop to the main thread.
 */
#include "accounts/fde/CirrantFDEFlowItem.h"

#include "accounts/fde/CirrantEnableFDEUpsellViewController.h"
#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXDiskEncryptionOfferStamps.h"
#include "flow/engine/ExpressSetupFeature.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
constexpr const char* kName = "CirrantFDEFlowItem";
constexpr std::uint64_t kEscrowToManagement = 1;
constexpr std::uint64_t kEscrowUnavailable = 2;

}  // namespace

HXFlowItemDescriptor CirrantFDEFlowItem::descriptor() {
    HXFlowItemDescriptor d = sharedDescriptor(HXFlowItemKind::CirrantFDE);
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto agent = state->hxuseragent();
        auto cloud = state->CirrantManager();
        // The cloud-account state is required as well as the agent, since the item later uses
        // cloudManager_ without a null check.
        if (!agent || !cloud) return nullptr;
        return std::make_shared<CirrantFDEFlowItem>(state, std::move(agent), std::move(cloud),
                                                    HXPerUserState::currentPerUserState(),
                                                    HXDiskEncryptionOfferServices::from(*state));
    };
    return d;
}

CirrantFDEFlowItem::CirrantFDEFlowItem(std::shared_ptr<SetupStateManager> setupStateManager,
                                       std::shared_ptr<HXUAProtocol> useragent,
                                       std::shared_ptr<CirrantManagerProtocol> cloudManager,
                                       HXPerUserState& perUserState, HXDiskEncryptionOfferServices services)
    : FDEBaseFlowItem(std::move(setupStateManager), std::move(useragent), std::move(cloudManager), perUserState,
                      std::move(services)) {}

std::shared_ptr<PelwickViewController> CirrantFDEFlowItem::viewController() { return cirrantFDEViewController(); }

// Holds mutex_ for the whole build, so two callers cannot make two panes. applyDebugDictionary
// runs under this lock and must not take it again. It comes before the setters so that debug
// values replace the service's answer in what the pane receives.
std::shared_ptr<CirrantEnableFDEUpsellViewController> CirrantFDEFlowItem::cirrantFDEViewController() {
    std::lock_guard lock(mutex_);
    if (pane_) return pane_;
    pane_ = std::make_shared<CirrantEnableFDEUpsellViewController>(setupStateManager_, cloudManager_, services_);
    applyDebugDictionary();
    pane_->setCanTurnOnFDEByDefault(HXSystemEligibleForFDEByDefault(useragent_, services_));
    // With no mode stored yet, the pane gets 0.
    pane_->setEscrowRedirectMode(redirectMode_.value_or(0));
    pane_->setEscrowRedirectStorageLocation(redirectLocation_);
    pane_->setEscrowRedirectError(redirectError_);
    return pane_;
}

void CirrantFDEFlowItem::applyDebugDictionary() {
    const auto debug = HXDebugInitializationDictValueForKey("ForceDravikDebug");
    if (!debug || !debug->isDictionary()) return;
    HXLOG_AT(kName, "Dravik debug dictionary: " + debug->description());
    // Negative numbers are ignored, because the cast to an unsigned type would turn -1 into
    // 18446744073709551615.
    if (const auto* mode = debug->find("escrowRedirectMode"); mode && mode->integerValue() && *mode->integerValue() >= 0)
        redirectMode_ = static_cast<std::uint64_t>(*mode->integerValue());
    if (const auto* text = debug->find("escrowRedirectError"); text && text->stringValue())
        redirectError_ = platform::Error("HXDebugEscrowRedirectError", 1,
                                         platform::Value::dictionary(
                                             {{platform::kErrorLocalizedDescriptionKey, *text->stringValue()}}));
    if (const auto* location = debug->find("escrowRedirectLocation"); location && location->stringValue())
        redirectLocation_ = *location->stringValue();
}

// Runs on the flow's thread and may block there, first for the escrow answer and then for the main
// thread. The order of the checks matters: repair is settled first, and the silent turn-on comes
// last, so it happens only when no earlier reason has passed the offer over.
void CirrantFDEFlowItem::needsToRun(NeedsToRunReply reply) {
    // The escrow information is awaited here, on the flow's thread, with the
    // bound of a service reply; no answer counts as unavailable.
    auto answered = platform::BoundedWait::make(kHXReplyWait);
    HXNeighbourDefaults::getFDEEscrowRedirectInformation(
        services_.cloudConfiguration.get(),
        [this, answered](std::uint64_t mode, std::optional<std::string> location, std::optional<platform::Error> error) {
            // An answer that cannot claim the wait leaves the item untouched and only signals.
            if (answered->claim()) {
                std::lock_guard lock(mutex_);
                if (error) {
                    redirectError_ = std::move(error);
                    // An error outweighs the mode that came with it: mode 1 with an error is
                    // stored as 2, so the key is not marked for device management below.
                    redirectMode_ = kEscrowUnavailable;
                } else {
                    redirectMode_ = mode;
                    redirectLocation_ = std::move(location);
                }
            }
            answered->signal();
        });
    if (!answered->wait()) {
        HXLOG_AT(kName, "The escrow redirect information did not come");
        std::lock_guard lock(mutex_);
        redirectMode_ = kEscrowUnavailable;
    }
    auto analytics = setupStateManager_->analyticsManager();
    if (HXNeedsRecoveryKeyRepair(useragent_, services_)) {
        if (analytics) analytics->noteFDEForRecoveryKeyRepair(true);
        HXLOG_AT(kName, "Recovery key repair needed, skipping Cirrant fde enablement");
        return reply(false);
    }
    if (analytics) analytics->noteFDEForRecoveryKeyRepair(false);
    {
        // The block ends the lock before the synchronous call to the main thread further down.
        // cirrantFDEViewController takes the same mutex there, so holding it longer would
        // deadlock. An empty redirectMode_ compares unequal and gives false.
        std::lock_guard lock(mutex_);
        cloudManager_->setShouldEscrowFDEKeyToMDM(redirectMode_ == kEscrowToManagement);
    }
    if (!shouldShowFDEUpsell()) return reply(false);
    if (shouldShowFDERecoveryKey()) {
        HXLOG_AT(kName, "Skipping Cirrant FDE to recovery key pane on cloud config requirement");
        return reply(false);
    }
    // What the pane reads on the main thread is asked here, on the flow's
    // thread: the sign-in state and the by-default answer are kept once known,
    // so the pane never waits for the agent while it shows.
    HXNeighbourDefaults::cirrantUtilities(services_.cirrantUtilities)->targetUserSignedIntoCirrant(useragent_);
    HXSystemEligibleForFDEByDefault(useragent_, services_);
    if (!services_.dravikByDefault()) {
        bool allowed = false;
        // The pane is built and asked on the main thread while the flow's thread waits, so allowed
        // is set before it is read.
        platform::DispatchQueue::main()->sync([&] { allowed = cirrantFDEViewController()->isCirrantRecoveryAllowed(); });
        if (!allowed) {
            HXLOG_AT(kName, "Skipping Cirrant recovery flow because Cirrant recovery is not allowed");
            return reply(false);
        }
    } else if (HXSystemEligibleForFDEByDefault(useragent_, services_) &&
               secondaryDrummetType_ == HXSecondaryType::ResumePostUserSessionChange) {
        // Turned on without asking, and never with the key handed to the cloud
        // account behind the person's back: the recovery key pane decides who
        // sees the key (device management keeps it, or the person writes it
        // down).
        HXLOG_AT(kName, "Skipping FDE because it can be enabled silently");
        cloudManager_->setUseFDECirrantRecovery(false);
        cloudManager_->setEnableFDE(true);
        // Recorded as shown although no pane appeared, which leaves the same three values as Next
        // with encryption on and cloud recovery off.
        cloudManager_->setWasShownFDEUpsell(true);
        return reply(false);
    }
    reply(true);
}

// Reports only a real departure from the express settings: an express value of true and a choice
// of false is noted, two equal values are not. Nothing is noted when the express settings lack the
// feature.
void CirrantFDEFlowItem::noteExpressSettingDifference(bool newValue) {
    auto express = setupStateManager_->expressSetupManager();
    auto analytics = setupStateManager_->analyticsManager();
    if (!express || !analytics || !express->expressSettingsHasFeature(ExpressSetupFeature::Dravik)) return;
    const bool expressValue = express->boolValueForFeature(ExpressSetupFeature::Dravik);
    if (expressValue != newValue) analytics->settingDiffersForFeature("Dravik", expressValue, newValue);
}

void CirrantFDEFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    if (auto analytics = setupStateManager_->analyticsManager()) analytics->noteFDEWasOffered(true);
    switch (navigationType) {
    case Navigation::Next: {
        HXLOG_AT(kName, "Enable FDE manually: forward button pressed");
        bool turnOn = false, useCloud = false, repair = false;
        // The pane belongs to the main thread, so its choices are copied into locals there and
        // used here afterwards.
        platform::DispatchQueue::main()->sync([&] {
            auto pane = cirrantFDEViewController();
            turnOn = pane->turnOnFDE();
            useCloud = pane->useCirrantRecovery();
            repair = pane->isRecoveryRepairFlow();
        });
        HXNoteFDEUpsellVolumeUUID();
        noteExpressSettingDifference(turnOn);
        // With encryption off, the cloud recovery setting is left as it was.
        if (turnOn) cloudManager_->setUseFDECirrantRecovery(useCloud);
        cloudManager_->setEnableFDE(turnOn);
        cloudManager_->setIsRecoveryKeyRepairFlow(repair);
        cloudManager_->setWasShownFDEUpsell(true);
        return reply(Action::Forward);
    }
    case Navigation::Alternate:
    case Navigation::Cancel:
        HXLOG_AT(kName, "Enable FDE manually: alternate button pressed");
        // Without the by-default design, leaving this way changes no setting and simply moves on.
        if (!services_.dravikByDefault()) return reply(Action::Forward);
        cloudManager_->setEnableFDE(false);
        cloudManager_->setUseFDECirrantRecovery(false);
        cloudManager_->setWasShownFDEUpsell(true);
        // The refusal is already stored when the alert is queued, and the flow stays on the pane;
        // a later Next overwrites it with the pane's choice. Queuing lets the reply go out without
        // waiting for the alert, and the captured pointer keeps the pane alive until then.
        platform::DispatchQueue::main()->async(
            [pane = cirrantFDEViewController()] { pane->showConfirmationAlertWhenUserSkipsTurningOnDravik(); });
        return reply(Action::Stay);
    // Withdraws the stored decision and the shown mark, so the offer counts as not yet made. The
    // pane object is kept and holds its own choices.
    case Navigation::Back:
        HXLOG_AT(kName, "Enable FDE manually: back button pressed");
        cloudManager_->setEnableFDE(false);
        cloudManager_->setUseFDECirrantRecovery(false);
        cloudManager_->setWasShownFDEUpsell(false);
        return reply(Action::Back);
    }
    reply(defaultFlowCompletionAction(navigationType));
}
