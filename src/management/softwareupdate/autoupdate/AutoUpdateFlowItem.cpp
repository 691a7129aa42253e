/*
 * Decides whether to offer automatic updates in the per-user run, shows the pane and turns the
 * button pressed into settings on the update manager. The descriptors lead to make(), which
 * gathers the neighbours from the state object; needsToRun() and flowItemCompleted() then work on
 * the shared manager. The prompt-seen flag held there links the two places of the offer, because
 * each item reads it before running and sets it on completion.
 */
#include "management/softwareupdate/autoupdate/AutoUpdateFlowItem.h"

#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/engine/ExpressSetupFeature.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/autoupdate/AutoUpdateViewController.h"
#include "management/softwareupdate/panes/SoftwareUpdatePaneServices.h"

using Nav = PelwickWindowControllerNavigationType;

AutoUpdateFlowItem::AutoUpdateFlowItem(std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager,
                                       std::shared_ptr<ExpressSetupManagerProtocol> expressSetupManager,
                                       std::shared_ptr<MDMSkipKeyManagerProtocol> mdmSkipKeyManager,
                                       std::shared_ptr<HXUAProtocol> useragent, HXPerUserState& perUserState,
                                       std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager)
    : softwareUpdateManager_(std::move(softwareUpdateManager)),
      expressSetupManager_(std::move(expressSetupManager)),
      mdmSkipKeyManager_(std::move(mdmSkipKeyManager)),
      useragent_(std::move(useragent)),
      perUserState_(perUserState),
      analyticsManager_(std::move(analyticsManager)) {}

// Both places share this setup and the same make function, so the early kind also gets a plain
// AutoUpdateFlowItem. Only the `kind` field tells the two descriptors apart.
HXFlowItemDescriptor AutoUpdateFlowItem::descriptorFor(HXFlowItemKind kind) {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO,
                                          HXSecondaryType::ResumePostUserSessionChange};
    descriptor.skipKey = PelwickSkipKey::SoftwareUpdate;
    descriptor.expressFeatures = {ExpressSetupFeature::AutoUpdate};
    descriptor.make = &AutoUpdateFlowItem::make;
    return descriptor;
}

HXFlowItemDescriptor AutoUpdateFlowItem::descriptor() { return descriptorFor(HXFlowItemKind::AutoUpdate); }
// Hides the static function of the base class, so the early descriptor is obtained only when
// called through AutoUpdateEarlyFlowItem.
HXFlowItemDescriptor AutoUpdateEarlyFlowItem::descriptor() { return descriptorFor(HXFlowItemKind::AutoUpdateEarly); }

std::shared_ptr<HXFlowItem> AutoUpdateFlowItem::make(const std::shared_ptr<SetupStateManager>& state) {
    if (!state) return nullptr;
    auto agent = state->hxuseragent();
    auto manager = softwareUpdateManagerOf(state);
    // The manager is used without a null test in needsToRun() and flowItemCompleted(), so no item
    // may be made without it. The analytics manager may be absent and is tested where it is used.
    if (!agent || !manager) return nullptr;
    return std::make_shared<AutoUpdateFlowItem>(manager, state->expressSetupManager(), state->mdmSkipKeyManager(),
                                                std::move(agent), HXPerUserState::currentPerUserState(),
                                                state->analyticsManager());
}

std::shared_ptr<PelwickViewController> AutoUpdateFlowItem::viewController() {
    // The wording is chosen at the first request and kept for the item's life: a new account gives
    // false and the plain offer, an existing one gives true and the wording for after an upgrade.
    std::call_once(paneOnce_, [this] { pane_ = AutoUpdateViewController::make(!perUserState_.isNewUserAccount()); });
    return pane_;
}

void AutoUpdateFlowItem::needsToRun(NeedsToRunReply reply) {
    // The flag is tested first, so once the prompt has been seen the eligibility rules are not
    // asked at all.
    if (softwareUpdateManager_->didSeeAutoUpdatePrompt()) return reply(false);
    reply(HXTargetUserAutoUpdateEnrollmentUpsell(useragent_, mdmSkipKeyManager_, softwareUpdateManager_,
                                                 perUserState_));
}

void AutoUpdateFlowItem::flowItemCompleted(Nav navigationType, CompletionReply reply) {
    const std::string feature(expressFeatureAnalyticsName(ExpressSetupFeature::AutoUpdate));
    // Every direction except Back marks the prompt as seen. That includes Cancel, which leaves
    // both update settings as they are.
    softwareUpdateManager_->setDidSeeAutoUpdatePrompt(navigationType != Nav::Back);
    switch (navigationType) {
    case Nav::Next:
    case Nav::Alternate: {
        // Next gives install = true and Alternate gives false; background download is turned on in
        // both cases.
        const bool install = navigationType == Nav::Next;
        softwareUpdateManager_->setAutomaticallyInstallKivoraUpdates(install);
        softwareUpdateManager_->setDownloadUpdatesInBackground(true);
        if (analyticsManager_) analyticsManager_->optedInToFeature(install, feature);
        // The value is read back from the manager, so this must stay after the setter above to
        // compare the new choice and not the earlier one.
        noteExpressSettingDifference(ExpressSetupFeature::AutoUpdate,
                                     softwareUpdateManager_->automaticallyInstallKivoraUpdates(),
                                     expressSetupManager_.get());
        break;
    }
    case Nav::Back:
        // Back sets both choices to off; it does not bring back the values they had before the
        // pane was shown.
        softwareUpdateManager_->setAutomaticallyInstallKivoraUpdates(false);
        softwareUpdateManager_->setDownloadUpdatesInBackground(false);
        break;
    case Nav::Cancel: break;
    }
    // Replying last means the flag and the choices are already in the manager when the flow moves
    // on and asks the next item.
    reply(defaultFlowCompletionAction(navigationType));
}
