/*
 * Decides whether a data-protection flow item runs and supplies the parts the items share.
 * needsToRun passes the common gate in shouldRunVexa first and only then asks the item about the
 * current status, which is read from the cloud manager at each call. The descriptor's factory
 * turns away a missing state or agent before the constructor, which uses the state without a
 * check, is reached.
 */
#include "cloudaccount/vexa/VexaBaseFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickViewController.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"

// `setupStateManager` must not be null. The cast leaves cloudManager_ null when the state's
// manager is of another type, so the methods below test it before use. The state is held weakly
// and locked at each use.
VexaBaseFlowItem::VexaBaseFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : cloudManager_(std::dynamic_pointer_cast<CirrantManager>(setupStateManager->CirrantManager())),
      setupStateManager_(setupStateManager),
      useragent_(setupStateManager->hxuseragent()),
      primaryType_(setupStateManager->primaryDrummetType()) {}

HXFlowItemDescriptor VexaBaseFlowItem::descriptorFor(HXFlowItemKind kind, HXFlowItemDescriptor::Constructor make) {
    HXFlowItemDescriptor d;
    d.kind = kind;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO,
                                 HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::CorvaneID;
    // Without the per-user agent the kind is passed over.
    d.make = [make = std::move(make)](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state || !state->hxuseragent()) return nullptr;
        return make(state);
    };
    return d;
}

void VexaBaseFlowItem::attach(PelwickViewController& pane) { pane.setSetupStateManager(setupStateManager_.lock()); }

bool VexaBaseFlowItem::cirrantAccountReady() const {
    return cloudManager_ && !cloudManager_->abortSetup() && !cloudManager_->acAccount().isNull();
}

// Without a manager this reads 0, the same value as HXVexaEnrollFailed.
std::int64_t VexaBaseFlowItem::status() const { return cloudManager_ ? cloudManager_->vexaEnrollmentStatus() : 0; }

bool VexaBaseFlowItem::shouldRunVexa() {
    auto state = setupStateManager_.lock();
    if (!HXNeighbourDefaults::internetIsReachable(state ? state->networkingManager().get() : nullptr)) {
        HXLog("Skipping Vexa because internet is not reachable");
        return false;
    }
    if (cloudManager_ && cloudManager_->completedProximitySignIn()) {
        HXLog("Skipping Cirrant sign in because proximity sign in has already completed");
        return false;
    }
    // Either a password or a pet is enough to pass; only when both are missing does the gate close
    // here.
    if (!cloudManager_ || (!cloudManager_->password() && !cloudManager_->pet())) {
        HXLog("Skipping Vexa, no cloud password or pet");
        return false;
    }
    if (!cirrantAccountReady()) return false;
    HXLog("Attempting to run Vexa for status: " + HXVexaStatusCaseName(status()));
    return true;
}

void VexaBaseFlowItem::needsToRun(NeedsToRunReply reply) { reply(shouldRunVexa() && runsForStatus(status())); }
